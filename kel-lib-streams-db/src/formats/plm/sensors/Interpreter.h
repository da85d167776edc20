#pragma once
// The stack evaluator of compiled math-channel code: one run per output sample over float32
// values, with per-occurrence state for the functions that remember (derivative, integrals, time,
// slip and gear) and the per-pass and per-lap resets the pass runner drives.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kel-lib-streams-db/src/formats/plm/sensors/PLMMathParser.h"

class IUserUnitOfMeasureManager;

// One input channel of an expression: its samples on the output row's grid (its own copy, or
// the source row itself when that already is the grid and nothing changes it), and the current one.
struct SPlmMathInput
{
    std::vector<float> values;
    const float* first = nullptr;
    const float* cursor = nullptr;
};
using PlmMathInputs = std::vector<std::unique_ptr<SPlmMathInput>>;

inline constexpr uint32_t kPlmStackSize = 128;
inline constexpr uint32_t kPlmBlockLanes = 256;
inline constexpr size_t kPlmGearBins = 50;
inline constexpr size_t kPlmGearCentres = 10;

class CInterpreter
{
public:
    CInterpreter(IUserUnitOfMeasureManager* units, CPLMTokenizer* tokenizer, CPLMMathParser* compiler);
    virtual ~CInterpreter() = default;

    // Runs the compiler's code once. 1 when instructions ran and the last succeeded (out = the top
    // of the stack), 0 on an error (out = the top of what is left, or 0) or when none ran (out
    // unchanged).
    int Execute(uint16_t pass, const PlmMathInputs* inputs, float* out);
    // True when every run of the code over these inputs ends normally and leaves the stack as it
    // found it (empty): runs of consecutive samples may then go instruction by instruction over
    // a block of samples, with the same results as one run per sample.
    bool IsBlockSafe(const PlmMathInputs& inputs) const;
    // The runs of n <= kPlmBlockLanes consecutive samples from the current sample index, the
    // inputs read from their cursors on; only for code that IsBlockSafe.
    void ExecuteBlock(uint16_t pass, const PlmMathInputs& inputs, uint32_t n, float* out);
    void ResetPassState(bool first);
    void ResetLapState();
    void ComputeGearRatios();
    // A fresh stack of 128 values; ReleaseValueStack leaves none (every push then fails).
    void ReplaceValueStack();
    void ReleaseValueStack();

    void SetTimeStep(float dt) { dt_ = dt; }
    void SetSampleIndex(uint32_t i) { sampleIndex_ = i; }
    float GearRatioCentre(size_t slot, size_t gear) const { return gearCentre_[slot][gear]; }
    uint32_t GearBin(size_t slot, size_t bin) const { return gearBins_[slot][bin]; }
    void GetConstants(std::vector<SPlmMathConstant>& out) const { tokenizer_->GetConstants(out); }

private:
    // The code over `lanes` samples on a stack whose levels lie `lanes` floats apart: one sample
    // on the value stack, or a block on the block stack.
    int RunCode(uint16_t pass, const PlmMathInputs& inputs, float* stack, uint32_t capacity, uint32_t& depth,
                uint32_t lanes, float* out);
    // One sample of the gear function in slot n, by the pass.
    float Gear(int n, float r, float v, float g1, float g2);
    float SpeedFactor() const;
    float DistanceFactor() const;

    std::array<float, kPlmStateSlots> derivMemory_{}, integ_{}, lapInteg_{}, time_{};
    uint16_t derivCursor_ = 0, integCursor_ = 0, lapIntegCursor_ = 0, timeCursor_ = 0;
    float dt_ = 0.0f;
    uint16_t pass_ = 0, slipCursor_ = 0;
    uint32_t sampleIndex_ = 0;
    std::array<float, kPlmStateSlots> slipMean_{};
    uint16_t gearPass_ = 0, gearCursor_ = 0;
    std::array<int32_t, kPlmStateSlots> gearLow_{}, gearHigh_{};
    std::array<float, kPlmStateSlots> ratioLow_{}, ratioHigh_{};
    std::array<std::array<uint32_t, kPlmGearBins>, kPlmStateSlots> gearBins_{};
    std::array<std::array<float, kPlmGearCentres>, kPlmStateSlots> gearCentre_{};
    CPLMTokenizer* tokenizer_;
    CPLMMathParser* compiler_;
    IUserUnitOfMeasureManager* units_;
    uint32_t capacity_ = 0;
    std::unique_ptr<float[]> stack_;
    uint32_t depth_ = 0;
    std::vector<float> blockStack_;
    std::array<float, kPlmBlockLanes> previous_{};
};

// A float truncated to an integer for the bit operators and the gear bins; 0 for a value that is
// not finite or does not fit.
int64_t PlmTruncate(double v);
