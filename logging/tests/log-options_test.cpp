// Parsing of "log-options.txt", module names, the options path and the %K flag, on local tables.
#include "logging/log-setup.h"
#include "logging/log-table.h"

#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <string>
#include <vector>

namespace
{
// One cell of the switch table and the state it must have after the parse. module and level index
// the table directly, so they have to stay within 0..99 and 0..7.
struct SProbe
{
    uint32_t module;
    uint32_t level;
    bool on;
};

// One options text with the cells to look at afterwards. The probes name both cells that must
// change and neighbours that must not.
struct SOptionsCase
{
    const char* name;
    const char* text;
    std::vector<SProbe> probes;
    // When set, this level is on in every module and nothing else is on.
    int everyModuleLevel = -1;
};

// The default names go in before the parse because a header such as [kel-lib-util-func] is looked
// up among the table's names; without them only headers by number and registered names would find
// a module.
std::unique_ptr<SLogTable> TableWithDefaults()
{
    auto t = std::make_unique<SLogTable>();
    FillDefaultModuleNames(*t);
    return t;
}

// Counts over the whole table, so a switch set in a place no probe looks at still shows up.
int CountOn(const SLogTable& t)
{
    int n = 0;
    for (auto& row : t.enabled)
        for (uint8_t s : row)
            n += s != 0;
    return n;
}
} // namespace

TEST(LogOptions, SwitchesFollowTheSectionRules)
{
    // The texts pin down which module a switch line applies to. After [11], the headers [150] and
    // [no-such-module] select nothing, so module 11 stays current and takes the debug and warn
    // lines below them. A GLOBAL section is copied to the other modules when it ends, at the next
    // header or at the end of the text, which is why "debug 0" there clears the debug switch set
    // for module 11 before it.
    const std::vector<SOptionsCase> cases = {
        {"global debug only",
         "[GLOBAL]\r\ndebug 1\r\n",
         {{0, 7, true}, {11, 7, true}, {99, 7, true}, {5, 6, false}},
         7},
        {"global then module by name",
         "[GLOBAL]\nerror 1\n[kel-lib-util-func]\ndebug 1\n",
         {{0, 3, true}, {5, 3, true}, {99, 3, true}, {11, 3, true}, {11, 7, true}, {5, 7, false}, {0, 7, false}}},
        {"module before global is overwritten",
         "[kel-lib-util-func]\ndebug 1\n[GLOBAL]\ndebug 0\n",
         {{11, 7, false}, {0, 7, false}}},
        {"module by number equals module by name",
         "[GLOBAL]\n[ 11 ] trailing words\ninfo 1\n",
         {{11, 6, true}, {12, 6, false}, {0, 6, false}}},
        {"index 150 and an unknown name change nothing",
         "[11]\ninfo 1\n[150]\ndebug 1\n[no-such-module]\nwarn 1\n",
         {{11, 6, true}, {11, 7, true}, {11, 4, true}, {0, 7, false}}},
        {"any non-zero value is on, zero is off",
         "[5]\ndebug 5\ninfo -1\nwarn 0\nnotice 7 trailing\n",
         {{5, 7, true}, {5, 6, true}, {5, 4, false}, {5, 5, true}}},
        {"wrong case or no value changes nothing", "[5]\nDebug 1\ndebug\ninfo x\n", {{5, 7, false}, {5, 6, false}}},
        {"switch line before any header changes nothing", "debug 1\nerror 1\n[7]\n", {{7, 7, false}, {0, 3, false}}},
        {"each level word names its level",
         "[3]\nemerg 1\nalert 1\ncritical 1\nerror 1\nwarn 1\nnotice 1\ninfo 1\ndebug 1",
         {{3, 0, true},
          {3, 1, true},
          {3, 2, true},
          {3, 3, true},
          {3, 4, true},
          {3, 5, true},
          {3, 6, true},
          {3, 7, true},
          {4, 0, false}}},
        {"no global section leaves other modules off",
         "[30]\nerror 1\n",
         {{30, 3, true}, {29, 3, false}, {0, 3, false}}},
        {"a header needs its closing bracket", "[GLOBAL\ndebug 1\n[0\ninfo 1\n", {{0, 7, false}, {0, 6, false}}},
    };
    for (const SOptionsCase& c : cases)
    {
        // A fresh table for each case, since switches left on by the case before would satisfy or
        // break its probes.
        auto table = TableWithDefaults();
        ParseLogOptions(*table, c.text);
        for (const SProbe& p : c.probes)
        {
            EXPECT_EQ(table->enabled[p.module][p.level] != 0, p.on)
                << c.name << ": module " << p.module << " level " << p.level;
        }
        // The default is -1 and not 0, because 0 is a real level (emergency).
        if (c.everyModuleLevel >= 0)
        {
            for (uint32_t m = 0; m < SLogTable::kModules; ++m)
                EXPECT_TRUE(table->enabled[m][c.everyModuleLevel]) << c.name << ": module " << m;
            // One level in 100 modules makes 100 switches; with the loop above having found those
            // 100 on, an equal total proves that nothing else is.
            EXPECT_EQ(CountOn(*table), 100) << c.name;
        }
    }
}

TEST(LogOptions, GlobalSectionEndingAtAnotherHeaderOverwritesEarlierModules)
{
    auto table = TableWithDefaults();
    // At [30] the GLOBAL row, error on and info off, replaces the rows of the other modules, so
    // module 12 loses info and gains error. Module 30 starts from that same row and then adds
    // debug for itself alone.
    ParseLogOptions(*table, "[12]\ninfo 1\n[GLOBAL]\nerror 1\n[30]\ndebug 1\n");
    EXPECT_FALSE(table->enabled[12][6]); // overwritten when GLOBAL ended at [30]
    EXPECT_TRUE(table->enabled[12][3]);
    EXPECT_TRUE(table->enabled[30][3]);
    EXPECT_TRUE(table->enabled[30][7]);
    EXPECT_FALSE(table->enabled[29][7]);
}

TEST(LogModules, RegisterKeepsTheFirstNameAndDefaultsNeverOverwrite)
{
    SLogTable table;
    // Registration comes before the defaults here, as for a program that names its modules before
    // logging is set up. Index 40 shows that the first name wins, index 2 that a default does not
    // replace a registered name, and 100 is one past the last module and has to be ignored.
    RegisterLogModule(table, "first", 40);
    RegisterLogModule(table, "second", 40);
    RegisterLogModule(table, "ignored", 100);
    RegisterLogModule(table, "mine", 2);
    FillDefaultModuleNames(table);

    EXPECT_STREQ(table.moduleNames[40].load(), "first");
    EXPECT_STREQ(table.moduleNames[2].load(), "mine");
    EXPECT_STREQ(table.moduleNames[0].load(), "GLOBAL");
    EXPECT_STREQ(table.moduleNames[11].load(), "kel-lib-util-func");
    EXPECT_STREQ(table.moduleNames[92].load(), "UNIT_TESTS");
    for (uint32_t unnamed : {1u, 3u, 33u, 62u, 93u, 99u})
        EXPECT_EQ(table.moduleNames[unnamed].load(), nullptr) << unnamed;
    for (uint32_t named : {50u, 61u, 63u, 64u, 90u, 91u})
        EXPECT_NE(table.moduleNames[named].load(), nullptr) << named;

    // A registered name heads its section; the default it displaced names nothing, so module 2
    // stays current under it.
    ParseLogOptions(table, "[mine]\ndebug 1\n[kel-lib-atom-tag]\ninfo 1\n[first]\nwarn 1\n");
    // Module 2 gets debug from [mine] and info from the header that no longer names anything.
    // [first] then moves on to module 40, so warn must appear there and not in module 2.
    EXPECT_TRUE(table.enabled[2][7]);
    EXPECT_TRUE(table.enabled[2][6]);
    EXPECT_FALSE(table.enabled[2][4]);
    EXPECT_TRUE(table.enabled[40][4]);
}

TEST(LogOptions, PathIsBesideTheLogFile)
{
    // The folder is the text before the last separator, joined to the file name with a forward
    // slash. A backslash counts as a separator too, doubled slashes shrink to one, the root keeps
    // its slash, and a bare log name gives a bare options name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/var/log/app.log", "/var/log/log-options.txt"},
        {"/var/log//app.log", "/var/log/log-options.txt"},
        {"C:\\logs\\app.log", "C:\\logs/log-options.txt"},
        {"/app.log", "/log-options.txt"},
        {"app.log", "log-options.txt"},
        {"logs/app.log", "logs/log-options.txt"},
    };
    for (const auto& [log, options] : cases)
        EXPECT_EQ(LogOptionsPath(log), options) << log;
}

TEST(LogModuleFlag, PrintsTheIndexWithTheBuiltInPadding)
{
    spdlog::pattern_formatter formatter(spdlog::pattern_time_type::local, "");
    // The flag must follow the padding rules of the built-in ones: 4 pads on the left, -4 on the
    // right, =5 centres "11" with one space before and two after, and ! cuts to the width, so 1!
    // leaves "1".
    formatter.add_flag<module_flag>('K').set_pattern("[%K][%4K][%-4K][%=5K][%1!K][%-3!K]");
    // The module index travels as the logger name, which is the text the flag prints.
    const spdlog::details::log_msg msg(spdlog::source_loc{}, "11", spdlog::level::info, "text");
    spdlog::memory_buf_t out;
    formatter.format(msg, out);
    EXPECT_EQ(std::string(out.data(), out.size()), "[11][  11][11  ][ 11  ][1][11 ]");

    // A formatter is cloned when it is handed to several sinks, so a custom flag has to survive
    // the copy with its padding intact.
    auto cloned = formatter.clone();
    spdlog::memory_buf_t again;
    cloned->format(msg, again);
    EXPECT_EQ(std::string(again.data(), again.size()), "[11][  11][11  ][ 11  ][1][11 ]");
}
