/*
 * Checks the random generator, the vector helpers, the interval search and the C string trimming
 * against short tables of expected results. The seed and the interval index are passed by
 * reference and updated by the calls, so the tests follow them from call to call as well as the
 * returned values. The simple linear scan, itself checked by hand-made cases, serves as the
 * reference for the faster search that starts from a given interval. Reports and printed output
 * are captured and compared character by character.
 */
#include "numerics/src/numerics.h"
#include "numerics/tests/capture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Array = std::unique_ptr<double[]>;
}

// Each call replaces the seed by 16807 * seed mod 2147483647 and returns the new seed scaled into
// the unit interval, so the order of calls decides the numbers.
TEST(Random, MinimalStandardGenerator)
{
    int seed = 1;
    const int expected[] = {16807, 282475249, 1622650073, 984943658, 1144108930};
    for (int e : expected)
    {
        const double u = R8_UNIFORM_UNIT(seed);
        EXPECT_EQ(seed, e);
        EXPECT_DOUBLE_EQ(u, e * 4.656612875e-10);
    }
    // The published check of the generator: seed 1 gives 1043618065 after 10,000 steps.
    seed = 1;
    for (int i = 0; i < 10000; ++i)
        R8_UNIFORM_UNIT(seed);
    EXPECT_EQ(seed, 1043618065);
    // Seeds near the top of the range wrap without overflow.
    seed = 2147483646;
    R8_UNIFORM_UNIT(seed);
    // Computed in 64 bits, as the product is far beyond an int. The result is 2147483647 - 16807 =
    // 2147466840.
    EXPECT_EQ(seed, static_cast<int>(16807LL * 2147483646 % 2147483647));

    // Three numbers use three steps, so the seed ends on the third expected value above. Each
    // number is 5 plus the width 2 times the unit value.
    seed = 1;
    Array r(R8VEC_UNIFORM_NEW(3, 5.0, 7.0, seed));
    EXPECT_DOUBLE_EQ(r[0], 5.0 + 2.0 * 16807 * 4.656612875e-10);
    EXPECT_DOUBLE_EQ(r[2], 5.0 + 2.0 * 1622650073 * 4.656612875e-10);
    EXPECT_EQ(seed, 1622650073);
    // A seed of 0 would stay 0 under multiplication, so it is refused.
    seed = 0;
    // Not null beforehand, so that the null found afterwards comes from the call. The pointer is
    // never dereferenced.
    double* none = reinterpret_cast<double*>(1);
    EXPECT_EQ(StderrOf([&] { none = R8VEC_UNIFORM_NEW(3, 0, 1, seed); }),
              Report("R8VEC_UNIFORM_NEW", "  Input value of SEED = 0.\n"));
    EXPECT_EQ(none, nullptr);
}

TEST(Vectors, OrderCountsAndScalars)
{
    struct Monotony
    {
        std::vector<double> a;
        // 2 and 4 mean strictly rising and falling, 1 and 3 the same with some equal neighbours, 0
        // a constant, single or empty vector, and -1 no order.
        int order;
    } monotony[] = {{{1, 1, 2}, 1}, {{1, 2, 2}, 1}, {{1, 2, 3}, 2}, {{3, 2, 1}, 4}, {{5, 5, 5}, 0}, {{1, 3, 2}, -1},
                    {{3, 3, 1}, 3}, {{3, 1, 1}, 3}, {{7}, 0},       {{}, 0},        {{2, 1, 3}, -1}};
    for (const Monotony& m : monotony)
        EXPECT_EQ(R8VEC_MONOTONY(static_cast<int>(m.a.size()), m.a.data()), m.order) << ::testing::PrintToString(m.a);

    struct Unequal
    {
        std::vector<double> a;
        double tol;
        // Counts distinct values, wherever they stand: 1, 2, 1, 3 gives 3. With tolerance 0.1 the
        // values 1 and 1.05 count as one.
        int count;
    } unequal[] = {{{1, 2, 1, 3}, 0, 3}, {{1, 1.05, 2}, 0.1, 2}, {{1, 1.05, 2}, 0.01, 3}, {{}, 0, 0}, {{4}, 1, 1}};
    for (const Unequal& u : unequal)
        EXPECT_EQ(R8VEC_COUNT_UNEQUAL(static_cast<int>(u.a.size()), u.a.data(), u.tol), u.count);

    struct Sign
    {
        double a, b;
        // A zero on either side gives 0, neither agreement nor conflict.
        int s;
    } signs[] = {{1, 2, 1}, {-1, -2, 1}, {1, -2, -1}, {-1, 2, -1}, {0, 2, 0}, {3, 0, 0}, {0, 0, 0}};
    for (const Sign& s : signs)
        EXPECT_EQ(SIGN_AGREEMENT(s.a, s.b), s.s) << s.a << " " << s.b;
    EXPECT_EQ(R8_LARGER(1, 2), 2);
    EXPECT_EQ(R8_LARGER(3, -2), 3);
    EXPECT_EQ(R8_SMALLER(1, 2), 1);
    EXPECT_EQ(R8_SMALLER(3, -2), -2);

    double v[] = {3, -1, 2, 2, 0};
    R8VEC_SORT_ASCENDING(5, v);
    EXPECT_EQ(std::vector<double>(v, v + 5), (std::vector<double>{-1, 0, 2, 2, 3}));
    // Clears the first 3 entries and leaves the rest; a count of 0 below changes nothing.
    R8VEC_CLEAR(3, v);
    EXPECT_EQ(std::vector<double>(v, v + 5), (std::vector<double>{0, 0, 0, 2, 3}));
    R8VEC_CLEAR(0, v);
    // A single evenly spaced point is placed in the middle of the range, here at 2.
    Array even(R8VEC_EVENLY_SPACED(5, 1, 3)), one(R8VEC_EVENLY_SPACED(1, 1, 3)), seq(R8VEC_ONE_TO_N(3));
    EXPECT_EQ(std::vector<double>(even.get(), even.get() + 5), (std::vector<double>{1, 1.5, 2, 2.5, 3}));
    EXPECT_EQ(one[0], 2);
    EXPECT_EQ(std::vector<double>(seq.get(), seq.get() + 3), (std::vector<double>{1, 2, 3}));
}

TEST(Vectors, Brackets)
{
    const double t[] = {0, 1, 2, 4, 8};
    struct Case
    {
        double tval;
        // Counted from 1: the interval runs from t[left - 1] up to, but not including, t[left]. So
        // 3.9 gives 3 and 4 gives 4. Values outside the table get the first or last interval.
        int left;
    } cases[] = {{-5, 1}, {0, 1}, {0.5, 1}, {1, 2}, {3.9, 3}, {4, 4}, {8, 4}, {100, 4}};
    for (const Case& c : cases)
    {
        int left = 0, right = 0;
        R8VEC_BRACKET_SCAN(5, t, c.tval, left, right);
        EXPECT_EQ(left, c.left) << c.tval;
        EXPECT_EQ(right, c.left + 1) << c.tval;
        // The updating search finds the same interval from every start, in range or not.
        for (int start = -1; start <= 6; ++start)
        {
            int l = start;
            ASSERT_EQ(R8VEC_BRACKET3(5, t, c.tval, l), 0);
            EXPECT_EQ(l, c.left) << c.tval << " from " << start;
        }
    }
    // A long table: every start, every interval.
    std::vector<double> many;
    // The gaps widen from 0.1 to 7.7 and the table ends at 152.1, so the values tried below reach
    // past both ends.
    for (int i = 0; i < 40; ++i)
        many.push_back(i * i * 0.1);
    for (int start = 1; start < 40; start += 3)
        for (double tv = -1; tv < 160; tv += 0.7)
        {
            int l = start, expected = 0, right = 0;
            R8VEC_BRACKET_SCAN(40, many.data(), tv, expected, right);
            R8VEC_BRACKET3(40, many.data(), tv, l);
            ASSERT_EQ(l, expected) << tv << " from " << start;
        }
    // A NaN lies in no interval; from every start the answer still names one of the table.
    for (int start = -1; start <= 6; ++start)
    {
        // Comparisons with a NaN are false, so no particular interval is expected, but callers
        // index the table with the result and it must stay within 1 to 4.
        int l = start;
        ASSERT_EQ(R8VEC_BRACKET3(5, t, std::nan(""), l), 0);
        EXPECT_TRUE(l >= 1 && l <= 4) << l << " from " << start;
    }
    int left = 5;
    EXPECT_EQ(StderrOf([&] { EXPECT_EQ(R8VEC_BRACKET3(1, t, 0.5, left), 1); }),
              Report("R8VEC_BRACKET3", "  N must be at least 2.\n"));
    EXPECT_EQ(left, 5);
    double value = 0, yp = 0, ypp = 0;
    // The report names R8VEC_BRACKET3 because the evaluation leaves the search, and with it the
    // check of N, to that routine.
    EXPECT_EQ(StderrOf([&] { EXPECT_EQ(CUBIC_SPLINE_EVAL_BRACKETED(1, t, 0.5, left, t, t, value, yp, ypp), 1); }),
              Report("R8VEC_BRACKET3", "  N must be at least 2.\n"));
}

// Rows are numbered from 1 in 6 columns, with the value right-aligned in the 16 after them.
TEST(Vectors, TitledPrint)
{
    const double a[] = {1.5, -2, 1e10};
    EXPECT_EQ(StdoutOf([&] { R8VEC_PRINT_TITLED(3, a, "  Values:"); }),
              "\n  Values:\n\n     1             1.5\n     2              -2\n     3           1e+10\n");
}

TEST(CStrings, Trimming)
{
    struct Case
    {
        const char* in;
        const char* left;
        const char* right;
        const char* both;
    } cases[] = {
        {"  ab c \t\n", "ab c \t\n", "  ab c", "ab c"},
        {"   ", "   ", "", ""},
        {"", "", "", ""},
        {"x", "x", "x", "x"},
        {"\t\vx", "x", "\t\vx", "x"},
    };
    for (const Case& c : cases)
    {
        // One copy for each function, since they trim in place and return the pointer they were
        // given.
        char l[32], r[32], b[32];
        std::strcpy(l, c.in);
        std::strcpy(r, c.in);
        std::strcpy(b, c.in);
        EXPECT_EQ(TrimLeftCString(l, sizeof l), l);
        EXPECT_STREQ(l, c.left) << '"' << c.in << '"';
        EXPECT_EQ(TrimRightCString(r), r);
        EXPECT_STREQ(r, c.right) << '"' << c.in << '"';
        EXPECT_EQ(TrimCString(b, sizeof b), b);
        EXPECT_STREQ(b, c.both) << '"' << c.in << '"';
    }
    // The capacity bounds the copy: an unterminated buffer is read no further than it.
    char tight[6] = {' ', ' ', 'a', 'b', 'c', 'd'};
    // Dropping the two blanks makes room for the terminator: 4 characters and a zero fit in the 6
    // bytes.
    TrimLeftCString(tight, sizeof tight);
    EXPECT_STREQ(tight, "abcd");
    EXPECT_EQ(TrimLeftCString(nullptr, 4), nullptr);
    EXPECT_EQ(TrimRightCString(nullptr), nullptr);
}
