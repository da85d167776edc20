// The log entry point end to end: set-up, switches, record layout, truncation, failures.
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log-setup.h"
#include "logging/log-table.h"
#include "logging/log.h"
#include "platform/fs.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <source_location>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The eight levels under GLOBAL alone are enough to open every module, as that section supplies
// the defaults for the others.
const char kAllOn[] =
    "[GLOBAL]\r\ndebug 1\r\ninfo 1\r\nnotice 1\r\nwarn 1\r\nerror 1\r\ncritical 1\r\nalert 1\r\nemerg 1\r\n";

// Binary mode keeps the carriage returns, which the tests compare, the same on every platform.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// getline removes only the line feed, so a log line still ends in "\r" here and the expected texts
// include it. The line feed that ends the file does not produce an extra empty entry.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);)
        out.push_back(line);
    return out;
}

// A log file in a fresh folder, optionally with an options file beside it.
class LogFileTest : public ::testing::Test
{
protected:
    // The options file has to exist before the first message, because that message sets the logger
    // up and reads the switches once. A null options leaves the file missing, or leaves in place
    // whatever the test has put there itself.
    void UseLog(const char* options, const std::string& name = "app.log")
    {
        if (options != nullptr)
            dir_.Write("log-options.txt", options);
        logPath_ = dir_.path() / name;
        SetLogFilePath(logPath_.string().c_str());
    }
    // Stops the logger so that everything queued is in the file.
    std::string Flushed()
    {
        // The shutdown has to come before the read, or queued records could be absent from the
        // text. A message logged after it sets the logger up again on the same path.
        ShutdownLogger();
        return ReadFile(logPath_);
    }
    // The logger and the path belong to the whole process. The logger is stopped while dir_ still
    // exists, since members are destroyed after TearDown, and the path is reset so that the next
    // test does not start with this one's.
    void TearDown() override
    {
        ShutdownLogger();
        SetLogFilePath("");
    }

    testsupport::TempDir dir_;
    std::filesystem::path logPath_;
};
} // namespace

TEST(LogSilentDeathTest, NoPathLogsNothingAndCreatesNoTable)
{
    // The threadsafe style starts the test program afresh for the child process, so a log table
    // made by another test in this process cannot be mistaken for one made by these calls.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Four modules, one of them out of range, times the ten levels -1 to 8 give 40 calls. The
    // child reports through its exit code: 0 when none of them created the table, 1 otherwise.
    EXPECT_EXIT(
        {
            for (uint32_t module : {0u, 9u, 99u, 100u})
                for (int32_t level = -1; level <= 8; ++level)
                    LogMessage(module, level, __FILE__, __LINE__, __func__, L"%s", L"never");
            std::exit(LogTableCreated() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LogFileTest, MissingOptionsFileIsWrittenAllOff)
{
    // Null options, so the set-up finds no file and writes one with every level at 0, which the
    // user can then edit.
    UseLog(nullptr);
    LogMessage(klog::kGlobal, klog::kError, __func__, L"not written");
    // A logger exists although the message is switched off: the set-up runs on the first message,
    // before its switch is known.
    ASSERT_NE(GetLogTable().logger.load(), nullptr);
    EXPECT_EQ(ReadFile(dir_.path() / "log-options.txt"),
              "[GLOBAL]\r\ndebug 0\r\ninfo 0\r\nnotice 0\r\nwarn 0\r\nerror 0\r\ncritical 0\r\nalert 0\r\nemerg 0\r\n");
    EXPECT_EQ(Flushed(), "");
}

TEST_F(LogFileTest, RecordLayoutLevelNamesAndText)
{
    UseLog(kAllOn);
    struct SCase
    {
        int32_t level;
        const char* name;
    };
    // Eight syslog levels share fewer names in the log: emergency, alert and critical all print
    // "critical", and notice prints "info". The number in the text tells such records apart.
    const SCase cases[] = {{0, "critical"}, {1, "critical"}, {2, "critical"}, {3, "error"},
                           {4, "warning"},  {5, "info"},     {6, "info"},     {7, "debug"}};
    // The folder of the source path must not appear in the record. The text mixes a wide %s, a
    // narrow %S and characters that take two, three and four bytes in UTF-8.
    for (const SCase& c : cases)
        LogMessage(11, c.level, "/some/folder/source-file.cpp", 42, "CFoo::Bar",
                   L"level %d %s %S \u00e9\u20ac\U0001F600", c.level, L"wide", "narrow");

    const std::vector<std::string> lines = Lines(Flushed());
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string expected = std::string(" {source-file.cpp@CFoo::Bar:42} [11:") + cases[i].name + "] level " +
                                     std::to_string(cases[i].level) +
                                     " wide narrow \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r";
        // The stamp is 23 characters long: 10 for the date, one space, and 12 for the time with
        // milliseconds. It changes with each run, so it is matched by shape and the rest is
        // compared exactly from position 23.
        const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");
        EXPECT_TRUE(std::regex_search(lines[i], stamp)) << lines[i];
        ASSERT_GE(lines[i].size(), 23u);
        EXPECT_EQ(lines[i].substr(23), expected) << "level " << cases[i].level;
    }
}

namespace
{
// Helpers of the two kinds a library has: one that takes the caller's Site, one that takes its
// source_location and gives its own function text.
void LogThrough(const klog::Site& caller, int32_t value)
{
    // The Site is handed on unchanged, so the record carries the file, line and function text of
    // the helper's caller and not of this line.
    LogMessage(klog::kUtilFunc, klog::kError, caller, L"through %d", value);
}
// A default argument is evaluated at the place of the call, so where is the caller's line. Calling
// current() in the body would name the helper instead.
void LogFixedName(std::source_location where = std::source_location::current())
{
    // The braces build a Site from the function text and the location passed in; without where the
    // Site would take the position of this statement.
    LogMessage(klog::kGettext, klog::kDebug, {"CFoo::Fixed", where}, L"fixed");
}
} // namespace

TEST_F(LogFileTest, RecordsNameTheCallerOfAHelper)
{
    UseLog(kAllOn);
    // Holds the line number of the statement directly below, so nothing may be put between the
    // two. The same goes for the three pairs that follow.
    const int32_t throughLine = __LINE__ + 1;
    LogThrough("CFoo::Through", 5);
    const int32_t fixedLine = __LINE__ + 1;
    LogFixedName();
    // With two texts the first stands in for the source path. Its folder is cut off like that of a
    // real path, while the line still comes from the call.
    const int32_t namedLine = __LINE__ + 1;
    LogMessage(klog::kAtomTag, klog::kWarning, {"lib/src/named-source", "CFoo::Named"}, L"named");
    // Inside a TEST_F body __func__ is "TestBody", the name of the method the macro defines.
    const int32_t plainLine = __LINE__ + 1;
    LogMessage(klog::kGlobal, klog::kInfo, __func__, L"plain");

    const std::vector<std::string> lines = Lines(Flushed());
    const std::string expected[] = {
        "{log_test.cpp@CFoo::Through:" + std::to_string(throughLine) + "} [11:error] through 5\r",
        "{log_test.cpp@CFoo::Fixed:" + std::to_string(fixedLine) + "} [7:debug] fixed\r",
        "{named-source@CFoo::Named:" + std::to_string(namedLine) + "} [2:warning] named\r",
        "{log_test.cpp@TestBody:" + std::to_string(plainLine) + "} [0:info] plain\r",
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        ASSERT_GE(lines[i].size(), 24u);
        // Position 24 is behind the 23 characters of the stamp and the space after it.
        EXPECT_EQ(lines[i].substr(24), expected[i]);
    }
}

TEST_F(LogFileTest, OutOfRangeModulesAndLevelsAreIgnored)
{
    // Everything is switched on, so a missing record can only be due to the range check.
    UseLog(kAllOn);
    LogMessage(100, 3, __FILE__, __LINE__, __func__, L"module 100");
    // The largest unsigned value is what -1 becomes when converted to the module type.
    LogMessage(0xFFFFFFFFu, 3, __FILE__, __LINE__, __func__, L"module max");
    LogMessage(5, 8, __FILE__, __LINE__, __func__, L"level 8");
    LogMessage(5, -1, __FILE__, __LINE__, __func__, L"level -1");
    // Module 99 and level 7 are the highest valid pair. This record proves that the logger works,
    // so the absence of the four before it means something.
    LogMessage(99, 7, __FILE__, __LINE__, __func__, L"kept");
    const std::vector<std::string> lines = Lines(Flushed());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[99:debug] kept"), std::string::npos) << lines[0];
}

TEST_F(LogFileTest, SwitchesDecideAndAreReadOnce)
{
    // Module 11 takes error from GLOBAL and adds debug, while module 5 has error alone. So "a" and
    // "c" are written and "b" is dropped.
    UseLog("[GLOBAL]\nerror 1\n[kel-lib-util-func]\ndebug 1\n");
    LogMessage(11, 7, __FILE__, __LINE__, __func__, L"a");
    LogMessage(5, 7, __FILE__, __LINE__, __func__, L"b");
    LogMessage(5, 3, __FILE__, __LINE__, __func__, L"c");
    // A change of the file after the set-up has no effect.
    dir_.Write("log-options.txt", kAllOn);
    // Info was off for module 5 at the set-up. If the options were read again, this would become a
    // third line.
    LogMessage(5, 6, __FILE__, __LINE__, __func__, L"d");
    const std::vector<std::string> lines = Lines(Flushed());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[11:debug] a\r"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("[5:error] c\r"), std::string::npos) << lines[1];
}

TEST_F(LogFileTest, LongMessageIsCutAt4095Characters)
{
    UseLog(kAllOn);
    const std::wstring longText(5000, L'x');
    // 905 of the 5000 characters are lost. The line end is not part of the limit and still follows
    // the cut text.
    LogMessage(0, 3, "f.cpp", 1, "F", L"%s", longText.c_str());
    const std::vector<std::string> lines = Lines(Flushed());
    ASSERT_EQ(lines.size(), 1u);
    // The text starts after the first "] ", which closes the module and level field.
    const size_t start = lines[0].find("] ") + 2;
    EXPECT_EQ(lines[0].substr(start), std::string(4095, 'x') + "\r");
}

// Where wchar_t is 16 bits the last character is a surrogate pair that the cut would split: it is
// left out whole rather than written as U+FFFD.
TEST_F(LogFileTest, CutLeavesNoHalfCharacter)
{
    UseLog(kAllOn);
    const std::wstring smile = L"\U0001F600";
    // With 16-bit wchar_t the two halves of the character are units 4095 and 4096, so a cut at
    // 4095 falls between them. With 32-bit wchar_t it is character 4095 and just fits, and the "y"
    // is what gets cut.
    const std::wstring text = std::wstring(4094, L'x') + smile + L"y";
    LogMessage(0, 3, "f.cpp", 1, "F", L"%s", text.c_str());
    const std::vector<std::string> lines = Lines(Flushed());
    ASSERT_EQ(lines.size(), 1u);
    const size_t start = lines[0].find("] ") + 2;
    // The size of the literal tells the two widths apart: one unit means that the character is
    // kept, as four UTF-8 bytes.
    const std::string kept = smile.size() == 1 ? "\xF0\x9F\x98\x80" : "";
    EXPECT_EQ(lines[0].substr(start), std::string(4094, 'x') + kept + "\r");
}

// The path is the system's narrow text: UTF-8 here, the active code page on Windows, where the log
// is opened by its wide name.
TEST_F(LogFileTest, PathInTheSystemsText)
{
    dir_.Write("log-options.txt", kAllOn);
    const std::string name = WStringToAnsi(L"caf\u00E9.log");
    ASSERT_NE(name, "") << "the system's code page has no e acute";
    // Folder and name are joined without a separator, so dir_.str() has to end in one for the log
    // to lie beside the options file.
    SetLogFilePath((dir_.str() + name).c_str());
    LogMessage(0, 3, "f.cpp", 1, "F", L"%s", L"x");
    // This test sets the path itself and leaves logPath_ unset, so it cannot use Flushed and stops
    // the logger directly.
    ShutdownLogger();
    std::string content;
    // The file is looked up by its wide name, which fails if the narrow path was taken for text in
    // another encoding and a differently named file was made.
    ASSERT_EQ(platform::fs::ReadRegularFile(AnsiToWString(dir_.str() + name), content), platform::SysError::None);
    const std::vector<std::string> lines = Lines(content);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("] x\r"), std::string::npos) << lines[0];
}

TEST_F(LogFileTest, FileIsContinuedNotEmptied)
{
    UseLog(kAllOn);
    LogMessage(0, 3, "f.cpp", 1, "F", L"first");
    // The shutdown forces a second set-up on an existing file, which has to open it for appending.
    ShutdownLogger();
    LogMessage(0, 3, "f.cpp", 2, "F", L"second");
    const std::vector<std::string> lines = Lines(Flushed());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("first"), std::string::npos);
    EXPECT_NE(lines[1].find("second"), std::string::npos);
}

TEST_F(LogFileTest, UnwritableFolderStaysSilentAndRetries)
{
    // A regular file where the log folder should be: neither the folder nor the file can be made.
    dir_.Write("blocker", "x");
    UseLog(nullptr, "blocker/sub/app.log");
    LogMessage(0, 3, "f.cpp", 1, "F", L"lost");
    // A failed set-up leaves no logger and no switches on, and that is the state from which the
    // next call tries again.
    EXPECT_EQ(GetLogTable().logger.load(), nullptr);
    EXPECT_EQ(GetLogTable().enabled[0][3], 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "log-options.txt"));

    // Once the folder can be made the next call sets the logger up.
    std::filesystem::remove(dir_.path() / "blocker");
    // The options file belongs beside the log, so this time it goes into blocker/sub and not into
    // the top folder.
    dir_.Write("blocker/sub/log-options.txt", kAllOn);
    LogMessage(0, 3, "f.cpp", 2, "F", L"found");
    EXPECT_NE(GetLogTable().logger.load(), nullptr);
    const std::string text = Flushed();
    // The message of the failed attempt is dropped, not kept for the time when a logger exists.
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_NE(text.find("found"), std::string::npos);
}

TEST_F(LogFileTest, UnreadableOptionsFileIsKeptAndEverythingStaysOff)
{
    // A folder under the file's name is a portable way to have something that exists but cannot be
    // read.
    std::filesystem::create_directory(dir_.path() / "log-options.txt"); // exists, cannot be read as a file
    UseLog(nullptr);
    // Even the most severe level stays off when the switches cannot be read.
    LogMessage(0, 0, "f.cpp", 1, "F", L"off");
    // Unreadable options do not stop the set-up, unlike a log file that cannot be opened.
    EXPECT_NE(GetLogTable().logger.load(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "log-options.txt"));
    EXPECT_EQ(Flushed(), "");
}

TEST_F(LogFileTest, OptionsFileWithoutReadPermissionIsNotReplaced)
{
    if (testsupport::RunningAsRoot())
        GTEST_SKIP() << "permissions do not stop the superuser";
    const auto options = dir_.Write("log-options.txt", kAllOn);
    {
        // The file is unreadable for the life of this object. The first message has to fall inside
        // the block, because that is when the options are read, and the comparison after it needs
        // the file readable again.
        const testsupport::UnreadableFile unreadable(options);
        ASSERT_TRUE(unreadable.ok());
        UseLog(nullptr);
        LogMessage(0, 3, "f.cpp", 1, "F", L"off");
    }
    // The content must still be the original one, not the all-off text that is written when the
    // file is missing.
    EXPECT_EQ(ReadFile(options), kAllOn);
    EXPECT_EQ(Flushed(), "");
}

TEST_F(LogFileTest, FirstMessagesFromSeveralThreadsSetUpOnce)
{
    // No message is logged before the threads start, so all four can meet in the set-up.
    UseLog(kAllOn);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // The thread number doubles as the module, so the records also pass through four
            // different modules.
            for (int i = 0; i < 100; ++i)
                LogMessage(static_cast<uint32_t>(t), 6, "f.cpp", i + 1, "F", L"thread %d message %d", t, i);
        });
    // The threads have to finish before Flushed stops the logger. Four threads with 100 messages
    // make 400 lines, so a lost record or one split in two would change the count.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(Lines(Flushed()).size(), 400u);
}

TEST(LogErrorText, LastErrorHasTheSystemMessage)
{
    // The code is set right before the call, since a library call in between could replace it.
    errno = ENOENT;
    const std::wstring text = GetLastErrorText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), L'\n');
}
