// The PLM session parser with its GPK and WLM siblings, over files the project's writers make.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-streams-db/src/formats/ILmChannel.h"
#include "kel-lib-streams-db/src/formats/ILmGpsTrace.h"
#include "kel-lib-streams-db/src/formats/ParsedChannel.h"
#include "kel-lib-streams-db/src/formats/SessionRecords.h"
#include "kel-lib-streams-db/src/formats/gpk-wlm/ParserGPKWLM.h"
#include "kel-lib-streams-db/src/formats/gpk-wlm/tests/gpk-wlm-fixture.h"
#include "kel-lib-streams-db/src/formats/plm/parser/ParserPLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/tests/plm-fixture.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "platform/thread.h"
#include "tests/support/plm/plm-sibling-writer.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

using namespace plmtest;
using namespace gpkwlmtest;

namespace
{
// Owns the parser together with the outcome of its one parse. The channel pointers handed out
// belong to the parser and end with it.
struct Parsed
{
    std::unique_ptr<CParserPLM> parser;
    SParseResult result;
    // Gives the first channel of that name, or null, so callers test the pointer before they use
    // it.
    ILmChannel* Channel(const std::string& name) const
    {
        for (ILmChannel* c : parser->GetChannels())
            if (c->GetName() == name)
                return c;
        return nullptr;
    }
    // Keeps the order of the parser's list, so comparing the result with a vector checks the order
    // of the channels as well as their names.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (ILmChannel* c : parser->GetChannels())
            names.push_back(c->GetName());
        return names;
    }
};

// Runs the whole open once. Callers declare the folder before the result, so the parser is
// destroyed first, while its work folder still exists.
Parsed Parse(const SessionFolder& f, const std::wstring& path)
{
    Parsed p;
    p.parser = std::make_unique<CParserPLM>(f.work, path);
    p.result = p.parser->ParsaFile();
    return p;
}

std::vector<std::pair<uint64_t, float>> Records(ILmChannel* c)
{
    std::vector<DataStreamSample<float>> r(c->GetNumSamples());
    // Cut to the count actually read, so a short read shows up as missing records and not as
    // trailing zeros.
    r.resize(c->GetValori(r.data(), r.size()));
    std::vector<std::pair<uint64_t, float>> out;
    for (const auto& s : r)
    {
        // Packed records: the fields are copied out before anything binds a reference to them.
        const uint64_t time = s.time;
        const float value = s.value;
        out.emplace_back(time, value);
    }
    return out;
}

// A physical row and a calculated row over it: the file object keeps its rows to the end of the
// read, and the parser takes them from it afterwards.
PlmSessionSpec SessionWithCalculatedRow()
{
    PlmSessionSpec s = BaseSession(700);
    const PlmRowSpec twice = testsupport::CalculatedRow("Twice", 2, "RPM * 2");
    // The list copies the first row before the assignment replaces the vector it came from.
    s.rows = {s.rows[0], twice};
    return s;
}

// Whether the file object hands the rows of these bytes over while it reads, as the parser has it.
bool RowsHandedOver(const PlmBytes& bytes)
{
    // Both methods drop what they receive, because only the way the rows leave the file object
    // matters here. Declared before the reader, the sink outlives it.
    struct Sink : IPlmRowSink
    {
        void TakeRow(int, const float*, uint32_t) override {}
        void TakePiece(int, uint32_t, uint32_t, const float*, uint32_t) override {}
    } sink;
    Reader r;
    // Set before the read, since the hand-over happens while the file is being read.
    r.plm.SetRowSink(&sink);
    return r.Read(bytes) != 0 && r.plm.RowsHandedAway();
}

// The regular files under a folder once the remover has done its work: what a failed open must
// not leave behind.
std::vector<std::string> FilesUnder(const std::filesystem::path& folder)
{
    // Removal can still be under way when the open returns; without the wait, files about to go
    // would be listed as left behind.
    testsupport::WaitForRemovalsUnder(folder);
    std::vector<std::string> files;
    // A missing folder gives an empty list instead of an exception, which the case without a work
    // folder relies on. Directories are not listed, so a folder put in the way of a backing file
    // does not count.
    if (std::filesystem::is_directory(folder))
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                files.push_back(e.path().string());
    return files;
}

// A channel already in the parser's list whose name cannot be read: the first channel the open
// adds compares names with it, so the open meets an exception wherever it adds that channel.
class CNamelessChannel final : public CParsedChannel<float>
{
public:
    explicit CNamelessChannel(const std::wstring& folder) : CParsedChannel<float>("nameless", 999, folder) {}
    // Only reading the name throws. The base class gets an ordinary one, so building the channel
    // succeeds and the exception comes up inside the open.
    const std::string& GetName() const override { throw std::runtime_error("no name"); }
};

// A session of rows of these rate codes and lengths and two laps of `lapMs`, parsed: each row is
// a channel named as it is whose records are its raw samples as floats at its own period.
void ExpectRowsBecomeTheirChannels(std::initializer_list<std::pair<int16_t, uint32_t>> shapes, uint32_t lapMs)
{
    PlmSessionSpec s;
    s.version = 700;
    for (const auto& [rateCode, n] : shapes)
    {
        const uint32_t i = static_cast<uint32_t>(s.rows.size());
        PlmRowSpec row;
        // Numbered names are distinct, so each row can be found again without a suffix for
        // duplicates.
        row.name = "Row" + std::to_string(i);
        row.rateCode = rateCode;
        for (uint32_t k = 0; k < n; ++k)
            row.raw.push_back(static_cast<uint16_t>((k * (7 + i)) % 4000));
        s.rows.push_back(row);
    }
    s.laps = {PlmLapSpec{lapMs, 0, 1, 1}, PlmLapSpec{lapMs, 0, 2, 1}};
    s.runSheets = {1};
    SessionFolder f;
    const Parsed p = Parse(f, f.Put("long.plm", testsupport::WritePlm(s)));
    ASSERT_TRUE(p.result.ok) << WStringToUtf8(p.result.message);
    for (size_t i = 0; i < s.rows.size(); ++i)
    {
        ILmChannel* c = p.Channel(s.rows[i].name);
        ASSERT_NE(c, nullptr) << i;
        const auto records = Records(c);
        const std::vector<uint16_t>& raw = s.rows[i].raw;
        ASSERT_EQ(records.size(), raw.size()) << i;
        // Record times are in microseconds and periods in milliseconds. The product is 64 bits
        // wide because 32 bits of microseconds wrap after about 4295 seconds.
        const uint64_t step = uint64_t{1000} * static_cast<uint64_t>(plm::RateOf(s.rows[i].rateCode).periodMs);
        for (size_t k = 0; k < raw.size(); ++k)
            if (records[k] != std::pair<uint64_t, float>{k * step, static_cast<float>(raw[k])})
            {
                ADD_FAILURE() << "row " << i << " sample " << k;
                // One report per row is enough: a shifted row would otherwise fail at nearly every
                // one of its samples.
                break;
            }
    }
}
} // namespace

TEST(PlmParserThread, LongRowsHandedOverOnASecondThreadBecomeTheirChannels)
{
    // With one processor the test would pass without running the second thread, so it is skipped
    // instead of giving an empty success.
    if (!platform::SecondProcessorRunsWork())
        GTEST_SKIP() << "one processor: nothing runs behind the open";
    // Rows long enough for their sums and hand-overs to run beside the next row's load, of
    // lengths that alternate between the two rooms the rows take in turn.
    ExpectRowsBecomeTheirChannels({{4, 35000}, {5, 70000}, {4, 35000}, {5, 70000}, {4, 35000}}, 350000);
}

TEST(PlmParserThread, RowsHandedOverInPiecesBecomeWholeChannels)
{
    // Rows longer than a piece, ending in a short one: each channel is made by its first piece
    // and takes the others after it, at their own times.
    ExpectRowsBecomeTheirChannels({{8, 300001}, {8, 262145}, {8, 1000}}, 150000);
}

TEST(PlmParserThread, OnOneProcessorTheHandOversRunInPlace)
{
    // Holds for as long as the object lives, so it is made before the parse and kept to the end of
    // the test. The rows cover lengths on both sides of a piece.
    const testsupport::NarrowedProcessors one(1);
    ASSERT_TRUE(one.ok());
    ExpectRowsBecomeTheirChannels({{5, 70000}, {8, 300001}, {4, 35000}}, 150000);
}

TEST(PlmValueDescriptor, KindsKeepTheirClampedValue)
{
    // Kind is limited to 0 to 4, and each kind has its own upper limit for the value. Kind 9 with
    // value 8 is stored as kind 4 with 3, kind -2 with 5 as kind 0 with 1, and kind 3 keeps 0
    // whatever it is given. The value goes into the slot numbered by the stored kind; the other
    // slots are 0.
    struct Case
    {
        int32_t kind, value;
        int32_t storedKind;
        std::array<int32_t, 5> values;
    } cases[] = {
        {0, 0, 0, {0, 0, 0, 0, 0}}, {-2, 5, 0, {1, 0, 0, 0, 0}}, {1, -4, 1, {0, 0, 0, 0, 0}},
        {2, 9, 2, {0, 0, 1, 0, 0}}, {3, 7, 3, {0, 0, 0, 0, 0}},  {4, 2, 4, {0, 0, 0, 0, 2}},
        {9, 8, 4, {0, 0, 0, 0, 3}},
    };
    for (const Case& c : cases)
    {
        SPlmValueDescriptor d;
        // Left over from earlier use: no case expects anything but 0 in this slot, so initialising
        // has to clear it.
        d.values[3] = 77;
        InitPlmValueDescriptor(d, c.kind, c.value);
        EXPECT_EQ(d.enabled, 1) << c.kind;
        EXPECT_EQ(d.kind, c.storedKind) << c.kind;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(d.values[i], c.values[i]) << "kind " << c.kind << " value " << i;
    }
}

TEST(PlmDateTime, TextsGiveClampedFieldsAndValidRecords)
{
    // The parsed fields are limited one by one, without regard to the month, while the record also
    // fits the day to the month: "31-02-2024" keeps 31 as its field and gets 29 in the record.
    // Two-digit years turn at 90, so 89 is 2089 and 90 is 1990; 2215 is cut to 2100. Missing parts
    // take the values of 1 January 2000, midnight.
    struct Case
    {
        const char* text;
        int day, month, year, hour, minute, second;
        int recordDay; // after the month's length
    } cases[] = {
        {"03-11-07 14:05:09", 3, 11, 2007, 14, 5, 9, 3},
        {"3-13-95 25:61:61", 3, 12, 1995, 23, 59, 59, 3},
        {"05-03-2015 12:00:00", 5, 3, 2015, 12, 0, 0, 5}, // a full year stays itself
        {"1-1-2215 0:0:0", 1, 1, 2100, 0, 0, 0, 1},
        {"1-1-89 0:0:0", 1, 1, 2089, 0, 0, 0, 1},
        {"1-1-90 0:0:0", 1, 1, 1990, 0, 0, 0, 1},
        {"", 1, 1, 2000, 0, 0, 0, 1},
        {"12-06", 12, 6, 2000, 0, 0, 0, 12},
        {"31-02-2024 10:00:00", 31, 2, 2024, 10, 0, 0, 29}, // leap day
        {"31-02-23 10:00:00", 31, 2, 2023, 10, 0, 0, 28},
        {"31-04-21 10:00:00", 31, 4, 2021, 10, 0, 0, 30},
        {"0-0-21 -3:-1:-1", 1, 1, 2021, 0, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        const SPlmDateFields f = ParsePlmDateFields(c.text);
        EXPECT_EQ(std::vector<int>({f.day, f.month, f.year, f.hour, f.minute, f.second}),
                  std::vector<int>({c.day, c.month, c.year, c.hour, c.minute, c.second}))
            << c.text;
        const std::tm r = PlmDateTimeRecord(c.text);
        EXPECT_EQ(r.tm_mday, c.recordDay) << c.text;
        // A tm counts months from 0 and years from 1900.
        EXPECT_EQ(r.tm_mon, c.month - 1) << c.text;
        EXPECT_EQ(r.tm_year, c.year - 1900) << c.text;
        // One total stands for the three time fields: 14:05:09 is 50709 seconds on both sides.
        EXPECT_EQ(r.tm_hour * 3600 + r.tm_min * 60 + r.tm_sec, c.hour * 3600 + c.minute * 60 + c.second) << c.text;
    }
    // Weekday and day of year from the calendar: 5 March 2015 was a Thursday, day 63.
    const std::tm r = PlmDateTimeRecord("05-03-2015 12:00:00");
    EXPECT_EQ(r.tm_wday, 4);
    // Days count from 0: 31 for January, 28 for February and 4 before the fifth of March make 63.
    EXPECT_EQ(r.tm_yday, 63);
}

TEST(PlmResultMessages, FileObjectTableThenTheConverterTable)
{
    // Codes up to 999 and those from 1001 are answered by different tables, and 5000, found in
    // neither, gets the generic text. Codes 1 and 1003 differ only by the word "the", which tells
    // which table replied.
    const std::pair<int32_t, const wchar_t*> cases[] = {
        {1, L"Error opening file."},
        {2, L"File has an unknown version."},
        {5, L"File has a wrong length stored."},
        {7, L"It's impossible to open test as it doesn't include any lap."},
        {999, L"Uncompatible sampling frequency."}, // the table's last entry
        {1001, L"The file has no channels stored."},
        {1003, L"Error opening the file."},
        {5000, L"Generic error."},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(PlmResultMessage(code).text, text) << code;
}

TEST(PlmRunSheet, PublishesEveryNamedValue)
{
    // Starts as all zeros, so whatever is not written below is read as 0. Fields are placed by
    // byte offset, which checks the reader's layout without going through a session writer.
    std::vector<uint8_t> s(4096, 0);
    uint8_t* p = s.data();
    auto f32 = [&](size_t at, float v) { WriteLE<float>(p + at, v); };
    auto u32 = [&](size_t at, uint32_t v) { WriteLE<uint32_t>(p + at, v); };
    WriteLE<int32_t>(p + 2, 18);
    WriteLE<int32_t>(p + 6, 80);
    f32(10, 1524.5f);
    std::memcpy(p + 64, "Final", 5);
    std::memset(p + 104, 'g', 402); // no NUL: ends at the next field
    p[506] = 2;
    u32(507, 4250);                         // dial-in, ms; no precise twin
    // The plain form counts milliseconds and the precise one tenths of them: 1100 would give 1.1
    // s, but 10995 gives 1.0995 s and is the one published.
    u32(515, 1100), u32(1301, 10995);       // 60': the precise form wins
    u32(1289, 2000);                        // RPM / Shaft 1:1 Time, ms
    p[551] = 2;                             // no lane text
    p[606] = 1;                             // partly cloudy
    WriteLE<int16_t>(p + 611, -45);         // wind direction
    // Converted to whole numbers by dropping the fraction, so 6999.9 gives 6999 and -7500.7 gives
    // -7500, not -7501.
    f32(1265, 6999.9f), f32(565, -7500.7f); // truncated toward zero
    f32(1273, 5000.2f), f32(581, 3e10f);    // saturates
    u32(649, 1500), u32(1257, 6789);
    std::memcpy(p + 1103, "settings", 8);

    // Neither path needs to exist, because the run sheet is read from memory and no file is
    // opened.
    CParserPLM parser(L"/nowhere/", L"/nowhere/x.plm");
    // Filled beforehand to show that the call empties the text it is given.
    std::wstring text = L"old";
    parser.ReadRunSheet(text, p);
    EXPECT_TRUE(text.empty());
    const auto& floats = *parser.GetSessionValues();
    const auto& ints = *parser.GetSessionInts();
    const auto& texts = *parser.GetSessionTexts();
    // Exact sizes catch a value that is lost, added or published under two names, which the
    // lookups by name below would miss.
    EXPECT_EQ(floats.size(), 28u);
    EXPECT_EQ(ints.size(), 6u);
    EXPECT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts.at("Event"), "Elimination Run");
    EXPECT_EQ(texts.at("Run Name"), "Final");
    EXPECT_EQ(texts.at("General Comments"), std::string(402, 'g'));
    EXPECT_EQ(texts.at("Lane"), "");
    EXPECT_EQ(texts.at("Weather"), "Partly Cloudy");
    EXPECT_EQ(texts.at("Settings Comments"), "settings");
    EXPECT_EQ(ints.at("Drive Gear Teeth"), 18);
    EXPECT_EQ(ints.at("Driven Gear Teeth"), 80);
    EXPECT_EQ(ints.at("Shift RPM"), 6999);
    EXPECT_EQ(ints.at("Maximum RPM"), -7500);
    EXPECT_EQ(ints.at("RPM / Shaft 1:1"), 5000);
    EXPECT_EQ(ints.at("Launch: RPM"), 2147483647);
    EXPECT_FLOAT_EQ(floats.at("Wheel Circumference"), 1524.5f);
    EXPECT_FLOAT_EQ(floats.at("Dial-In"), 4.25f);
    EXPECT_FLOAT_EQ(floats.at("60'"), 1.0995f);
    EXPECT_FLOAT_EQ(floats.at("RPM / Shaft 1:1 Time"), 2.0f);
    EXPECT_FLOAT_EQ(floats.at("Wind Direction"), -45.0f);
    EXPECT_FLOAT_EQ(floats.at("Time Start Offset"), 1.5f);
    EXPECT_FLOAT_EQ(floats.at("ET Prediction"), 6.789f);
    // Nothing was written for these, yet they have to be present: a zero in the sheet does not
    // leave its name out.
    for (const char* name : {"330' mph", "1/8th mph", "Shift RPM Time", "Time Car Reaction", "Dew Point"})
        EXPECT_EQ(floats.count(name), 1u) << name;

    // The precise dial-in, when recorded.
    u32(1293, 42505);
    // A second read on the same parser replaces the earlier result: 42505 tenths of a millisecond
    // now win over the plain 4250 ms, so 4.25 becomes 4.2505.
    parser.ReadRunSheet(text, p);
    EXPECT_FLOAT_EQ(parser.GetSessionValues()->at("Dial-In"), 4.2505f);
}

TEST(PlmParser, ChannelsLapsTextsAndIdentity)
{
    SessionFolder f;
    PlmSessionSpec shape = BaseSession(700);
    shape.rows[1].sensorField = "C";
    shape.rows.push_back(shape.rows[0]); // a duplicate name
    PlmRowSpec empty;
    empty.name = "Empty";
    shape.rows.push_back(empty); // no samples: no channel
    // The numbers are the length, the true time, the lap number and the session. Lap 1 has a true
    // time of 0 and so falls back to its length of 300 ms; lap 2 lasts 90 ms within a span of 100.
    shape.laps = {PlmLapSpec{300, 0, 1, 1}, PlmLapSpec{100, 90, 2, 3}};
    shape.dateTime = "05-03-2015 12:34:56";
    shape.sessionType = 41;
    shape.serial = 4242;
    shape.deviceType = 430;
    shape.loggerVersion = {0x31, 0x32, 0x33};
    const Parsed p = Parse(f, f.Put("run.plm", testsupport::WritePlm(shape)));
    ASSERT_TRUE(p.result.ok) << p.result.message;
    EXPECT_TRUE(p.result.message.empty());
    // Shows three rules at once: file order is kept, a repeated name gets a suffix, and the row
    // without samples is absent.
    EXPECT_EQ(p.Names(), (std::vector<std::string>{"RPM", "Speed", "RPM dup 1"}));
    EXPECT_EQ(p.parser->GetFileType(), 9);

    ILmChannel* rpm = p.Channel("RPM");
    EXPECT_EQ(rpm->GetPeriod(), 100000u);
    const auto records = Records(rpm);
    ASSERT_EQ(records.size(), 4u);
    // Four samples 100000 microseconds apart, the first at 0, put the last at 300000.
    EXPECT_EQ(records[3].first, 300000u);
    // The stored "C" comes out with a degree sign, two bytes in UTF-8. The literal is split
    // because a C right after \xB0 would be read as another hex digit.
    EXPECT_EQ(p.Channel("Speed")->GetUnit(), "\xC2\xB0"
                                             "C");
    EXPECT_EQ(p.Channel("Speed")->GetPeriod(), 50000u);

    const SLmSession* session = p.parser->GetSessions().at(1);
    // Laps are looked up by their number, not by a position counted from 0.
    ASSERT_EQ(session->laps.size(), 2u);
    const SLmLap* lap2 = session->laps.at(2);
    EXPECT_EQ(lap2->lapNumber, 2);
    EXPECT_EQ(lap2->duration, 90000u) << "the true lap time";
    EXPECT_EQ(lap2->end - lap2->start, 100000u);
    EXPECT_EQ(lap2->timeStamp, lap2->end);
    EXPECT_EQ(lap2->session, 3);
    EXPECT_EQ(lap2->source1, 7);
    EXPECT_EQ(lap2->source2, 2);
    EXPECT_EQ(session->laps.at(1)->duration, 300000u);

    EXPECT_EQ(p.parser->GetRacerName(), "Racer");
    EXPECT_EQ(p.parser->GetVehicleName(), "Car");
    EXPECT_EQ(p.parser->GetTrackName(), "Track");
    EXPECT_EQ(p.parser->GetChampionshipName(), "Championship");
    EXPECT_EQ(p.parser->GetSessionTypeName(), "Dyno");
    const std::tm* when = p.parser->GetDateTime();
    EXPECT_EQ(when->tm_year, 115);
    EXPECT_EQ(when->tm_mon, 2);
    EXPECT_EQ(when->tm_sec, 56);

    ASSERT_EQ(p.parser->GetLoggerIdents().count(4242), 1u);
    // Identities are grouped by serial number, so the count is asserted first: at() would throw on
    // a missing key.
    const SLmIdentRecord& ident = p.parser->GetLoggerIdents().at(4242).front();
    EXPECT_EQ(GetIdentSerialNumber(ident), 4242u);
    EXPECT_EQ(GetIdentDeviceCode(ident), 430u);
}

TEST(PlmParser, LapsEndingPastThe32BitMillisecondEndAfterTheirStart)
{
    SessionFolder f;
    PlmSessionSpec shape = BaseSession(700);
    // The first lap ends 296 ms short of 2^32. Adding 1000 ms in 32 bits would wrap to 704 and put
    // the end of lap 2 before its start; the expected times therefore need 64 bits.
    shape.laps = {PlmLapSpec{4294967000u, 0, 1, 1}, PlmLapSpec{1000, 0, 2, 1}};
    const Parsed p = Parse(f, f.Put("long.plm", testsupport::WritePlm(shape)));
    ASSERT_TRUE(p.result.ok) << p.result.message;
    const SLmLap* lap = p.parser->GetSessions().at(1)->laps.at(2);
    EXPECT_EQ(lap->start, 4294967000000u);
    EXPECT_EQ(lap->end, 4294968000000u);
    EXPECT_EQ(lap->duration, 1000000u);
}

TEST(PlmParser, GpkSiblingGivesASpeedChannel)
{
    struct Case
    {
        std::vector<int32_t> times;
        // The commonest step between kept points, in microseconds. Times 0, 100, 200, 250, 300,
        // 400 have steps of 100 three times and 50 twice, so the period is 100000.
        uint64_t period; // 0: no channel
        size_t samples;
    } cases[] = {
        {{0, 100, 200, 250, 300, 400}, 100000, 6},
        {{0, 100, 250}, 100000, 3},      // 100 and 150 tie: the smaller one
        {{-50, 0, 100, 200}, 100000, 3}, // a negative time is left out
        {{0, 100, 50, 200}, 100000, 3},  // so is a step back: the kept ones give the period
        {{0, 100}, 0, 0},                // two points are no channel
        // Points are counted as the channel would keep them.
        {{-300, -200, -100}, 0, 0},
        {{-50, 0, 100}, 0, 0},
        {{0, 100, 100}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SessionFolder f;
        // The two names differ in case, so the sibling has to be found without regard to it.
        f.Put("Run.Gpk", Gpk(c.times));
        const Parsed p = Parse(f, f.Put("RUN.PLM", testsupport::WritePlm(BaseSession(700))));
        ASSERT_TRUE(p.result.ok);
        ILmChannel* speed = p.Channel("GPS Speed - GPK");
        // Compares presence with expectation in both directions, so an unexpected channel fails as
        // well as a missing one.
        ASSERT_EQ(speed != nullptr, c.period != 0) << testing::PrintToString(c.times);
        if (!speed)
            continue;
        EXPECT_EQ(speed->GetPeriod(), c.period);
        EXPECT_EQ(speed->GetUnit(), "km/h");
        const auto records = Records(speed);
        ASSERT_EQ(records.size(), c.samples) << testing::PrintToString(c.times);
        // Point times are in milliseconds and record times in microseconds; the last point is kept
        // in each case that gives a channel.
        EXPECT_EQ(records.back().first, static_cast<uint64_t>(c.times.back()) * 1000);
        EXPECT_FLOAT_EQ(records.back().second, 5.0f);
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(f.work) / "gpk"));
    }
}

TEST(PlmParser, WlmSiblingReplacesMarkedRowsAndWinsOverTheGpk)
{
    PlmSessionSpec shape = BaseSession(700);
    // The mark alone does not remove the row. It is dropped when a usable raw log is there to
    // replace it, and stays a channel in the second half of the test.
    shape.rows[1].rowFlag = 0xFD; // -3: replaced by a raw log
    const PlmBytes plm = testsupport::WritePlm(shape);
    {
        SessionFolder f;
        f.Put("run.WLM", testsupport::WriteWlmBlock(WlmSamples(20)));
        // A usable GPK lies beside the raw log, so the lack of a speed channel below comes from
        // the order of preference and not from missing data.
        f.Put("run.gpk", Gpk({0, 100, 200}));
        const Parsed p = Parse(f, f.Put("run.plm", plm));
        ASSERT_TRUE(p.result.ok);
        EXPECT_EQ(p.Names(), std::vector<std::string>{"RPM"});
        ILmGpsTrace* trace = p.parser->GetGpsTrace("GPS");
        ASSERT_NE(trace, nullptr);
        EXPECT_EQ(trace->GetFirstSampleTime(), 1000000u);
        // Twenty samples from 1.0 s to 2.9 s, which is 19 steps of 0.1 s.
        EXPECT_EQ(trace->GetLastSampleTime(), 2900000u);
    }
    // A raw log that cannot be used, or holds under 3 samples, leaves the rows and the GPK.
    for (const PlmBytes& wlm : {PlmBytes(64, 'x'), testsupport::WriteWlmBlock(WlmSamples(2))})
    {
        SessionFolder f;
        f.Put("run.wlm", wlm);
        f.Put("run.gpk", Gpk({0, 100, 200}));
        const Parsed p = Parse(f, f.Put("run.plm", plm));
        ASSERT_TRUE(p.result.ok);
        EXPECT_EQ(p.Names(), (std::vector<std::string>{"RPM", "Speed", "GPS Speed - GPK"}));
        EXPECT_EQ(p.parser->GetGpsTrace("GPS"), nullptr);
    }
}

TEST(PlmParser, FailuresGiveTheFileObjectsText)
{
    const PlmBytes good = testsupport::WritePlm(BaseSession(700));
    PlmBytes badMagic = good;
    badMagic[0] ^= 0xFF;
    PlmSessionSpec noLaps = BaseSession(451);
    noLaps.laps.clear();
    const struct Case
    {
        const char* name;
        PlmBytes bytes;
        std::wstring text;
    } cases[] = {
        {"short", PlmBytes(good.begin(), good.begin() + 20), L"File has a wrong length stored."},
        {"version 500", testsupport::WritePlm(BaseSession(500)), L"Error opening file."},
        {"no laps", testsupport::WritePlm(noLaps), L"It's impossible to open test as it doesn't include any lap."},
        {"empty", PlmBytes{}, L"File has an unknown version."},
    };
    for (const Case& c : cases)
    {
        SessionFolder f;
        const Parsed p = Parse(f, f.Put("s.plm", c.bytes));
        EXPECT_FALSE(p.result.ok) << c.name;
        EXPECT_EQ(p.result.message, c.text) << c.name;
        // A failed open must not leave half a session: channels and sessions are both empty,
        // whichever check stopped it.
        EXPECT_TRUE(p.parser->GetChannels().empty()) << c.name;
        EXPECT_TRUE(p.parser->GetSessions().empty()) << c.name;
    }
    SessionFolder f;
    // This path is never written, so the failure comes from opening the file and not from its
    // content.
    const Parsed missing = Parse(f, f.dir.wstr() + L"none.plm");
    EXPECT_EQ(missing.result.message, L"Error opening file.");
}

TEST(PlmParser, DragLoggersReadTheirFirstRunSheet)
{
    struct Case
    {
        // The model decides whether the sheet is read at all: 430 and 431 are neighbours, yet only
        // 431 gets its run name.
        uint32_t model;
        bool read;
    } cases[] = {{431, true}, {430, false}, {20001, true}};
    for (const Case& c : cases)
    {
        SessionFolder f;
        PlmSessionSpec shape = BaseSession(700);
        shape.loggerModel = c.model;
        PlmImage image = testsupport::LayoutPlm(shape);
        // Offset 64 of a run sheet holds the run name. The text is put into the laid-out image
        // because it has to be there before the bytes are serialised.
        std::memcpy(image.runSheets[0].data() + 64, "Pass 1", 6);
        testsupport::PlmFixStoredLength(image);
        const Parsed p = Parse(f, f.Put("d.plm", testsupport::SerializePlm(image)));
        ASSERT_TRUE(p.result.ok) << c.model;
        const auto* texts = p.parser->GetSessionTexts();
        // The map pointer is tested before use, so a parser without any texts counts as not having
        // read the sheet.
        EXPECT_EQ(texts != nullptr && texts->count("Run Name") == 1, c.read) << c.model;
        if (c.read)
        {
            EXPECT_EQ(texts->at("Run Name"), "Pass 1");
        }
    }
}

TEST(PlmSiblingImport, TextsAndTheRunSheetOfAReadableSibling)
{
    SessionFolder f;
    PlmSessionSpec shape = BaseSession(700);
    shape.loggerModel = 431;
    shape.sessionType = 3;
    PlmImage image = testsupport::LayoutPlm(shape);
    std::memcpy(image.runSheets[0].data() + 64, "Q2", 2);
    const std::wstring path = f.Put("s.plm", testsupport::SerializePlm(image));
    CParserPLM sibling(f.work, path);
    // Used in place of ParsaFile: it brings in the names and the run sheet but makes no channels,
    // as the last check of this block shows.
    ASSERT_TRUE(sibling.ImportPlmSessionInfo());
    EXPECT_EQ(sibling.GetRacerName(), "Racer");
    EXPECT_EQ(sibling.GetChampionshipName(), "Championship");
    EXPECT_EQ(sibling.GetSessionTypeName(), "Race");
    EXPECT_EQ(sibling.GetSessionTexts()->at("Run Name"), "Q2");
    EXPECT_TRUE(sibling.GetChannels().empty());

    // Every version imports without a sensor converter or a math-channel manager.
    for (uint16_t version : {100, 320, 400, 450, 451, 550, 600})
    {
        PlmSessionSpec old = BaseSession(version);
        old.loggerModel = 431;
        CParserPLM reader(f.work, f.Put("v" + std::to_string(version) + ".plm", testsupport::WritePlm(old)));
        EXPECT_TRUE(reader.ImportPlmSessionInfo()) << version;
        EXPECT_EQ(reader.GetRacerName(), "Racer") << version;
    }

    // What cannot be read gives nothing, not "Generic testing".
    CParserPLM broken(f.work, f.Put("b.plm", PlmBytes(300, 7)));
    EXPECT_FALSE(broken.ImportPlmSessionInfo());
    EXPECT_EQ(broken.GetSessionTypeName(), "");
}

TEST(PlmParser, AStoreThatCannotKeepItsSamplesFailsTheOpen)
{
    const PlmBytes handedOver = testsupport::WritePlm(BaseSession(700));
    const PlmBytes keptToTheEnd = testsupport::WritePlm(SessionWithCalculatedRow());
    // Confirms that the two sessions take the two different ways to the parser; otherwise both
    // failure cases below could exercise the same one.
    ASSERT_TRUE(RowsHandedOver(handedOver));
    ASSERT_FALSE(RowsHandedOver(keptToTheEnd));
    // Both sessions first open normally with two channels, so the failures further down come from
    // the blocked storage and not from the files.
    for (const PlmBytes* bytes : {&handedOver, &keptToTheEnd})
    {
        SessionFolder f;
        const Parsed p = Parse(f, f.Put("s.plm", *bytes));
        ASSERT_TRUE(p.result.ok) << p.result.message;
        ASSERT_EQ(p.parser->GetChannels().size(), 2u);
    }
    struct Case
    {
        const char* what;
        // A reference, so the bytes have to outlive the table; both are locals declared above it.
        const PlmBytes& plm;
        bool gpk;
        const char* blocked; // a folder where this channel's backing file would go; null: no work folder
    } cases[] = {
        {"a row handed over while the file is read", handedOver, false, "001.tmp"},
        {"a row taken after the read", keptToTheEnd, false, "001.tmp"},
        {"the GPK speed channel", handedOver, true, "002.tmp"},
        {"no work folder", handedOver, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SessionFolder f;
        // A directory of that name stops the backing file from being created. Numbering starts at
        // 000, so 001 is the second row and 002 the speed channel, and at least one channel is
        // already stored when the failure comes.
        if (c.blocked)
            std::filesystem::create_directories(f.dir.path() / "work" / c.blocked);
        else
            std::filesystem::remove(f.dir.path() / "work");
        if (c.gpk)
            f.Put("s.gpk", Gpk({0, 100, 200}));
        const Parsed p = Parse(f, f.Put("s.plm", c.plm));
        EXPECT_FALSE(p.result.ok) << c.what;
        const std::wstring& text = p.result.message;
        // The message has to end with the work folder. Its start and end are compared but not the
        // middle, where the wording of the cause may vary.
        const std::wstring cause = L" while storing the samples in " + f.work;
        EXPECT_EQ(text.rfind(L"Something went bad: ", 0), 0u) << c.what;
        // The size is compared first because the subtraction is unsigned and would wrap for a text
        // shorter than the ending.
        EXPECT_TRUE(text.size() > cause.size() && text.compare(text.size() - cause.size(), cause.size(), cause) == 0)
            << c.what << ": " << testing::PrintToString(text);
        EXPECT_TRUE(p.parser->GetChannels().empty()) << c.what;
        // The channels stored before the failure must give up their backing files too.
        EXPECT_TRUE(FilesUnder(f.dir.path() / "work").empty()) << c.what;
    }
}

TEST(PlmParser, AnExceptionFailsTheOpenAndLeavesNothingBehind)
{
    const std::pair<const char*, PlmBytes> cases[] = {
        {"rows handed over", testsupport::WritePlm(BaseSession(700))},
        {"rows taken after the read", testsupport::WritePlm(SessionWithCalculatedRow())},
    };
    for (const auto& [what, bytes] : cases)
    {
        SessionFolder f;
        CParserPLM parser(f.work, f.Put("s.plm", bytes));
        // Added before the open, so that the parser's own first channel runs into it. The test
        // never deletes it; the list is expected to be empty afterwards.
        parser.GetChannels().push_back(new CNamelessChannel(f.work));
        // The exception has to be caught inside and turned into a result; one that escaped would
        // end the test here.
        const SParseResult r = parser.ParsaFile();
        EXPECT_FALSE(r.ok) << what;
        EXPECT_EQ(r.message, L"Generic exception caught while opening plm file") << what;
        EXPECT_TRUE(parser.GetChannels().empty()) << what;
        EXPECT_TRUE(FilesUnder(f.dir.path() / "work").empty()) << what;
    }
}
