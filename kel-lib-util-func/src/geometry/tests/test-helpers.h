#pragma once
// Small helpers of the geometry tests.
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"
#include "logging/log-setup.h"
#include "logging/log.h"
#include "tests/support/temp-dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace geotest
{
inline std::string Text(const SPto& p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }
inline std::string Text(const SSegment& s) { return Text(s.start) + "->" + Text(s.end); }
inline std::string Text(const Route& r)
{
    std::string t;
    for (const SPto& p : r)
        t += Text(p) + " ";
    return t;
}

inline void ExpectPoint(const SPto& p, const SPto& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(p.x, expected.x, tolerance) << Text(p) << " vs " << Text(expected);
    EXPECT_NEAR(p.y, expected.y, tolerance) << Text(p) << " vs " << Text(expected);
}

inline void ExpectRoute(const Route& r, const Route& expected, double tolerance = 1e-9)
{
    ASSERT_EQ(r.size(), expected.size()) << Text(r);
    for (size_t i = 0; i < r.size(); ++i)
        ExpectPoint(r[i], expected[i], tolerance);
}
// A segment whose direction lies exactly `degrees` counter-clockwise from base's (base.AngleTo
// gives exactly that value; with towardsBase, base lies `degrees` from it: s.AngleTo(base)). It
// starts `back` units behind `from` along its direction and is at least back + 1 long; it is found
// among segments of slightly different lengths, whose rounding differs, so that the boundaries of
// angle windows are tested on the boundary itself.
inline SSegment SegmentAtExactAngle(const SSegment& base, const SPto& from, double degrees, bool towardsBase = false,
                                    double back = 0)
{
    const double r = base.GetAngle() + (towardsBase ? -degrees : degrees) * std::numbers::pi / 180;
    const double ux = std::cos(r), uy = std::sin(r);
    const SPto start(from.x - back * ux, from.y - back * uy);
    for (int k = 0; k < 10000; ++k)
    {
        const double len = back + 1 + k * 0.001;
        const SSegment s(start, SPto(start.x + len * ux, start.y + len * uy));
        if ((towardsBase ? s.AngleTo(base) : base.AngleTo(s)) == degrees)
            return s;
    }
    // Not every angle has an exact segment: then the nearest direction, for the caller to check.
    return SSegment(start, SPto(start.x + (back + 1) * ux, start.y + (back + 1) * uy));
}
// The log lines that `run` writes with every switch on (module and level texts included).
template <class Run>
std::vector<std::string> LogLinesOf(Run run)
{
    testsupport::TempDir dir;
    dir.Write("log-options.txt", "[GLOBAL]\r\nemerg 1\r\nalert 1\r\ncritical 1\r\nerror 1\r\nwarn 1\r\n"
                                 "notice 1\r\ninfo 1\r\ndebug 1\r\n");
    SetLogFilePath((dir.str() + "geometry.log").c_str());
    run();
    ShutdownLogger();
    SetLogFilePath("");
    std::istringstream in(dir.Read("geometry.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find_last_not_of('\r') + 1)); // records end in CR LF
    return lines;
}

// The message of a record: what follows the "[module:level] " prefix.
inline std::string MessageOf(const std::string& line)
{
    const size_t at = line.find("] ");
    return at == std::string::npos ? line : line.substr(at + 2);
}
// The messages of the records logged at `place` (file@function, or a prefix of it); each of them
// must carry `tag` (module and level, "[11:debug]").
inline std::vector<std::string> MessagesOf(const std::vector<std::string>& lines, const std::string& place,
                                           const std::string& tag)
{
    std::vector<std::string> messages;
    for (const std::string& line : lines)
    {
        if (line.find("{" + place) == std::string::npos)
            continue;
        EXPECT_NE(line.find(tag), std::string::npos) << line;
        messages.push_back(MessageOf(line));
    }
    return messages;
}
} // namespace geotest
