#pragma once
// The math-channel compiler: a recursive descent over the tokenizer's list that writes the byte
// code one stack evaluator runs per sample. Instructions follow one another with no header; the
// length of each depends only on its opcode; operands are little-endian.
#include <array>
#include <cstdint>

#include "kel-lib-streams-db/src/formats/plm/sensors/PLMTokenizer.h"

inline constexpr size_t kPlmCodeAreaSize = 2048;
// An expression may hold this many occurrences of each stateful function.
inline constexpr size_t kPlmStateSlots = 50;

// Opcodes the manager and the evaluator treat specially.
enum PlmOpcode : uint8_t
{
    kPlmOpLiteral = 0,
    kPlmOpConstant = 1,
    kPlmOpInputOther = 2,
    kPlmOpInputRow = 3,
    kPlmOpInputDefinition = 4,
    kPlmOpAdd = 5,
    kPlmOpSub = 6,
    kPlmOpMul = 7,
    kPlmOpDiv = 8,
    kPlmOpPow = 9,
    kPlmOpDeriv = 21,
    kPlmOpInteg = 22,
    kPlmOpLapInteg = 23,
    kPlmOpTime = 34,
    kPlmOpBikeAngle = 35,
    kPlmOpGear = 36,
    kPlmOpSlip = 37,
    kPlmOpBikeCornRad = 39,
};

// Length of the instruction an opcode starts; 0 for a byte that starts none (48 and above).
constexpr uint32_t PlmInstructionLength(uint8_t opcode)
{
    return opcode == 0 ? 6 : opcode <= 4 ? 4 : opcode <= 9 ? 1 : opcode <= 47 ? 2 : 0;
}

// Walks a code instruction by instruction; stops at its end, at an instruction that would end
// beyond it, or at a byte that starts none. f(opcode, offset) returns false to stop early.
template <class F>
void WalkPlmCode(const uint8_t* code, int32_t length, F&& f)
{
    if (!code || length <= 0)
        return;
    for (uint32_t pos = 0; pos < static_cast<uint32_t>(length);)
    {
        const uint32_t n = PlmInstructionLength(code[pos]);
        if (n == 0 || pos + n > static_cast<uint32_t>(length) || !f(code[pos], pos))
            return;
        pos += n;
    }
}

// True when the code holds an instruction of opcodes 35 to 39, whose inputs are smoothed first.
bool CodeNeedsSmoothedInputs(const uint8_t* code, int32_t length);

class CPLMMathParser
{
public:
    explicit CPLMMathParser(CPLMTokenizer* tokenizer) : tokenizer_(tokenizer) {}
    virtual ~CPLMMathParser() = default;

    // Compiles the tokenizer's list: 110 with fewer than 2 tokens; 111 on a hard failure, also
    // when the code would not fit the code area or an expression holds more than 50 occurrences
    // of one stateful function. Noted codes (106 to 109) do not fail a compile.
    bool Compile(int32_t& code, uint16_t& position);
    bool ParseExpression(int32_t& code, uint16_t& position, bool single);
    bool ParseTerm(int32_t& code, uint16_t& position, bool single);
    bool ParseFactor(int32_t& code, uint16_t& position, bool single);
    bool ParseFunctionCall(int32_t& code, uint16_t& position);

    // Emitters; each answers the offset of the instruction's second byte, or -1 (and marks the
    // compile as failed) when the instruction does not fit.
    int32_t EmitPlmCodeByte(uint8_t opcode);
    int32_t EmitPlmCodePair(uint8_t opcode, uint8_t count);
    int32_t EmitPlmCodeShort(uint8_t opcode, uint16_t value);
    int32_t EmitPlmCodeFloat(uint8_t opcode, float value);

    void Rewind() { readPosition_ = 0; }
    bool NeedsSmoothedInputs() const { return CodeNeedsSmoothedInputs(code_.data(), codeLength_); }
    uint8_t* Code() { return code_.data(); }
    const uint8_t* Code() const { return code_.data(); }
    int32_t CodeLength() const { return codeLength_; }

private:
    using Level = bool (CPLMMathParser::*)(int32_t&, uint16_t&, bool);
    // The left-associative loop of one level: either operator, one operand of `operand` with the
    // single flag, then the operator's opcode.
    bool ParseOperators(int32_t& code, uint16_t& position, int32_t first, uint8_t firstOp, int32_t second,
                        uint8_t secondOp, Level operand);
    const TOKEN* Current() const { return tokenizer_->Token(cursor_); }
    bool AtEnd() const { return cursor_ >= tokenCount_; }
    void Note(int32_t& code, uint16_t& position, int32_t noted)
    {
        code = noted;
        position = cursor_;
    }
    bool Fits(uint32_t n) const { return static_cast<uint32_t>(codeLength_) + n <= kPlmCodeAreaSize; }

    CPLMTokenizer* tokenizer_;
    uint16_t cursor_ = 0;
    std::array<uint8_t, kPlmCodeAreaSize> code_{};
    int32_t codeLength_ = 0;
    uint16_t tokenCount_ = 0;
    int32_t readPosition_ = 0;
    bool overflow_ = false;
};
