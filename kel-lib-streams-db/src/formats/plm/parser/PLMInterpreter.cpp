// CInterpreter: the opcodes of compiled math-channel code and the gear ratio centres.
#include "kel-lib-streams-db/src/formats/plm/parser/PLMInterpreter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "kel-lib-util-func/src/byte-order.h"
#include "kel-lib-utils/src/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"

// Runs the byte code of a math channel on a stack of floats, one sample per call, and learns gear
// and slip ratios over several passes. Execute walks the code, Step handles literals, inputs and
// arithmetic, and Function handles the remaining opcodes. Functions with memory keep it in
// numbered slots that last from one sample to the next. For gears, pass 0 finds the ratio range,
// pass 1 fills a histogram over it, ComputeGearRatios turns that into centres, and later passes
// pick the nearest gear. ResetPassState(true) has to come before pass 0, because it clears what
// the passes learn.
int64_t PlmTruncate(double v)
{
    // Within ±2^62 every truncation fits 64 bits; the low 32 bits are what the callers keep.
    return std::isfinite(v) && std::fabs(v) < 4.6e18 ? static_cast<int64_t>(v) : 0;
}

namespace
{
// Keeps the low 32 bits and reads them as unsigned, so a bitwise result is never negative: ~0
// becomes 4294967295, which a float rounds to 4294967296.
float FromBits(int64_t v) { return static_cast<float>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
} // namespace

// Only units may be null, since the factor getters have fallbacks; Execute uses the compiler and
// the constant opcode uses the tokenizer without a check.
CInterpreter::CInterpreter(IUserUnitOfMeasureManager* units, CPLMTokenizer* tokenizer, CPLMMathParser* compiler)
    : tokenizer_(tokenizer), compiler_(compiler), units_(units)
{
    ReplaceValueStack();
}

void CInterpreter::ReplaceValueStack()
{
    // A failed allocation gives a capacity of 0 instead of an exception, so capacity_ never
    // promises more than the buffer holds.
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

float CInterpreter::SpeedFactor() const
{
    // Dividing a speed by this factor must give metres per second, as the formulas with 9.80665
    // expect; the fallback 3.6 suits km/h (90 / 3.6 = 25).
    const float* k = units_ ? units_->GetSpeedFactorPtr() : nullptr;
    return k ? *k : 3.6f;
}

float CInterpreter::DistanceFactor() const
{
    const float* d = units_ ? units_->GetDistanceFactorPtr() : nullptr;
    return d ? *d : 1.0f;
}

void CInterpreter::ResetPassState(bool first)
{
    derivMemory_.fill(0.0f);
    integ_.fill(0.0f);
    lapInteg_.fill(0.0f);
    time_.fill(0.0f);
    // What follows is learnt in one pass and read in a later one, so it is cleared only at the
    // start of the whole sequence.
    if (!first)
        return;
    slipMean_.fill(0.0f);
    gearLow_.fill(0);
    gearHigh_.fill(0);
    // The limits start inverted, so the first ratio replaces both of them.
    ratioLow_.fill(1.0e20f);
    ratioHigh_.fill(-1.0e20f);
    for (auto& bins : gearBins_)
        bins.fill(0);
    for (auto& centres : gearCentre_)
        centres.fill(0.0f);
}

// Restarts lap integrals and time; integ_ and derivMemory_ carry on across the call.
void CInterpreter::ResetLapState()
{
    lapInteg_.fill(0.0f);
    time_.fill(0.0f);
}

void CInterpreter::ComputeGearRatios()
{
    for (size_t s = 0; s < kPlmStateSlots; ++s)
    {
        std::array<uint32_t, kPlmGearBins> h = gearBins_[s];
        const std::array<uint32_t, kPlmGearBins> before = h;
        // Samples below the speed thresholds have ratio 0 and gather in the lowest bin, where they
        // would pass for a gear.
        h[0] = 0;
        // Together the two loops leave only local peaks. The first compares untouched counts, so
        // clearing one bin cannot affect the next; a plateau keeps its right end: 2, 5, 5, 1
        // leaves only the second 5.
        for (size_t j = 0; j + 1 < kPlmGearBins; ++j)
            if (before[j] <= before[j + 1])
                h[j] = 0;
        for (size_t j = kPlmGearBins - 1; j >= 1; --j)
            if (h[j] <= h[j - 1])
                h[j] = 0;
        const int64_t range = static_cast<int64_t>(gearHigh_[s]) - gearLow_[s];
        std::array<uint32_t, kPlmGearCentres> picks{};
        uint64_t limit = UINT64_MAX;
        // Takes one peak per gear, highest first; gears 1 to 6 give range 5 and six picks.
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
            // Raising the chosen count to the new limit excludes that bin but still admits one of
            // equal height: of peaks 9, 9, 4 the first becomes 10, then the other 9 is below 10
            // and is taken next.
            if (any)
                limit = ++h[best];
        }
        // Ascending order is needed because the gear opcode walks up the midpoints between
        // neighbouring centres.
        if (range >= 0)
            std::sort(picks.begin(), picks.begin() + std::min<int64_t>(range, kPlmGearCentres - 1) + 1);
        // Turns a bin index back into the ratio at the middle of the bin: range 0 to 0.05 and bin
        // 24 give 0.05 * 24.5 / 50 = 0.0245.
        for (size_t m = 0; m < kPlmGearCentres; ++m)
            gearCentre_[s][m] =
                (ratioHigh_[s] - ratioLow_[s]) * (static_cast<float>(picks[m]) + 0.5f) / 50.0f + ratioLow_[s];
    }
}

// Returns 1 when at least one instruction ran and none failed. Null inputs return 0 and leave *out
// untouched.
int CInterpreter::Execute(uint16_t pass, const PlmMathInputs* inputs, float* out)
{
    if (!inputs)
        return 0;
    // Slots are handed out in the order the functions occur in the code, so restarting the cursors
    // gives each occurrence the same slot at every sample.
    derivCursor_ = integCursor_ = lapIntegCursor_ = timeCursor_ = slipCursor_ = gearCursor_ = 0;
    pass_ = gearPass_ = pass;
    compiler_->Rewind();
    const uint8_t* code = compiler_->Code();
    const uint32_t length = static_cast<uint32_t>(std::max(0, compiler_->CodeLength()));
    bool ran = false, ok = true;
    for (uint32_t pos = 0; pos < length;)
    {
        const uint8_t op = code[pos];
        if (op >= 0x80)
        {
            ok = false;
            break;
        }
        const uint32_t n = PlmInstructionLength(op);
        // The length check keeps Step from reading operands past the end. Stopping here is not a
        // failure: the result so far still counts.
        if (n == 0 || pos + n > length)
            break;
        ran = true;
        if (!Step(op, code + pos, *inputs))
        {
            ok = false;
            break;
        }
        pos += n;
    }
    if (!ok)
    {
        *out = 0.0f;
        Pop(*out);
        return 0;
    }
    Pop(*out);
    return ran ? 1 : 0;
}

bool CInterpreter::Step(uint8_t op, const uint8_t* ins, const PlmMathInputs& inputs)
{
    // Byte 1 tells whether the four little-endian bytes from offset 2 are a float or an integer.
    if (op == kPlmOpLiteral)
        return Push(ins[1] ? ReadLE<float>(ins + 2) : static_cast<float>(ReadLE<int32_t>(ins + 2)));
    if (op == kPlmOpConstant)
    {
        float v;
        return tokenizer_->ConstantValue(ReadLE<uint16_t>(ins + 2), v) && Push(v);
    }
    // The tests run in ascending opcode order, so each upper bound relies on the ones before it.
    if (op <= kPlmOpInputDefinition)
    {
        const uint16_t slot = ReadLE<uint16_t>(ins + 2);
        if (slot >= inputs.size() || !inputs[slot] || !inputs[slot]->cursor)
            return false;
        return Push(*inputs[slot]->cursor);
    }
    if (op <= kPlmOpPow)
    {
        float a, b;
        // The right operand was pushed last and comes off first: for 7 - 2, b is 2 and a is 7.
        if (!Pop(b) || !Pop(a))
            return false;
        switch (op)
        {
        case kPlmOpAdd: return Push(a + b);
        case kPlmOpSub: return Push(a - b);
        case kPlmOpMul: return Push(a * b);
        case kPlmOpDiv: return Push(b == 0.0f ? 0.0f : a / b);
        default: return Push(std::pow(a, b));
        }
    }
    return Function(op);
}

bool CInterpreter::Function(uint8_t op)
{
    float x, a, b, c;
    auto unary = [&](auto f) { return Pop(x) && Push(f(x)); };
    auto binary = [&](auto f) { return Pop(b) && Pop(a) && Push(f(a, b)); };
    auto dbl = [&](double (*f)(double)) { return Pop(x) && Push(static_cast<float>(f(static_cast<double>(x)))); };
    // Once all slots are taken this gives -1, which fails the instruction and with it the run.
    auto slot = [](uint16_t& cursor) { return cursor < kPlmStateSlots ? static_cast<int>(cursor++) : -1; };
    switch (op)
    {
    case 10: return dbl(std::sqrt);
    case 11: return dbl(std::exp);
    case 12: return dbl(std::log10);
    case 13: return dbl(std::log);
    case 14: return dbl(std::sin);
    case 15: return dbl(std::cos);
    case 16: return dbl(std::tan);
    case 17: return dbl(std::asin);
    case 18: return dbl(std::acos);
    case 19: return dbl(std::atan);
    case 20: return unary([](float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu); });
    case kPlmOpDeriv:
    {
        const int n = slot(derivCursor_);
        if (n < 0 || !Pop(x))
            return false;
        // A value going from 10 to 10.5 with dt_ 0.01 gives 50.
        const float r = (x - derivMemory_[n]) / dt_;
        derivMemory_[n] = x;
        return Push(r);
    }
    case kPlmOpInteg:
    case kPlmOpLapInteg:
    {
        const int n = slot(op == kPlmOpInteg ? integCursor_ : lapIntegCursor_);
        float* acc = op == kPlmOpInteg ? integ_.data() : lapInteg_.data();
        if (n < 0 || !Pop(x))
            return false;
        // Pushes the sum before this sample is added: a constant 2 with dt_ 0.5 yields 0, 1, 2.
        const float r = acc[n];
        acc[n] += x * dt_;
        return Push(r);
    }
    case 24: return binary([](float p, float q) { return p < q ? p : q; });
    case 25: return binary([](float p, float q) { return (p + q) * 0.5f; });
    case 26: return binary([](float p, float q) { return p > q ? p : q; });
    case 27: return binary([](float v, float t) { return v > t ? v : 0.0f; });
    case 28: return binary([](float v, float t) { return v < t ? v : 0.0f; });
    case 29: return Pop(c) && Pop(b) && Pop(a) && Push(b < a && a < c ? a : 0.0f);
    case 30: return binary([](float p, float q) { return FromBits(PlmTruncate(p) & PlmTruncate(q)); });
    case 31: return binary([](float p, float q) { return FromBits(PlmTruncate(p) | PlmTruncate(q)); });
    case 32: return binary([](float p, float q) { return FromBits(PlmTruncate(p) ^ PlmTruncate(q)); });
    case 33: return unary([](float v) { return FromBits(~PlmTruncate(v)); });
    case kPlmOpTime:
    {
        const int n = slot(timeCursor_);
        if (n < 0)
            return false;
        const float r = time_[n];
        time_[n] += dt_;
        return Push(r);
    }
    case kPlmOpBikeAngle:
    {
        float v, w;
        if (!Pop(w) || !Pop(v))
            return false;
        const float lean = std::atan(w * 6.28f / 360.0f * (v / SpeedFactor()) / 9.80665f) * 360.0f / 6.28f;
        const double p = std::fabs(static_cast<double>(lean));
        // The polynomial has even powers, so it works on the magnitude and the sign is put back
        // afterwards; a lean of 10 degrees becomes about 2.49.
        double m =
            2.339e-7 * std::pow(p, 5) - 5.105e-5 * std::pow(p, 4) + 0.003449 * p * p * p - 0.06548 * p * p + 0.6076 * p;
        if (lean <= 0.0f)
            m = -m;
        return Push(static_cast<float>(std::clamp(m, -70.0, 70.0)));
    }
    case kPlmOpGear:
    {
        float r, v, g1, g2;
        const int n = slot(gearCursor_);
        if (n < 0 || !Pop(g2) || !Pop(g1) || !Pop(v) || !Pop(r))
            return false;
        const float q = r > 1500.0f && v > 7.0f ? v / r : 0.0f;
        if (gearPass_ == 0)
        {
            ratioLow_[n] = std::min(ratioLow_[n], q);
            ratioHigh_[n] = std::max(ratioHigh_[n], q);
            gearLow_[n] = static_cast<int32_t>(std::clamp<int64_t>(PlmTruncate(g1), INT32_MIN, INT32_MAX));
            gearHigh_[n] = static_cast<int32_t>(std::clamp<int64_t>(PlmTruncate(g2), INT32_MIN, INT32_MAX));
            return Push(q);
        }
        if (gearPass_ == 1)
        {
            const double f = (static_cast<double>(q) - ratioLow_[n]) /
                             (static_cast<double>(ratioHigh_[n]) - ratioLow_[n]) * static_cast<double>(kPlmGearBins);
            // Equal limits give 0 / 0, which is dropped here; the highest ratio lands just past
            // the end and is clamped into the last bin.
            if (std::isfinite(f))
                ++gearBins_[n][static_cast<size_t>(std::clamp<double>(std::trunc(f), 0.0, kPlmGearBins - 1))];
            return Push(q);
        }
        const int64_t range = static_cast<int64_t>(gearHigh_[n]) - gearLow_[n];
        const std::array<float, kPlmGearCentres>& centre = gearCentre_[n];
        int64_t i = 0;
        // With centres 0.01, 0.02, 0.03 and q 0.021, q passes the midpoint 0.015 but not 0.025, so
        // i is 1: one gear above the lowest.
        while (i < range && i + 1 < static_cast<int64_t>(kPlmGearCentres) && q >= (centre[i] + centre[i + 1]) / 2.0f)
            ++i;
        return Push(static_cast<float>(gearLow_[n] + i));
    }
    case kPlmOpSlip:
    {
        float r, v;
        const int n = slot(slipCursor_);
        if (n < 0 || !Pop(v) || !Pop(r))
            return false;
        if (pass_ == 0)
        {
            const float q = r > 100.0f && v > 0.1f ? r / v : 0.0f;
            const float i = static_cast<float>(sampleIndex_);
            // Running mean, which needs sampleIndex_ to count from 0: at index 2, mean 10 and q 13
            // give (20 + 13) / 3 = 11.
            slipMean_[n] = (i * slipMean_[n] + q) / (i + 1.0f);
            return Push(q);
        }
        return Push(v > 0.1f && slipMean_[n] > 0.0f ? r / v / slipMean_[n] : 0.0f);
    }
    case 38:
    case kPlmOpBikeCornRad:
    {
        float v, w;
        if (!Pop(w) || !Pop(v))
            return false;
        // At 90 km/h and 36 degrees per second, speed is 25 and turn 0.628: about 1.6 g, or a
        // radius of about 39.8 m.
        const float speed = v / SpeedFactor(), turn = w * 6.28f / 360.0f;
        return Push(op == 38 ? speed * turn / 9.80665f : speed / turn / DistanceFactor());
    }
    case 40: return binary([](float p, float q) { return p > q ? 1.0f : 0.0f; });
    case 41: return binary([](float p, float q) { return p >= q ? 1.0f : 0.0f; });
    case 42: return binary([](float p, float q) { return p < q ? 1.0f : 0.0f; });
    case 43: return binary([](float p, float q) { return p <= q ? 1.0f : 0.0f; });
    case 44: return binary([](float p, float q) { return p == q ? 1.0f : 0.0f; });
    case 45: return binary([](float p, float q) { return p != q ? 1.0f : 0.0f; });
    // Both alternatives are already computed, so the code has no jumps and slot numbering cannot
    // depend on the condition.
    case 46: return Pop(c) && Pop(b) && Pop(a) && Push(a != 0.0f ? b : c);
    // The operand pushed first is x and the second is y.
    case 47: return binary([](float p, float q) { return std::atan2(q, p); });
    default: return false;
    }
}
