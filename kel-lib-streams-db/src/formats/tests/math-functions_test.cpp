/*
 * Checks a table of math functions through its three lookups: name to code and argument count,
 * code to hint pattern, and index to row. The table closes with an end row of code 102, which
 * doubles as the answer for a failed lookup; on a miss the caller's output argument keeps its old
 * value. The last test walks the table by index and feeds each name back into the name lookup, so
 * the two must agree.
 */
#include "kel-lib-streams-db/src/formats/MathFunctions.h"

#include <gtest/gtest.h>
#include <set>

TEST(MathFunctionsTest, FindsNamesExactly)
{
    struct Case
    {
        const wchar_t* name;
        int32_t code;
        uint16_t argCount; // 77: left unchanged
    };
    const Case cases[] = {
        {L"sqrt", 64, 1},   {L"time", 88, 0}, {L"band_pass", 83, 3}, {L"gear", 90, 4},
        {L"atan2", 101, 2}, {L"IF", 100, 3},  {L"Sqrt", 102, 77},    {L"sqrt ", 102, 77},
        {L"", 102, 77},     {L"if", 102, 77}, {L"sqr", 102, 77},
    };
    for (const Case& c : cases)
    {
        uint16_t argCount = 77;
        EXPECT_EQ(FindMathFunction(c.name, argCount), c.code) << c.name;
        EXPECT_EQ(argCount, c.argCount) << c.name;
    }
}

TEST(MathFunctionsTest, HintIsFoundByCodeButNeverForTheEndRow)
{
    struct Case
    {
        int32_t code;
        int32_t result;
        const wchar_t* pattern;
    };
    const Case cases[] = {
        {64, 64, L"(ChanOrValGreaterOrEqualToZero)"},
        {88, 88, L""},
        {101, 101, L"(ChanOrVal_X,ChanOrVal_Y)"},
        {87, 102, L"unchanged"},
        {102, 102, L"unchanged"},
        {0, 102, L"unchanged"},
    };
    for (const Case& c : cases)
    {
        std::wstring pattern = L"unchanged";
        EXPECT_EQ(GetMathFunctionHint(c.code, pattern), c.result) << c.code;
        EXPECT_EQ(pattern, c.pattern) << c.code;
    }
}

TEST(MathFunctionsTest, TableHoldsUniqueNamesAndEndsWithTheEndRow)
{
    std::set<std::wstring_view> names;
    std::set<int32_t> codes;
    // The bound i + 1 leaves out the end row, whose empty name and code 102 would fail the checks
    // in the loop.
    for (size_t i = 0; i + 1 < kMathFunctionRows; ++i)
    {
        const SMathFunctionDef& row = GetMathFunctionByIndex(static_cast<uint16_t>(i));
        EXPECT_NE(row.code, kMathFunctionEndCode);
        EXPECT_FALSE(row.name.empty());
        EXPECT_TRUE(names.insert(row.name).second) << i;
        EXPECT_TRUE(codes.insert(row.code).second) << i;
        // Every name finds its own row.
        uint16_t argCount = 0;
        EXPECT_EQ(FindMathFunction(row.name, argCount), row.code);
        EXPECT_EQ(argCount, row.argCount);
    }
    // Codes lie between 64 and 101 with 87 left out, which allows 37 distinct codes. Index 37
    // therefore gives the end row, and so does an index past it.
    EXPECT_EQ(codes.count(87), 0u);
    EXPECT_EQ(*codes.begin(), 64);
    EXPECT_EQ(*codes.rbegin(), 101);
    for (uint16_t index : {uint16_t{37}, uint16_t{38}, uint16_t{65535}})
    {
        const SMathFunctionDef& end = GetMathFunctionByIndex(index);
        EXPECT_EQ(end.code, 102);
        EXPECT_TRUE(end.name.empty());
        EXPECT_EQ(end.argCount, 0);
        EXPECT_EQ(end.argPattern, L"()");
    }
    EXPECT_EQ(GetMathFunctionByIndex(13).name, L"lap_integ");
    EXPECT_EQ(GetMathFunctionByIndex(23).name, L"time");
}
