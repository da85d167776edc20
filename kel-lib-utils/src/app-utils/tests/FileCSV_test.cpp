/*
 * Checks an object that holds semicolon-separated text: fields and row ends are appended to it,
 * saving writes the text to a file, and loading a file puts its text in place of what was there.
 * Reading goes through a cursor that the caller owns, a position in the whole text which a read
 * moves past what it returned. Several cases build the same two rows and compare texts and cursors
 * with the two tables below, so an error in either one shows.
 */
#include "kel-lib-utils/src/app-utils/FileCSV/FileCSV.h"

#include "tests/support/failed-save.h"
#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"
#include "tests/support/unprivileged.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace
{
// ";a;b\n;c\n" built the way a caller builds it: one buffer per row.
void BuildRows(IFileCSV& csv)
{
    // A failed ASSERT leaves this helper alone; the failure is recorded, but the calling test goes
    // on.
    ASSERT_TRUE(csv.AggiungiCampo(L"a"));
    ASSERT_TRUE(csv.AggiungiCampo(L"b"));
    ASSERT_TRUE(csv.ChiudiRiga());
    ASSERT_TRUE(csv.AggiungiCampo(L"c"));
    ASSERT_TRUE(csv.ChiudiRiga());
}

using Reads = std::vector<std::pair<std::wstring, uint32_t>>; // text and cursor after each read

// Makes a fixed number of reads from cursor 0, because the end has no signal of its own: the
// cursor just stops moving. A count above the number of pieces therefore tests the end as well.
Reads ReadAll(IFileCSV& csv, bool fields, size_t count)
{
    Reads out;
    uint32_t cursor = 0;
    // emplace_back takes the cursor by reference and builds the pair after the read is done, so
    // the stored number is the moved cursor.
    for (size_t i = 0; i < count; ++i)
        out.emplace_back(fields ? csv.LeggiCampo(cursor) : csv.LeggiRiga(cursor), cursor);
    return out;
}

// Separators stand at 0, 2 and 5. A field ends at the next separator and the cursor goes one past
// it, so the first read gives an empty text and 1. A newline does not end a field, hence "b\n".
// With no separator left the rest is returned and the cursor stays at 6, so a loop that waits for
// an empty field would not end.
const Reads kFields = {{L"", 1}, {L"a", 3}, {L"b\n", 6}, {L"c\n", 6}, {L"c\n", 6}};
// Newlines stand at 4 and 7; the cursor lands behind them, at 5 and then at 8, the length of the
// text.
const Reads kLines = {{L";a;b", 5}, {L";c", 8}, {L"", 8}, {L"", 8}};
} // namespace

TEST(FileCSV, WritesSemicolonRowsAsTextFile)
{
    testsupport::TempDir dir;
    auto csv = IFileCSV::createMe();
    BuildRows(*csv);
    EXPECT_FALSE(csv->AggiungiCampo(L"")); // no separator for an empty field
    EXPECT_TRUE(csv->ChiudiRiga());
    EXPECT_TRUE(csv->ChiudiRiga()); // a newline alone
    EXPECT_TRUE(csv->ScriviFileCSV(dir.wstr() + L"out.csv"));
    // A newline is one character in memory and two in the file, so cursors are not file offsets.
    EXPECT_EQ(dir.Read("out.csv"), ";a;b\r\n;c\r\n\r\n\r\n");
    // The rows stay: writing again gives the same file.
    EXPECT_TRUE(csv->ScriviFileCSV(dir.wstr() + L"again.csv"));
    EXPECT_EQ(dir.Read("again.csv"), dir.Read("out.csv"));
}

TEST(FileCSV, CursorsWalkOneBufferAndManyAlike)
{
    testsupport::TempDir dir;
    dir.Write("rows.csv", ";a;b\r\n;c\r\n");
    auto read = IFileCSV::createMe();
    ASSERT_TRUE(read->LeggiFileCSV(dir.wstr() + L"rows.csv"));
    auto built = IFileCSV::createMe();
    BuildRows(*built);
    // One object got its text from a file, the other row by row; the same tables must fit both.
    for (IFileCSV* csv : {read.get(), built.get()})
    {
        EXPECT_EQ(ReadAll(*csv, true, kFields.size()), kFields);
        EXPECT_EQ(ReadAll(*csv, false, kLines.size()), kLines);
    }

    // A field that runs over several rows, past an empty one, and a cursor beyond the end.
    auto rows = IFileCSV::createMe();
    rows->AggiungiCampo(L"x");
    rows->ChiudiRiga();
    rows->ChiudiRiga();
    rows->AggiungiCampo(L"yz");
    // Separators stand at 0 and 4, newlines at 2 and 3. From 1 the field runs up to 4 and the
    // cursor goes to 5; from 3 the row is empty and the cursor moves over its newline alone.
    uint32_t cursor = 1; // ";x\n" "\n" ";yz"
    EXPECT_EQ(rows->LeggiCampo(cursor), L"x\n\n");
    EXPECT_EQ(cursor, 5u);
    EXPECT_EQ(rows->LeggiCampo(cursor), L"yz");
    EXPECT_EQ(cursor, 5u);
    cursor = 3;
    EXPECT_EQ(rows->LeggiRiga(cursor), L"");
    EXPECT_EQ(cursor, 4u);
    cursor = 1000;
    EXPECT_EQ(rows->LeggiRiga(cursor), L"");
    EXPECT_EQ(cursor, 1000u);
}

TEST(FileCSV, TextBeyondTheCursorsReachReadsAsTheEnd)
{
    CFileCSV csv(4); // ";a;bcd;e": the third separator lies past position 4
    csv.AggiungiCampo(L"a");
    csv.AggiungiCampo(L"bcd");
    csv.AggiungiCampo(L"e");
    // Separators stand at 0, 2 and 6. From 3 the next one lies above the limit of 4, so the read
    // gives an empty text and the cursor stays, though "bcd" starts within reach. There is no
    // newline, so a row read returns the whole text, also without moving.
    EXPECT_EQ(ReadAll(csv, true, 4), (Reads{{L"", 1}, {L"a", 3}, {L"", 3}, {L"", 3}}));
    EXPECT_EQ(ReadAll(csv, false, 2), (Reads{{L";a;bcd;e", 0}, {L";a;bcd;e", 0}}));
}

TEST(FileCSV, ReadingReplacesContentAndFieldsContinueOnIt)
{
    testsupport::TempDir dir;
    // Written by the object itself: UTF-8 out, UTF-8 back in.
    auto writer = IFileCSV::createMe();
    writer->AggiungiCampo(L"Z\u00fcrich \u20ac \U0001F600");
    writer->ChiudiRiga();
    ASSERT_TRUE(writer->ScriviFileCSV(dir.wstr() + L"u.csv"));
    EXPECT_EQ(dir.Read("u.csv"), ";Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x98\x80\r\n");

    auto csv = IFileCSV::createMe();
    BuildRows(*csv);
    ASSERT_TRUE(csv->LeggiFileCSV(dir.wstr() + L"u.csv"));
    uint32_t cursor = 0;
    EXPECT_EQ(csv->LeggiRiga(cursor), L";Z\u00fcrich \u20ac \U0001F600");
    // The file's text is the row being built.
    csv->AggiungiCampo(L"more");
    // The loaded text ends in a newline that is kept, so the field starts a new row; no row end
    // follows it in the file.
    ASSERT_TRUE(csv->ScriviFileCSV(dir.wstr() + L"v.csv"));
    EXPECT_EQ(dir.Read("v.csv"), dir.Read("u.csv").substr(0, dir.Read("u.csv").size() - 2) + "\r\n;more");
}

TEST(FileCSV, ReadOnlyFileIsRead)
{
    testsupport::TempDir dir;
    const auto path = dir.Write("ro.csv", ";only;read\r\n");
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Opening a file by its path needs execute permission on the folder, also for the other user.
    fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
    enum
    {
        kRead,
        kNotRead,
        kWritable
    };
    const int outcome = testsupport::AsUnprivileged([&] {
        // Opening for append leaves the content alone. If it succeeds, the read-only mode does not
        // bind this process and the read below would prove nothing.
        if (std::ofstream(path, std::ios::app))
            return kWritable;
        auto csv = IFileCSV::createMe();
        uint32_t cursor = 0;
        return csv->LeggiFileCSV(path.wstring()) && csv->LeggiRiga(cursor) == L";only;read" ? kRead : kNotRead;
    });
    if (outcome == kWritable)
        GTEST_SKIP() << "permissions do not stop this process from writing the file";
    EXPECT_EQ(outcome, kRead);
}

TEST(FileCSV, AFailedSaveLeavesTheOldFileWhole)
{
    using testsupport::SaveFault;
    auto csv = IFileCSV::createMe();
    BuildRows(*csv);
    testsupport::ForEachSaveFault([&](SaveFault fault, const char* under) {
        // A new folder and file per fault, so the remains of one failed save cannot affect the
        // next.
        testsupport::TempDir dir;
        testsupport::OpenToEveryone(dir.path());
        const auto path = dir.Write("kept.csv", "the;user's;good;file\r\n");
        EXPECT_EQ(testsupport::FailedSaveKeeps(fault, path, [&] { return csv->ScriviFileCSV(path.wstring()); }), "")
            << under;
    });
}

TEST(FileCSV, FailuresKeepContentAndAreLogged)
{
    testsupport::TempDir dir;
    auto csv = IFileCSV::createMe();
    BuildRows(*csv);
    testsupport::LogCapture log;
    EXPECT_FALSE(csv->LeggiFileCSV(dir.wstr() + L"missing.csv"));
    EXPECT_FALSE(csv->LeggiFileCSV(dir.wstr())); // a folder
    EXPECT_FALSE(csv->ScriviFileCSV(dir.wstr() + L"no/such/folder.csv"));
    const std::string text = log.Finish();
    // A load that cannot open its file must not have cleared the rows first.
    EXPECT_EQ(ReadAll(*csv, true, kFields.size()), kFields);
    EXPECT_NE(text.find("{FileCSV.cpp@CFileCSV::LeggiFileCSV:"), std::string::npos) << text;
    EXPECT_NE(text.find("[30:debug] Cannot open file " + dir.str() + "missing.csv"), std::string::npos) << text;
    EXPECT_NE(text.find("{FileCSV.cpp@CFileCSV::ScriviFileCSV:"), std::string::npos) << text;

    EXPECT_TRUE(csv->Svuota());
    uint32_t cursor = 0;
    EXPECT_EQ(csv->LeggiRiga(cursor), L"");
    EXPECT_EQ(cursor, 0u);
}

TEST(FileCSV, RegistryKeepsOneObjectPerId)
{
    // Nothing here empties object 7 afterwards, so a test that needs an empty one should take
    // another id or call Svuota.
    IFileCSV& a = GetFileCSV(7);
    a.AggiungiCampo(L"kept");
    EXPECT_EQ(&GetFileCSV(7), &a);
    EXPECT_NE(&GetFileCSV(8), &a);
    uint32_t cursor = 1;
    EXPECT_EQ(GetFileCSV(7).LeggiCampo(cursor), L"kept");
}
