// The settings a measure object changes in its row's channel and calibration records, and the
// display format, value text and unit text it keeps for the row.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/SensorUnits.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"
#include "logging/log.h"

namespace
{
// Writes edited settings into a row's live records and keeps the row's display texts in step. A
// setter fetches the record from the owner, changes it and calls Changed, which marks the owner as
// modified and, where samples depend on the setting, loads the row again. Parameter edits pass
// through ApplyParameter, which decides by sensor id what is accepted and how it is stored. The
// display half derives a format from the records, shares it with the other views of the row and
// renders the current value with it.
bool IsOneOf(int32_t id, std::initializer_list<int32_t> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Parameters count from 1 here, so parameter 3 lies 8 bytes into the block.
float Param(const uint8_t* rec, int n) { return plm::Get<float>(rec, plm::chan::kSensorParams + 4 * (n - 1)); }
void PutParam(uint8_t* rec, int n, float v) { plm::Put<float>(rec, plm::chan::kSensorParams + 4 * (n - 1), v); }
bool Unset(float v) { return v == kPlmParameterUnset; }

// The value text of `value` in `format`; a format that does not read exactly one floating-point
// number (one the units profile supplied, say) is not trusted with the argument.
std::wstring ValueTextOf(const std::wstring& format, int32_t decimals, float value)
{
    std::wstring text;
    if (FormatArgsMatch(format, std::wstring_view(L"%f")))
        FormatWString(text, format.c_str(), static_cast<double>(value));
    else
        FormatWString(text, L"%.*f", decimals, static_cast<double>(value));
    return text;
}

// Both tables are indexed by parameter number minus 1 and must keep five entries in the same
// order; each message takes one integer, the sensor id.
const char* const kSetterNames[] = {"CPLMMisura::SetParametro_1", "CPLMMisura::SetParametro_2",
                                    "CPLMMisura::SetParametro_3", "CPLMMisura::SetParametro_4",
                                    "CPLMMisura::SetParametro_5"};
const wchar_t* const kSetterMessages[] = {
    L"SENSORE ERRATO PER SetParametro: %d\n", L"SENSORE ERRATO PER SetParametro2: %d\n",
    L"SENSORE ERRATO PER SetParametro3: %d\n", L"SENSORE ERRATO PER SetParametro4: %d\n",
    L"SENSORE ERRATO PER SetParametro5: %d\n"};

// Applies parameter `number` = v to the record by its sensor id; false when the sensor does not
// take that parameter.
bool ApplyParameter(uint8_t* rec, int32_t number, int16_t sensor, float v, float lengthFactor)
{
    // True means that the sensor takes the parameter, even if the value was ignored. Apart from
    // parameter 1 of sensor 0, the accepted pairs are those GetParameterInfo reports as editable,
    // so the two have to change together.
    switch (number)
    {
    case 1:
        if (sensor == 0)
        {
            // A value outside 0 to 6, or NaN, leaves the record as it is.
            if (v >= 0.0f && v <= 6.0f)
            {
                // Entering the original value again removes the mark, so P1 counts once more. With
                // P1 = 1, entering 2 sets the mark and P4 = 2; entering 1 afterwards sets P3 to 0.
                if (v == Param(rec, 1))
                    PutParam(rec, 3, 0.0f);
                else
                {
                    PutParam(rec, 3, kPlmParameterUnset);
                    PutParam(rec, 4, v);
                }
            }
            return true;
        }
        if (IsOneOf(sensor, {1, 93, 111}))
        {
            const float w = v * lengthFactor;
            // Once the mark is set, readers take the magnet count from P5, so the current one is
            // copied there first. If the mark is already set, P5 holds the newer count and must
            // not be overwritten. The test has to come before P3 is written.
            if (!Unset(Param(rec, 3)))
                PutParam(rec, 5, Param(rec, 2));
            PutParam(rec, 3, kPlmParameterUnset);
            PutParam(rec, 4, w >= 10.0f ? w : 10.0f); // NaN takes the floor too
            return true;
        }
        if (IsOneOf(sensor, {17, 18, 19, 20, 46, 70, 72, 73, 74}))
        {
            PutParam(rec, 1, v);
            return true;
        }
        return false;
    case 2:
        if (IsOneOf(sensor, {1, 77, 93, 111}))
        {
            // The mirror case: the current P1 moves to P4 so that changing the count does not lose
            // it.
            if (!Unset(Param(rec, 3)))
                PutParam(rec, 4, Param(rec, 1));
            PutParam(rec, 3, kPlmParameterUnset);
            // A whole number of at least 1: 2.7 becomes 2, while 0.4 and NaN become 1.
            PutParam(rec, 5, v >= 1.0f ? std::trunc(v) : 1.0f);
            return true;
        }
        if (IsOneOf(sensor, {7, 17, 18, 30, 38, 46, 72, 73, 74}))
        {
            // Negative values and NaN are stored as 0.
            PutParam(rec, 2, v > 0.0f ? v : 0.0f);
            return true;
        }
        return false;
    case 3:
        // For sensor 8 the bottom value cannot rise above 0 and the top value, parameter 5, cannot
        // fall below it, so the two never cross.
        if (sensor == 8)
        {
            PutParam(rec, 3, v < 0.0f ? v : 0.0f);
            return true;
        }
        if (IsOneOf(sensor, {17, 18, 46, 72, 73, 74}))
        {
            PutParam(rec, 3, v);
            return true;
        }
        return false;
    case 4:
        if (IsOneOf(sensor, {17, 18, 38, 46, 72, 73, 74}))
        {
            PutParam(rec, 4, v);
            return true;
        }
        return false;
    case 5:
        if (sensor == 8)
        {
            PutParam(rec, 5, v > 0.0f ? v : 0.0f);
            return true;
        }
        return false;
    default: return false;
    }
}
} // namespace

// Null when the owner, its converter or the units are absent; callers supply their own defaults.
const IUserUnitOfMeasureManager* CPLMMisura::Units() const
{
    const CSensori* sensori = owner_ ? owner_->Sensori() : nullptr;
    return sensori ? sensori->GetUnits() : nullptr;
}

float CPLMMisura::UserLengthFactor() const
{
    const IUserUnitOfMeasureManager* units = Units();
    const float f = units ? *units->GetSmallLengthFactorPtr() : 1.0f;
    // Lengths are divided by it: a factor of 0 or one that is not finite counts as 1.
    return std::isfinite(f) && f != 0.0f ? f : 1.0f;
}

// Asked of the owner at each use instead of being kept. A record that is not null also proves that
// owner_ is set, which Changed relies on.
uint8_t* CPLMMisura::LiveChannelRecord() const { return owner_ ? owner_->ChannelRecord(row_) : nullptr; }
uint8_t* CPLMMisura::LiveCalibrationRecord() const { return owner_ ? owner_->CalibrationRecord(row_) : nullptr; }

// Call this after the record is written, because the reload works from the new values. Pass false
// for a setting that does not alter the samples.
void CPLMMisura::Changed(bool reload) const
{
    owner_->SetModified();
    // Without loaded samples there is nothing to recompute.
    if (reload && owner_->DataLoaded() && owner_->RowFloats(row_))
        owner_->LoadChannel(row_, 0);
}

float CPLMMisura::SetChannelFloat(size_t offset, float value)
{
    uint8_t* rec = LiveChannelRecord();
    if (!rec)
        return 0.0f;
    plm::Put<float>(rec, offset, value);
    Changed(true);
    // Returns what the record now holds, or 0 without a record. The pointer is used again after
    // the reload, so LoadChannel must leave the record in place.
    return plm::Get<float>(rec, offset);
}

float CPLMMisura::SetScale(float value) { return SetChannelFloat(plm::chan::kScale, value); }
float CPLMMisura::SetOffset(float value) { return SetChannelFloat(plm::chan::kOffset, value); }

int32_t CPLMMisura::SetFilterPasses(int32_t value)
{
    uint8_t* rec = LiveChannelRecord();
    if (!rec)
        return 0;
    const uint16_t word = plm::Get<uint16_t>(rec, plm::chan::kFilterWord);
    // Only the low five bits belong to the pass count and the others are kept: word 0x0140 with
    // value 3 becomes 0x0143, and 35 wraps to 3 as well.
    plm::Put<uint16_t>(rec, plm::chan::kFilterWord,
                       static_cast<uint16_t>((word & ~0x1Fu) | (static_cast<uint32_t>(value) & 0x1Fu)));
    Changed(true);
    return GetPlmSmoothingPasses(plm::Get<uint16_t>(rec, plm::chan::kFilterWord));
}

uint32_t CPLMMisura::SetSensorSubCode(uint32_t value)
{
    uint8_t* cal = LiveCalibrationRecord();
    if (!cal)
        return 0;
    // The field is 32 bits wide but takes only a byte: 0x1FF is stored as 0xFF.
    plm::Put<uint32_t>(cal, plm::cal::kSubCode, value & 0xFFu);
    uint8_t* session = owner_->SessionBlock();
    // A flag that is already set keeps its value, whatever it is.
    if (plm::Get<uint16_t>(session, plm::ses::kCalibrationFlag) == 0)
        plm::Put<uint16_t>(session, plm::ses::kCalibrationFlag, 1);
    Changed(false);
    return plm::Get<uint32_t>(cal, plm::cal::kSubCode);
}

bool CPLMMisura::SetInvert(int32_t value)
{
    uint8_t* cal = LiveCalibrationRecord();
    if (!cal)
        return false;
    // Only the low byte counts, so 256 is stored as 0 and returns false.
    cal[plm::cal::kInvert] = static_cast<uint8_t>(value & 0xFF);
    Changed(true);
    return cal[plm::cal::kInvert] != 0;
}

bool CPLMMisura::SetParameter(int32_t number, float value)
{
    uint8_t* rec = LiveChannelRecord();
    // The range check also protects the two tables indexed below.
    if (!rec || number < 1 || number > 5)
        return false;
    const int16_t sensor = plm::Get<int16_t>(rec, plm::chan::kSensorId);
    // A refused parameter is logged and neither marks the owner as modified nor reloads the row.
    if (!ApplyParameter(rec, number, sensor, value, UserLengthFactor()))
    {
        LogMessage(0, 6, "PLMMisura", __LINE__, kSetterNames[number - 1], kSetterMessages[number - 1],
                   static_cast<int32_t>(sensor));
        return false;
    }
    Changed(true);
    return true;
}

bool CPLMMisura::SetParametro_1(float value) { return SetParameter(1, value); }
bool CPLMMisura::SetParametro_2(float value) { return SetParameter(2, value); }
bool CPLMMisura::SetParametro_3(float value) { return SetParameter(3, value); }
bool CPLMMisura::SetParametro_4(float value) { return SetParameter(4, value); }
bool CPLMMisura::SetParametro_5(float value) { return SetParameter(5, value); }

void CPLMMisura::UpdateDisplayFormat()
{
    const uint8_t* rec = LiveChannelRecord();
    const uint8_t* cal = LiveCalibrationRecord();
    std::wstring format;
    int32_t decimals = 0;
    // The order sets the priority: a raw or no-decimals mark beats a math channel's own decimals,
    // which beat the sensor's format.
    if (cal && (cal[plm::cal::kRaw] != 0 || cal[plm::cal::kNoDecimals] != 0))
        format = L"%.0f";
    else if (cal && static_cast<int8_t>(cal[plm::cal::kMath]) > 0)
    {
        // A negative count would make no format at all: shown without decimals instead.
        decimals = std::max<int32_t>(0, static_cast<int8_t>(cal[plm::cal::kDecimals]));
        // With decimals 2 this produces the format "%.2f".
        FormatWString(format, L"%%.%df", decimals);
    }
    else if (rec)
    {
        // Without the file's converter the sensor's own decimals still apply.
        const CSensori bare(nullptr, nullptr);
        const CSensori& sensori = owner_->Sensori() ? *owner_->Sensori() : bare;
        const uint8_t* field = rec + plm::chan::kSensorField;
        const int16_t sensor = plm::Get<int16_t>(rec, plm::chan::kSensorId);
        GetPlmChannelFormat(sensori, format, row_, owner_->RowCount(), owner_->RowName(row_), field, sensor);
        decimals = sensori.GetDecimalsForSensor(field, sensor);
    }
    else
        return;
    // Each view renders its own current value with the shared format. This object is then updated
    // directly, so it does not depend on being among the views.
    ForEachView(owner_, row_, [&](CPLMMisura& m) {
        m.displayFormat_ = format;
        m.decimals_ = decimals;
        m.currentText_ = ValueTextOf(format, decimals, m.currentValue_);
    });
    displayFormat_ = format;
    decimals_ = decimals;
    currentText_ = ValueTextOf(format, decimals, currentValue_);
}

void CPLMMisura::UpdateUnitText()
{
    const uint8_t* rec = LiveChannelRecord();
    // Without a converter the previous unit text stays.
    if (!rec || !owner_->Sensori())
        return;
    std::wstring unit;
    GetPlmChannelUnit(*owner_->Sensori(), unit, row_, owner_->RowCount(), owner_->RowName(row_),
                      rec + plm::chan::kSensorField, plm::Get<int16_t>(rec, plm::chan::kSensorId));
    SetUnitText(unit);
}

void CPLMMisura::SetCurrentValue(float value)
{
    // The value is kept as well as its text, so a later UpdateDisplayFormat can render it again in
    // the new format.
    currentValue_ = value;
    currentText_ = ValueTextOf(displayFormat_, decimals_, value);
}
