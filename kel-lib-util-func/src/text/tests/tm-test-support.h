#pragma once
// Calendar records and time zones for the date tests.
#include <ctime>
#include <gtest/gtest.h>

#include "tests/support/test-system.h"

namespace tmtest
{
inline std::tm Tm(int year, int mon1, int day, int h = 0, int m = 0, int s = 0, int isdst = 0)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = mon1 - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = isdst;
    return t;
}

// Sets TZ for one test and puts UTC back afterwards.
class ZoneTest : public ::testing::Test
{
protected:
    void Use(const char* tz) { testsupport::SetEnv("TZ", tz); }
    void TearDown() override { Use("UTC"); }
};
} // namespace tmtest
