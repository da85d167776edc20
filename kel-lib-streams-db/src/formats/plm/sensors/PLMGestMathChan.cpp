// CPLMGestMathChan: definitions, identifiers, input collection, the evaluation passes and the
// default channels and constants.
#include "kel-lib-streams-db/src/formats/plm/sensors/PLMGestMathChan.h"

#include <algorithm>
#include <cstring>

#include "kel-lib-streams-db/src/formats/transforms/Filtri.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

// Keeps the math-channel definitions and evaluates a row's expression over the rows of a file.
// ComputeMathChannel drives an evaluation: the file's row names become tokenizer identifiers, the
// expression is tokenized and compiled, and EvaluateChannel collects the inputs and runs one to
// three passes that write into the row itself. The tokenizer, compiler and interpreter are shared
// members, so the steps depend on what the previous one left behind. CollectInputs rewrites the
// compiled code in place, so it must run after Compile and before the first RunPass. The
// definitions matter to an evaluation only through their names.
void SetMathDefText(char* field, size_t width, const std::string& text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

// The search stops at the field's width, so a field filled to its last byte without a NUL still
// reads as its full text.
std::string MathDefText(const char* field, size_t width)
{
    return std::string(field, static_cast<size_t>(std::find(field, field + width, '\0') - field));
}

// Sizes are compared first because std::equal walks b for as long as a lasts and would run past a
// shorter b.
bool PlmNamesEqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

void InitPLMMathChannelDef(SPLMMathChannelDef& d)
{
    SetMathDefText(d.name, sizeof d.name, "New Channel");
    SetMathDefText(d.unit, sizeof d.unit, "unit");
    d.active = d.update = d.distanceReference = d.enabled = 0;
    d.filterWord = 0;
    d.channelKind = 1;
    d.rateCode = 2;
    d.reserved = 0;
    d.displayMin = d.displayMax = 0.0f;
    std::memset(d.expression, 0, sizeof d.expression);
    std::memset(d.secondText, 0, sizeof d.secondText);
    d.attribute = 0;
    d.codeA = d.codeB = 0;
    d.decimals = 2;
    std::memset(d.unused593, 0, sizeof d.unused593);
}

// The copy goes in two blocks around the rest of the second text: bytes 0 to 333 (the text starts
// at 324), then 580 to 595. Bytes 334 to 579 of the target keep what they held.
void CopyMathChannelDef(const SPLMMathChannelDef& from, SPLMMathChannelDef& to)
{
    const auto* src = reinterpret_cast<const uint8_t*>(&from);
    auto* dst = reinterpret_cast<uint8_t*>(&to);
    const size_t second = offsetof(SPLMMathChannelDef, secondText);
    std::memcpy(dst, src, second + 10);
    std::memcpy(dst + second + sizeof from.secondText, src + second + sizeof from.secondText,
                sizeof from - second - sizeof from.secondText);
}

void ClearMathChannelDefs(PlmMathDefs& defs) { defs.clear(); }

int AddMathChannelDefCopy(PlmMathDefs& defs, const SPLMMathChannelDef& d)
{
    auto copy = std::make_unique<SPLMMathChannelDef>();
    // CopyMathChannelDef skips most of the second text, so the new record starts from zeros.
    std::memset(copy.get(), 0, sizeof *copy);
    CopyMathChannelDef(d, *copy);
    defs.push_back(std::move(copy));
    return 1;
}

int CopyMathChannelDefs(const PlmMathDefs& from, PlmMathDefs& to)
{
    // Clearing the target first would destroy the source when both are the same list.
    if (&from == &to)
        return 1;
    ClearMathChannelDefs(to);
    // Null entries are dropped, so the copy can be shorter than the source and its indexes can
    // differ.
    for (const auto& d : from)
        if (d)
            AddMathChannelDefCopy(to, *d);
    return 1;
}

// Here `start` counts samples of the source row, while `count` and the result are on the grid of
// periodMs.
void ResamplePlmRow(IPlmMathRows& rows, int source, uint32_t start, int16_t periodMs, float* out, uint32_t count)
{
    if (!out)
        return;
    // Zeroing comes before the checks, so an early return leaves a defined buffer, and so does the
    // tail beyond the covered samples.
    std::fill(out, out + count, 0.0f);
    if (source < 0 || source >= rows.MathRowCount() || periodMs <= 0)
        return;
    const float* from = rows.MathRowFloats(source);
    const uint32_t n = from ? rows.MathRowSampleCount(source) : 0;
    const int32_t s = rows.MathRowPeriodMs(source);
    if (n == 0 || s <= 0 || start >= n)
        return;
    const float* v = from; // read only: the buffer filled is never the source row
    const uint32_t t = static_cast<uint32_t>(periodMs), sp = static_cast<uint32_t>(s);
    // Samples of the new grid that the source's remaining time can fill: 100 samples at 10 ms give
    // 50 at 20 ms.
    const float covered = static_cast<float>(n - start) * static_cast<float>(sp) / static_cast<float>(t);
    const uint32_t m = static_cast<uint32_t>(std::min<float>(static_cast<float>(count), covered));
    if (t == sp)
    {
        // The second limit keeps the read inside the source, since the float used for the covered
        // count can round large counts up.
        std::copy(v + start, v + start + std::min(m, n - start), out);
        return;
    }
    for (uint32_t i = 0; i < m; ++i)
    {
        const uint32_t time = start * sp + i * t;
        // With a source period of 100 and a new one of 40, i = 3 gives time 120, so k0 = 1, k1 = 2
        // and the result lies 20/100 of the way from v[1] to v[2]. Holding k1 at n - 1 repeats the
        // last sample when the time falls after it.
        const uint32_t k0 = std::min(time / sp, n - 1), k1 = std::min(k0 + 1, n - 1);
        out[i] = (v[k1] - v[k0]) * static_cast<float>(time - k0 * sp) / static_cast<float>(sp) + v[k0];
    }
}

std::wstring& CPLMMathChanIni::MakeMathFilePath(std::wstring& out, const std::wstring& name) const
{
    // Texts only: the platform layer turns the separators into the system's when a path is used.
    out = folder_ + kMathChannelsFolder;
    if (!name.empty())
        out += L"\\" + name;
    return out;
}

std::wstring GetMathChannelFilePath(const CPLMMathChanIni* ini)
{
    std::wstring path;
    if (ini)
        ini->MakeMathFilePath(path, kMathChannelsDefaultFile);
    return path;
}

namespace
{
// One row of the default table; record fields without a column here take the values of
// InitPLMMathChannelDef.
struct SDefaultChannel
{
    const char* name;
    const char* unit;
    float displayMin, displayMax;
    uint32_t codeA, codeB;
    int16_t channelKind;
    const char* expression;
};
// Expressions name constants such as MASS and KMH2MS from the table below, so renaming one there
// means changing the texts here. KEL_Wheelpower also reads KEL_Aeropower, which resolves only when
// the file has a row of that name.
constexpr SDefaultChannel kDefaultChannels[] = {
    {"KEL_Max_Speed", "", 0, 250, 19, 0, 3, "max(Speed #1,Speed #2)"},
    {"KEL_Linear_Acc_1", "g", -2, 2, 2, 11, 1, "deriv(Speed #1 * KMH2MS) / 9.80665"},
    {"KEL_Linear_Acc_2", "g", -2, 2, 2, 11, 1, "deriv(Speed #1 * MI2KM * KMH2MS) / 9.80665"},
    {"KEL_Slip_Factor", "", -1, 20, 70, 0, 1, "slip(Engine, Speed #1)"},
    {"KEL_G_sum", "", -3, 3, 75, 0, 1, "sqrt((AccLat^2)+(AccLong^2))"},
    {"KEL_Gear", "", 0, 6, 22, 0, 1, "gear(Engine, Speed #1, 1, 6)"},
    {"KEL_Aeropower", "kW", 0, 100, 0, 0, 1, "(0.5 * 1.23 * FRONTSURF * Cx * (Speed #1 * KMH2MS)^3)/1000"},
    {"KEL_Wheelpower", "kW", 0, 100, 58, 0, 1,
     "KEL_Aeropower + (MASS * (Speed #1 * KMH2MS) * (Linear Acc. * ACCGRAV)) / 1000"},
    {"KEL_Kus", "", 0, 10, 76, 0, 1,
     "ACCGRAV*(((Steer*DEG2RAD)/(Lateral acc.*ACCGRAV))-(WHEELBASE/((Speed #1*KMH2MS)^2)))"},
    {"KEL_DistanceMeters", "m", 0, 6000, 77, 0, 1, "lap_integ(Speed #1 * KMH2MS)"},
    {"KEL_DistanceFeet", "ft", 0, 6000, 77, 0, 1, "lap_integ(Speed #1 * MPH2FTS)"},
    {"KEL_Time", "s", 0, 150, 78, 0, 1, "time()"},
};
struct SDefaultConstant
{
    const wchar_t* name;
    float value;
};
// Conversion factors are multiplied in: 90 * KMH2MS turns 90 km/h into 25 m/s.
constexpr SDefaultConstant kDefaultConstants[] = {
    {L"KM2MI", 0.6213712f},  {L"MI2KM", 1.609344f},     {L"KMH2MS", 0.2777778f}, {L"MPH2FTS", 1.466667f},
    {L"MI2FT", 5280.0f},     {L"DEG2RAD", 0.017453f},   {L"KW2CV", 1.3596216f},  {L"KW2HP", 1.3410219f},
    {L"BAR2KPA", 100.0f},    {L"ZEROKELVIN", -273.16f}, {L"ACCGRAV", 9.80665f},  {L"PI", 3.14159f},
    {L"DOUBLEPI", 6.28318f}, {L"MASS", 480.0f},         {L"WHEELBASE", 2.81f},   {L"GEARFACTOR", 5.0f},
    {L"Cx", 0.5f},           {L"FRONTSURF", 0.9f},      {L"FTPERSEC", 32.2f},
};
} // namespace

// Both lists are emptied first, so definitions and constants added earlier are lost. Built records
// are enabled but have `active` at 0.
void CPLMMathChanIni::BuildDefaultMathChannels()
{
    ClearMathChannelDefs(*defs_);
    tokenizer_->ClearConstants();
    for (const SDefaultChannel& c : kDefaultChannels)
    {
        auto d = std::make_unique<SPLMMathChannelDef>();
        std::memset(d.get(), 0, sizeof *d);
        InitPLMMathChannelDef(*d);
        d->enabled = 1;
        SetMathDefText(d->name, sizeof d->name, c.name);
        SetMathDefText(d->unit, sizeof d->unit, c.unit);
        d->displayMin = c.displayMin;
        d->displayMax = c.displayMax;
        d->codeA = c.codeA;
        d->codeB = c.codeB;
        d->channelKind = c.channelKind;
        SetMathDefText(d->expression, sizeof d->expression, c.expression);
        defs_->push_back(std::move(d));
    }
    for (const SDefaultConstant& c : kDefaultConstants)
        tokenizer_->AddConstant(c.name, c.value);
}

// The compiler and ini_ store raw pointers to members declared before them, so the declaration
// order in the class matters. The list behind defs_ must also stay the same object, which is why
// it is refilled in place and not replaced.
CPLMGestMathChan::CPLMGestMathChan(IUserUnitOfMeasureManager* units, std::wstring folder)
    : defs_(std::make_unique<PlmMathDefs>()), compiler_(&tokenizer_), interpreter_(units, &tokenizer_, &compiler_),
      ini_(defs_.get(), std::move(folder), &tokenizer_)
{
}

// A null list leaves the present definitions alone and answers 0.
int CPLMGestMathChan::SetMathChannelDefs(const PlmMathDefs* from)
{
    return from ? CopyMathChannelDefs(*from, *defs_) : 0;
}

// The index stored with an identifier is a row number of this file; it becomes the operand of the
// compiled input instructions. The identifiers are therefore valid for this file only.
void CPLMGestMathChan::RegisterIdentifiers(IPlmMathRows& file)
{
    const int rows = file.MathRowCount();
    for (int i = 0; i < rows; ++i)
        tokenizer_.AddIdentifier(kPlmIdentRow, Utf8ToWString(file.MathRowName(i)), i);
    // The evaluator feeds every input from a row of the file, so a definition is registered with
    // the row that carries its name (the last one, as identifiers resolve), or not at all.
    for (const auto& d : *defs_)
    {
        if (!d)
            continue;
        const std::string name = MathDefText(d->name, sizeof d->name);
        int row = -1;
        for (int i = 0; i < rows; ++i)
            if (PlmNamesEqualNoCase(file.MathRowName(i), name))
                row = i;
        if (row >= 0)
            tokenizer_.AddIdentifier(kPlmIdentDefinition, Utf8ToWString(name), row);
    }
}

int32_t CPLMGestMathChan::ComputeMathChannel(IPlmMathRows* file, int row)
{
    if (!file)
        return 0;
    RegisterIdentifiers(*file);
    int32_t code = -1, length = 0;
    uint16_t position = 0;
    int32_t result = 0;
    tokenizer_.Tokenize(Utf8ToWString(file->MathRowExpression(row)), code, position, length);
    // The tests run left to right, so the compiler is not called for a text that failed to
    // tokenize or gave fewer than two tokens.
    if (code == kPlmMathOk && tokenizer_.TokenCount() >= 2 && compiler_.Compile(code, position))
        result = EvaluateChannel(file, row);
    // Cleared on success and failure alike, so that the next call does not resolve names to this
    // file's row numbers.
    tokenizer_.ClearTokens();
    tokenizer_.ClearIdentifiers();
    return result;
}

// Turns the row numbers in the compiled code into positions in `inputs`, in order of first
// appearance: rows 7, 3, 7 become 0, 1, 0 and two inputs are added. Run it once per compile, since
// a second run would take those positions for row numbers, and pass an empty list, since positions
// start at 0.
int32_t CPLMGestMathChan::CollectInputs(IPlmMathRows* file, int row, PlmMathInputs* inputs)
{
    if (!file || !inputs)
        return 0;
    std::vector<uint16_t> operands;
    uint8_t* code = compiler_.Code();
    compiler_.Rewind();
    WalkPlmCode(code, compiler_.CodeLength(), [&](uint8_t op, uint32_t at) {
        if (op >= kPlmOpInputOther && op <= kPlmOpInputDefinition)
        {
            // The operand follows the opcode and the count byte. Constants have the same layout
            // but stay out of the range tested, as their index does not refer to a row.
            const uint16_t operand = ReadLE<uint16_t>(code + at + 2);
            auto it = std::find(operands.begin(), operands.end(), operand);
            if (it == operands.end())
                it = operands.insert(operands.end(), operand);
            WriteLE<uint16_t>(code + at + 2, static_cast<uint16_t>(it - operands.begin()));
        }
        return true;
    });
    const uint32_t count = file->MathRowFloats(row) ? file->MathRowSampleCount(row) : 0;
    const int16_t period = file->MathRowPeriodMs(row);
    const bool smoothed = compiler_.NeedsSmoothedInputs();
    for (uint16_t source : operands)
    {
        auto input = std::make_unique<SPlmMathInput>();
        // A row already on the grid and long enough is read in place, unless the pass smooths its
        // inputs or writes that very row.
        const float* same = file->MathRowFloats(source);
        // Rows with fewer samples than the target go through the resampler, whose zeros fill the
        // missing end.
        if (same && !smoothed && source != row && file->MathRowPeriodMs(source) == period &&
            file->MathRowSampleCount(source) >= count)
            input->first = same;
        else
        {
            input->values.assign(count, 0.0f);
            ResamplePlmRow(*file, source, 0, period, input->values.data(), count);
            // The pointer holds as long as `values` is not resized; smoothing may change its
            // contents but not its length.
            input->first = input->values.data();
        }
        // RunPass advances the cursor and uses `first` to rewind it for the next pass.
        input->cursor = input->first;
        inputs->push_back(std::move(input));
    }
    return static_cast<int32_t>(operands.size());
}

// Runs the compiled code once over the row, from the first lap's start to the row's end. State
// reaches later passes through the interpreter, which is told whether this is pass 0.
void CPLMGestMathChan::RunPass(IPlmMathRows* file, int row, uint16_t pass, int32_t /*inputCount*/,
                               PlmMathInputs* inputs)
{
    if (!file || !inputs)
        return;
    interpreter_.ReplaceValueStack();
    interpreter_.ResetPassState(pass == 0);
    const int16_t period = file->MathRowPeriodMs(row);
    interpreter_.SetTimeStep(static_cast<float>(period) / 1000.0f);
    const uint32_t count = file->MathRowFloats(row) ? file->MathRowSampleCount(row) : 0;
    for (auto& input : *inputs)
        input->cursor = input->first;
    if (compiler_.NeedsSmoothedInputs())
    {
        const int16_t half = static_cast<int16_t>(file->MathRowRateHz(row) / 2);
        // CollectInputs gave the inputs buffers of their own in this case, so the file's rows are
        // not altered. The last argument is half the row's rate, 50 for 100 Hz, and a negative
        // rate counts as 0.
        for (auto& input : *inputs)
            CFiltri::SmoothMovingAverage(input->values.data(), static_cast<uint32_t>(input->values.size()),
                                         static_cast<uint32_t>(std::max<int16_t>(half, 0)));
    }
    // The period is checked before it is used as a divisor. A file without laps leaves the row as
    // it was.
    if (row < 0 || row >= file->MathRowCount() || file->MathLapCount() < 1 || period <= 0)
        return;
    float* out = file->MathRowFloats(row);
    const uint32_t p = static_cast<uint32_t>(period);
    const uint32_t first = file->MathLapStartMs(0) / p;
    int lap = 0;
    // Widened to 64 bits before adding, so start plus length cannot wrap.
    uint64_t lapEnd = uint64_t(file->MathLapStartMs(0)) + file->MathLapLengthMs(0);
    uint64_t elapsed = 0;
    // Code that always ends normally runs over blocks of samples that start no new lap.
    const bool blocks = interpreter_.IsBlockSafe(*inputs);
    // The comparison keeps the unsigned subtraction from wrapping when the first lap starts beyond
    // the row's end.
    const uint32_t total = first < count ? count - first : 0;
    const int laps = file->MathLapCount();
    // A sample exactly at lapEnd still belongs to the old lap. The last lap has no successor, so
    // it also takes the samples after its end.
    auto startsLap = [&](uint64_t time) { return time > lapEnd && lap + 1 < laps; };
    for (uint32_t i = 0; i < total;)
    {
        interpreter_.SetSampleIndex(i);
        elapsed += p;
        if (startsLap(elapsed))
        {
            ++lap;
            lapEnd = uint64_t(file->MathLapStartMs(lap)) + file->MathLapLengthMs(lap);
            interpreter_.ResetLapState();
        }
        uint32_t n = 1;
        if (blocks)
        {
            // Samples i + m for m below n start no lap: elapsed + m x period stays within the lap.
            uint64_t room = std::min<uint64_t>(kPlmBlockLanes, total - i);
            // With a period of 10, elapsed 960 and lapEnd 1000, the room is 40 / 10 + 1 = 5
            // samples, 960 to 1000, and 1010 opens the next block and lap. When elapsed is already
            // past lapEnd, as after a very short lap, a block of 1 avoids an unsigned wrap.
            if (lap + 1 < laps)
                room = std::min<uint64_t>(room, elapsed > lapEnd ? 1 : (lapEnd - elapsed) / p + 1);
            n = static_cast<uint32_t>(room);
            interpreter_.ExecuteBlock(pass, *inputs, n, out + first + i);
            // The block's first sample was already counted at the top of the loop.
            elapsed += uint64_t(n - 1) * p;
        }
        else
            interpreter_.Execute(pass, inputs, out + first + i);
        for (auto& input : *inputs)
            input->cursor += n;
        i += n;
    }
}

// Answers 1 for any non-null file, even when RunPass returned early and wrote nothing.
int32_t CPLMGestMathChan::EvaluateChannel(IPlmMathRows* file, int row)
{
    if (!file)
        return 0;
    interpreter_.SetTimeStep(static_cast<float>(file->MathRowPeriodMs(row)) / 1000.0f);
    int passes = 1;
    WalkPlmCode(compiler_.Code(), compiler_.CodeLength(), [&](uint8_t op, uint32_t) {
        // The walk ends at the first gear or slip instruction, which sets the number of passes;
        // other code needs one.
        passes = op == kPlmOpGear ? 3 : op == kPlmOpSlip ? 2 : 1;
        return passes == 1;
    });
    PlmMathInputs inputs;
    // Collected once for all passes, because the operands are already rewritten afterwards.
    const int32_t n = CollectInputs(file, row, &inputs);
    RunPass(file, row, 0, n, &inputs);
    if (passes >= 2)
        RunPass(file, row, 1, n, &inputs);
    if (passes == 3)
    {
        // Must stay between the second and third pass, so that the ratios exist before the last
        // pass starts.
        interpreter_.ComputeGearRatios();
        RunPass(file, row, 2, n, &inputs);
    }
    return 1;
}
