/*
 * Checks how a log file gets its name from a local time, how a folder of logs is thinned to its
 * newest files, and how setup joins both with the logger. The pruning cases fill a folder with 52
 * old files and look at which names remain. The setup case works in the logs folder beside the
 * program, so it removes what it put there and keeps an options file it found.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-log-file.h"

#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "logging/log-setup.h"
#include "logging/log.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace
{
// 2026-03-05 07:08:09, as the local time of a log file.
const std::tm kFifthOfMarch = testsupport::UtcTime(1772694489);

std::set<std::string> LogNames(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".log")
            names.insert(entry.path().filename().string());
    return names;
}

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Names sort in index order: OldName(0) is zu_20010101_000000_old.log and OldName(51) carries
// 20010152, which need not be a real date. The lowest indices are therefore the oldest by name.
std::string OldName(int i)
{
    char name[40];
    std::snprintf(name, sizeof name, "zu_2001%04d_000000_old.log", 101 + i);
    return name;
}
} // namespace

TEST(DeviceLogFile, NameFromTheLocalTime)
{
    EXPECT_EQ(LogFileName(kFifthOfMarch, L"app"), L"zu_20260305_070809_app.log");
    // tm months count from 0 and days from 1, so a zeroed tm prints as month 01 and day 00.
    EXPECT_EQ(LogFileName(std::tm{}, L"x"), L"zu_19000100_000000_x.log") << "a time that cannot be had";
}

TEST(DeviceLogFile, PruningKeepsTheNewest)
{
    testsupport::TempDir dir;
    for (int i = 0; i < 52; ++i)
        Touch(dir.path() / OldName(i));
    Touch(dir.path() / "notes.txt");
    PruneLogFiles(dir.wstr(), 50);
    const auto names = LogNames(dir.path());
    EXPECT_EQ(names.size(), 50u);
    EXPECT_FALSE(names.count(OldName(0)));
    EXPECT_FALSE(names.count(OldName(1)));
    EXPECT_TRUE(names.count(OldName(2)));
    EXPECT_TRUE(fs::exists(dir.path() / "notes.txt"));

    PruneLogFiles(dir.wstr(), 50);
    EXPECT_EQ(LogNames(dir.path()).size(), 50u) << "50 files are left alone";
}

// The logger takes the first path set up in a process, so this is the one test that sets one.
TEST(DeviceLogFile, SetupWritesIntoTheProgramsLogsFolder)
{
    const fs::path logs = fs::path(CExePathName::GetInstance().GetExeFolderSlashW()) / "logs";
    fs::create_directories(logs);
    std::set<std::string> made;
    for (int i = 0; i < 52; ++i)
    {
        Touch(logs / OldName(i));
        made.insert(OldName(i));
    }
    const bool hadOptions = fs::exists(logs / "log-options.txt");
    if (!hadOptions)
        std::ofstream(logs / "log-options.txt") << "[GLOBAL]\r\nerror 1\r\n";

    // A name beyond ASCII shows the path reaching the logger in the system's narrow encoding.
    SetupLogFileAt(L"unit\u00e9", kFifthOfMarch);
    LogMessage(11, 3, "test", 1, "DeviceLogFile", L"first line");
    ShutdownLogger();
    SetLogFilePath("");

    const fs::path name(u8"zu_20260305_070809_unit\u00e9.log");
    const auto names = LogNames(logs);
    EXPECT_TRUE(fs::exists(logs / name));
    // 52 old files less two leave 50, and the new file comes on top; counting it within the 50
    // would have cost OldName(2) too.
    EXPECT_FALSE(names.count(OldName(0)));
    EXPECT_FALSE(names.count(OldName(1)));
    EXPECT_TRUE(names.count(OldName(2)));
    std::ifstream in(logs / name);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Windows refuses to delete a file that is still open, so the stream closes before the
    // removal.
    in.close();
    EXPECT_NE(text.find("first line"), std::string::npos) << text;

    for (const std::string& old : made)
        fs::remove(logs / old);
    fs::remove(logs / name);
    if (!hadOptions)
        fs::remove(logs / "log-options.txt");
    // With an error code, a logs folder that still holds other files stays without an exception.
    std::error_code ignored;
    fs::remove(logs, ignored);
}
