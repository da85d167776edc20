/*
 * Answers three questions about one constant table: which code and argument count belong to a
 * name, which row sits at an index, and which argument pattern belongs to a code. The two searches
 * walk the rows in order and stop at the end row, so that row has to stay last. Nothing is changed
 * after load, so calls need no order and share only the table.
 */
#include "kel-lib-streams-db/src/formats/MathFunctions.h"

// Constant-initialised: nothing runs or allocates at load. Code 87 is not used.
constinit const std::array<SMathFunctionDef, kMathFunctionRows> g_mathFunctions = {{
    {64, L"sqrt", 1, L"(ChanOrValGreaterOrEqualToZero)"},
    {65, L"exp", 1, L"(ChanOrVal)"},
    {66, L"log", 1, L"(ChanOrValGreaterThanZero)"},
    {67, L"ln", 1, L"(ChanOrValGreaterThanZero)"},
    {68, L"sin", 1, L"(ChanOrValRadians)"},
    {69, L"cos", 1, L"(ChanOrValRadians)"},
    {70, L"tan", 1, L"(ChanOrValRadians)"},
    {71, L"asin", 1, L"(ChanOrValBetweenMinusOneAndPlusOne)"},
    {72, L"acos", 1, L"(ChanOrValBetweenMinusOneAndPlusOne)"},
    {73, L"atan", 1, L"(ChanOrValBetweenMinusOneAndPlusOne)"},
    {74, L"abs", 1, L"(ChanOrVal)"},
    {75, L"deriv", 1, L"(ChanOrVal)"},
    {76, L"integ", 1, L"(ChanOrVal)"},
    {77, L"lap_integ", 1, L"(ChanOrVal)"},
    {78, L"min", 2, L"(ChanOrVal,ChanOrVal)"},
    {79, L"med", 2, L"(ChanOrVal,ChanOrVal)"},
    {80, L"max", 2, L"(ChanOrVal,ChanOrVal)"},
    {81, L"high_pass", 2, L"(ChanOrVal,LowThreshold)"},
    {82, L"low_pass", 2, L"(ChanOrVal,HighThreshold)"},
    {83, L"band_pass", 3, L"(ChanOrVal,LowThreshold,HighThreshold)"},
    {84, L"bit_and", 2, L"(ChanOrVal,ChanOrVal)"},
    {85, L"bit_or", 2, L"(ChanOrVal,ChanOrVal)"},
    {86, L"bit_xor", 2, L"(ChanOrVal,ChanOrVal)"},
    {88, L"time", 0, L""},
    {89, L"bike_angle", 2, L"(SPEED,GYRO)"},
    {90, L"gear", 4, L"(RPM,SPEED,minGearN,maxGearN)"},
    {91, L"slip", 2, L"(RPM,SPEED)"},
    {92, L"bike_acclat", 2, L"(SPEED,GYRO)"},
    {93, L"bike_cornrad", 2, L"(SPEED,GYRO)"},
    {94, L"GT", 2, L"(Greater,than)"},
    {95, L"GE", 2, L"(GreaterOrEqual,to)"},
    {96, L"LT", 2, L"(Lower,than)"},
    {97, L"LE", 2, L"(LowerOrEqual,to)"},
    {98, L"EQ", 2, L"(Equal,to)"},
    {99, L"NE", 2, L"(Different,from)"},
    {100, L"IF", 3, L"(condition,ifTrue,ifFalse)"},
    {101, L"atan2", 2, L"(ChanOrVal_X,ChanOrVal_Y)"},
    {kMathFunctionEndCode, L"", 0, L"()"},
}};

int32_t FindMathFunction(std::wstring_view name, uint16_t& argCount)
{
    for (const SMathFunctionDef& row : g_mathFunctions)
    {
        // Tested before the name: the end row's name is empty, so an empty `name` would otherwise
        // match it and set argCount to 0.
        if (row.code == kMathFunctionEndCode)
            break;
        if (row.name == name)
        {
            argCount = row.argCount;
            return row.code;
        }
    }
    return kMathFunctionEndCode;
}

const SMathFunctionDef& GetMathFunctionByIndex(uint16_t index)
{
    // An index is a position, not a code less 64: the gap at 87 puts code 88 at index 23. Index 40
    // is clamped to 37, the end row, so a caller can count up until it sees the end code.
    return g_mathFunctions[index < kMathFunctionRows ? index : kMathFunctionRows - 1];
}

int32_t GetMathFunctionHint(int32_t code, std::wstring& pattern)
{
    for (const SMathFunctionDef& row : g_mathFunctions)
    {
        // Leaving before the comparison keeps code 102 from matching the end row and overwriting
        // pattern with "()".
        if (row.code == kMathFunctionEndCode)
            break;
        if (row.code == code)
        {
            // The pattern can be empty on a match too (code 88), so callers tell success by the
            // returned code.
            pattern.assign(row.argPattern);
            return row.code;
        }
    }
    return kMathFunctionEndCode;
}
