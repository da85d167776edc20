/*
 * Decides whether a candidate route runs along a master route by walking both together. Routes of
 * more than three points first need a common start, sought with the master as reference and then
 * with the roles swapped, which may replace the master by a rotated copy. The walk compares one
 * master segment with one candidate point at a time and advances one of the two. Master points
 * left over afterwards are tested against the candidate segment where the walk stopped.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-compatibility.h"

#include "kel-lib-util-func/src/geometry/geometry-utilities/gates.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr const char* kCheck = "IGeometryUtilities::CheckCompatibility";

// Short routes are compared point by point: sizes 1, 2 and 3 only with their own size.
bool ShortRoutesCompatible(const Route& m, const Route& c, double t)
{
    // t is the tolerance already squared. An empty route matches nothing, not even another empty
    // one.
    const size_t a = m.size(), b = c.size();
    if (a <= 1 || b <= 1)
        return a == 1 && b == 1 && m[0].SquaredDistanceTo(c[0]) <= t;
    if (a <= 2 || b <= 2)
        return a == 2 && b == 2 && m[0].SquaredDistanceTo(c[0]) <= t && m[1].SquaredDistanceTo(c[1]) <= t;
    return a == 3 && b == 3 && m[0].SquaredDistanceTo(c[0]) <= t && m[2].SquaredDistanceTo(c[2]) <= t;
}

void LogVector(const wchar_t* format, size_t i, size_t j, const SSegment& v)
{
    geolog::Debug({geolog::kSourceFile, kCheck}, format, i, j, v.start.x, v.start.y, v.end.x, v.end.y);
}
} // namespace

namespace IGeometryUtilities
{
void FindStartAlignment(const Route& a, const Route& b, size_t& indexInA, size_t& indexInB)
{
    // Set before anything else, so that each early return below reports "not found".
    indexInB = b.size();
    indexInA = a.size();
    if (a.size() < 2 || b.size() < 2)
        return;
    SSegment reference(a[0], a[1]);
    if (a[0].Equals(a[1]) && a.size() > 10)
    {
        // Repeated first points give no direction, so the reference ends at the first point that
        // differs, at index 9 at the latest; the size test above keeps that index valid. If points
        // 0 to 2 coincide, q stops at 3.
        size_t q = 1;
        while (q < 9 && a[q].Equals(a[0]))
            ++q;
        reference.SetEnd(a[q]);
    }
    SSegment gate;
    SSegment::MakePerpendicularGate(reference, 15.0, gate);
    if (reference.IsDegenerate())
        return;
    SPto crossing;
    uint64_t index = 0;
    if (SearchCrossingGate(b, 0, gate, crossing, index))
    {
        indexInB = index;
        indexInA = 0;
        return;
    }
    // Signed on purpose: any turn of b's start to the right of a's direction passes.
    if (b.front().SquaredDistanceTo(a[0]) < 225 && b.back().SquaredDistanceTo(a[0]) < 225 &&
        SSegment(b[0], b[1]).AngleTo(reference) < 25)
    {
        indexInB = 0;
        indexInA = 0;
    }
}

bool CheckCompatibility(const Route& master, const Route& candidate, double tolerance)
{
    const double t = tolerance * tolerance;
    const size_t a = master.size(), b = candidate.size();
    if (a <= 3 || b <= 3)
        return ShortRoutesCompatible(master, candidate, t);
    const bool closed = master.back().Equals(master.front());
    const Route* walked = &master;
    Route rotated;
    size_t k = 0;
    size_t inMaster = 0, inCandidate = 0;
    FindStartAlignment(master, candidate, inMaster, inCandidate);
    if (inMaster < a && inCandidate < b)
        k = inCandidate;
    else
    {
        // With the roles swapped the gate lies across the candidate's start, so inMaster becomes
        // the master segment that crosses it.
        FindStartAlignment(candidate, master, inCandidate, inMaster);
        bool aligned = inCandidate < b && inMaster < a;
        const size_t m = inMaster;
        if (aligned)
        {
            const SSegment start(candidate[inCandidate], candidate[inCandidate + 1]);
            // The part of the master before the common start must run within 20 degrees of the
            // candidate's first segment. With m = 3 the segments 0-1 and 1-2 are tested; with m of
            // 0 or 1 there is nothing to test.
            for (size_t j = 1; j < m && aligned; ++j)
                aligned = std::fabs(start.AngleTo(SSegment(master[j - 1], master[j]))) <= 20;
        }
        if (!aligned)
        {
            geolog::Notice({geolog::kSourceFile, kCheck}, L"START VECTOR ALIGNMENT COULD NOT BE FOUND");
            return false;
        }
        rotated = master;
        geolog::Notice({geolog::kSourceFile, kCheck}, L"ROTATING MASTER ROUTE BY %zd", m);
        if (closed)
        {
            // The repeated closing point must go before the rotation and be rebuilt after it. With
            // m = 2, A B C D A becomes C D A B C, so the size stays a and the bounds of the walk
            // still hold.
            rotated.pop_back();
            std::rotate(rotated.begin(), rotated.begin() + static_cast<ptrdiff_t>(m), rotated.end());
            rotated.push_back(rotated.front());
        }
        walked = &rotated;
        k = inCandidate;
    }
    const Route& r = *walked;

    size_t e = 0;
    size_t steps = 0;
    // In a closed candidate the last point repeats the first, so the point before index 0 is b -
    // 2.
    const auto previous = [b](size_t i) { return i == 0 ? b - 2 : i - 1; };
    // A pass that does not leave the loop moves either e or steps forward by one, which guarantees
    // that the walk ends.
    do
    {
        const SSegment v(r[e], r[e + 1]);
        const SPto& c = candidate[k];
        const double d = v.SquaredDistanceToLine(c);
        LogVector(L"Current Master Route Vector [%zd]-[%zd]: (%f,%f) (%f,%f)", e, e + 1, v);
        geolog::Debug({geolog::kSourceFile, kCheck}, L"Current Candidate Point [%zd]: (%f,%f)", k, c.x, c.y);
        geolog::Debug({geolog::kSourceFile, kCheck}, L"Current Point-Vector Distance : %f", d);
        bool advanceMaster = true;
        if (d >= t)
        {
            // Distance alone does not reject a candidate point: while its incoming segment heads
            // within 20 degrees of the master segment, the master advances instead.
            const size_t p = previous(k);
            const SSegment w(candidate[p], c);
            LogVector(L"Current Candidate Route Vector [%zd]-[%zd]: (%f,%f) (%f,%f)", p, k, w);
            const double angle = v.AngleTo(w);
            geolog::Debug({geolog::kSourceFile, kCheck}, L"Angle Master Vector - Candidate Vector : %f", angle);
            if (std::fabs(angle) >= 20)
            {
                geolog::Debug({geolog::kSourceFile, kCheck},
                              L"TRACK IS NOT COMPATIBLE  - Master Idx[%zd] Canditate Idx[%zd] Distance[%f]", e, k, d);
                return false;
            }
        }
        else
        {
            // The signs tell where the point lies along the segment. For (0, 0) to (10, 0), the
            // point (12, 0) gives -120 and -20, so the master advances; (4, 0) gives -40 and 60,
            // so the candidate does.
            const double dx = v.GetDx(), dy = v.GetDy();
            const double s0 = (v.start.x - c.x) * dx + (v.start.y - c.y) * dy;
            const double s1 = (v.end.x - c.x) * dx + (v.end.y - c.y) * dy;
            geolog::Debug({geolog::kSourceFile, kCheck}, L"Scalar Point->Vector Start : %f)", s0);
            geolog::Debug({geolog::kSourceFile, kCheck}, L"Scalar Point->Vector End : %f)", s1);
            advanceMaster = s0 <= 0 && s1 <= 0; // at or beyond the master vector's end
        }
        if (advanceMaster)
        {
            geolog::Debug({geolog::kSourceFile, kCheck}, L"ADVANCING MASTER");
            ++e;
            if (!closed && e == a - 1)
                break;
        }
        else
        {
            geolog::Debug({geolog::kSourceFile, kCheck}, L"ADVANCING CANDIDATE");
            if (k == b - 1 && !closed)
                break;
            // Wraps to 1 rather than 0, because index 0 of a closed candidate repeats the point
            // just handled.
            k = k == b - 1 ? 1 : k + 1;
            ++steps;
        }
        geolog::Debug({geolog::kSourceFile, kCheck},
                      L"--------------------------------------------------------------------------------------------");
    } while (e < a - 1 && steps < b + 1);

    // At most two master segments left count as a match: with a = 10, stopping at e = 7 or later
    // is enough.
    if (e + 3 >= a)
        return true;
    const SSegment w(candidate[previous(k)], candidate[k]);
    for (size_t j = e; j + 1 < a; ++j)
    {
        if (w.SquaredDistanceToLine(r[j]) > t)
        {
            geolog::Debug({geolog::kSourceFile, kCheck},
                          L"TRACK IS NOT COMPATIBLE  - Master Idx[%zd/%zd] Canditate Idx[%d/%zd]", j, a,
                          static_cast<int>(steps), b);
            return false;
        }
    }
    return true;
}
} // namespace IGeometryUtilities
