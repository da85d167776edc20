#pragma once
// Stand-ins for the session-model tests: a GPS trace that answers with the values a test sets and
// records what it is asked to do, a format parser that parses nothing, and a builder of filled
// float channels.
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/ILmGpsTrace.h"
#include "kel-lib-streams-db/src/formats/ParsedChannel.h"
#include "kel-lib-streams-db/src/formats/Parser.h"
#include "kel-lib-streams-db/src/formats/SessionFormats.h"

namespace testsupport
{
class FakeGpsTrace : public ILmGpsTrace
{
public:
    explicit FakeGpsTrace(double score = 0.0, int* destroyed = nullptr) : score_(score), destroyed_(destroyed) {}
    ~FakeGpsTrace() override
    {
        if (destroyed_ != nullptr)
            ++*destroyed_;
    }

    // A trace with samples from `first` to `last` (microseconds).
    FakeGpsTrace& Span(uint64_t first, uint64_t last)
    {
        first_ = first;
        last_ = last;
        return *this;
    }
    FakeGpsTrace& LastWeekAndItow(int16_t week, uint32_t itow)
    {
        week_ = week;
        itow_ = itow;
        return *this;
    }
    FakeGpsTrace& Calendar(const std::tm& record)
    {
        calendar_ = record;
        hasFix_ = true;
        return *this;
    }

    bool GetCalendarTime(std::tm& record) override
    {
        if (!hasFix_)
            return false;
        record = calendar_;
        return true;
    }
    uint64_t GetFirstSampleTime() override { return first_; }
    uint64_t GetLastSampleTime() override { return last_; }
    void GetLastWeekAndItow(int16_t& week, uint32_t& itow) override
    {
        week = week_;
        itow = itow_;
    }
    double GetQualityScore() override { return score_; }
    void RebaseWeekAndItow(uint32_t reference, int16_t week, uint32_t itow) override
    {
        ++rebaseCalls;
        rebaseReference = reference;
        rebaseWeek = week;
        rebaseItow = itow;
    }
    void ShiftTimes(uint64_t from, uint64_t to) override
    {
        // An empty trace keeps its "empty" answers.
        if (first_ != std::numeric_limits<uint64_t>::max())
        {
            first_ += to - from;
            last_ += to - from;
        }
        ++shiftCalls;
        shiftFrom = from;
        shiftTo = to;
    }

    int rebaseCalls = 0;
    uint32_t rebaseReference = 0;
    int16_t rebaseWeek = 0;
    uint32_t rebaseItow = 0;
    int shiftCalls = 0;
    uint64_t shiftFrom = 0;
    uint64_t shiftTo = 0;

private:
    double score_;
    int* destroyed_;
    uint64_t first_ = std::numeric_limits<uint64_t>::max();
    uint64_t last_ = 0;
    int16_t week_ = 0;
    uint32_t itow_ = 0;
    std::tm calendar_{};
    bool hasFix_ = false;
};

class TestParser : public CParser
{
public:
    explicit TestParser(const std::wstring& folder = L"", const std::wstring& path = L"session.tlm")
        : CParser(folder, path)
    {
    }
    SParseResult ParsaFile() override { return {true, L""}; }
    int GetFileType() override { return kSessionKindTlm; }

    // Hands a trace over to the parser under `name`.
    FakeGpsTrace* AddTrace(const std::string& name, FakeGpsTrace* trace)
    {
        gpsTraces_[name] = trace;
        return trace;
    }
    // A lap under (session, key) with the given start, end and duration; time stamp = end.
    SLmLap* AddLap(int32_t session, int32_t key, uint64_t start, uint64_t end, uint64_t duration)
    {
        SLmLap* lap = GetOrCreateLap(session, key);
        lap->start = start;
        lap->end = end;
        lap->duration = duration;
        lap->timeStamp = end;
        return lap;
    }
    void AddLoggerIdent(uint32_t deviceCode, uint32_t serial)
    {
        SLmIdentRecord record{};
        SetIdentDeviceCode(record, deviceCode);
        for (size_t i = 0; i < 4; ++i)
            record[12 + i] = static_cast<uint8_t>(serial >> (8 * i));
        loggerIdents_[serial].push_back(record);
    }
};

// A float channel whose samples are at `times` (values 1, 2, 3 ...), storage closed, handed to
// the parser.
inline CParsedChannel<float>* AddFloatChannel(CParser& parser, const std::wstring& folder, int32_t number,
                                              const std::string& name, const std::vector<uint64_t>& times,
                                              uint64_t period = 0)
{
    auto* channel = new CParsedChannel<float>(name, number, folder);
    channel->SetPeriod(period);
    float value = 1.0f;
    for (uint64_t t : times)
        channel->AddValore(t, value++);
    channel->CloseStorage();
    parser.AddChannel(channel);
    return channel;
}

// Times first, first + step, ... up to and including last.
inline std::vector<uint64_t> Times(uint64_t first, uint64_t last, uint64_t step)
{
    std::vector<uint64_t> times;
    for (uint64_t t = first; t <= last; t += step)
        times.push_back(t);
    return times;
}
} // namespace testsupport
