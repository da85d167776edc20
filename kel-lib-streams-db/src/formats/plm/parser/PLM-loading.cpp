// CPLM::LoadChannel: a row's floats from its raw samples (or computed), then the plateau repair,
// scale and offset, smoothing, inversion, the sensor-specific filters and the statistics.
#include <algorithm>
#include <array>
#include <cstring>

#include "kel-lib-streams-db/src/formats/SessionBytes.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowPipeline.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "kel-lib-streams-db/src/formats/transforms/Filtri.h"
#include "kel-lib-streams-db/src/formats/transforms/SampleBlocks.h"
#include "platform/path-separators.h"

namespace
{
// The five sensor parameters of a channel record, aligned for the converter.
std::array<float, 5> SensorParams(const uint8_t* rec)
{
    std::array<float, 5> params;
    std::memcpy(params.data(), rec + plm::chan::kSensorParams, sizeof params);
    return params;
}

// Decimal digits naming the set bits of the low byte: bit k is the digit k + 1, the highest bit
// the units digit (bits 0 and 7 give 18).
float BitSetDigits(uint16_t raw)
{
    uint32_t value = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (raw & (1u << bit))
            value = value * 10 + static_cast<uint32_t>(bit + 1);
    return static_cast<float>(value);
}

// The statistics of a row, gathered as its last pass writes it: the smallest and largest samples
// as a loop of std::min and std::max from the first ones finds them, ties included; the count of
// zeros; one sum in sample order. Minimum and maximum run in lanes: a set's extremes do not depend
// on the order they are looked at in, but for the sign of a zero, which Finish takes from the
// first zero in sample order. A float sum in sample order from +0 never becomes -0, so a zero
// leaves it as it is: the sum of the non-zero samples is the sum of all.
class CRowStatistics
{
public:
    static constexpr size_t kLanes = 8;

    CRowStatistics()
    {
        std::fill(low_.begin(), low_.end(), 9e12f);
        std::fill(high_.begin(), high_.end(), -9e12f);
    }
    // Lane by lane, `x < low ? x : low` is std::min(low, x) and `high < x ? x : high` std::max.
    // Without `Sum` the sum is left to CPlmRowSums.
    template <bool Sum>
    void AddBlock(const float* x)
    {
        for (size_t j = 0; j < kLanes; ++j)
        {
            low_[j] = x[j] < low_[j] ? x[j] : low_[j];
            high_[j] = high_[j] < x[j] ? x[j] : high_[j];
            zeros_[j] += static_cast<uint32_t>(x[j] == 0.0f);
        }
        if constexpr (Sum)
            for (size_t j = 0; j < kLanes; ++j)
                sum_ += x[j];
    }
    template <bool Sum>
    void Add(float x)
    {
        low_[0] = x < low_[0] ? x : low_[0];
        high_[0] = high_[0] < x ? x : high_[0];
        zeros_[0] += x == 0.0f ? 1u : 0u;
        if constexpr (Sum)
            sum_ += x;
    }
    void Finish(const float* v, uint32_t n, SPlmChannelHeader& h) const
    {
        StoreMeans(sum_, n, FinishExtremes(v, n, h), h);
    }
    static void StoreMeans(float sum, uint32_t n, uint32_t nonZero, SPlmChannelHeader& h)
    {
        h.mean = n ? sum / static_cast<float>(n) : 0.0f;
        h.meanNonZero = nonZero ? sum / static_cast<float>(nonZero) : 0.0f;
    }
    // The extremes into `h`; the count of samples that are not zero.
    uint32_t FinishExtremes(const float* v, uint32_t n, SPlmChannelHeader& h) const
    {
        return FinishExtremes(n, h, [=] { return *std::find(v, v + n, 0.0f); });
    }
    // The same with `firstZero()` the first zero of the row in sample order, asked for only when
    // an extreme is zero.
    template <class FirstZero>
    uint32_t FinishExtremes(uint32_t n, SPlmChannelHeader& h, FirstZero firstZero) const
    {
        float minimum = low_[0], maximum = high_[0];
        uint32_t nonZero = n;
        for (size_t j = 0; j < kLanes; ++j)
        {
            minimum = std::min(minimum, low_[j]);
            maximum = std::max(maximum, high_[j]);
            nonZero -= zeros_[j];
        }
        for (float* extreme : {&minimum, &maximum})
            if (*extreme == 0.0f)
                *extreme = firstZero();
        h.minimum = minimum;
        h.maximum = maximum;
        return nonZero;
    }

    uint32_t Zeros() const
    {
        uint32_t zeros = 0;
        for (const uint32_t z : zeros_)
            zeros += z;
        return zeros;
    }

private:
    std::array<float, kLanes> low_, high_;
    std::array<uint32_t, kLanes> zeros_{};
    float sum_ = 0.0f;
};

// One pass over a row while each block is in cache: v * scale + offset when `Scale`, then the
// sign turned when `Invert`, then the statistics when `Measure` (their sum too when `Sum`). The
// statistics are gathered in a copy of their own, which the row's stores cannot alias, so that
// they stay in registers.
template <bool Scale, bool Invert, bool Measure, bool Sum = true>
void CorrectRow(float* v, uint32_t n, float scale, float offset, CRowStatistics& stats)
{
    auto correct = [=](float x) {
        if constexpr (Scale)
            x = x * scale + offset;
        if constexpr (Invert)
            x = -x;
        return x;
    };
    CRowStatistics s = stats;
    constexpr size_t kBlock = CRowStatistics::kLanes;
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
    {
        std::array<float, kBlock> x;
        for (size_t j = 0; j < kBlock; ++j)
            x[j] = correct(v[i + j]);
        if constexpr (Scale || Invert)
            std::copy(x.begin(), x.end(), v + i);
        if constexpr (Measure)
            s.template AddBlock<Sum>(x.data());
    }
    for (; i < n; ++i)
    {
        const float x = correct(v[i]);
        if constexpr (Scale || Invert)
            v[i] = x;
        if constexpr (Measure)
            s.template Add<Sum>(x);
    }
    if constexpr (Measure)
        stats = s;
}

// The pass above for the corrections asked for; the statistics when `stats` is given, with their
// sum unless `sum` is false.
void CorrectRow(float* v, uint32_t n, bool scaled, bool inverted, float scale, float offset, CRowStatistics* stats,
                bool sum = true)
{
    CRowStatistics unused;
    CRowStatistics& s = stats ? *stats : unused;
    if (stats && !sum)
    {
        if (scaled && inverted)
            CorrectRow<true, true, true, false>(v, n, scale, offset, s);
        else if (scaled)
            CorrectRow<true, false, true, false>(v, n, scale, offset, s);
        else if (inverted)
            CorrectRow<false, true, true, false>(v, n, scale, offset, s);
        else
            CorrectRow<false, false, true, false>(v, n, scale, offset, s);
    }
    else if (scaled && inverted)
        stats ? CorrectRow<true, true, true>(v, n, scale, offset, s)
              : CorrectRow<true, true, false>(v, n, scale, offset, s);
    else if (scaled)
        stats ? CorrectRow<true, false, true>(v, n, scale, offset, s)
              : CorrectRow<true, false, false>(v, n, scale, offset, s);
    else if (inverted)
        stats ? CorrectRow<false, true, true>(v, n, scale, offset, s)
              : CorrectRow<false, true, false>(v, n, scale, offset, s);
    else if (stats)
        CorrectRow<false, false, true>(v, n, scale, offset, s);
}

// The statistics of a row gathered by CorrectRow into `h`; the sum through `sums` when it is
// given (on its second thread, or in place on one processor).
void FinishStatistics(const CRowStatistics& stats, const float* v, uint32_t n, SPlmChannelHeader& h, CPlmRowSums* sums)
{
    if (sums == nullptr)
        stats.Finish(v, n, h);
    else
        sums->Queue(h.mean, h.meanNonZero, v, n, stats.FinishExtremes(v, n, h));
}

// The low pass runs of a channel record's filter word: its low 5 bits as a signed number, 1 to
// 10 passes; 0, 11 to 15, negatives and any word with bit 0x400 set none.
int LowPassRuns(const uint8_t* rec)
{
    const int16_t filter = plm::Get<int16_t>(rec, plm::chan::kFilterWord);
    const int passes = (filter & 0x400) ? 0 : (filter & 0x10) ? (filter & 0x1F) - 32 : (filter & 0x1F);
    return passes >= 1 && passes <= 10 ? passes : 0;
}

bool IsClass98(const uint8_t* cal) { return cal && plm::Get<uint32_t>(cal, plm::cal::kSensorCode) == 98; }

// The smoothing a sensor asks for when speeds are smoothed.
enum class ESensorSmoothing
{
    None,
    LowPass,
    MovingAverage
};

ESensorSmoothing SensorSmoothing(int16_t sensor)
{
    switch (sensor)
    {
    case 10:
    case 78:
    case 79:
    case 198:
    case 405:
    case 413:
    case 414:
    case 42: return ESensorSmoothing::LowPass;
    case 91:
    case 92:
    case 95:
    case 96: return ESensorSmoothing::MovingAverage;
    default: return ESensorSmoothing::None;
    }
}
} // namespace

bool CPLM::LoadChannel(int row, int rawValues)
{
    if (row < 0 || row >= RowCount() || !ChannelRecord(row))
        return false;
    bool ok;
    float* v = RowFloats(row);
    const uint32_t n = v ? RowSampleCount(row) : 0;
    if (row < PhysicalCount())
        ok = LoadPhysicalChannel(row, rawValues);
    else if (!(ok = ComputeCalculatedChannel(row)))
        std::fill(v, v + n, 0.0f);
    const uint8_t* rec = ChannelRecord(row);
    if (speedSmoothing_ && plm::Get<int16_t>(rec, plm::chan::kKind) == 3)
        FillRepeatedSpeedSteps(v, n, channelHeaders_[row].periodMs);
    const ESensorSmoothing smoothing = speedSmoothing_ && n > 0
                                           ? SensorSmoothing(plm::Get<int16_t>(rec, plm::chan::kSensorId))
                                           : ESensorSmoothing::None;
    // Without a sensor's smoothing after them, the corrections' last pass also measures the row.
    if (ApplyChannelCorrections(row, smoothing == ESensorSmoothing::None))
        return ok;
    if (smoothing == ESensorSmoothing::LowPass)
        FilterFirLowPassAligned(v, n);
    else if (smoothing == ESensorSmoothing::MovingAverage)
        SmoothMovingAverage(v, n, static_cast<uint32_t>(std::max(0, channelHeaders_[row].rateHz / 3)));
    StoreStatistics(row);
    return ok;
}

bool CPLM::ApplyChannelCorrections(int row, bool measure)
{
    const uint8_t* rec = ChannelRecord(row);
    float* v = RowFloats(row);
    if (!rec || !v)
        return false;
    const uint32_t n = RowSampleCount(row);
    const float scale = plm::Get<float>(rec, plm::chan::kScale), offset = plm::Get<float>(rec, plm::chan::kOffset);
    const int passes = LowPassRuns(rec);
    const bool smoothed = passes > 0;
    const uint8_t* cal = CalibrationRecord(row);
    const bool inverted = cal && cal[plm::cal::kInvert];
    // Class 98 rows keep statistics of their own.
    measure = measure && !IsClass98(cal);
    CRowStatistics stats;
    CRowStatistics* measured = measure ? &stats : nullptr;
    CPlmRowSums* const sums = rows_->SumsFor(n);
    if (!smoothed)
        CorrectRow(v, n, true, inverted, scale, offset, measured, sums == nullptr);
    else
    {
        CorrectRow(v, n, true, false, scale, offset, nullptr);
        for (int pass = 0; pass < passes; ++pass)
            FilterFirLowPassAligned(v, n);
        CorrectRow(v, n, false, inverted, scale, offset, measured, sums == nullptr);
    }
    if (measure)
        FinishStatistics(stats, v, n, channelHeaders_[row], sums);
    return measure;
}
bool CPLM::LoadPhysicalChannel(int row, int rawValues)
{
    const uint8_t* rec = ChannelRecord(row);
    if (row < 0 || row >= PhysicalCount() || !rec)
        return false;
    const plm::SPlmRateCode rate = plm::RateOf(plm::Get<int16_t>(rec, plm::chan::kRateCode));
    channelHeaders_[row].periodMs = rate.periodMs;
    channelHeaders_[row].rateHz = rate.rateHz;
    float* v = RowFloats(row);
    const uint16_t* raw = RowRaw(row);
    const uint32_t n = v && raw ? RowSampleCount(row) : 0;
    if (!sensori_)
    {
        if (v)
            std::fill(v, v + RowSampleCount(row), 0.0f);
        return false;
    }
    bool bySensor = false;
    bool ok = ConvertRowRaw(row, raw, n, v, rawValues, bySensor);
    if (!bySensor)
        return true;
    const int16_t sensor = plm::Get<int16_t>(rec, plm::chan::kSensorId);
    if (IsThermocouple(sensor) && n > 0)
        ApplyReferenceTemperature(row);
    if (row == ReferenceRow())
        ok = BuildDistanceTable();
    return ok;
}

bool CPLM::ConvertRowRaw(int row, const uint16_t* raw, uint32_t n, float* v, int rawValues, bool& bySensor)
{
    bySensor = false;
    if (rawValues)
    {
        ForEachSampleInBlocks(n, [=](size_t i) { v[i] = static_cast<float>(raw[i]); });
        return true;
    }
    const uint8_t* cal = CalibrationRecord(row);
    if (cal && cal[plm::cal::kRaw])
    {
        for (uint32_t i = 0; i < n; ++i)
            v[i] = BitSetDigits(raw[i]);
        return true;
    }
    bySensor = true;
    const uint8_t* rec = ChannelRecord(row);
    const std::array<float, 5> params = SensorParams(rec);
    return sensori_->ConvertChannel(plm::Get<int16_t>(rec, plm::chan::kSensorId), params.data(),
                                    rec + plm::chan::kSensorField, reinterpret_cast<const int16_t*>(raw), n, v);
}

bool CPLM::LoadsInPieces(int row, bool withScratch) const
{
    const uint8_t* rec = ChannelRecord(row);
    if (!rec || !sensori_ || row >= PhysicalCount() || row == ReferenceRow() ||
        RowSampleCount(row) <= rows_->PieceSamples())
        return false;
    // Each step must go sample by sample, but the low pass runs, which go through the work files:
    // no speed steps or sensor smoothing, no reference temperature, no statistics of class 98.
    const int16_t sensor = plm::Get<int16_t>(rec, plm::chan::kSensorId);
    const bool sensorSmoothed = speedSmoothing_ && (plm::Get<int16_t>(rec, plm::chan::kKind) == 3 ||
                                                    SensorSmoothing(sensor) != ESensorSmoothing::None);
    return (LowPassRuns(rec) == 0 || withScratch) && !sensorSmoothed && !IsThermocouple(sensor) &&
           !IsClass98(CalibrationRecord(row)) && sensori_->ConvertsSamplesApart(sensor);
}

bool CPLM::LoadsInPieces(int row) const { return LoadsInPieces(row, rows_->HasScratch()); }

void CPLM::PlacePieces()
{
    bool runs = false;
    for (int row = 0; row < RowCount() && !runs; ++row)
        runs = LoadsInPieces(row, true) && LowPassRuns(ChannelRecord(row)) > 0;
    // Without the work files such rows load whole.
    if (runs && !workFolder_.empty())
    {
        std::wstring folder = workFolder_;
        if (!platform::IsPathSeparator(folder.back()))
            folder += L'/';
        static_cast<void>(rows_->MakeScratch(folder));
    }
    for (int row = 0; row < RowCount(); ++row)
        if (LoadsInPieces(row))
        {
            rows_->MakePieceRooms();
            return;
        }
}

bool CPLM::LoadRowInPieces(ISessionBytes& bytes, int row, uint64_t at, int rawValues, int& resultCode)
{
    const uint8_t* rec = ChannelRecord(row);
    SPlmChannelHeader& h = channelHeaders_[row];
    const plm::SPlmRateCode rate = plm::RateOf(plm::Get<int16_t>(rec, plm::chan::kRateCode));
    h.periodMs = rate.periodMs;
    h.rateHz = rate.rateHz;
    const uint32_t n = RowSampleCount(row), piece = rows_->PieceSamples();
    const float scale = plm::Get<float>(rec, plm::chan::kScale), offset = plm::Get<float>(rec, plm::chan::kOffset);
    const uint8_t* cal = CalibrationRecord(row);
    const bool inverted = cal && cal[plm::cal::kInvert];
    const int runs = LowPassRuns(rec);
    auto fail = [&](const wchar_t* step, int run) {
        if (step != nullptr)
        {
            const std::wstring& path = rows_->ScratchPath(run);
            failureCause_ = FileFailureText(step, path, rows_->Scratch(run).Error());
            // A short read without an error: the file was cut underneath.
            if (failureCause_.empty())
                failureCause_ = FileChangedText(L"work", path);
        }
        resultCode = kPlmErrorOpening;
        return false;
    };
    if (!rows_->HasPieceRooms() || (runs > 0 && !rows_->HasScratch()))
        return fail(nullptr, 0);
    // The samples of piece [first, first + count) of the row as the step before `run` leaves
    // them: the raw samples converted (and scaled before a low pass), or the low pass before, read
    // back moved by its lag, its last output repeated past the end.
    size_t lag = 0;
    float lastOutput = 0.0f;
    auto source = [&](int run, uint32_t first, uint32_t count, float* v) {
        if (run == 0)
        {
            const uint64_t end = at + 2 * (uint64_t{first} + count);
            if (!bytes.Reach(end))
                return fail(nullptr, 0);
            // Raw samples are read where they are when their words are aligned there.
            const uint8_t* const from = bytes.Data() + at + 2 * uint64_t{first};
            const uint16_t* raw = reinterpret_cast<const uint16_t*>(from);
            if (reinterpret_cast<uintptr_t>(from) % alignof(uint16_t) != 0)
            {
                if (!CopyRaw(from, count, piece, resultCode))
                    return false;
                raw = raw_.data();
            }
            bool bySensor = false;
            ConvertRowRaw(row, raw, count, v, rawValues, bySensor);
            bytes.Forget(end);
            if (runs > 0)
                CorrectRow(v, count, true, false, scale, offset, nullptr);
            return true;
        }
        const uint64_t stored = n - lag;
        const uint32_t read = first < stored ? static_cast<uint32_t>(std::min<uint64_t>(count, stored - first)) : 0;
        if (read > 0 && !rows_->Scratch(run - 1).ReadExact(v, sizeof(float) * read))
            return fail(L"read", run - 1);
        std::fill(v + read, v + count, lastOutput);
        return true;
    };
    if (runs > 0)
        rows_->SettlePieces(); // the runs go through one piece room
    for (int run = 0; run < runs; ++run)
    {
        platform::fs::File& out = rows_->Scratch(run);
        if (!out.Seek(0))
            return fail(L"seek in", run);
        if (run > 0 && !rows_->Scratch(run - 1).Seek(static_cast<int64_t>(sizeof(float) * lag)))
            return fail(L"seek in", run - 1);
        CFirLowPassStream<float> lowPass(n);
        float* const v = rows_->PieceRoom0();
        for (uint32_t first = 0; first < n;)
        {
            const uint32_t count = std::min(piece, n - first);
            if (!source(run, first, count, v))
                return false;
            lowPass.Push(v, count);
            if (!out.WriteAll(v, sizeof(float) * count))
                return fail(L"write", run);
            first += count;
            if (first == n)
                lastOutput = v[count - 1];
        }
        lag = lowPass.Lag();
    }
    if (runs > 0 && !rows_->Scratch(runs - 1).Seek(static_cast<int64_t>(sizeof(float) * lag)))
        return fail(L"seek in", runs - 1);
    CRowStatistics stats;
    float firstZero = 0.0f;
    CPlmRowSums& sums = rows_->PieceSums();
    sums.StartPieces();
    for (uint32_t first = 0; first < n;)
    {
        const uint32_t count = std::min(piece, n - first);
        float* const v = rows_->NextPieceRoom();
        if (!source(runs, first, count, v))
            return false;
        const uint32_t zerosBefore = stats.Zeros();
        CorrectRow(v, count, runs == 0, inverted, scale, offset, &stats, false);
        if (zerosBefore == 0 && stats.Zeros() > 0)
            firstZero = *std::find(v, v + count, 0.0f);
        sums.AddPiece(v, count);
        rows_->HandPiece(row, first, n, v, count);
        first += count;
    }
    const float sum = sums.SumOfPieces();
    CRowStatistics::StoreMeans(sum, n, stats.FinishExtremes(n, h, [=] { return firstZero; }), h);
    return true;
}

int CPLM::FindReferenceTemperatureRow() const
{
    for (int row = 0; row < PhysicalCount(); ++row)
    {
        const uint8_t* record = ChannelRecord(row);
        const int16_t sensor = record ? plm::Get<int16_t>(record, plm::chan::kSensorId) : 0;
        if (sensor == 45 || sensor == 75)
            return row;
    }
    return -1;
}

void CPLM::ApplyReferenceTemperature(int row)
{
    const int physical = PhysicalCount();
    std::vector<std::array<float, 5>> params(physical);
    std::vector<SPlmRowSamples> rows(physical);
    for (int i = 0; i < physical; ++i)
    {
        const uint8_t* rec = ChannelRecord(i);
        params[i] = SensorParams(rec);
        SPlmRowSamples& r = rows[i];
        r.sensorId = plm::Get<int16_t>(rec, plm::chan::kSensorId);
        r.raw = reinterpret_cast<const int16_t*>(RowRaw(i));
        r.calibration = params[i].data();
        r.values = RowFloats(i);
        r.count = r.raw && r.values ? RowSampleCount(i) : 0;
        r.periodMs = plm::RateOf(plm::Get<int16_t>(rec, plm::chan::kRateCode)).periodMs;
        r.scale = plm::Get<float>(rec, plm::chan::kScale);
        r.offset = plm::Get<float>(rec, plm::chan::kOffset);
    }
    ReferenceJunctionCorrection(rows, static_cast<size_t>(row),
                                static_cast<int32_t>(std::min<uint32_t>(Duration(), INT32_MAX)));
}

void CPLM::StoreStatistics(int row)
{
    SPlmChannelHeader& h = channelHeaders_[row];
    float* v = RowFloats(row);
    const uint32_t n = v ? RowSampleCount(row) : 0;
    const uint8_t* cal = CalibrationRecord(row);
    if (!IsClass98(cal))
    {
        CRowStatistics stats;
        CPlmRowSums* const sums = rows_->SumsFor(n);
        CorrectRow(v, n, false, false, 0.0f, 0.0f, &stats, sums == nullptr);
        FinishStatistics(stats, v, n, h, sums);
        return;
    }
    float minimum = 0.0f, maximum = 0.0f, sum = 0.0f;
    uint32_t secondCount = 0;
    bool anyPositive = false;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (v[i] > 0.0f && (!anyPositive || v[i] < minimum))
        {
            minimum = v[i];
            anyPositive = true;
        }
        if (i == 0 || v[i] > maximum)
            maximum = v[i];
        if (v[i] < 2.5f)
        {
            sum += v[i];
            ++secondCount;
        }
    }
    h.minimum = minimum;
    h.maximum = maximum;
    h.mean = n ? sum / static_cast<float>(n) : 0.0f;
    h.meanNonZero = secondCount ? sum / static_cast<float>(secondCount) : 0.0f;
}

void CPLM::FillRepeatedSpeedSteps(float* s, uint32_t count, int32_t periodMs)
{
    if (!s || periodMs <= 0)
        return;
    const uint32_t n = static_cast<uint32_t>(2000 / periodMs);
    if (n < 2 || count < n)
        return;
    uint32_t b = 0;
    while (b < count - n)
    {
        if (s[b] == 0.0f)
        {
            ++b;
            continue;
        }
        uint32_t j = 1;
        while (j < n && s[b + j] == s[b])
            ++j;
        if (j >= n || j == 1)
        {
            ++b;
            continue;
        }
        const uint32_t k = b + j;
        const float from = s[b], to = s[k];
        for (uint32_t i = b + 1; i < k; ++i)
            s[i] = from + static_cast<float>(i - b) * (to - from) / static_cast<float>(k - b);
        b = k;
    }
}

bool CPLM::IsSensorOfGroup(int row) const
{
    const uint8_t* rec = ChannelRecord(row);
    if (!rec)
        return false;
    const int16_t id = plm::Get<int16_t>(rec, plm::chan::kSensorId);
    return id == 7 || id == 8 || id == 30 || id == 36 || id == 37;
}

uint32_t CPLM::GetLongestChannelDuration() const
{
    uint64_t longest = 0;
    for (int row = 0; row < PhysicalCount() && ChannelRecord(row); ++row)
        longest = std::max<uint64_t>(
            longest, uint64_t(plm::RateOf(plm::Get<int16_t>(ChannelRecord(row), plm::chan::kRateCode)).periodMs) *
                         RowSampleCount(row));
    return static_cast<uint32_t>(std::min<uint64_t>(longest, UINT32_MAX));
}

void CPLM::ConvertChannelsToRaw()
{
    if (!sensori_)
        return;
    for (int row = 0; row < PhysicalCount(); ++row)
    {
        uint8_t* rec = ChannelRecord(row);
        if (!RowFloats(row) || !RowRaw(row))
            continue;
        int16_t sensor = plm::Get<int16_t>(rec, plm::chan::kSensorId);
        int16_t kind = plm::Get<int16_t>(rec, plm::chan::kKind);
        std::array<float, 5> params = SensorParams(rec);
        sensori_->PhysicalToRaw(sensor, kind, RowFloats(row), reinterpret_cast<int16_t*>(RowRaw(row)), params.data(),
                                RowSampleCount(row));
        plm::Put<int16_t>(rec, plm::chan::kSensorId, sensor);
        plm::Put<int16_t>(rec, plm::chan::kKind, kind);
        std::memcpy(rec + plm::chan::kSensorParams, params.data(), sizeof params);
    }
}

int CPLM::DeleteRow(int row)
{
    const int rows = RowCount();
    if (row < 0 || row >= rows || !ChannelRecord(row))
        return -1;
    uint8_t* h = header_.data();
    plm::Put<uint32_t>(h, plm::hdr::kFloatAreaSize,
                       plm::Get<uint32_t>(h, plm::hdr::kFloatAreaSize) - 4 * RowSampleCount(row));
    auto erase = [&](std::vector<uint8_t>& table, size_t size) {
        table.erase(table.begin() + static_cast<ptrdiff_t>(row * size),
                    table.begin() + static_cast<ptrdiff_t>((row + 1) * size));
    };
    erase(channels_, plm::kChannelRecordSize);
    erase(calibrations_, plm::kCalibrationRecordSize);
    channelHeaders_.erase(channelHeaders_.begin() + row);
    floatRowStart_.pop_back();
    plm::Put<int16_t>(h, plm::hdr::kRowCount, static_cast<int16_t>(rows - 1));
    plm::Put<int16_t>(h, plm::hdr::kCalculatedCount,
                      static_cast<int16_t>(plm::Get<int16_t>(h, plm::hdr::kCalculatedCount) - 1));
    SetSampleBlockPointers(0, 1);
    auto firstSpeedRow = [&]() {
        for (int r = 0; r < RowCount(); ++r)
            if (plm::Get<int16_t>(ChannelRecord(r), plm::chan::kKind) == 3)
                return r;
        return -1;
    };
    // A selection at or after the removed row moves with it, or falls to the first speed row.
    int reference = ReferenceRow();
    if (reference >= 0 && row <= reference)
    {
        if (row < reference && plm::Get<int16_t>(ChannelRecord(reference - 1), plm::chan::kKind) == 3)
            --reference;
        else
            reference = firstSpeedRow();
        plm::Put<int16_t>(h, plm::hdr::kReferenceRow, static_cast<int16_t>(reference));
        BuildDistanceTable();
    }
    for (int r = PhysicalCount(); r < RowCount(); ++r)
        LoadChannel(r, 0);
    plm::Put<uint32_t>(h, plm::hdr::kStoredLength, ComputeStoredLength());
    modified_ = 1;
    RebuildMeasureSet();
    return 0;
}
