// CPLM::LoadChannel: a row's floats from its raw samples (or computed), then the plateau repair,
// scale and offset, smoothing, inversion, the sensor-specific filters and the statistics.
#include <algorithm>
#include <array>
#include <cstring>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"
#include "kel-lib-streams-db/src/formats/plm/parser/Sensori.h"
#include "kel-lib-streams-db/src/formats/transforms/SampleBlocks.h"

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

// The smallest and largest samples as a loop of std::min and std::max from `minimum` and
// `maximum` finds them, ties included, and the count of non-zero samples: lane by lane, then over
// the lanes. Where the result is a zero, it is the first zero in sample order, whose sign a lane
// could otherwise have changed.
uint32_t MinMaxNonZero(const float* v, uint32_t n, float& minimum, float& maximum)
{
    // The compiler's vector types: `x < low ? x : low` is std::min(low, x) lane by lane.
    using Lanes = float __attribute__((vector_size(16)));
    using Counts = int32_t __attribute__((vector_size(16)));
    constexpr size_t kLanes = sizeof(Lanes) / sizeof(float);
    Lanes low = {minimum, minimum, minimum, minimum}, high = {maximum, maximum, maximum, maximum};
    Counts zeros = {0, 0, 0, 0};
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
    {
        Lanes x;
        std::memcpy(&x, v + i, sizeof x);
        low = x < low ? x : low;
        high = high < x ? x : high;
        zeros -= x == 0.0f; // a true lane is -1
    }
    uint32_t nonZero = static_cast<uint32_t>(i);
    for (size_t j = 0; j < kLanes; ++j)
    {
        minimum = std::min(minimum, low[j]);
        maximum = std::max(maximum, high[j]);
        nonZero -= static_cast<uint32_t>(zeros[j]);
    }
    for (; i < n; ++i)
    {
        minimum = std::min(minimum, v[i]);
        maximum = std::max(maximum, v[i]);
        nonZero += v[i] != 0.0f;
    }
    auto firstZero = [&](float& extreme) {
        if (extreme == 0.0f)
            extreme = *std::find(v, v + n, 0.0f);
    };
    firstZero(minimum);
    firstZero(maximum);
    return nonZero;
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
    ApplyChannelCorrections(row);
    if (speedSmoothing_ && n > 0)
    {
        const int16_t sensor = plm::Get<int16_t>(rec, plm::chan::kSensorId);
        switch (sensor)
        {
        case 10:
        case 78:
        case 79:
        case 198:
        case 405:
        case 413:
        case 414:
        case 42: FilterFirLowPassAligned(v, n); break;
        case 91:
        case 92:
        case 95:
        case 96: SmoothMovingAverage(v, n, static_cast<uint32_t>(std::max(0, channelHeaders_[row].rateHz / 3))); break;
        default: break;
        }
    }
    StoreStatistics(row);
    return ok;
}

int CPLM::ApplyChannelCorrections(int row)
{
    const uint8_t* rec = ChannelRecord(row);
    float* v = RowFloats(row);
    if (!rec || !v)
        return 0;
    const uint32_t n = RowSampleCount(row);
    const float scale = plm::Get<float>(rec, plm::chan::kScale), offset = plm::Get<float>(rec, plm::chan::kOffset);
    ForEachSampleInBlocks(n, [=](size_t i) { v[i] = v[i] * scale + offset; });
    const int16_t filter = plm::Get<int16_t>(rec, plm::chan::kFilterWord);
    if (!(filter & 0x400))
    {
        // The low 5 bits as a signed number: 1 to 10 passes; 0, 11 to 15 and negatives none.
        const int passes = (filter & 0x10) ? (filter & 0x1F) - 32 : (filter & 0x1F);
        for (int pass = 0; passes >= 1 && passes <= 10 && pass < passes; ++pass)
            FilterFirLowPassAligned(v, n);
    }
    const uint8_t* cal = CalibrationRecord(row);
    if (cal && cal[plm::cal::kInvert])
        ForEachSampleInBlocks(n, [=](size_t i) { v[i] = -v[i]; });
    return 0;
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
    const int16_t sensor = plm::Get<int16_t>(rec, plm::chan::kSensorId);
    const std::array<float, 5> params = SensorParams(rec);
    bool ok = sensori_->ConvertChannel(sensor, params.data(), rec + plm::chan::kSensorField,
                                       reinterpret_cast<const int16_t*>(raw), n, v);
    if (sensor >= 3 && sensor <= 6 && n > 0)
        ApplyReferenceTemperature(row);
    if (row == ReferenceRow())
        ok = BuildDistanceTable();
    return ok;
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
    const float* v = RowFloats(row);
    const uint32_t n = v ? RowSampleCount(row) : 0;
    const uint8_t* cal = CalibrationRecord(row);
    const bool class98 = cal && plm::Get<uint32_t>(cal, plm::cal::kSensorCode) == 98;
    float minimum = 9e12f, maximum = -9e12f, sum = 0.0f, second = 0.0f;
    uint32_t secondCount = 0;
    if (class98)
    {
        minimum = 0.0f;
        maximum = 0.0f;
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
        second = sum;
    }
    else
    {
        secondCount = MinMaxNonZero(v, n, minimum, maximum);
        // A float sum in sample order from +0 never becomes -0, so a zero leaves it as it is: the
        // sum of the non-zero samples is the sum of all.
        for (uint32_t i = 0; i < n; ++i)
            sum += v[i];
        second = sum;
    }
    h.minimum = minimum;
    h.maximum = maximum;
    h.mean = n ? sum / static_cast<float>(n) : 0.0f;
    h.meanNonZero = secondCount ? second / static_cast<float>(secondCount) : 0.0f;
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
