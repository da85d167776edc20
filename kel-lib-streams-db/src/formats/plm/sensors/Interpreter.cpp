// CInterpreter: the opcodes of compiled math-channel code and the gear ratio centres.
#include "kel-lib-streams-db/src/formats/plm/sensors/Interpreter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"

// Rounds toward zero, so 2.9 gives 2 and -2.9 gives -2. The test comes before the cast because
// converting a NaN, an infinity or a value beyond 64 bits to an integer is undefined in C++.
int64_t PlmTruncate(double v)
{
    // Within ±2^62 every truncation fits 64 bits; the low 32 bits are what the callers keep.
    return std::isfinite(v) && std::fabs(v) < 4.6e18 ? static_cast<int64_t>(v) : 0;
}

namespace
{
// Reads the low 32 bits as unsigned, so a negative result comes back large and positive: the
// complement of 0 is -1, whose low bits are 4294967295, stored as the nearest float, 4294967296.
float FromBits(int64_t v) { return static_cast<float>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Values an opcode pops; every opcode pushes one.
constexpr uint32_t Arity(uint8_t op)
{
    // 29 and 46 lie inside the two-operand ranges of the default but take three, hence their own
    // cases. An unknown opcode counts as taking one operand and is then rejected by the switch in
    // RunCode.
    switch (op)
    {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case kPlmOpTime: return 0;
    case 29:
    case 46: return 3;
    case kPlmOpGear: return 4;
    default: return (op >= 5 && op <= 9) || (op >= 24 && op <= 32) || (op >= 35 && op <= 47) ? 2 : 1;
    }
}

// The lanes of stack levels, which never overlap. Counts that are multiples of 8 go in groups of
// 8, a form the compiler turns into vector code.
template <class F>
void Lanes1(float* __restrict x, uint32_t n, F f)
{
    if (n % 8 == 0)
        for (uint32_t g = 0; g < n; g += 8)
            for (int k = 0; k < 8; ++k)
                x[g + k] = f(x[g + k]);
    else
        for (uint32_t j = 0; j < n; ++j)
            x[j] = f(x[j]);
}
template <class F>
void Lanes2(float* __restrict a, const float* __restrict b, uint32_t n, F f)
{
    // a is both first argument and result, so b must not overlap it.
    if (n % 8 == 0)
        for (uint32_t g = 0; g < n; g += 8)
            for (int k = 0; k < 8; ++k)
                a[g + k] = f(a[g + k], b[g + k]);
    else
        for (uint32_t j = 0; j < n; ++j)
            a[j] = f(a[j], b[j]);
}
template <class F>
void Lanes2To(float* __restrict to, const float* __restrict a, const float* __restrict b, uint32_t n, F f)
{
    // For a first argument that stands outside its stack level. a and b may be the same samples,
    // as in a channel multiplied by itself, because neither is written through.
    if (n % 8 == 0)
        for (uint32_t g = 0; g < n; g += 8)
            for (int k = 0; k < 8; ++k)
                to[g + k] = f(a[g + k], b[g + k]);
    else
        for (uint32_t j = 0; j < n; ++j)
            to[j] = f(a[j], b[j]);
}
// Operators of two arguments worked lane by lane, which read their arguments where they stand.
constexpr bool IsLaneBinary(uint8_t op)
{
    // An opcode may be listed here only if its case in RunCode reads its arguments through bin.
    // RunCode skips the copy into the stack level for these, so a case that read x or y directly
    // would see stale values.
    return (op >= 5 && op <= 9) || (op >= 24 && op <= 28) || (op >= 30 && op <= 32) || op == 35 ||
           (op >= 38 && op <= 45) || op == 47;
}
template <class F>
void Lanes3(float* __restrict a, const float* __restrict b, const float* __restrict c, uint32_t n, F f)
{
    for (uint32_t j = 0; j < n; ++j)
        a[j] = f(a[j], b[j], c[j]);
}
// Works in double and rounds once at the end. The type of f also picks the double overload of the
// std functions passed in.
void LanesDouble(float* x, uint32_t n, double (*f)(double))
{
    for (uint32_t j = 0; j < n; ++j)
        x[j] = static_cast<float>(f(static_cast<double>(x[j])));
}
} // namespace

// The three pointers are borrowed, not owned, and must outlive the interpreter. Only units may be
// null, which selects the default factors; the tokenizer and compiler are used unchecked.
CInterpreter::CInterpreter(IUserUnitOfMeasureManager* units, CPLMTokenizer* tokenizer, CPLMMathParser* compiler)
    : tokenizer_(tokenizer), compiler_(compiler), units_(units)
{
    ReplaceValueStack();
}

void CInterpreter::ReplaceValueStack()
{
    // A failed allocation does not throw: it leaves a null stack with capacity 0, the same state
    // as after ReleaseValueStack. The new values are uninitialised, which is fine as only levels
    // below the depth are read.
    stack_.reset(new (std::nothrow) float[kPlmStackSize]);
    capacity_ = stack_ ? kPlmStackSize : 0;
    depth_ = 0;
}

void CInterpreter::ReleaseValueStack()
{
    stack_.reset();
    capacity_ = 0;
    depth_ = 0;
}

// The number of speed units in 1 m/s, by which the opcodes divide: at the default 3.6, a speed of
// 90 km/h becomes 25 m/s.
float CInterpreter::SpeedFactor() const
{
    const float* k = units_ ? units_->GetSpeedFactorPtr() : nullptr;
    return k ? *k : 3.6f;
}

float CInterpreter::DistanceFactor() const
{
    const float* d = units_ ? units_->GetDistanceFactorPtr() : nullptr;
    return d ? *d : 1.0f;
}

// Memories and running sums restart on every pass. The slip means and gear statistics are cleared
// only on the first, because later passes use what earlier ones learned; call it with true before
// pass 0.
void CInterpreter::ResetPassState(bool first)
{
    derivMemory_.fill(0.0f);
    integ_.fill(0.0f);
    lapInteg_.fill(0.0f);
    time_.fill(0.0f);
    if (!first)
        return;
    slipMean_.fill(0.0f);
    gearLow_.fill(0);
    gearHigh_.fill(0);
    // The bounds start inverted so that the first ratio seen in Gear replaces both.
    ratioLow_.fill(1.0e20f);
    ratioHigh_.fill(-1.0e20f);
    for (auto& bins : gearBins_)
        bins.fill(0);
    for (auto& centres : gearCentre_)
        centres.fill(0.0f);
}

// Derivative memory and the plain integral are left alone, so they run on across laps.
void CInterpreter::ResetLapState()
{
    lapInteg_.fill(0.0f);
    time_.fill(0.0f);
}

// Turns the ratio histogram into one centre per gear. It has to run after pass 1 has filled the
// bins and before the passes that pick a gear, since those compare against these centres.
void CInterpreter::ComputeGearRatios()
{
    for (size_t s = 0; s < kPlmStateSlots; ++s)
    {
        std::array<uint32_t, kPlmGearBins> h = gearBins_[s];
        const std::array<uint32_t, kPlmGearBins> before = h;
        // The lowest ratios land in bin 0, among them the 0 that Gear gives for samples under its
        // rpm and speed limits, so this bin must not count as a gear.
        h[0] = 0;
        // Clears each bin that is not higher than its right neighbour, comparing with the
        // untouched copy. Counts 0, 2, 5, 3, 1 become 0, 0, 5, 3, 1; of two equal neighbours the
        // right one survives.
        for (size_t j = 0; j + 1 < kPlmGearBins; ++j)
            if (before[j] <= before[j + 1])
                h[j] = 0;
        // Clears each bin not higher than its left neighbour, turning 0, 0, 5, 3, 1 into a lone
        // peak of 5. It must run downwards: upwards, the 3 would be cleared first and the 1 after
        // it would pass as a peak.
        for (size_t j = kPlmGearBins - 1; j >= 1; --j)
            if (h[j] <= h[j - 1])
                h[j] = 0;
        // Subtracted in 64 bits, as two int32 limits can differ by more than an int32 holds. The
        // gears number range + 1; a negative range picks none.
        const int64_t range = static_cast<int64_t>(gearHigh_[s]) - gearLow_[s];
        std::array<uint32_t, kPlmGearCentres> picks{};
        uint64_t limit = UINT64_MAX;
        for (int64_t k = 0; k < static_cast<int64_t>(kPlmGearCentres) && k <= range; ++k)
        {
            size_t best = 0;
            bool any = false;
            for (size_t j = 0; j < kPlmGearBins; ++j)
                if (h[j] < limit && (!any || h[j] > h[best]))
                {
                    best = j;
                    any = true;
                }
            picks[k] = any ? static_cast<uint32_t>(best) : 0;
            // Raising the picked bin to the new limit excludes it while leaving an equal peak
            // eligible. With 7 in bins 10 and 20, bin 10 becomes 8, the limit is 8, and bin 20 is
            // picked next.
            if (any)
                limit = ++h[best];
        }
        // Picks come in order of height, but Gear scans the centres upwards and needs them rising.
        // Only the filled entries are sorted: gears 1 to 6 give a range of 5 and sort 6 picks.
        if (range >= 0)
            std::sort(picks.begin(), picks.begin() + std::min<int64_t>(range, kPlmGearCentres - 1) + 1);
        // The middle of the picked bin, as a ratio: with bounds 0 and 0.05, bin 12 gives 0.05 *
        // 12.5 / 50 = 0.0125. The 50 must stay equal to kPlmGearBins, by which Gear scales.
        for (size_t m = 0; m < kPlmGearCentres; ++m)
            gearCentre_[s][m] =
                (ratioHigh_[s] - ratioLow_[s]) * (static_cast<float>(picks[m]) + 0.5f) / 50.0f + ratioLow_[s];
    }
}

int CInterpreter::Execute(uint16_t pass, const PlmMathInputs* inputs, float* out)
{
    // Returns before anything is touched: out and the stack keep their values.
    if (!inputs)
        return 0;
    return RunCode(pass, *inputs, stack_.get(), capacity_, depth_, 1, out);
}

bool CInterpreter::IsBlockSafe(const PlmMathInputs& inputs) const
{
    // A block starts on its own empty stack, so values left on the value stack by an earlier run
    // could not be seen there.
    if (depth_ != 0 || capacity_ == 0)
        return false;
    const uint8_t* code = compiler_->Code();
    uint32_t depth = 0;
    bool safe = true, ran = false;
    std::array<uint32_t, 48> uses{};
    // Plays the code through by stack depth alone, without computing values. Each result goes
    // straight into safe, so the walk has to end at the first false or a later instruction would
    // overwrite it.
    WalkPlmCode(code, compiler_->CodeLength(), [&](uint8_t op, uint32_t at) {
        const uint32_t pops = Arity(op);
        if (op == kPlmOpConstant)
        {
            float v;
            safe = tokenizer_->ConstantValue(ReadLE<uint16_t>(code + at + 2), v);
        }
        else if (op >= kPlmOpInputOther && op <= kPlmOpInputDefinition)
        {
            const uint16_t slot = ReadLE<uint16_t>(code + at + 2);
            safe = slot < inputs.size() && inputs[slot] && inputs[slot]->cursor;
        }
        // The order matters: depth - pops is unsigned and is formed only once depth >= pops is
        // known. The use count keeps each state function within its slots; applied to stateless
        // opcodes too, it can only send more code to the one-sample path.
        safe = safe && depth >= pops && depth - pops < capacity_ && ++uses[op] <= kPlmStateSlots;
        depth = depth - pops + 1;
        ran = true;
        return safe;
    });
    // A byte of 0x80 or more ends a run with an error; the walk stops at it.
    uint32_t end = 0;
    WalkPlmCode(code, compiler_->CodeLength(),
                [&](uint8_t op, uint32_t at) { return end = at + PlmInstructionLength(op), true; });
    const bool errorByte = end < static_cast<uint32_t>(std::max(0, compiler_->CodeLength())) && code[end] >= 0x80;
    // Depth 1 means that the final pop leaves the stack empty. Two inputs and an add go through
    // depths 1, 2, 1 and pass.
    return safe && ran && depth == 1 && !errorByte;
}

void CInterpreter::ExecuteBlock(uint16_t pass, const PlmMathInputs& inputs, uint32_t n, float* out)
{
    // Each level takes kPlmBlockLanes floats, so 128 levels need 32768. n must be at least 1, as
    // the derivative keeps the last lane, and samples beyond kPlmBlockLanes are not computed.
    blockStack_.resize(size_t(capacity_) * kPlmBlockLanes);
    uint32_t depth = 0;
    RunCode(pass, inputs, blockStack_.data(), capacity_, depth, std::min(n, kPlmBlockLanes), out);
}

int CInterpreter::RunCode(uint16_t pass, const PlmMathInputs& inputs, float* stack, uint32_t capacity, uint32_t& depth,
                          uint32_t lanes, float* out)
{
    // Restarting the cursors gives the first derivative in the code slot 0, the second slot 1 and
    // so on, the same on every run. This is what ties remembered state to its place in the
    // expression.
    derivCursor_ = integCursor_ = lapIntegCursor_ = timeCursor_ = slipCursor_ = gearCursor_ = 0;
    pass_ = gearPass_ = pass;
    compiler_->Rewind();
    const uint8_t* code = compiler_->Code();
    const uint32_t length = static_cast<uint32_t>(std::max(0, compiler_->CodeLength()));
    // Levels of a block stay kPlmBlockLanes apart even when fewer lanes run, so the rounding below
    // stays inside a level: 250 lanes become 256.
    const size_t stride = lanes == 1 ? 1 : kPlmBlockLanes;
    // Element-wise operators may also work the unused lanes up to a multiple of 8 of a block: what
    // they hold there is never read back.
    const uint32_t wide = lanes == 1 ? 1 : (lanes + 7) & ~7u;
    auto level = [&](uint32_t k) { return stack + k * stride; };
    // Where each level's lanes are read: its own storage, or an input's samples pushed in place.
    std::array<const float*, kPlmStackSize> view;
    for (uint32_t k = 0; k < depth; ++k)
        view[k] = level(k);
    // Brings borrowed input samples into the level's own storage, so that an operator can
    // overwrite them without touching the input.
    auto own = [&](uint32_t k) {
        float* o = level(k);
        if (view[k] != o)
            std::copy(view[k], view[k] + lanes, o);
        view[k] = o;
        return o;
    };
    // Hands out the next state slot, or -1 once all are taken, which the cases turn into an error.
    auto slot = [](uint16_t& cursor) { return cursor < kPlmStateSlots ? static_cast<int>(cursor++) : -1; };
    const float dt = dt_;
    bool ran = false, ok = true;
    for (uint32_t pos = 0; pos < length && ok;)
    {
        const uint8_t op = code[pos];
        const uint32_t size = PlmInstructionLength(op);
        if (op >= 0x80)
        {
            ok = false;
            break;
        }
        // An instruction cut off by the end of the code stops the run without an error, and the
        // results so far stand.
        if (size == 0 || pos + size > length)
            break;
        const uint8_t* ins = code + pos;
        pos += size;
        ran = true;
        const uint32_t pops = Arity(op);
        if (depth < pops)
        {
            // The arguments there were are popped and not put back.
            depth = 0;
            ok = false;
            break;
        }
        // Only opcodes without operands make the stack grow, so only they need the capacity check.
        if (pops == 0 && depth >= capacity)
        {
            ok = false;
            break;
        }
        if (!IsLaneBinary(op))
            for (uint32_t k = depth - pops; k < depth; ++k)
                own(k);
        float* x = level(depth - pops); // the first argument, and the result
        // Reads both arguments through view and writes to x, so adding two channels puts the sum
        // in the stack level without copying either channel first.
        auto bin = [&](auto f) {
            const float* a = view[depth - 2];
            if (a == x)
                Lanes2(x, view[depth - 1], wide, f);
            else
                Lanes2To(x, a, view[depth - 1], wide, f);
        };
        float* y = pops >= 2 ? level(depth - pops + 1) : nullptr;
        float* z = pops >= 3 ? level(depth - pops + 2) : nullptr;
        float* w = pops >= 4 ? level(depth - pops + 3) : nullptr;
        switch (op)
        {
        case kPlmOpLiteral:
        {
            const float v = ins[1] ? ReadLE<float>(ins + 2) : static_cast<float>(ReadLE<int32_t>(ins + 2));
            Lanes1(x, wide, [v](float) { return v; });
            break;
        }
        case kPlmOpConstant:
        {
            float v = 0.0f;
            if ((ok = tokenizer_->ConstantValue(ReadLE<uint16_t>(ins + 2), v)))
                Lanes1(x, wide, [v](float) { return v; });
            break;
        }
        case kPlmOpInputOther:
        case kPlmOpInputRow:
        case kPlmOpInputDefinition:
        {
            const uint16_t s = ReadLE<uint16_t>(ins + 2);
            ok = s < inputs.size() && inputs[s] && inputs[s]->cursor;
            // Read in place when the lanes operators work are all the input's.
            if (ok && (lanes == 1 || lanes % 8 == 0))
            {
                // A block of 250 lanes is copied instead, because operators rounding up to 256
                // would read 6 floats past the samples. The continue skips the common ending,
                // which would point view back at the level.
                view[depth] = inputs[s]->cursor;
                ++depth;
                continue;
            }
            if (ok)
                std::copy(inputs[s]->cursor, inputs[s]->cursor + lanes, x);
            break;
        }
        case kPlmOpAdd: bin([](float a, float b) { return a + b; }); break;
        case kPlmOpSub: bin([](float a, float b) { return a - b; }); break;
        case kPlmOpMul: bin([](float a, float b) { return a * b; }); break;
        case kPlmOpDiv:
            // Lane masks instead of branches: the quotient is taken by a divisor that is never 0.
            bin([](float a, float b) {
                // Division by zero gives 0: for 6 / 0 the mask is all ones, the divisor becomes 1
                // and the quotient 6 is masked away.
                const uint32_t zero = b == 0.0f ? 0xFFFFFFFFu : 0u;
                const float d =
                    std::bit_cast<float>((std::bit_cast<uint32_t>(b) & ~zero) | (std::bit_cast<uint32_t>(1.0f) & zero));
                return std::bit_cast<float>(std::bit_cast<uint32_t>(a / d) & ~zero);
            });
            break;
        case kPlmOpPow: bin([](float a, float b) { return std::pow(a, b); }); break;
        // A result outside a function's domain, such as the root of -1, stays NaN and is not an
        // error.
        case 10: LanesDouble(x, lanes, std::sqrt); break;
        case 11: LanesDouble(x, lanes, std::exp); break;
        case 12: LanesDouble(x, lanes, std::log10); break;
        case 13: LanesDouble(x, lanes, std::log); break;
        case 14: LanesDouble(x, lanes, std::sin); break;
        case 15: LanesDouble(x, lanes, std::cos); break;
        case 16: LanesDouble(x, lanes, std::tan); break;
        case 17: LanesDouble(x, lanes, std::asin); break;
        case 18: LanesDouble(x, lanes, std::acos); break;
        case 19: LanesDouble(x, lanes, std::atan); break;
        case 20:
            // Clearing the sign bit gives the absolute value.
            Lanes1(x, wide, [](float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu); });
            break;
        case kPlmOpDeriv:
        {
            const int n = slot(derivCursor_);
            if (!(ok = n >= 0))
                break;
            // Each lane less the sample before it: the block's samples one lane later.
            previous_[0] = derivMemory_[n];
            std::copy(x, x + lanes - 1, previous_.begin() + 1);
            // Must be saved before x is overwritten with the result. With a memory of 1, samples 3
            // and 6 and a step of 0.5, the results are 4 and 6, and 6 is kept for the next run.
            derivMemory_[n] = x[lanes - 1];
            Lanes2(x, previous_.data(), wide, [dt](float v, float m) { return (v - m) / dt; });
            break;
        }
        case kPlmOpInteg:
        case kPlmOpLapInteg:
        {
            const int n = slot(op == kPlmOpInteg ? integCursor_ : lapIntegCursor_);
            if (!(ok = n >= 0))
                break;
            float& acc = (op == kPlmOpInteg ? integ_ : lapInteg_)[n];
            // Each lane gets the sum before its own sample: 2, 4, 6 at a step of 0.5 give 0, 1, 3.
            // The lanes depend on each other, so they run in order.
            for (uint32_t j = 0; j < lanes; ++j)
            {
                const float v = x[j];
                x[j] = acc;
                acc += v * dt;
            }
            break;
        }
        case 24: bin([](float a, float b) { return a < b ? a : b; }); break;
        case 25: bin([](float a, float b) { return (a + b) * 0.5f; }); break;
        case 26: bin([](float a, float b) { return a > b ? a : b; }); break;
        case 27: bin([](float v, float t) { return v > t ? v : 0.0f; }); break;
        case 28: bin([](float v, float t) { return v < t ? v : 0.0f; }); break;
        // Both bounds are exclusive: a value equal to either gives 0.
        case 29: Lanes3(x, y, z, lanes, [](float v, float lo, float hi) { return lo < v && v < hi ? v : 0.0f; }); break;
        case 30: bin([](float a, float b) { return FromBits(PlmTruncate(a) & PlmTruncate(b)); }); break;
        case 31: bin([](float a, float b) { return FromBits(PlmTruncate(a) | PlmTruncate(b)); }); break;
        case 32: bin([](float a, float b) { return FromBits(PlmTruncate(a) ^ PlmTruncate(b)); }); break;
        case 33: Lanes1(x, wide, [](float v) { return FromBits(~PlmTruncate(v)); }); break;
        case kPlmOpTime:
        {
            const int n = slot(timeCursor_);
            if (!(ok = n >= 0))
                break;
            // Adding the step sample by sample, instead of multiplying, gives a block the same
            // rounding as single runs.
            for (uint32_t j = 0; j < lanes; ++j)
            {
                x[j] = time_[n];
                time_[n] += dt;
            }
            break;
        }
        case kPlmOpBikeAngle:
        {
            const float k = SpeedFactor();
            bin([k](float v, float yaw) {
                // Lean in degrees from yaw rate and speed: at 36 km/h and 57.3 degrees per second,
                // the lateral acceleration is about 1.02 g and the lean about 45.6 degrees.
                const float lean = std::atan(yaw * 6.28f / 360.0f * (v / k) / 9.80665f) * 360.0f / 6.28f;
                const double p = std::fabs(static_cast<double>(lean));
                // The polynomial takes the magnitude and the sign is put back afterwards, so left
                // and right mirror each other. A lean of 45.6 becomes about 43.9.
                double m = 2.339e-7 * std::pow(p, 5) - 5.105e-5 * std::pow(p, 4) + 0.003449 * p * p * p -
                           0.06548 * p * p + 0.6076 * p;
                if (lean <= 0.0f)
                    m = -m;
                return static_cast<float>(std::clamp(m, -70.0, 70.0));
            });
            break;
        }
        case kPlmOpGear:
        {
            const int n = slot(gearCursor_);
            if (!(ok = n >= 0))
                break;
            for (uint32_t j = 0; j < lanes; ++j)
                x[j] = Gear(n, x[j], y[j], z[j], w[j]);
            break;
        }
        case kPlmOpSlip:
        {
            const int n = slot(slipCursor_);
            if (!(ok = n >= 0))
                break;
            for (uint32_t j = 0; j < lanes; ++j)
            {
                const float r = x[j], v = y[j];
                if (pass_ == 0)
                {
                    const float q = r > 100.0f && v > 0.1f ? r / v : 0.0f;
                    const float i = static_cast<float>(sampleIndex_ + j);
                    // Running mean by sample index: 4 then 6 gives (1 * 4 + 6) / 2 = 5. Samples
                    // under the limits count as 0, and the index has to start at 0 for the weights
                    // to be right.
                    slipMean_[n] = (i * slipMean_[n] + q) / (i + 1.0f);
                    x[j] = q;
                }
                else
                    x[j] = v > 0.1f && slipMean_[n] > 0.0f ? r / v / slipMean_[n] : 0.0f;
            }
            break;
        }
        case 38:
        case kPlmOpBikeCornRad:
        {
            const float k = SpeedFactor(), d = DistanceFactor();
            const bool lateral = op == 38;
            // At 10 m/s and 0.5 radians per second, opcode 38 gives about 0.51 g and the other a
            // radius of 20 m, divided by the distance factor.
            bin([=](float v, float yaw) {
                const float speed = v / k, turn = yaw * 6.28f / 360.0f;
                return lateral ? speed * turn / 9.80665f : speed / turn / d;
            });
            break;
        }
        case 40: bin([](float a, float b) { return a > b ? 1.0f : 0.0f; }); break;
        case 41: bin([](float a, float b) { return a >= b ? 1.0f : 0.0f; }); break;
        case 42: bin([](float a, float b) { return a < b ? 1.0f : 0.0f; }); break;
        case 43: bin([](float a, float b) { return a <= b ? 1.0f : 0.0f; }); break;
        case 44: bin([](float a, float b) { return a == b ? 1.0f : 0.0f; }); break;
        case 45: bin([](float a, float b) { return a != b ? 1.0f : 0.0f; }); break;
        // Both alternatives are already computed when this runs, so an integral in the one not
        // chosen has still advanced.
        case 46: Lanes3(x, y, z, lanes, [](float c, float t, float f) { return c != 0.0f ? t : f; }); break;
        case 47: bin([](float a, float b) { return std::atan2(b, a); }); break;
        default: ok = false; break;
        }
        if (ok)
        {
            // The first argument may have been read from an input, so view must be pointed at the
            // result.
            view[depth - pops] = x;
            depth = depth - pops + 1;
        }
        else
            depth -= pops;
    }
    // Levels left for the next run keep their values, not the inputs' places.
    for (uint32_t k = 0; k + 1 < depth; ++k)
        own(k);
    // The zeros come first so that a value still on the stack can replace them below.
    if (!ok)
        std::fill(out, out + lanes, 0.0f);
    if (depth > 0)
    {
        --depth;
        std::copy(view[depth], view[depth] + lanes, out);
    }
    return ok && ran ? 1 : 0;
}

// Pass 0 learns the ratio bounds and gear limits, pass 1 fills the histogram, and later passes
// return the gear. The limits are overwritten by each sample, so those of the last one hold.
float CInterpreter::Gear(int n, float r, float v, float g1, float g2)
{
    const float q = r > 1500.0f && v > 7.0f ? v / r : 0.0f;
    if (gearPass_ == 0)
    {
        ratioLow_[n] = std::min(ratioLow_[n], q);
        ratioHigh_[n] = std::max(ratioHigh_[n], q);
        gearLow_[n] = static_cast<int32_t>(std::clamp<int64_t>(PlmTruncate(g1), INT32_MIN, INT32_MAX));
        gearHigh_[n] = static_cast<int32_t>(std::clamp<int64_t>(PlmTruncate(g2), INT32_MIN, INT32_MAX));
        return q;
    }
    if (gearPass_ == 1)
    {
        // Scales the ratio to a bin: bounds 0 and 0.05 put 0.0125 at 12.5, bin 12. The highest
        // ratio gives 50 and is clamped to 49; equal bounds give 0 / 0, which the finite test
        // drops.
        const double f = (static_cast<double>(q) - ratioLow_[n]) / (static_cast<double>(ratioHigh_[n]) - ratioLow_[n]) *
                         static_cast<double>(kPlmGearBins);
        if (std::isfinite(f))
            ++gearBins_[n][static_cast<size_t>(std::clamp<double>(std::trunc(f), 0.0, kPlmGearBins - 1))];
        return q;
    }
    const int64_t range = static_cast<int64_t>(gearHigh_[n]) - gearLow_[n];
    const std::array<float, kPlmGearCentres>& centre = gearCentre_[n];
    int64_t i = 0;
    // Steps up while the ratio reaches the midpoint to the next centre. With centres 0.008, 0.012
    // and 0.016 and a lowest gear of 1, a ratio of 0.013 passes 0.010, stops at 0.014 and gives
    // gear 2.
    while (i < range && i + 1 < static_cast<int64_t>(kPlmGearCentres) && q >= (centre[i] + centre[i + 1]) / 2.0f)
        ++i;
    return static_cast<float>(gearLow_[n] + i);
}
