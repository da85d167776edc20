// The math-channel rows of the file object: definitions written into rows, the derived channels
// of the device types, the manager's definitions brought in after loading, the run set, and the
// dispatch of a calculated row by its calculation kind.
#include <algorithm>
#include <cstring>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PLMGestMathChan.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"
#include "logging/log.h"

namespace
{
// The file object as the math-channel manager reads it.
class CPlmMathRowsView : public IPlmMathRows
{
public:
    // The view keeps only a reference to the file object, so it must not outlive it; the methods
    // below build one on the stack for a single call.
    explicit CPlmMathRowsView(CPLM& plm) : plm_(plm) {}
    int MathRowCount() const override { return plm_.RowCount(); }
    std::string MathRowName(int row) const override { return Text(row, plm::chan::kName, plm::chan::kNameSize); }
    std::string MathRowExpression(int row) const override
    {
        return Text(row, plm::chan::kExpression, plm::chan::kExpressionSize);
    }
    uint32_t MathRowSampleCount(int row) const override { return plm_.RowSampleCount(row); }
    int16_t MathRowPeriodMs(int row) const override
    {
        const SPlmChannelHeader* h = plm_.ChannelHeader(row);
        // A row without a header reports period 0, which callers must rule out before dividing by
        // it.
        return h ? h->periodMs : 0;
    }
    int16_t MathRowRateHz(int row) const override
    {
        const SPlmChannelHeader* h = plm_.ChannelHeader(row);
        return h ? h->rateHz : 0;
    }
    // Hands out the row's own samples, not a copy, so whatever is written through the pointer
    // changes the file object directly.
    float* MathRowFloats(int row) override { return plm_.RowFloats(row); }
    int MathLapCount() const override { return plm_.LapCount(); }
    uint32_t MathLapStartMs(int lap) const override { return LapField(lap, plm::lap::kStart); }
    uint32_t MathLapLengthMs(int lap) const override { return LapField(lap, plm::lap::kTime); }

private:
    std::string Text(int row, size_t offset, size_t width) const
    {
        const uint8_t* rec = plm_.ChannelRecord(row);
        return rec ? plm::FieldText(rec, offset, width) : std::string();
    }
    uint32_t LapField(int lap, size_t offset) const
    {
        const uint8_t* rec = plm_.LapRecord(lap);
        return rec ? plm::Get<uint32_t>(rec, offset) : 0;
    }
    CPLM& plm_;
};

// The fields of a definition that both the set and the add write into a row.
void WriteDefinitionFields(uint8_t* rec, uint8_t* cal, uint8_t* session, const SPLMMathChannelDef& d)
{
    plm::PutFieldText(rec, plm::chan::kName, plm::chan::kNameSize, MathDefText(d.name, sizeof d.name));
    // The whole array is copied, with its size taken from the definition; the unit, expression and
    // second text must therefore keep widths that fit their fields in the record.
    std::memcpy(rec + plm::chan::kSensorField, d.unit, sizeof d.unit);
    plm::Put<int16_t>(rec, plm::chan::kFilterWord, d.filterWord);
    plm::Put<int16_t>(rec, plm::chan::kKind, d.channelKind);
    plm::Put<float>(rec, plm::chan::kDisplayMin, d.displayMin);
    plm::Put<float>(rec, plm::chan::kDisplayMax, d.displayMax);
    std::memcpy(rec + plm::chan::kExpression, d.expression, sizeof d.expression);
    std::memcpy(rec + plm::chan::kSecondText, d.secondText, sizeof d.secondText);
    plm::Put<int32_t>(rec, 652, d.attribute);
    // Clears two parameter blocks lying one after the other, so sensor settings from an earlier
    // use of the row do not carry over.
    std::memset(rec + plm::chan::kSensorParams, 0, 2 * plm::chan::kSensorParamsSize);
    cal[plm::cal::kMath] = 1;
    cal[plm::cal::kDecimals] = d.decimals;
    // With both codes 0 the calibration record keeps the codes it had and the session flag is left
    // alone. On a newly added row, whose record was zeroed, they simply stay 0.
    if (d.codeA != 0 || d.codeB != 0)
    {
        plm::Put<uint32_t>(cal, plm::cal::kSensorCode, d.codeA);
        plm::Put<uint32_t>(cal, plm::cal::kSubCode, d.codeB);
        plm::Put<int16_t>(session, plm::ses::kCalibrationFlag, 1);
    }
}

// Device types whose sessions get the calculated rows from RPM (kinds 1 to 4), or the scaled
// RPM row (kind 5).
bool HasRpmDerivedChannels(uint32_t device) { return device == 48 || device == 56 || device == 59 || device == 60; }
// No device type is in both lists, so a session gets kinds 1 to 4 or kind 5, but not both.
bool HasScaledRpmChannel(uint32_t device) { return device == 18 || device == 70 || device == 317 || device == 318; }

// The proposed row is used only if its kind is 3; otherwise the first row of kind 3 takes its
// place, and -1 means there is none. The CVT row, for example, asks to be the reference but has
// kind 1, so a speed row is taken instead.
int16_t RowOfKind3OrFirst(const CPLM& plm, int row)
{
    if (plm.ChannelRecord(row) && plm::Get<int16_t>(plm.ChannelRecord(row), plm::chan::kKind) == 3)
        return static_cast<int16_t>(row);
    for (int r = 0; r < plm.RowCount(); ++r)
        if (plm::Get<int16_t>(plm.ChannelRecord(r), plm::chan::kKind) == 3)
            return static_cast<int16_t>(r);
    return -1;
}
} // namespace

void CPLM::ResampleChannelRow(int source, uint32_t start, int16_t periodMs, float* out, uint32_t count)
{
    CPlmMathRowsView view(*this);
    ResamplePlmRow(view, source, start, periodMs, out, count);
}

void CPLM::TakeReferenceRow(int row)
{
    // The reference is stored before the distance table is rebuilt, because the table follows the
    // reference row.
    plm::Put<int16_t>(header_.data(), plm::hdr::kReferenceRow, RowOfKind3OrFirst(*this, row));
    BuildDistanceTable();
}

// Rewrites an existing row in place. A negative row is refused with 0, and a row past the end
// turns the call into an append. Only a changed rate code alters the number of samples and forces
// the sample area to be laid out again.
int CPLM::SetMathChannel(const SPLMMathChannelDef& d, int row)
{
    if (row < 0)
        return 0;
    if (row >= RowCount())
        return AddMathChannel(d, 0, 0);
    uint8_t* rec = ChannelRecord(row);
    WriteDefinitionFields(rec, CalibrationRecord(row), session_.data(), d);
    // Kind 0 sends the row to the math-channel manager in ComputeCalculatedChannel, even if it was
    // one of the derived kinds before.
    plm::Put<int16_t>(rec, plm::chan::kCalcKind, 0);
    if (d.rateCode != plm::Get<int16_t>(rec, plm::chan::kRateCode))
    {
        plm::Put<int16_t>(rec, plm::chan::kRateCode, d.rateCode);
        const plm::SPlmRateCode rate = plm::RateOf(d.rateCode);
        channelHeaders_[row].periodMs = rate.periodMs;
        channelHeaders_[row].rateHz = rate.rateHz;
        // The old count must be taken before kSampleCount is overwritten, since the difference
        // between old and new resizes the float area.
        const int64_t before = RowSampleCount(row);
        const uint32_t count = rate.rateHz > 0 ? static_cast<uint32_t>(SampleCountAtRate(rate.rateHz)) : 0;
        plm::Put<uint32_t>(rec, plm::chan::kSampleCount, count);
        uint8_t* h = header_.data();
        // The difference is signed because a lower rate shrinks the area: going from 6000 to 600
        // samples changes it by 4 * -5400 = -21600 bytes.
        plm::Put<uint32_t>(h, plm::hdr::kFloatAreaSize,
                           static_cast<uint32_t>(plm::Get<uint32_t>(h, plm::hdr::kFloatAreaSize) +
                                                 4 * (static_cast<int64_t>(count) - before)));
        // This zeroes the samples of every row, not just this one, as the rows behind it shift.
        // The physical rows are therefore reloaded below, after the block pointers have been set
        // for the new layout.
        floats_.assign(floats_.size() + count - static_cast<size_t>(before), 0.0f);
        plm::Put<uint32_t>(h, plm::hdr::kStoredLength, ComputeStoredLength());
        modified_ = 1;
        SetSampleBlockPointers(0, 1);
        for (int r = 0; r < PhysicalCount(); ++r)
            LoadChannel(r, 0);
    }
    if (d.distanceReference != 0)
        TakeReferenceRow(row);
    // Every calculated row is loaded again, because another row's expression may use the one just
    // changed and a new layout has cleared them all.
    for (int r = PhysicalCount(); r < RowCount(); ++r)
        LoadChannel(r, 0);
    modified_ = 1;
    RebuildMeasureSet();
    return 1;
}

// Appends one calculated row and keeps the record tables, channel headers, float area and header
// counts in step. It returns 0 before changing anything if the file has no sample areas or the
// tables cannot take another row. derived marks rows the program makes itself, and calcKind
// selects how ComputeCalculatedChannel fills the row.
int CPLM::AddMathChannel(const SPLMMathChannelDef& d, int derived, int16_t calcKind)
{
    uint8_t* h = header_.data();
    if (plm::Get<uint32_t>(h, plm::hdr::kFloatAreaSize) == 0 || plm::Get<uint32_t>(h, plm::hdr::kRawBlockSize) == 0)
        return 0;
    const int n = RowCount();
    // The header stores the row count in 16 bits, which sets the upper limit. The size checks make
    // sure n full records exist, so the new one lands at index n.
    if (n >= INT16_MAX || channels_.size() < size_t(n) * plm::kChannelRecordSize ||
        calibrations_.size() < size_t(n) * plm::kCalibrationRecordSize)
        return 0;
    // Resizing may move both tables, so record pointers obtained earlier are no longer valid; rec
    // and cal are taken only afterwards.
    channels_.resize(size_t(n + 1) * plm::kChannelRecordSize, 0);
    calibrations_.resize(size_t(n + 1) * plm::kCalibrationRecordSize, 0);
    uint8_t* rec = channels_.data() + size_t(n) * plm::kChannelRecordSize;
    uint8_t* cal = calibrations_.data() + size_t(n) * plm::kCalibrationRecordSize;
    // The resize zeroes only bytes it adds. If the tables already held spare records past row n,
    // old content would remain without these two clears.
    std::memset(rec, 0, plm::kChannelRecordSize);
    std::memset(cal, 0, plm::kCalibrationRecordSize);
    const plm::SPlmRateCode rate = plm::RateOf(d.rateCode);
    const uint32_t count = rate.rateHz > 0 ? static_cast<uint32_t>(SampleCountAtRate(rate.rateHz)) : 0;
    WriteDefinitionFields(rec, cal, session_.data(), d);
    plm::Put<int32_t>(rec, plm::chan::kWord30, 1);
    plm::Put<int32_t>(rec, plm::chan::kWord34, 1);
    plm::Put<int32_t>(rec, plm::chan::kWord38, derived ? 2 : 0);
    plm::Put<int16_t>(rec, plm::chan::kRateCode, d.rateCode);
    plm::Put<int16_t>(rec, plm::chan::kSensorId, 71);
    plm::Put<uint32_t>(rec, plm::chan::kSampleCount, count);
    plm::Put<float>(rec, plm::chan::kScale, 1.0f);
    plm::Put<int32_t>(rec, plm::chan::kCalculatedMarker, 1);
    rec[plm::chan::kRowFlag] = 255;
    plm::Put<int16_t>(rec, plm::chan::kCalcKind, calcKind);
    SPlmChannelHeader header;
    header.periodMs = rate.periodMs;
    header.rateHz = rate.rateHz;
    header.displayMin = d.displayMin;
    header.displayMax = d.displayMax;
    // Cutting or filling the list to exactly n entries puts the new header at index n, matching
    // its channel record.
    channelHeaders_.resize(size_t(n));
    channelHeaders_.push_back(header);
    // Four bytes per sample: 6000 samples add 24000 bytes.
    plm::Put<uint32_t>(h, plm::hdr::kFloatAreaSize, plm::Get<uint32_t>(h, plm::hdr::kFloatAreaSize) + 4 * count);
    // The row is counted only once its record is complete. From here RowCount() includes it, which
    // the pointer setup and the loading loop below depend on.
    plm::Put<int16_t>(h, plm::hdr::kRowCount, static_cast<int16_t>(n + 1));
    plm::Put<int16_t>(h, plm::hdr::kCalculatedCount,
                      static_cast<int16_t>(plm::Get<int16_t>(h, plm::hdr::kCalculatedCount) + 1));
    // The new row's samples go at the end, so existing samples stay as they are and, unlike after
    // a rate change, the physical rows need no reload.
    floats_.resize(floats_.size() + count, 0.0f);
    floatRowStart_.resize(size_t(n + 1), 0);
    SetSampleBlockPointers(0, 1);
    plm::Put<uint32_t>(h, plm::hdr::kStoredLength, ComputeStoredLength());
    if (d.distanceReference != 0)
        TakeReferenceRow(n);
    modified_ = 1;
    RebuildMeasureSet();
    for (int r = PhysicalCount(); r < RowCount(); ++r)
        LoadChannel(r, 0);
    return 1;
}

// Looks a definition up among the calculated rows and adds it if absent. Only an inactive
// definition gives -1, with row and written left untouched. The result 0 does not mean that
// something was stored; the caller has to check written.
int CPLM::FindMathChannel(const SPLMMathChannelDef& d, int16_t& row, int& written)
{
    if (d.active != 1)
        return -1;
    row = -1;
    written = 0;
    const std::string name = MathDefText(d.name, sizeof d.name);
    // The search starts after the physical rows and ignores case, so a logged channel of the same
    // name does not stop the definition from being added.
    for (int r = PhysicalCount(); r < RowCount(); ++r)
        if (PlmNamesEqualNoCase(RowName(r), name))
        {
            // A row that exists but is not to be updated is left alone and reported with row -1
            // and written 0.
            if (d.update == 1)
            {
                SetMathChannel(d, r);
                row = static_cast<int16_t>(r);
                written = 1;
            }
            return 0;
        }
    // A failed add reports nothing written: the last row is not this definition's.
    if (AddMathChannel(d, 0, 0))
    {
        row = static_cast<int16_t>(RowCount() - 1);
        written = 1;
    }
    return 0;
}

// Makes sure the calculated row for one kind from 1 to 12 exists. It finds the source rows, builds
// the expression from their names and the run sheet, then adds the row or refreshes the expression
// of the one already there. If a needed source is missing it logs a message and changes nothing.
void CPLM::AssicuraPresenzaCanaleMatematico(int kind, int loadNow)
{
    SPLMMathChannelDef d;
    std::memset(&d, 0, sizeof d);
    InitPLMMathChannelDef(d);
    int rpm = -1, zero = -1, speed = -1, engine = -1;
    for (int r = 0; r < RowCount(); ++r)
    {
        const int16_t sensor = plm::Get<int16_t>(ChannelRecord(r), plm::chan::kSensorId);
        const std::string name = RowName(r);
        // The sensor matches keep the first row found, while the name matches keep the last:
        // sensor 77 in rows 3 and 9 gives 3, but "Speed" in rows 2 and 8 gives 8.
        rpm = rpm < 0 && sensor == 77 ? r : rpm;
        zero = zero < 0 && sensor == 0 ? r : zero;
        speed = name == "Speed" ? r : speed;
        engine = name == "Engine" ? r : engine;
    }
    // Kinds 1 to 5 need the RPM row, 2 and 3 also the row with sensor id 0, and 12 the "Engine"
    // row. Kinds 6 to 11 need no source row.
    const bool needsRpm = kind >= 1 && kind <= 5, needsZero = kind == 2 || kind == 3;
    if (kind < 1 || kind > 12 || (needsRpm && rpm < 0) || (needsZero && zero < 0) || (kind == 12 && engine < 0))
    {
        LogMessage(0, 6, "PLM", __LINE__, "CPLM::AssicuraPresenzaCanaleMatematico",
                   L"KEL: Wrong math channel insertion attempt!\n");
        return;
    }
    // An existing row named "Speed", logged or calculated, is enough; its expression is not
    // refreshed either.
    if (kind == 1 && speed >= 0)
        return;
    IUserUnitOfMeasureManager* units = sensori_ ? sensori_->GetUnits() : nullptr;
    const float* inverse = units ? units->GetSpeedInverseFactorPtr() : nullptr;
    // The unit manager supplies the inverse factor, so it is turned round here. Without a manager,
    // or with a zero factor, the speed stays unscaled at 1.
    const float speedFactor = inverse && *inverse != 0.0f ? 1.0f / *inverse : 1.0f;
    const std::string* speedUnit = units ? units->GetSpeedUnitText() : nullptr;
    int32_t small = 18, large = 80, circumference = 1524;
    if (const uint8_t* sheet = RunSheet(0))
    {
        const int32_t a = plm::Get<int32_t>(sheet, plm::run::kTeeth), b = plm::Get<int32_t>(sheet, plm::run::kTeeth2);
        const float c = plm::Get<float>(sheet, plm::run::kWheel);
        // The smaller tooth count is always the driving one, so the order of the two fields does
        // not matter. Zero counts as not entered: 0 and 75 give 18 and 75.
        small = std::min(a, b) == 0 ? 18 : std::min(a, b);
        large = std::max(a, b) == 0 ? 80 : std::max(a, b);
        // A circumference that is not finite or does not fit the printed integer is written as 0.
        const int64_t whole = PlmTruncate(c);
        circumference = c == 0.0f ? 1524 : whole >= INT32_MIN && whole <= INT32_MAX ? static_cast<int32_t>(whole) : 0;
    }
    const std::string rpmName = rpm >= 0 ? RowName(rpm) : "", zeroName = zero >= 0 ? RowName(zero) : "";
    // Used only before AddMathChannel is called, because that call may move the channel records.
    uint8_t* rpmRec = rpm >= 0 ? ChannelRecord(rpm) : nullptr;
    std::string expression;
    struct Shape
    {
        const char* name;
        const char* unit;
        int16_t channelKind;
        float min, max;
        uint32_t codeA, codeB;
        uint8_t decimals;
        int32_t reference;
    };
    // Indexed directly by kind, so the order of the entries must match the kind numbers; entry 0
    // is a filler the range check never lets through. A null unit stands for the user's speed
    // unit.
    static constexpr Shape kShapes[13] = {
        {},
        {"Speed", nullptr, 3, 0, 85, 19, 0, 2, 1},
        {"CVT", "", 1, 0, 6, 70, 0, 2, 1},
        {"Drive", "%", 1, 0, 130, 71, 0, 2, 1},
        {"Linear", "g", 1, -1, 3, 2, 11, 2, 1},
        {"SpeedCalc", nullptr, 3, 0, 200, 19, 0, 2, 1},
        {"FlagFIA", "", 8, -1, 2, 0, 0, 2, 0},
        {"LimitFIA", "", 8, -1, 2, 0, 0, 2, 0},
        {"ValFIA", "", 8, -1, 2, 0, 0, 2, 0},
        {"IntegFIA", "", 8, 0, 20, 0, 0, 2, 0},
        {"Ctr30FIA", "", 8, 0, 30, 0, 0, 0, 0},
        {"Ctr100FIA", "", 8, 0, 100, 0, 0, 0, 0},
        {"VOR_Limiter", "", 8, 0, 100, 0, 0, 3, 0},
    };
    switch (kind)
    {
    case 1:
        if (plm::Get<float>(rpmRec, plm::chan::kSensorParams + 4) == 0.0f)
            plm::Put<float>(rpmRec, plm::chan::kSensorParams + 4, 4.0f);
        // With RPM as the name, the default sizes and a factor of 1 this gives "(RPM / 60000) * 18
        // * 1524 * 1.0000 / 80", which is 34.29 at 6000 rpm.
        FormatString(expression, "(%s / 60000) * %d * %d * %.4f / %d", rpmName.c_str(), small, circumference,
                     static_cast<double>(speedFactor), large);
        break;
    case 2: FormatString(expression, "%s / %s", zeroName.c_str(), rpmName.c_str()); break;
    case 3:
        // Works out as the RPM value in percent of the other: 7600 against 8000 gives (1 - 0.05) *
        // 100 = 95.
        FormatString(expression, "(1 - ((%s - %s) / %s)) * 100", zeroName.c_str(), rpmName.c_str(), zeroName.c_str());
        break;
    case 4:
        // Differentiates the speed without the user's unit factor, then divides by standard
        // gravity to get g; the factor is printed as 0.1020.
        FormatString(expression, "(deriv((((%s / 60000) * %d) * %d) / %d) * %.4f)", rpmName.c_str(), small,
                     circumference, large, 1.0 / 9.80665);
        break;
    case 5:
        // The correction is stored in the RPM row itself before the divisor is read back: a
        // parameter of 1500 becomes 40 and yields "RPM / 40.0000", while 800 is kept.
        if (plm::Get<float>(rpmRec, plm::chan::kSensorParams) > 1000.0f)
            plm::Put<float>(rpmRec, plm::chan::kSensorParams, 40.0f);
        FormatString(expression, "%s / %.4f", rpmName.c_str(),
                     static_cast<double>(plm::Get<float>(rpmRec, plm::chan::kSensorParams)));
        break;
    case 12: expression = "LimiterVOR"; break;
    default: expression = kShapes[kind].name; break;
    }
    const Shape& s = kShapes[kind];
    SetMathDefText(d.name, sizeof d.name, s.name);
    SetMathDefText(d.unit, sizeof d.unit, s.unit ? s.unit : (speedUnit ? *speedUnit : std::string()));
    SetMathDefText(d.expression, sizeof d.expression, expression);
    d.channelKind = s.channelKind;
    d.displayMin = s.min;
    d.displayMax = s.max;
    d.codeA = s.codeA;
    d.codeB = s.codeB;
    d.decimals = s.decimals;
    d.distanceReference = s.reference;
    d.active = 1;
    d.enabled = 1;
    d.filterWord = 0;
    // The new row takes the rate of its source row, so their samples line up one to one. Kinds 6
    // to 11 have no source and always use rate code 5.
    const int rateRow = kind <= 5 ? rpm : kind == 12 ? engine : -1;
    d.rateCode = rateRow >= 0 ? plm::Get<int16_t>(ChannelRecord(rateRow), plm::chan::kRateCode) : 5;

    auto findCalculated = [&]() {
        for (int r = PhysicalCount(); r < RowCount(); ++r)
            if (PlmNamesEqualNoCase(RowName(r), s.name))
                return r;
        return -1;
    };
    auto putExpression = [&](int r) {
        if (r >= 0)
            plm::PutFieldText(ChannelRecord(r), plm::chan::kExpression, plm::chan::kExpressionSize, expression);
    };
    int row = findCalculated();
    if (row < 0)
        row = AddMathChannel(d, 1, static_cast<int16_t>(kind)) ? RowCount() - 1 : -1;
    else
    {
        putExpression(row);
        // Rows of kinds 6 to 11 must run at rate code 5, so one with another rate is deleted and
        // added afresh. It then sits at the end, or is missing if the add failed, which is why it
        // is searched for again.
        if (kind >= 6 && kind <= 11 && plm::Get<int16_t>(ChannelRecord(row), plm::chan::kRateCode) != 5)
        {
            DeleteRow(row);
            AddMathChannel(d, 1, static_cast<int16_t>(kind));
            row = findCalculated();
            putExpression(row);
        }
    }
    // A new row was already loaded by AddMathChannel; this matters for an existing row whose
    // expression has just been replaced.
    if (loadNow == 1 && row >= 0)
        LoadChannel(row, 0);
}

void CPLM::BuildRunSet(const SPlmValueDescriptor* runDescriptor, int runMode)
{
    // The old run set is destroyed before the new one is constructed, so two never exist side by
    // side for the same file object.
    runSet_.reset();
    runSet_ = std::make_unique<CPLMRunSet>(this, runDescriptor, runMode);
}

// Runs through the manager's definitions and writes each active one into a row, skipping empty
// entries. Without a manager the rows stay as they are.
void CPLM::BringInMathChannels()
{
    if (!mathChannels_)
        return;
    int writtenCount = 0, reference = -1;
    for (const auto& def : mathChannels_->Definitions())
    {
        if (!def)
            continue;
        const SPLMMathChannelDef copy = *def;
        int16_t row = -1;
        int written = 0;
        if (FindMathChannel(copy, row, written) == 0 && written)
        {
            ++writtenCount;
            // Only a written definition of kind 3 can become the reference, and if several ask for
            // it the last one wins.
            if (copy.distanceReference == 1 && copy.channelKind == 3)
                reference = row;
        }
    }
    if (reference >= 0)
        SetCurrentEntry(reference);
    // One more pass once all definitions are in and the reference is chosen, because an expression
    // may name a row that was added after it.
    if (writtenCount > 0)
        for (int r = PhysicalCount(); r < RowCount(); ++r)
            LoadChannel(r, 0);
}

// Uses the same two device tests as AddDerivedChannels, so a device type added to one method has
// to be handled in the other.
bool CPLM::HasDerivedChannels() const
{
    const uint32_t device = plm::Get<uint32_t>(identity_.data(), plm::ident::kDeviceType);
    return HasRpmDerivedChannels(device) || HasScaledRpmChannel(device);
}

void CPLM::AddDerivedChannels()
{
    const uint32_t device = plm::Get<uint32_t>(identity_.data(), plm::ident::kDeviceType);
    // Kind 1 goes first: the Speed row it adds has kind 3 and can serve as distance reference for
    // the three that follow, which ask for one but have kind 1 themselves.
    if (HasRpmDerivedChannels(device))
        for (int kind = 1; kind <= 4; ++kind)
            AssicuraPresenzaCanaleMatematico(kind, 1);
    if (HasScaledRpmChannel(device))
        AssicuraPresenzaCanaleMatematico(5, 1);
}

// Fills one calculated row by the method its calculation kind selects. A physical or missing row
// gives false.
bool CPLM::ComputeCalculatedChannel(int row)
{
    const uint8_t* rec = ChannelRecord(row);
    if (!rec || row < PhysicalCount())
        return false;
    const plm::SPlmRateCode rate = plm::RateOf(plm::Get<int16_t>(rec, plm::chan::kRateCode));
    // The header is set from the rate code before the calculation, because the view reports period
    // and rate from it.
    channelHeaders_[row].periodMs = rate.periodMs;
    channelHeaders_[row].rateHz = rate.rateHz;
    const int16_t kind = plm::Get<int16_t>(rec, plm::chan::kCalcKind);
    bool ok;
    if (kind == 1)
        ok = !runSet_ || runSet_->ComputeSpeedFromRpm(row);
    else if (kind == 5)
        ok = !runSet_ || runSet_->ComputeScaledRpm(row);
    else if (kind == 4)
        ok = !runSet_ || runSet_->ComputeAccelFromRpm(row);
    else if (kind >= 6 && kind <= 11)
        ok = ComputeBoostComplianceRow(row, kind);
    else if (kind == 12)
        ok = !runSet_ || runSet_->ComputeLimiterTime(row);
    else
    {
        CPlmMathRowsView view(*this);
        ok = mathChannels_ && mathChannels_->ComputeMathChannel(&view, row) == 1;
    }
    // The distance table depends on the reference row's samples, so it is rebuilt after they have
    // been recalculated, whether or not that succeeded.
    if (row == ReferenceRow())
        BuildDistanceTable();
    return ok;
}
