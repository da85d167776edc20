// Scalars, vectors, the minimal standard random-number generator and the C-string trimmers.
#include "numerics/src/failure-report.h"
#include "numerics/src/numerics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <utility>

using numerics_detail::FailureReport;

namespace
{
// Just under 1 / (2^31 - 1), so a seed from 1 to 2^31 - 2 scales to a value strictly between 0 and
// 1.
constexpr double kUnit = 4.656612875e-10;

// One step of seed = 16807·seed mod (2^31 - 1), by Schrage's factorisation so that no product
// leaves 32 bits: 16807·127773 + 2836 = 2^31 - 1.
int NextSeed(int seed)
{
    // For seed = 127773, k is 1 and next starts as 16807·0 - 2836 = -2836; adding the modulus
    // gives 2147480811, which is 16807·127773.
    const int k = seed / 127773;
    int next = 16807 * (seed - k * 127773) - k * 2836;
    if (next < 0)
        next += 2147483647;
    // Seeds from 1 to 2^31 - 2 stay in that range, while 0 maps to itself, so a zero seed would
    // never leave zero.
    return next;
}

// The cast matters: std::isspace is undefined for negative values other than EOF, which a plain
// char may hold.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
} // namespace

// Compares signs rather than multiplying, since the product of two tiny values can underflow to 0.
// The result is 0 if either argument is zero or NaN.
int SIGN_AGREEMENT(double a, double b)
{
    if ((a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0))
        return 1;
    if ((a > 0.0 && b < 0.0) || (a < 0.0 && b > 0.0))
        return -1;
    return 0;
}

double R8_LARGER(double a, double b) { return a > b ? a : b; }

double R8_SMALLER(double a, double b) { return a > b ? b : a; }

// Advances the caller's seed, which must not be 0.
double R8_UNIFORM_UNIT(int& seed)
{
    seed = NextSeed(seed);
    return seed * kUnit;
}

// The caller owns the array and frees it with delete[]. An n of 0 or less still yields a non-null,
// empty array, so null means only a zero seed. The seed is left at the last draw, so a further
// call continues the sequence.
double* R8VEC_UNIFORM_NEW(int n, double a, double b, int& seed)
{
    if (seed == 0)
    {
        FailureReport("R8VEC_UNIFORM_NEW").Line("  Input value of SEED = 0.");
        return nullptr;
    }
    double* r = new double[n > 0 ? n : 0];
    for (int i = 0; i < n; ++i)
    {
        seed = NextSeed(seed);
        r[i] = seed * (b - a) * kUnit + a;
    }
    return r;
}

// Weights both ends by their distance: n = 5 from 0 to 8 gives (3·0 + 1·8) / 4 = 2 at i = 1. A
// single point takes the midpoint, because the general formula would divide by zero.
double* R8VEC_EVENLY_SPACED(int n, double lo, double hi)
{
    double* a = new double[n];
    if (n == 1)
        a[0] = 0.5 * (lo + hi);
    else
        for (int i = 0; i < n; ++i)
            a[i] = ((n - 1 - i) * lo + i * hi) / (n - 1);
    return a;
}

double* R8VEC_ONE_TO_N(int n)
{
    double* a = new double[n];
    for (int i = 0; i < n; ++i)
        a[i] = i + 1;
    return a;
}

void R8VEC_CLEAR(int n, double a[])
{
    for (int i = 0; i < n; ++i)
        a[i] = 0.0;
}

// After pass i, a[i] holds the smallest of the entries from i on. The time grows with the square
// of n.
void R8VEC_SORT_ASCENDING(int n, double a[])
{
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (a[j] < a[i])
                std::swap(a[i], a[j]);
}

// Returns 0 if all entries are equal, 1 for nondecreasing, 2 for strictly increasing, 3 for
// nonincreasing, 4 for strictly decreasing and -1 for no order.
int R8VEC_MONOTONY(int n, const double a[])
{
    int order = 0, i = 1;
    // The first entry that differs from the first one sets the direction.
    for (; i < n; ++i)
        if (a[0] < a[i])
        {
            // A difference only after the second entry means that the data start with equal
            // values, which rules out strict order.
            order = i == 1 ? 2 : 1;
            break;
        }
        else if (a[i] < a[0])
        {
            order = i == 1 ? 4 : 3;
            break;
        }
    if (order == 0)
        return 0;
    for (++i; i < n; ++i)
    {
        const bool up = order <= 2;
        if (up ? a[i] < a[i - 1] : a[i - 1] < a[i])
            return -1;
        // A tie weakens 2 to 1 or 4 to 3, which keeps the direction: 1, 2, 2, 3 ends as 1.
        if (a[i] == a[i - 1] && (order == 2 || order == 4))
            --order;
    }
    return order;
}

// An entry counts if it is more than tol from every earlier one, counted or not. With tol = 1, the
// values 0, 0.8, 1.6 give 1, since 1.6 is close to 0.8.
int R8VEC_COUNT_UNEQUAL(int n, const double a[], double tol)
{
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        bool unequal = true;
        for (int j = 0; j < i && unequal; ++j)
            if (!(std::fabs(a[i] - a[j]) > tol))
                unequal = false;
        if (unequal)
            ++count;
    }
    return count;
}

// Indices are 1-based with right = left + 1. For t = {0, 1, 2}, 0.5 gives 1 and 2, and 5 gives the
// last pair, 2 and 3.
void R8VEC_BRACKET_SCAN(int n, const double t[], double tval, int& left, int& right)
{
    for (int i = 2; i <= n - 1; ++i)
        if (tval < t[i - 1])
        {
            left = i - 1;
            right = i;
            return;
        }
    left = n - 1;
    right = n;
}

// On entry left is a guess, on return the 1-based interval. The guess and its neighbours are tried
// before the binary search, so passing back the last result makes nearby lookups cheap.
int R8VEC_BRACKET3(int n, const double t[], double tval, int& left)
{
    if (n < 2)
    {
        FailureReport("R8VEC_BRACKET3").Line("  N must be at least 2.");
        return 1;
    }
    // Interval L holds [t[L - 1], t[L]); the first also holds what lies below, the last what
    // lies above.
    auto holds = [&](int l) { return (l == 1 || tval >= t[l - 1]) && (l == n - 1 || tval < t[l]); };
    if (left < 1 || left > n - 1)
        left = (n + 1) / 2;
    if (holds(left))
        return 0;
    if (left > 1 && holds(left - 1))
    {
        --left;
        return 0;
    }
    if (left < n - 1 && holds(left + 1))
    {
        ++left;
        return 0;
    }
    // The intervals already tried are left out: with n = 10 and left = 5, the search covers 1 to 3
    // or 7 to 9.
    int lo, hi;
    if (tval < t[left - 1])
    {
        lo = 1;
        hi = left - 2;
    }
    else
    {
        lo = left + 2;
        hi = n - 1;
    }
    // The first interval whose right end lies beyond tval.
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if (tval < t[mid])
            hi = mid;
        else
            lo = mid + 1;
    }
    // A tval that compares with nothing (NaN) leaves the searched side empty, and lo one past it;
    // the interval must still name two abscissas of the table.
    left = std::clamp(lo, 1, n - 1);
    return 0;
}

void R8VEC_PRINT_TITLED(int n, const double a[], const char* title)
{
    std::cout << "\n" << title << "\n\n";
    for (int i = 0; i < n; ++i)
        std::cout << std::setw(6) << i + 1 << "  " << std::setw(14) << a[i] << "\n";
}

// Shifts the text within its own buffer and returns the same pointer. Text of only white space is
// left as it is.
char* TrimLeftCString(char* text, size_t capacity)
{
    if (text == nullptr || capacity == 0)
        return text;
    size_t skip = 0;
    while (skip < capacity && text[skip] != '\0' && IsBlank(text[skip]))
        ++skip;
    if (skip == 0 || skip >= capacity || text[skip] == '\0')
        return text; // nothing to cut, or nothing but white space
    const size_t rest = strnlen(text + skip, capacity - skip);
    // The ranges overlap, hence memmove. As skip is at least 1, rest is below capacity and the
    // terminator fits.
    std::memmove(text, text + skip, rest);
    text[rest] = '\0';
    return text;
}

char* TrimRightCString(char* text)
{
    if (text == nullptr)
        return text;
    for (size_t n = std::strlen(text); n > 0 && IsBlank(text[n - 1]); --n)
        text[n - 1] = '\0';
    return text;
}

// The right side goes first, so that text of only white space becomes empty; the left trim alone
// would keep it.
char* TrimCString(char* text, size_t capacity) { return TrimLeftCString(TrimRightCString(text), capacity); }
