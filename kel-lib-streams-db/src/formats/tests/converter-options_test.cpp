/*
 * Drives ConverterOptions from raw bytes to parsed switches and back to a saved file. OptionsFile
 * gives a test a scratch folder, writes the text, constructs the options on that path and calls
 * ParseLines, after which the flags, code sets and lines can be inspected. Setters edit the lines
 * in memory, and Save is a separate step that writes them. The process-wide instance takes its
 * path from the application's base folder, so that folder has to be redirected before its first
 * use.
 */
#include "kel-lib-streams-db/src/formats/ConverterOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

namespace
{
// The process-wide options live in the application's root folder, which is the test binary's
// folder unless redirected: point it at a scratch folder before any test of this binary runs.
class OptionsSandbox : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Created here rather than during static initialisation, and held until TearDown because
        // the base folder keeps naming it for the whole run.
        dir_ = std::make_unique<testsupport::TempDir>();
        CExePathName::GetInstance().SetBaseFolderW(dir_->wstr());
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<testsupport::TempDir> dir_;
};
// GoogleTest takes ownership of the registered environment, so nothing here deletes it.
// Initialising a namespace-scope constant makes the registration happen before RUN_ALL_TESTS
// starts.
const auto* const kSandbox = ::testing::AddGlobalTestEnvironment(new OptionsSandbox);

// Binary mode keeps CR LF pairs as they are on disk, which the exact comparisons of line endings
// depend on. A file that can't be opened reads as an empty string.
std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The order of the members matters: path is built from dir and wpath from path, and members are
// initialised in the order of declaration.
struct OptionsFile
{
    testsupport::TempDir dir;
    std::filesystem::path path = dir.path() / "options-converter.txt";
    std::wstring wpath = path.wstring();

    // Each call rewrites the same file and parses it into a fresh object, so one fixture can serve
    // several texts. The returned object still refers to that file, which is where a later Save
    // writes.
    ConverterOptions Parse(const std::string& bytes)
    {
        dir.Write("options-converter.txt", bytes);
        ConverterOptions options(wpath);
        options.ParseLines();
        return options;
    }
};
} // namespace

TEST(ConverterOptions, MissingFileIsCreatedWithDefaultsAndEverySwitchOff)
{
    OptionsFile f;
    ConverterOptions options(f.wpath);
    // Construction alone leaves no lines for a missing file; the default text is checked after
    // ParseLines.
    EXPECT_TRUE(options.lines.empty());
    options.ParseLines();
    EXPECT_TRUE(options.parsed);
    EXPECT_FALSE(options.statMisure || options.statLap || options.statGps || options.gpsSamples ||
                 options.gpsSamplesFull || options.statsWhenSamples || options.filterSamples || options.debugInfo);
    EXPECT_TRUE(options.outputFormats.empty());
    EXPECT_TRUE(options.simulatorImports.empty());
    // The default text names six switches, ends each line in CR LF and leaves out the other
    // options, such as filter-samples.
    EXPECT_EQ(ReadBytes(f.path), "stat-misure=0\r\nstat-lap=0\r\nstat-gps=0\r\ngps-samples=0\r\n"
                                 "gps-samples-full=0\r\nstats-when-samples=0\r\n");
}

// A file that is there but cannot be read (a dangling link, no descriptor to spare, no
// permission) keeps what it holds: it is neither replaced by the defaults nor saved over.
TEST(ConverterOptions, AnExistingFileThatCannotBeReadIsNotReplaced)
{
    // The lines read and whether a switch set afterwards could be saved.
    auto readAndSave = [](const std::wstring& path) {
        ConverterOptions options(path);
        options.ParseLines();
        const size_t lines = options.lines.size();
        // Adds a line in memory, so a Save that went through would change the file and show up in
        // the byte comparison below.
        options.SetIRacingAdvanced(true);
        return std::to_string(lines) + " lines" + (options.Save() ? ", saved" : ", not saved");
    };
    // Runs where symbolic links can be made. This fixture is local to the block, so the link
    // doesn't get in the way of the plain file used afterwards.
    if (OptionsFile f; testsupport::NoSymlinksIn(f.dir.path()) == nullptr)
    {
        const auto target = f.dir.path() / "elsewhere.txt";
        std::filesystem::create_symlink(target, f.path);
        EXPECT_EQ(readAndSave(f.wpath), "0 lines, not saved") << "a dangling link";
        // Writing through the link would create the target, and replacing the file would turn the
        // link into a regular one; both are ruled out.
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_TRUE(std::filesystem::is_symlink(f.path));
    }
    OptionsFile f;
    // Two lines without a final newline, one of them unknown to the parser: both count as lines in
    // the last check.
    const std::string mine = "stat-lap=1\nmy own line";
    f.dir.Write("options-converter.txt", mine);
    if (!testsupport::kNoResourceLimits)
    {
        EXPECT_EQ(testsupport::InChildWithSpareFiles(0, [&] { return readAndSave(f.wpath); }), "0 lines, not saved")
            << "no descriptor to spare";
    }
    // Root can read a file whatever its permission bits say, so the case would prove nothing
    // there.
    if (!testsupport::RunningAsRoot())
    {
        const testsupport::UnreadableFile unreadable(f.path);
        ASSERT_TRUE(unreadable.ok());
        EXPECT_EQ(readAndSave(f.wpath), "0 lines, not saved") << "unreadable";
    }
    // Has to come before the last call, which succeeds in saving and so changes the bytes.
    EXPECT_EQ(ReadBytes(f.path), mine);
    EXPECT_EQ(readAndSave(f.wpath), "2 lines, saved") << "readable again";
}

TEST(ConverterOptions, LinesMatchWholeAndExactly)
{
    OptionsFile f;
    // stat-misure appears with both line endings. The near misses are a trailing space, upper case
    // and spaces round the equals sign, and each leaves its switch off. The last two lines show
    // that some options have a spelling of their own instead of "=1".
    ConverterOptions o = f.Parse("stat-misure=1\nstat-misure=1\r\nstat-lap=1 \nSTAT-GPS=1\nstat-gps = 1\n"
                                 "filter-samples=1\nunderscore-instead!\nmerge-output=merge\n");
    EXPECT_TRUE(o.statMisure);
    EXPECT_FALSE(o.statLap);
    EXPECT_FALSE(o.statGps);
    EXPECT_TRUE(o.filterSamples);
    EXPECT_TRUE(o.underscoreInstead);
    EXPECT_TRUE(o.mergeOutput);
    EXPECT_TRUE(o.AnyStatsOrGpsSamples());
    EXPECT_FALSE(o.debugInfo);
}

TEST(ConverterOptions, CodeSetsAndSimulatorFlags)
{
    struct Case
    {
        const char* text;
        std::set<int32_t> formats;
        std::set<int32_t> simulators;
    };
    // The simulator codes and the output format codes are separate numberings: 7 occurs in both.
    // rFactor1 yields a code but none of the flags checked below, while S3T sets a flag and yields
    // no code.
    const Case cases[] = {
        {"rFactor1=Advanced\n", {}, {7}},
        {"S3T=Advanced\n", {}, {}},
        {"output-fmt=kml\noutput-fmt=csv\n", {1, 2}, {}},
        {"output-fmt=s3t\noutput-fmt=csv_TN2A\noutput-fmt=csv_RC\n", {7, 10, 11}, {}},
        {"iRacing=Advanced\nAssettoCorsa=Advanced\nAssettoCorsaCompetizione=Advanced\nrFactor2=Advanced\n",
         {},
         {13, 14, 15, 17}},
    };
    for (const Case& c : cases)
    {
        OptionsFile f;
        ConverterOptions o = f.Parse(c.text);
        EXPECT_EQ(o.outputFormats, c.formats) << c.text;
        EXPECT_EQ(o.simulatorImports, c.simulators) << c.text;
    }
    OptionsFile f;
    ConverterOptions s3t = f.Parse("S3T=Advanced\n");
    EXPECT_TRUE(s3t.s3tAdvanced);
    ConverterOptions rf1 = f.Parse("rFactor1=Advanced\n");
    EXPECT_FALSE(rf1.iRacingAdvanced || rf1.rFactor2Advanced || rf1.s3tAdvanced);
}

TEST(ConverterOptions, SettersChangeLinesOnlyAndSaveWritesThem)
{
    OptionsFile f;
    ConverterOptions o = f.Parse("stat-lap=1\nrFactor2=Advanced\n");
    ASSERT_TRUE(o.rFactor2Advanced);
    // The setters return whether anything changed, so repeating a value gives false.
    EXPECT_TRUE(o.SetRFactor2Advanced(false));
    EXPECT_FALSE(o.rFactor2Advanced);
    EXPECT_FALSE(o.SetRFactor2Advanced(false));
    EXPECT_TRUE(o.SetRFactor2Advanced(true));
    EXPECT_FALSE(o.SetRFactor2Advanced(true));
    // The final newline of the text yields an empty last line. Clearing the switch erases its line
    // and setting it again appends one, which leaves the empty line in the middle.
    EXPECT_EQ(o.lines, (std::vector<std::string>{"stat-lap=1", "", "rFactor2=Advanced"}));

    o.lines = {"rFactor2=Advanced", "x", "rFactor2=Advanced"};
    o.rFactor2Advanced = true;
    EXPECT_TRUE(o.SetRFactor2Advanced(false));
    // With duplicates, the first matching line is erased and the later one stays.
    EXPECT_EQ(o.lines, (std::vector<std::string>{"x", "rFactor2=Advanced"}));
    EXPECT_TRUE(o.SetIRacingAdvanced(true));
    EXPECT_EQ(o.lines.back(), "iRacing=Advanced");
    EXPECT_EQ(o.simulatorImports, std::set<int32_t>{15}); // as parsed

    ASSERT_TRUE(o.Save());
    // Each line is followed by CR LF and one more pair closes the file, so three lines end in a
    // blank one.
    EXPECT_EQ(ReadBytes(f.path), "x\r\nrFactor2=Advanced\r\niRacing=Advanced\r\n\r\n");
}

TEST(ConverterOptions, DebugTagLines)
{
    struct Case
    {
        const char* text;
        std::map<std::string, std::string> tags;
        bool debugInfo;
    };
    // A tag runs from the plus sign at index 13 to the semicolon, which may stand at index 18 at
    // the latest, giving four characters at most. An empty tag is accepted. The first definition
    // of a tag wins over a later one, and debugInfo goes on for TLOG but not for the other tags
    // here.
    const Case cases[] = {
        {"kel-dbg-info=+TLOG;.tlog\n", {{"TLOG", ".tlog"}}, true},
        {"kel-dbg-info=+TLOG;.tlog\nkel-dbg-info=+TLOG;.other\n", {{"TLOG", ".tlog"}}, true},
        {"kel-dbg-info=+ABCD;.abcd\n", {{"ABCD", ".abcd"}}, false},
        {"kel-dbg-info=+;.none\n", {{"", ".none"}}, false},
        {"kel-dbg-info=+ABCDE;.five\n", {}, false},       // ';' at index 19
        {"kel-dbg-info#+AB;.x\n", {{"AB", ".x"}}, false}, // the 13th character is not examined
        {"kel-dbg-info=AB+;.x\n", {}, false},
        {"xkel-dbg-info=+AB;.x\n", {}, false},
        {"extract_cam_tlog=1\n", {{"TLOG", ".tlog"}}, true},
        // Extensions are appended to the session's path to name a file that is written.
        {"kel-dbg-info=+AB;/../../evil\n", {}, false},
        {"kel-dbg-info=+AB;.x\\y\n", {}, false},
        {"kel-dbg-info=+AB;..\n", {}, false},
        {"kel-dbg-info=+AB;\n", {}, false},
        {"kel-dbg-info=+AB;:stream\n", {}, false},
    };
    for (const Case& c : cases)
    {
        OptionsFile f;
        ConverterOptions o = f.Parse(c.text);
        std::map<std::string, std::string> tags;
        o.CollectDebugTags(tags);
        EXPECT_EQ(tags, c.tags) << c.text;
        EXPECT_EQ(o.debugInfo, c.debugInfo) << c.text;
    }
}

TEST(ConverterOptions, ProcessWideInstanceReadsTheRootFolder)
{
    ConverterOptions* options = GetConverterOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options, GetConverterOptions());
    EXPECT_TRUE(options->parsed);
    // The file name is appended without a separator, so the base folder string has to end in one.
    EXPECT_EQ(options->GetPath(), CExePathName::GetInstance().GetBaseFolderW() + L"options-converter.txt");
}
