// The formatting engine against the C library on the same conversions. Each pair formats the same
// arguments into a fixed buffer (the log path) or into a string; the C formats differ only where
// the C library spells a wide text argument "%ls" instead of "%s".
#include "kel-lib-util-func/src/text/format-string.h"

#include <benchmark/benchmark.h>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

namespace
{
// Each case is a generic lambda that holds the formats and arguments of one call and passes them
// to whatever callable it is given. A runner supplies that callable: the engine runners call the
// formatting engine, the C runners call swprintf or snprintf, so both sides of a pair work on
// identical arguments. The runners add up the length of the output and report it as bytes
// processed. These strings live for the whole run, which keeps the c_str() pointers in the cases
// valid.
const std::wstring kWideName = L"Channel RPM front-left";
const std::string kNarrowName = "Channel RPM front-left";
const std::wstring kLongWide(1000, L'w');
const std::string kLongNarrow(1000, 'n');

// FormatWBufferV takes a va_list, so this variadic wrapper turns the runner's argument pack into
// one. The arguments undergo the usual promotions, and their types must match the format, as with
// printf.
size_t EngineW(wchar_t* buf, size_t cap, const wchar_t* f, ...)
{
    va_list a;
    va_start(a, f);
    size_t n = FormatWBufferV(buf, cap, f, a);
    va_end(a);
    return n;
}

// The wide cases: engine format, C format, and a call that passes the same arguments to both.
template <class Call>
void RunEngineWide(benchmark::State& state, Call call)
{
    wchar_t buf[4096];
    size_t units = 0;
    for (auto _ : state)
    {
        // The callable receives both formats and uses the first. Its result travels back through
        // the case's return statement, which is why the wide cases return f(...).
        units += call([&](const wchar_t* engineFormat, const wchar_t*, auto... args) {
            return EngineW(buf, std::size(buf), engineFormat, args...);
        });
        benchmark::DoNotOptimize(buf);
    }
    state.SetBytesProcessed(static_cast<int64_t>(units * sizeof(wchar_t)));
}

// Same loop as RunEngineWide, but the callable takes the second format, the one spelled for the C
// library.
template <class Call>
void RunCWide(benchmark::State& state, Call call)
{
    wchar_t buf[4096];
    size_t units = 0;
    for (auto _ : state)
    {
        units += call([&](const wchar_t*, const wchar_t* cFormat, auto... args) {
            int n = std::swprintf(buf, std::size(buf), cFormat, args...);
            // swprintf returns a negative number on an error or when the text does not fit. Cast
            // directly to size_t it would ruin the total, so it counts as 0.
            return n < 0 ? size_t{0} : static_cast<size_t>(n);
        });
        benchmark::DoNotOptimize(buf);
    }
    state.SetBytesProcessed(static_cast<int64_t>(units * sizeof(wchar_t)));
}

// The narrow cases return nothing, so the length is read from the string after the call. The
// string lives across iterations and can keep its capacity.
template <class Call>
void RunEngineNarrow(benchmark::State& state, Call call)
{
    std::string out;
    size_t bytes = 0;
    for (auto _ : state)
    {
        call([&](const char* format, auto... args) { FormatString(out, format, args...); });
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// The C library's way to the same string: measure, size the string, format.
template <class Call>
void RunCNarrow(benchmark::State& state, Call call)
{
    std::string out;
    size_t bytes = 0;
    for (auto _ : state)
    {
        call([&](const char* format, auto... args) {
            char buf[4096];
            // snprintf returns the full length even when it had to cut the text, so this one call
            // both measures and, for results below 4096 bytes, formats. The longest narrow case
            // here gives 1002 bytes and takes the short path.
            int n = std::snprintf(buf, sizeof buf, format, args...);
            if (n >= 0 && static_cast<size_t>(n) < sizeof buf)
                out.assign(buf, static_cast<size_t>(n));
            else if (n >= 0)
            {
                out.resize(static_cast<size_t>(n));
                // The size passed includes the terminator, which lands on the null that
                // std::string already keeps behind its last character.
                std::snprintf(out.data(), out.size() + 1, format, args...);
            }
        });
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Gives "Can't open file Channel RPM front-left: error 13 (deadbeef) after 1.250 s", 73 units per
// call.
auto kWideMessage = [](auto f) {
    return f(L"Can't open file %s: error %d (%08x) after %.3f s", L"Can't open file %ls: error %d (%08x) after %.3f s",
             kWideName.c_str(), 13, 0xdeadbeefu, 1.25);
};
// Covers sign, a value above the int range, right and left padding and a 64-bit argument: 7
// becomes "    7" and 255 becomes "ff" followed by six spaces.
auto kWideIntegers = [](auto f) {
    return f(L"%d %u %5d %-8x|%lld", L"%d %u %5d %-8x|%lld", -42, 4000000000u, 7, 255u, 123456789012LL);
};
auto kWideFloats = [](auto f) {
    return f(L"%f %.2f %g %e", L"%f %.2f %g %e", 3.14159265, -0.005, 1e-5, 6.02214076e23);
};
// Narrow text in a wide format: the engine spells it %S, while swprintf takes a char pointer for a
// plain %s.
auto kWideNarrowText = [](auto f) { return f(L"Bad param in %S", L"Bad param in %s", kNarrowName.c_str()); };
auto kWideLongText = [](auto f) { return f(L"%s", L"%ls", kLongWide.c_str()); };

// Narrow cases need only one format, since both sides read %s as char text. This one gives
// "Channel RPM front-left/0017-chunk".
auto kNarrowMessage = [](auto f) { f("%s/%04d-%s", kNarrowName.c_str(), 17, "chunk"); };
auto kNarrowNumbers = [](auto f) { f("%d;%u;%.3f;%g;%x", -42, 4000000000u, 2.5, 0.1, 0xabcdu); };
auto kNarrowLongText = [](auto f) { f("<%s>", kLongNarrow.c_str()); };

// BENCHMARK needs a named function, so each pair wraps one case in its two runners. A new case
// needs both wrappers and both registrations below.
void BM_FormatWBuffer_Message(benchmark::State& s) { RunEngineWide(s, kWideMessage); }
void BM_Swprintf_Message(benchmark::State& s) { RunCWide(s, kWideMessage); }
void BM_FormatWBuffer_Integers(benchmark::State& s) { RunEngineWide(s, kWideIntegers); }
void BM_Swprintf_Integers(benchmark::State& s) { RunCWide(s, kWideIntegers); }
void BM_FormatWBuffer_Floats(benchmark::State& s) { RunEngineWide(s, kWideFloats); }
void BM_Swprintf_Floats(benchmark::State& s) { RunCWide(s, kWideFloats); }
void BM_FormatWBuffer_NarrowText(benchmark::State& s) { RunEngineWide(s, kWideNarrowText); }
void BM_Swprintf_NarrowText(benchmark::State& s) { RunCWide(s, kWideNarrowText); }
void BM_FormatWBuffer_LongText(benchmark::State& s) { RunEngineWide(s, kWideLongText); }
void BM_Swprintf_LongText(benchmark::State& s) { RunCWide(s, kWideLongText); }

void BM_FormatString_Message(benchmark::State& s) { RunEngineNarrow(s, kNarrowMessage); }
void BM_Snprintf_Message(benchmark::State& s) { RunCNarrow(s, kNarrowMessage); }
void BM_FormatString_Numbers(benchmark::State& s) { RunEngineNarrow(s, kNarrowNumbers); }
void BM_Snprintf_Numbers(benchmark::State& s) { RunCNarrow(s, kNarrowNumbers); }
void BM_FormatString_LongText(benchmark::State& s) { RunEngineNarrow(s, kNarrowLongText); }
void BM_Snprintf_LongText(benchmark::State& s) { RunCNarrow(s, kNarrowLongText); }

// A wide target string, as FormatWString fills it.
void BM_FormatWString_Message(benchmark::State& state)
{
    std::wstring out;
    size_t units = 0;
    for (auto _ : state)
    {
        // Repeats the format and arguments of kWideMessage, so its rate can be set against
        // BM_FormatWBuffer_Message. Change the two together.
        FormatWString(out, L"Can't open file %s: error %d (%08x) after %.3f s", kWideName.c_str(), 13, 0xdeadbeefu,
                      1.25);
        units += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(units * sizeof(wchar_t)));
}
} // namespace

BENCHMARK(BM_FormatWBuffer_Message);
BENCHMARK(BM_Swprintf_Message);
BENCHMARK(BM_FormatWBuffer_Integers);
BENCHMARK(BM_Swprintf_Integers);
BENCHMARK(BM_FormatWBuffer_Floats);
BENCHMARK(BM_Swprintf_Floats);
BENCHMARK(BM_FormatWBuffer_NarrowText);
BENCHMARK(BM_Swprintf_NarrowText);
BENCHMARK(BM_FormatWBuffer_LongText);
BENCHMARK(BM_Swprintf_LongText);
BENCHMARK(BM_FormatWString_Message);
BENCHMARK(BM_FormatString_Message);
BENCHMARK(BM_Snprintf_Message);
BENCHMARK(BM_FormatString_Numbers);
BENCHMARK(BM_Snprintf_Numbers);
BENCHMARK(BM_FormatString_LongText);
BENCHMARK(BM_Snprintf_LongText);

BENCHMARK_MAIN();
