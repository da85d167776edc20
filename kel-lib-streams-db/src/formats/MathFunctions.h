#pragma once
// The vocabulary of the functions that math-channel expressions may call: one constant table of
// 37 functions and an end row (code 102, empty name) at which every search stops without a match.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct SMathFunctionDef
{
    int32_t code;
    std::wstring_view name; // as written in expressions, case-sensitive
    uint16_t argCount;
    std::wstring_view argPattern;
};

inline constexpr int32_t kMathFunctionEndCode = 102;
inline constexpr size_t kMathFunctionRows = 38;

extern const std::array<SMathFunctionDef, kMathFunctionRows> g_mathFunctions;

// The code of the function named exactly `name`, its argument count in argCount; the end code
// with argCount unchanged when no function has that name.
int32_t FindMathFunction(std::wstring_view name, uint16_t& argCount);

// The row of that index; indices past the table give the end row.
const SMathFunctionDef& GetMathFunctionByIndex(uint16_t index);

// The argument pattern of the function with that code, copied into pattern, and the code; the end
// code with pattern unchanged when no function has it (the end code itself included).
int32_t GetMathFunctionHint(int32_t code, std::wstring& pattern);
