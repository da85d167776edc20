/*
 * Builds the views of a file object's rows, keeps the unit and format texts of views of one row
 * alike, and turns the sensor field of a few sensor ids into digit form. A view takes its record
 * and sample pointers from the owner when built, so the owner must come first. It lists itself in
 * a shared registry, which the text setters walk through ForEachView to reach sibling views, and
 * leaves it in its destructor. One mutex guards that list; it is not recursive, so code running
 * under it must not build, destroy or retext a view.
 */
#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"

namespace
{
// A function-local static is built at first use, so a view made during static initialisation still
// finds the lock ready.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<CPLMMisura*>& LiveMeasures()
{
    static std::vector<CPLMMisura*> live;
    return live;
}
} // namespace

// The lock covers the copying alone: a pointer in the result dangles once its view is destroyed,
// so the caller must keep the views alive while using it.
std::vector<CPLMMisura*> CPLMMisura::Registry()
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    return LiveMeasures();
}

void CPLMMisura::ForEachView(const CPLM* owner, int32_t row, const std::function<void(CPLMMisura&)>& apply)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    for (CPLMMisura* m : LiveMeasures())
        if (m->owner_ == owner && m->row_ == row)
            apply(*m);
}

CPLMMisura::CPLMMisura(CPLM* owner, int32_t row, int32_t extra) : owner_(owner), row_(row), extra_(extra)
{
    sampleCount_ = owner->RowSampleCount(row);
    channelRecord_ = owner->ChannelRecord(row);
    calibrationRecord_ = owner->CalibrationRecord(row);
    channelHeader_ = owner->ChannelHeader(row);
    samples_ = owner->RowFloats(row);
    {
        std::lock_guard<std::mutex> lock(RegistryLock());
        std::vector<CPLMMisura*>& live = LiveMeasures();
        // The search keeps each address in the list once, so one callback per view is enough.
        if (std::find(live.begin(), live.end(), this) == live.end())
            live.push_back(this);
    }
    if (channelRecord_)
    {
        UpdateUnitText();
        UpdateDisplayFormat();
    }
    // Must follow UpdateDisplayFormat, which sets decimals_; without a channel record the header
    // gets the initial 0.
    if (channelHeader_)
        channelHeader_->decimals = decimals_;
    RewriteBinarySensorField();
}

CPLMMisura::~CPLMMisura()
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    std::vector<CPLMMisura*>& live = LiveMeasures();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

float CPLMMisura::GetScale() const
{
    return channelRecord_ ? plm::Get<float>(channelRecord_, plm::chan::kScale) : 0.0f;
}

int32_t CPLMMisura::GetSampleCount() const
{
    return channelRecord_ ? plm::Get<int32_t>(channelRecord_, plm::chan::kSampleCount) : 0;
}

bool CPLMMisura::IsSkipMarked() const
{
    return channelRecord_ && static_cast<int8_t>(channelRecord_[plm::chan::kRowFlag]) == -3;
}

void CPLMMisura::SetFlagBit4(bool on) { words_[0] = on ? words_[0] | 0x10u : words_[0] & ~0x10u; }
void CPLMMisura::SetFlagBit0(bool on) { words_[0] = on ? words_[0] | 0x01u : words_[0] & ~0x01u; }

void CPLMMisura::SetUnitText(const std::wstring& text)
{
    const std::wstring copy = text; // the text may be another view's
    ForEachView(owner_, row_, [&](CPLMMisura& m) { m.unitText_ = copy; });
    unitText_ = copy;
}

void CPLMMisura::SetDisplayFormat(const std::wstring& text)
{
    const std::wstring copy = text;
    ForEachView(owner_, row_, [&](CPLMMisura& m) { m.displayFormat_ = copy; });
    displayFormat_ = copy;
}

// Acts only on a field whose first byte is 11 and turns that byte into 9, so a second view of the
// same row finds nothing left to do. Bytes 1 to 4 take a digit code, byte 5 the decimals digit,
// and bytes 6 to 9 become zero.
void CPLMMisura::RewriteBinarySensorField()
{
    uint8_t* rec = channelRecord_;
    if (!rec || rec[plm::chan::kRowFlag] == 0 || rec[plm::chan::kSensorField] != 11)
        return;
    uint8_t* field = rec + plm::chan::kSensorField;
    const int16_t sensor = plm::Get<int16_t>(rec, plm::chan::kSensorId);
    // Read before the rewrite, since the digit code overwrites these two bytes.
    const uint16_t word = plm::Get<uint16_t>(field, 1);
    if (sensor == 600)
    {
        field[0] = 9;
        std::memset(field + 6, 0, 4);
        // The low 12 bits and the top 4 are tested apart: 0x3320 holds 0x320 = 800 and 3, giving
        // "0800" and '3'. Other values leave their bytes as they were.
        if ((word & 0x0FFF) == 800)
            std::memcpy(field + 1, "0800", 4);
        const uint16_t high = word >> 12;
        if (high == 0 || high == 3 || high == 5)
            field[5] = static_cast<uint8_t>('0' + high);
        return;
    }
    struct SDigits
    {
        int16_t sensor;
        const char* code;
        char decimals;
    };
    static const SDigits kDigits[] = {{3001, "0201", '1'}, {3003, "0405", '2'}, {3004, "0405", '2'},
                                      {3005, "0601", '2'}, {3006, "0601", '1'}, {3007, "1101", '1'}};
    // A sensor id outside the table keeps its field, first byte 11 included.
    for (const SDigits& d : kDigits)
        if (d.sensor == sensor)
        {
            field[0] = 9;
            std::memcpy(field + 1, d.code, 4);
            field[5] = static_cast<uint8_t>(d.decimals);
            std::memset(field + 6, 0, 4);
            return;
        }
}

CPLMMisuraSet::CPLMMisuraSet(CPLM* owner)
{
    // Rows are added in ascending order, so At(row) finds a row's view by its index.
    for (int row = 0; row < owner->RowCount(); ++row)
        measures_.push_back(std::make_unique<CPLMMisura>(owner, row, 0));
}

CPLMMisuraSet::~CPLMMisuraSet() = default;
