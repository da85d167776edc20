// The parse loop: the failure texts of ParsaFile, the walk over tags and data records, the
// closing lap and the guarantees around the walk (nothing escapes, progress stops it).
#include <gtest/gtest.h>

#include <stdexcept>

#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"

using namespace testsupport;
using namespace tlmtest;

namespace
{
TlmBytes OneChannelSession()
{
    TlmSessionWriter w;
    w.Text("RCR", "Driver");
    w.Cnf(TlmCnf().Channel(MakeTlmChannel(1, "RPM", kNumberCode, kTlmFmtU16, 2, 100000)));
    // Each record takes 11 bytes: bracket, letter, 4 of time, 2 of channel id, 2 of value and
    // bracket. Together with the two tags this makes five progress steps.
    w.RecordS<uint16_t>(1000, 1, 100).RecordS<uint16_t>(1100, 1, 200).RecordS<uint16_t>(1200, 1, 300);
    return w.Bytes();
}

// A progress manager that stops, or throws, at a chosen step call.
class ScriptedProgress : public IGestInfoWIP
{
public:
    // KilledAtStart raises the flag when the level is opened; the other two act inside the step
    // call whose number is given as at.
    enum class Mode
    {
        KilledAtStart,
        StopAtStep,
        ThrowAtStep
    };
    // Steps are counted from 1, so a value of -1 matches no call, and the object then just records
    // what the parser reports.
    ScriptedProgress(Mode mode, int at) : mode_(mode), at_(at) {}

    const std::wstring& GetName() const override { return name_; }
    bool MergeDestinations(IGestInfoWIP*) override { return false; }
    uint32_t InizioLivello(bool& killed, const std::vector<uint32_t>&) override { return Start(killed); }
    uint32_t InizioLivello(bool& killed, uint32_t, uint32_t) override { return Start(killed); }
    void SetPeso(uint32_t, uint32_t, uint32_t) override {}
    // Both overloads of InizioLivello lead here in the end, whichever the parser uses; counting
    // the calls shows whether a level is closed when the parse stops early.
    void FineLivello(uint32_t, bool result) override
    {
        ++closed;
        lastResult = result;
    }
    bool EseguitoStepLivello(uint32_t, uint32_t step) override
    {
        ++steps;
        lastStep = step;
        // The step is recorded before the stop or throw is decided, so the call that breaks the
        // parse is counted too.
        all.push_back(step);
        if (steps == at_ && mode_ == Mode::StopAtStep)
            return false;
        if (steps == at_ && mode_ == Mode::ThrowAtStep)
            throw std::runtime_error("boom");
        return true;
    }
    void MsgWIP(const wchar_t*, ...) override {}
    void WarningWIP(const wchar_t*, ...) override {}
    void LogWIP(int32_t, const wchar_t*, ...) override {}
    int32_t GetState() const override { return kRunning; }
    bool GetCurrentStep(uint32_t&, uint32_t&) const override { return false; }
    void Kill() override {}

    int steps = 0;
    int closed = 0;
    uint32_t lastStep = 0;
    std::vector<uint32_t> all;
    // Starts as true, so a false seen later must have been passed by the parser when it closed the
    // level.
    bool lastResult = true;

private:
    uint32_t Start(bool& killed)
    {
        killed = mode_ == Mode::KilledAtStart;
        return 7;
    }
    Mode mode_;
    int at_;
    std::wstring name_;
};
} // namespace

TEST(TlmParseLoop, FailureTexts)
{
    struct Case
    {
        const char* what;
        TlmBytes bytes;
        const wchar_t* text;
    };
    // The 64 blanks give the file a length, so it gets past the empty-file check and fails for
    // lack of tags. A well-formed record without any tag ends the same way.
    const Case cases[] = {
        {"empty file", {}, L"Zero length file"},
        {"only blanks", TlmBytes(64, ' '), L"No tags found"},
        {"records without tags", TlmSessionWriter().RecordS<uint16_t>(1, 1, 2).Bytes(), L"No tags found"},
    };
    for (const Case& c : cases)
    {
        ParsedSession s;
        const SParseResult& r = s.Parse(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.message, c.text) << c.what;
    }
}

TEST(TlmParseLoop, MissingFileIsAZeroLengthFile)
{
    testsupport::TempDir dir;
    // The file is not created: a path that cannot be read must give the same text as an empty
    // file, and no exception.
    CParserKel_2Gv4 parser(nullptr, dir.wstr(), dir.wstr() + L"absent.tlm");
    const SParseResult r = parser.ParsaFile();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, L"Zero length file");
}

TEST(TlmParseLoop, ParsesTagsAndRecords)
{
    ParsedSession s;
    const SParseResult& r = s.Parse(OneChannelSession());
    ASSERT_TRUE(r.ok) << std::string(r.message.begin(), r.message.end());
    EXPECT_TRUE(r.message.empty());
    // The two tags are "RCR" and "CNF"; data records are not counted as tags.
    EXPECT_EQ(s.parser->GetTagCount(), 2u);
    EXPECT_EQ(s.parser->GetRacerName(), "Driver");
    ILmChannel* rpm = s.Channel("RPM");
    ASSERT_NE(rpm, nullptr);
    const auto samples = Samples(rpm);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0], (std::pair<uint64_t, double>{1000000, 100.0}));
    EXPECT_EQ(samples[2], (std::pair<uint64_t, double>{1200000, 300.0}));
    // The clock is in microseconds, so the last record's 1200 ms reads 1200000.
    EXPECT_EQ(s.parser->GetMasterClock(), 1200000u);
    // The working maps are emptied after the parse.
    EXPECT_TRUE(s.parser->GetChannelMap().empty());
}

TEST(TlmParseLoop, SessionWithoutLapsGetsOneLapOverItsSamples)
{
    ParsedSession s;
    ASSERT_TRUE(s.Parse(OneChannelSession()).ok);
    LmSessionMap& sessions = s.parser->GetSessions();
    ASSERT_EQ(sessions.size(), 1u);
    SLmSession* session = sessions.begin()->second;
    ASSERT_EQ(session->laps.size(), 1u);
    const SLmLap* lap = session->laps.begin()->second;
    // With no lap records the parser adds one lap with key 1. It runs from the first sample to the
    // last, 1200 - 1000 = 200 ms, and has the same sources, 7 and 10, as the closing lap of a
    // session with laps.
    EXPECT_EQ(session->laps.begin()->first, 1);
    EXPECT_EQ(lap->start, 1000000u);
    EXPECT_EQ(lap->end, 1200000u);
    EXPECT_EQ(lap->duration, 200000u);
    EXPECT_EQ(lap->timeStamp, 1200000u);
    EXPECT_EQ(lap->source1, 7);
    EXPECT_EQ(lap->source2, 10);
}

TEST(TlmParseLoop, ProgressCanStopOrBreakTheParse)
{
    {
        ScriptedProgress progress(ScriptedProgress::Mode::KilledAtStart, 0);
        ParsedSession s;
        const SParseResult& r = s.Parse(OneChannelSession(), &progress);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.empty());
        EXPECT_EQ(progress.steps, 0);
        // The level is closed once even though the walk took no step, so a killed start leaves no
        // level open.
        EXPECT_EQ(progress.closed, 1);
    }
    {
        // Stopped at the third step: the first record after the "CNF" tag.
        ScriptedProgress progress(ScriptedProgress::Mode::StopAtStep, 3);
        ParsedSession s;
        const SParseResult& r = s.Parse(OneChannelSession(), &progress);
        EXPECT_FALSE(r.ok);
        // A stop adds no reason of its own, so nothing follows the fixed start of the message.
        EXPECT_EQ(r.message, L"Something went bad: ");
        EXPECT_EQ(progress.steps, 3);
        EXPECT_FALSE(progress.lastResult);
    }
    {
        // The exception is thrown from inside the walk and must not leave ParsaFile: the caller
        // gets a failed result with a text.
        ScriptedProgress progress(ScriptedProgress::Mode::ThrowAtStep, 2);
        ParsedSession s;
        const SParseResult& r = s.Parse(OneChannelSession(), &progress);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, L"Exception caught!");
    }
}

TEST(TlmParseLoop, ProgressReportsThePercentOfTheFile)
{
    ScriptedProgress progress(ScriptedProgress::Mode::StopAtStep, -1);
    ParsedSession s;
    TlmBytes bytes = OneChannelSession();
    ASSERT_TRUE(s.Parse(bytes, &progress).ok);
    // One step per tag and per record; the last record lies 11 bytes before the end.
    EXPECT_EQ(progress.steps, 5);
    // Adding 0.5 before the cast rounds to the nearest percent. The file size less 11 is the
    // offset at which the last record begins.
    EXPECT_EQ(progress.lastStep,
              static_cast<uint32_t>(static_cast<double>(bytes.size() - 11) * 100.0 / bytes.size() + 0.5));
}

TEST(TlmParseLoop, EveryRecordReportsThePercentOfItsOffset)
{
    // Small files step the percent every few bytes, larger ones every few records; the boundaries
    // of the rounding must come out as the formula gives them at every offset.
    for (int records : {3, 40, 700})
    {
        TlmSessionWriter w;
        w.Cnf(TlmCnf().Channel(MakeTlmChannel(1, "RPM", kNumberCode, kTlmFmtU16, 2, 1000)));
        // The first step belongs to the "CNF" tag at offset 0; each record adds its own offset
        // below.
        std::vector<size_t> offsets = {0};
        for (int i = 0; i < records; ++i)
        {
            // The size before the write is the offset at which the record will start, so this has
            // to come before RecordS.
            offsets.push_back(w.Size());
            w.RecordS<uint16_t>(static_cast<uint32_t>(i + 1), 1, static_cast<uint16_t>(i));
        }
        ScriptedProgress progress(ScriptedProgress::Mode::StopAtStep, -1);
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes(), &progress).ok) << records;
        std::vector<uint32_t> expected;
        // The percentages are worked out after all writes because they need the final size as
        // divisor.
        for (size_t offset : offsets)
            expected.push_back(static_cast<uint32_t>(static_cast<double>(offset) * 100.0 / w.Size() + 0.5));
        // Comparing the whole list also checks the number of steps: one for the tag and one for
        // each record, none merged or left out.
        EXPECT_EQ(progress.all, expected) << records;
    }
}

TEST(TlmParseLoop, ChannelWithoutUsableStorageStopsTheParse)
{
    ParsedSession s;
    TlmSessionWriter w;
    w.Cnf(TlmCnf().Channel(MakeTlmChannel(3, "Speed", kNumberCode, kTlmFmtU16, 2, 1000)));
    // The session object is used here to put the file in place; the parse itself runs on a second
    // parser with a different work folder.
    s.Load(w.Bytes());
    // A parser whose work folder does not exist cannot make the channel's backing file.
    CParserKel_2Gv4 parser(nullptr, s.dir.wstr() + L"no-such-folder", s.FilePath());
    const SParseResult r = parser.ParsaFile();
    EXPECT_FALSE(r.ok);
    // The backing file is named after the channel id in three digits, so channel 3 gives 003.tmp.
    // The message begins like that of a stopped parse, but here a reason follows.
    const std::wstring expected = L"Something went bad: Can't use memory mapped file for 1/0 channel(s) - i.e. " +
                                  s.dir.wstr() + L"no-such-folder/003.tmp: not found";
    EXPECT_EQ(r.message, expected);
}
