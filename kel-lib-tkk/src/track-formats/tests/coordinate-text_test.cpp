#include "kel-lib-tkk/src/track-formats/coordinate-text.h"

#include "kel-lib-util-func/src/text/number-text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

// The quick reading gives what the library's wide-text reader gives, on every form it takes.
TEST(CoordinateText, ReadsAsTheWideTextReader)
{
    const char* cases[] = {"12.5", " \t\n-45.25", "+7", "0", "-0", "00012.50000", ".5", "-.5", "5.", "1e5", "1.5e-3",
                           "1e", "1E+2x", "12.5abc", "abc", "", "   ", "-", "+", ".", "1.2.3", "0x1A", "inf", "nan",
                           "1,5", "9.28100000000000000000000001", "179.9999999", "\n\t\t\t\t", "4 5",
                           "123456789012345678901234567890", "1e400", "-1e400", "1e-400",
                           // A letter of two bytes, then a digit.
                           "\u00e85"};
    for (const char* c : cases)
    {
        std::wstring wide;
        for (const char* p = c; *p; ++p)
            wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
        const double expected = WStringToDouble(wide), got = CoordinateValue(c);
        // As the first part of a tuple, ended by a comma.
        size_t comma = 0;
        const std::string tuple = std::string(c) + ",7";
        const double part = LeadingPartValue(tuple, comma);
        EXPECT_EQ(comma, tuple.find(',')) << c;
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got) && std::isnan(part)) << c;
        else
        {
            EXPECT_EQ(got, expected) << '"' << c << '"';
            EXPECT_EQ(part, expected) << '"' << c << '"';
        }
    }
}

// Decimals of every length around the limit of the exact quick form, against the full reader.
TEST(CoordinateText, RoundsDecimalsAsTheFullReader)
{
    uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    for (int i = 0; i < 20000; ++i)
    {
        const int whole = static_cast<int>(next() % 5), fraction = static_cast<int>(next() % 20);
        std::string text = next() % 2 ? "-" : "";
        for (int d = 0; d < whole; ++d)
            text.push_back(static_cast<char>('0' + next() % 10));
        if (fraction > 0 || whole == 0)
            text.push_back('.');
        for (int d = 0; d < std::max(fraction, whole == 0 ? 1 : 0); ++d)
            text.push_back(static_cast<char>('0' + next() % 10));
        const std::wstring wide(text.begin(), text.end());
        ASSERT_EQ(CoordinateValue(text), WStringToDouble(wide)) << text;
    }
}

// Tuples read in place give what cutting each at the separator first gives, whatever the
// separator, including those a number could be read from or skipped over.
TEST(CoordinateText, TuplesReadInPlaceAsCutFirst)
{
    uint64_t state = 99;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    const char pieces[] = "0123456789.,-+ \n\tAeExp;";
    for (const char separator : {' ', '\n', '\t', ';', ',', '.', '-', '+', '5', 'e', 'x', 'p', 'A'})
        for (int i = 0; i < 3000; ++i)
        {
            std::string text;
            const size_t length = next() % 40;
            for (size_t k = 0; k < length; ++k)
                text.push_back(next() % 2 ? static_cast<char>('0' + next() % 10)
                                          : pieces[next() % (sizeof pieces - 1)]);
            for (size_t at = 0; at < text.size();)
            {
                const size_t cut = std::min(text.find(separator, at), text.size());
                double first = 0, second = 0, expectedFirst = 0, expectedSecond = 0;
                bool pair = false;
                const bool expectedPair =
                    LeadingPairValues(std::string_view(text).substr(at, cut - at), expectedFirst, expectedSecond);
                ASSERT_EQ(NextTupleValues(text, at, separator, first, second, pair), cut) << text << " at " << at;
                EXPECT_EQ(pair, expectedPair) << text << " at " << at;
                EXPECT_EQ(std::make_pair(first, second), std::make_pair(expectedFirst, expectedSecond))
                    << '"' << text << "\" at " << at << " split at '" << separator << "'";
                at = cut + 1;
            }
        }
}
