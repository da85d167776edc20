/*
 * Thins a dense route to the points where it leaves a sleeve, then adds curve points at the
 * corners that were kept. SimplifyRoute runs the two passes in turn: Simplify stretches a sleeve
 * from a start point until the route no longer fits, keeps the last point that did and starts
 * again from it; SmoothRoute then fills segments with Catmull-Rom points according to the turning
 * at their ends. Both passes first copy their input without consecutive repeats, because a repeat
 * would give a segment without a direction.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-simplify.h"

#include "kel-lib-funzioni/src/sample-decoders-internal.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-log.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/rect-sleeve.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-distances.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kSimplify = "IGeometryUtilities::Simplify";

// Compares with the last kept point only, so a closed route keeps its final point although it
// equals the first.
Route WithoutRepeats(const Route& in)
{
    Route out;
    out.reserve(in.size());
    for (const SPto& p : in)
        if (out.empty() || p.Differs(out.back()))
            out.push_back(p);
    return out;
}

// By the signed turn in degrees: only left turns of up to 10 degrees widen the sleeve.
double AdaptiveHalfWidth(double theta)
{
    if (theta > 1 && theta <= 2)
        return 1.5;
    if (theta > 2 && theta <= 5)
        return 1.0;
    if (theta > 5 && theta <= 7.5)
        return 0.75;
    if (theta > 7.5 && theta <= 10)
        return 0.5;
    // Also the answer for right turns, for turns of at most 1 degree and for turns above 10: theta
    // 2 gives 1.5, while 1 and -5 give 0.4.
    return 0.4;
}

void LogSleeve(size_t d, size_t j)
{
    geolog::Debug({geolog::kSourceFile, kSimplify}, L"Initialize Sleeve between points %d and %d\n",
                  static_cast<int>(d), static_cast<int>(j));
}

void LogChecking(size_t j)
{
    geolog::Debug({geolog::kSourceFile, kSimplify}, L"Checking Point %d is in current Sleeve\n", static_cast<int>(j));
}

void LogInserting(size_t j)
{
    geolog::Debug({geolog::kSourceFile, kSimplify}, L"Inserting Point %d in simplified route\n", static_cast<int>(j));
}
} // namespace

namespace IGeometryUtilities
{
void SimplifyRoute(const Route& in, Route& out)
{
    Route simplified;
    if (in.size() > 2)
        Simplify(0, in, simplified);
    else
        simplified = in;
    if (simplified.size() > 3)
        SmoothRoute(simplified, out);
    else
        out = std::move(simplified);
}

void Simplify(double halfWidth, const Route& in, Route& out)
{
    // The copy is taken before out is cleared, so in and out may be the same route.
    const Route p = WithoutRepeats(in);
    const size_t n = p.size();
    out.clear();
    if (n < 3)
    {
        out = p;
        return;
    }
    const bool adaptive = halfWidth == 0;
    size_t d = 0;
    size_t j = 1;
    std::vector<size_t> covered = {0, 1};
    SSleeve sleeve(p[0], p[1], adaptive ? 0.5 : halfWidth);
    LogSleeve(d, j);
    while (j < n - 1)
    {
        const double theta = SSegment(p[d], p[j]).AngleTo(SSegment(p[j], p[j + 1]));
        geolog::Debug({geolog::kSourceFile, kSimplify}, L"%f\n", theta);
        const double h = adaptive ? AdaptiveHalfWidth(theta) : halfWidth;
        LogChecking(j + 1);
        bool fits = false;
        // Two tests: the next point must lie in the sleeve built so far, and once the sleeve is
        // turned to end at that point, the points passed since d must still lie in it.
        if (sleeve.Contains(p[j + 1]))
        {
            sleeve.Set(p[d], p[j + 1], h);
            LogSleeve(d, j + 1);
            fits = true;
            // Starts at 1 because covered[0] is d, where the sleeve begins.
            for (size_t k = 1; k < covered.size() && fits; ++k)
            {
                LogChecking(covered[k]);
                fits = sleeve.Contains(p[covered[k]]);
            }
            if (fits)
                covered.push_back(++j);
        }
        if (fits && j < n - 1)
            continue;
        if (out.empty())
            out.push_back(p[d]);
        if (fits)
        {
            LogInserting(j);
            out.push_back(p[j]);
            break;
        }
        // Here j + 1 is the last point, so both remaining points are kept and no new sleeve is
        // needed.
        if (j == n - 2)
        {
            out.push_back(p[j]);
            out.push_back(p[n - 1]);
            break;
        }
        out.push_back(p[j]);
        LogInserting(j);
        // The last point that fitted becomes the new start: a break at j = 4 gives d = 4 and j =
        // 5.
        d = j++;
        covered = {d, j};
        LogSleeve(d, j);
        sleeve.Set(p[d], p[j], h);
    }
}

void SmoothRoute(const Route& in, Route& out)
{
    const Route p = WithoutRepeats(in);
    const size_t n = p.size();
    out.clear();
    if (in.size() < 4 || n < 2)
    {
        out = p;
        return;
    }
    std::vector<SSegment> segments;
    segments.reserve(n - 1);
    for (size_t k = 0; k + 1 < n; ++k)
        segments.emplace_back(p[k], p[k + 1]);
    std::vector<double> turn(n, 0.0);
    double sum = 0;
    for (size_t k = 1; k + 1 < n; ++k)
    {
        turn[k] = segments[k - 1].AngleTo(segments[k]);
        sum += turn[k];
    }
    // The turn where the route closes: what its inner turns leave of a full circle.
    const double r = std::fmod(std::fabs(sum), 360.0);
    // In a closed square the three inner turns sum to 270, which leaves min(270, 90) = 90. An open
    // route never uses these two values, since its first and last segments get no points.
    turn[0] = turn[n - 1] = std::fmin(r, std::fabs(r - 360));
    const bool closed = p.front().Equals(p.back());
    out.push_back(p[0]);
    for (size_t j = 0; j + 1 < n; ++j)
    {
        const bool inner = j != 0 && j != n - 2;
        // Turns of 30 and 30 degrees give v = 3 and points at f = 0.25, 0.5 and 0.75.
        const int32_t v = sample_internal::SaturateToInt32((std::fabs(turn[j]) + std::fabs(turn[j + 1])) / 20);
        if ((closed || inner) && v > 0)
        {
            // On a closed route p[0] and p[n - 1] coincide, so the neighbour across the joint is
            // one point further in.
            const SPto& prev = j == 0 ? p[n - 2] : p[j - 1];
            const SPto& next = j == n - 2 ? p[1] : p[j + 2];
            double f = 0;
            for (int32_t q = 0; q < v; ++q)
            {
                f += 1.0 / (v + 1);
                out.push_back(CatmullRomPoint(prev, p[j], p[j + 1], next, f));
            }
        }
        out.push_back(p[j + 1]);
    }
}
} // namespace IGeometryUtilities
