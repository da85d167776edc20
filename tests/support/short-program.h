#pragma once
// A program every system has that ends at once with a chosen exit code, for tests that start a
// real process: its name, its arguments and the same arguments as one parameter text.
#include <string>
#include <vector>

namespace testsupport
{
struct ShortProgram
{
    std::wstring program;
    std::vector<std::wstring> args;
    std::wstring parameters;
};

inline ShortProgram ExitsWith(int code)
{
    const std::wstring exit = L"exit " + std::to_wstring(code);
#if defined(_WIN32)
    return {L"cmd.exe", {L"/c", exit}, L"/c " + exit};
#else
    return {L"sh", {L"-c", exit}, L"-c \"" + exit + L"\""};
#endif
}
} // namespace testsupport
