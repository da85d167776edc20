// CPLMMathParser: the grammar of math-channel expressions and its code emitters.
#include "kel-lib-streams-db/src/formats/plm/sensors/PLMMathParser.h"

#include <cstring>

#include "kel-lib-util-func/src/text/byte-order.h"

// Compiles the tokenizer's list into postfix byte code: operands are emitted first and their
// operator or function after them, ready for a stack evaluator. Compile resets the shared cursor
// and code area, then descends from ParseExpression (plus and minus) through ParseTerm (times and
// divide) to ParseFactor (values, brackets, calls and powers). The parse methods advance one
// cursor and the emitters append at one code length, so the order of calls is the order of the
// code. An emitter that runs out of space only sets a flag, which Compile checks after the parse.
bool CodeNeedsSmoothedInputs(const uint8_t* code, int32_t length)
{
    bool found = false;
    WalkPlmCode(code, length, [&](uint8_t op, uint32_t) {
        found = op >= kPlmOpBikeAngle && op <= kPlmOpBikeCornRad;
        return !found;
    });
    return found;
}

// This instruction has no second byte, so the offset answered is where the next one will start.
int32_t CPLMMathParser::EmitPlmCodeByte(uint8_t opcode)
{
    if (!Fits(1))
        return overflow_ = true, -1;
    code_[codeLength_++] = opcode;
    return codeLength_;
}

int32_t CPLMMathParser::EmitPlmCodePair(uint8_t opcode, uint8_t count)
{
    if (!Fits(2))
        return overflow_ = true, -1;
    code_[codeLength_] = opcode;
    code_[codeLength_ + 1] = count;
    codeLength_ += 2;
    return codeLength_ - 1;
}

// Row input 7 is stored as 3, 1, 7, 0. The operand's place at offset 2 is relied on by
// CollectInputs, which rewrites it there.
int32_t CPLMMathParser::EmitPlmCodeShort(uint8_t opcode, uint16_t value)
{
    if (!Fits(4))
        return overflow_ = true, -1;
    code_[codeLength_] = opcode;
    code_[codeLength_ + 1] = 1;
    WriteLE<uint16_t>(&code_[codeLength_ + 2], value);
    codeLength_ += 4;
    return codeLength_ - 3;
}

// Opcode, count byte and four value bytes make the 6 that PlmInstructionLength gives for a
// literal; the two must change together.
int32_t CPLMMathParser::EmitPlmCodeFloat(uint8_t opcode, float value)
{
    if (!Fits(6))
        return overflow_ = true, -1;
    code_[codeLength_] = opcode;
    code_[codeLength_ + 1] = 1;
    WriteLE<float>(&code_[codeLength_ + 2], value);
    codeLength_ += 6;
    return codeLength_ - 5;
}

bool CPLMMathParser::Compile(int32_t& code, uint16_t& position)
{
    // Limited to 16 bits because the cursor and the reported position are 16 bits wide.
    tokenCount_ = static_cast<uint16_t>(std::min<size_t>(tokenizer_->TokenCount(), UINT16_MAX));
    if (tokenCount_ < 2)
    {
        code = kPlmMathEmpty;
        position = 0;
        return false;
    }
    code_.fill(0);
    cursor_ = 0;
    codeLength_ = 0;
    overflow_ = false;
    code = kPlmMathOk;
    const bool parsed = ParseExpression(code, position, false);
    std::array<uint32_t, 256> occurrences{};
    // Counts the instructions by opcode; walking by instruction keeps operand bytes from being
    // taken for opcodes.
    WalkPlmCode(code_.data(), codeLength_, [&](uint8_t op, uint32_t) { return ++occurrences[op], true; });
    bool tooManyStates = false;
    // The limit applies to each function separately: 50 deriv and 50 integ calls pass, a 51st
    // deriv fails the compile.
    for (uint8_t op : {kPlmOpDeriv, kPlmOpInteg, kPlmOpLapInteg, kPlmOpTime, kPlmOpGear, kPlmOpSlip})
        tooManyStates = tooManyStates || occurrences[op] > kPlmStateSlots;
    if (!parsed || overflow_ || tooManyStates)
    {
        code = kPlmMathFailed;
        // After an overflow, shorter instructions may still have been appended behind the one left
        // out, so the code is dropped. A plain parse failure keeps the partial code, so a nonzero
        // CodeLength does not mean success.
        if (overflow_ || tooManyStates)
            codeLength_ = 0;
        return false;
    }
    // Replaces a code noted during the parse, so the caller does not see it after a successful
    // compile.
    code = kPlmMathOk;
    position = tokenCount_;
    return true;
}

// With `single` set it reads one signed term and leaves a following plus or minus to the caller's
// loop.
bool CPLMMathParser::ParseExpression(int32_t& code, uint16_t& position, bool single)
{
    if (AtEnd())
        return Note(code, position, kPlmMathFailed), false;
    bool negate = false;
    if (Current()->IsOperator(kPlmOpMinus))
    {
        negate = true;
        ++cursor_;
    }
    if (!ParseTerm(code, position, false))
        return false;
    // The sign covers the whole first term but not what follows: -a^2 + b gives a, 2, pow, -1,
    // mul, b, add.
    if (negate)
    {
        EmitPlmCodeFloat(kPlmOpLiteral, -1.0f);
        EmitPlmCodeByte(kPlmOpMul);
    }
    return single || ParseOperators(code, position, kPlmOpPlus, kPlmOpAdd, kPlmOpMinus, kPlmOpSub,
                                    &CPLMMathParser::ParseExpression);
}

// Emitting the operator after each single operand makes the level left-associative: 8 - 3 - 2
// becomes 8, 3, sub, 2, sub, which is 3. If the operand took the rest of the chain, the result
// would be 7.
bool CPLMMathParser::ParseOperators(int32_t& code, uint16_t& position, int32_t first, uint8_t firstOp, int32_t second,
                                    uint8_t secondOp, Level operand)
{
    while (!AtEnd())
    {
        const TOKEN* t = Current();
        const bool isFirst = t->IsOperator(first);
        if (!isFirst && !t->IsOperator(second))
            break;
        ++cursor_;
        if (!(this->*operand)(code, position, true))
            return false;
        EmitPlmCodeByte(isFirst ? firstOp : secondOp);
    }
    return true;
}

bool CPLMMathParser::ParseTerm(int32_t& code, uint16_t& position, bool single)
{
    if (AtEnd())
        return Note(code, position, kPlmMathFailed), false;
    // The factor is read in full even when `single` is set, so powers bind before times: 2 * 3^2
    // is 18.
    if (!ParseFactor(code, position, false))
        return false;
    return single ||
           ParseOperators(code, position, kPlmOpTimes, kPlmOpMul, kPlmOpDivide, kPlmOpDiv, &CPLMMathParser::ParseTerm);
}

bool CPLMMathParser::ParseFactor(int32_t& code, uint16_t& position, bool single)
{
    if (AtEnd())
        return Note(code, position, kPlmMathFailed), false;
    const TOKEN* t = Current();
    switch (t->type)
    {
    case kPlmTokDelimiter:
        if (t->IsDelimiter(kPlmDelimOpen))
        {
            ++cursor_;
            if (!ParseExpression(code, position, false))
                return false;
            // Running out of tokens before the closing bracket is a hard failure, while another
            // token in its place is only noted and stays unread.
            if (AtEnd())
                return Note(code, position, kPlmMathFailed), false;
            if (Current()->IsDelimiter(kPlmDelimClose))
                ++cursor_;
            else
                Note(code, position, kPlmMathNoCloseBracket);
        }
        break;
    case kPlmTokIdentifier:
    {
        const auto* id = static_cast<const IdentifierToken*>(t);
        const uint8_t op = id->code == kPlmIdentOther        ? kPlmOpInputOther
                           : id->code == kPlmIdentRow        ? kPlmOpInputRow
                           : id->code == kPlmIdentDefinition ? kPlmOpInputDefinition
                                                             : 0;
        if (op != 0)
        {
            // The index is the row number given to RegisterIdentifiers, and holds until
            // CollectInputs replaces it.
            EmitPlmCodeShort(op, static_cast<uint16_t>(t->index));
            ++cursor_;
        }
        break;
    }
    case kPlmTokFunction:
        if (!ParseFunctionCall(code, position))
            return false;
        break;
    case kPlmTokNumber:
        EmitPlmCodeFloat(kPlmOpLiteral, t->number);
        ++cursor_;
        break;
    case kPlmTokConstant:
        // The code stores the constant's index, not its value, so it depends on the tokenizer's
        // constant list staying unchanged.
        EmitPlmCodeShort(kPlmOpConstant, static_cast<uint16_t>(t->index));
        ++cursor_;
        break;
    default: Note(code, position, kPlmMathBadElement); break;
    }
    if (single)
        return true;
    // The right operand is read without its own power loop, so powers group from the left: 2^3^2
    // is 8^2 = 64.
    while (!AtEnd() && Current()->IsOperator(kPlmOpPower))
    {
        ++cursor_;
        if (!ParseFactor(code, position, true))
            return false;
        EmitPlmCodeByte(kPlmOpPow);
    }
    return true;
}

bool CPLMMathParser::ParseFunctionCall(int32_t& code, uint16_t& position)
{
    if (AtEnd() || Current()->type != kPlmTokFunction)
        return Note(code, position, kPlmMathFailed), false;
    // Both values come from the function's token and must be read before the cursor moves on. The
    // number of arguments parsed is the token's, not a count of those in the text.
    const uint16_t n = Current()->argCount;
    const int32_t opcode = Current()->GetOpcode();
    ++cursor_;
    if (AtEnd())
        return Note(code, position, kPlmMathFailed), false;
    if (!Current()->IsDelimiter(kPlmDelimOpen))
        Note(code, position, kPlmMathNoOpenBracket);
    ++cursor_;
    // Arguments are full expressions and are emitted in written order. A function of no arguments
    // skips the loop and needs only its brackets.
    for (uint16_t i = 0; i < n; ++i)
    {
        if (!ParseExpression(code, position, false))
            return Note(code, position, kPlmMathFailed), false;
        if (i + 1 < n)
        {
            if (AtEnd())
                return Note(code, position, kPlmMathFailed), false;
            // Without a comma the cursor stays, so the next argument starts at that very token.
            if (Current()->IsDelimiter(kPlmDelimComma))
                ++cursor_;
            else
                Note(code, position, kPlmMathNoComma);
        }
    }
    if (AtEnd())
        return Note(code, position, kPlmMathFailed), false;
    if (!Current()->IsDelimiter(kPlmDelimClose))
        Note(code, position, kPlmMathNoCloseBracket);
    ++cursor_;
    EmitPlmCodePair(static_cast<uint8_t>(opcode), static_cast<uint8_t>(n));
    return true;
}
