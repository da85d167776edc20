/*
 * Divides a route into straights and turns by its curvature, or into parts by distance alone. For
 * the curvature division, distinct consecutive points become segments, neighbouring segments
 * become samples of heading change per length, and samples are grouped into sections by a
 * threshold drawn from the route itself. Short straights are then absorbed by their neighbours,
 * and only after that are the caller's lists cleared and filled. Merging and halving rely on each
 * section's length matching its samples, which is why samples are added through Append. Routes too
 * short to divide leave the caller's lists untouched.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-sections.h"

#include <cmath>
#include <utility>

void SRouteSection::Append(const SCurvatureSample& sample)
{
    length += sample.firstHalf.GetLength() + sample.secondHalf.GetLength();
    samples.push_back(sample);
}

namespace
{
SCurvatureSample MakeSample(const SSegment& first, const SSegment& second, double value)
{
    SCurvatureSample s;
    s.value = value;
    s.firstHalf = first;
    s.secondHalf = second;
    return s;
}

// Two collinear halves of one cut: their heading difference, practically 0.
SCurvatureSample CutSample(const SPto& a, const SPto& m, const SPto& b)
{
    const SSegment first(a, m), second(m, b);
    return MakeSample(first, second, first.AngleTo(second));
}

SCurvatureSample HalvesOf(const SSegment& s) { return MakeSample({s.start, s.Midpoint()}, {s.Midpoint(), s.end}, 0); }

void AppendAll(SRouteSection& to, const SRouteSection& from)
{
    // Adding one by one keeps the length right; the kind of the receiving section is left for the
    // caller to set.
    for (const SCurvatureSample& s : from.samples)
        to.Append(s);
}

SPto MidpointOf(const SPto& a, const SPto& b) { return SSegment(a, b).Midpoint(); }
} // namespace

void SRouteSection::SplitInHalves(const SRouteSection& section, SRouteSection& first, SRouteSection& second)
{
    first = SRouteSection();
    second = SRouteSection();
    first.kind = second.kind = section.kind;
    // The budget is the length the first half still has to receive. For samples of 40 and 60 it
    // starts at 50, the first sample leaves 10, and the second sample is cut 10 into its first
    // half.
    double budget = section.length / 2;
    size_t i = 0;
    for (; i < section.samples.size() && budget > 0; ++i)
    {
        const SCurvatureSample& s = section.samples[i];
        const double l1 = s.firstHalf.GetLength();
        const double l2 = s.secondHalf.GetLength();
        if (budget >= l1 + l2)
        {
            first.Append(s);
            budget -= l1 + l2;
            continue;
        }
        if (budget > l1)
        {
            // The cut falls in the second half, so the bend stays with the first section and keeps
            // its value; the collinear rest goes to the second.
            const SPto x = s.secondHalf.PointAtFraction((budget - l1) / l2);
            SCurvatureSample cut = s;
            cut.secondHalf.SetEnd(x);
            first.Append(cut);
            second.Append(CutSample(x, MidpointOf(x, s.secondHalf.end), s.secondHalf.end));
        }
        else if (budget < l1)
        {
            // The cut mirrors the one in a second half: the first half ends at X, the rest of the
            // sample starts there, so each side receives exactly its share of the length.
            const SPto x = s.firstHalf.PointAtFraction(budget / l1);
            first.Append(CutSample(s.firstHalf.start, MidpointOf(s.firstHalf.start, x), x));
            SCurvatureSample cut = s;
            cut.firstHalf.SetStart(x);
            second.Append(cut);
        }
        else
        {
            // The cut falls exactly on the bend: each half becomes a sample of its own, with value
            // 0.
            first.Append(HalvesOf(s.firstHalf));
            second.Append(HalvesOf(s.secondHalf));
        }
        budget = 0;
        // The cut sample is already shared out; without this step the loop below would add it to
        // the second section again.
        ++i;
        break;
    }
    for (; i < section.samples.size(); ++i)
        second.Append(section.samples[i]);
}

namespace
{
std::vector<SCurvatureSample> CurvatureSamples(const std::vector<SSegment>& segments)
{
    std::vector<SCurvatureSample> samples;
    const size_t count = segments.size();
    for (size_t i = 0; i + 1 < count; ++i)
    {
        const SSegment& a = segments[i];
        const SSegment& b = segments[i + 1];
        // Inner segments are shared at their midpoints between two samples, while the outer ends
        // are taken whole. Segments of 10, 20 and 30 give samples of 10 + 10 and 10 + 30, which
        // together cover the whole 60.
        const SSegment first = i == 0 ? a : SSegment(a.Midpoint(), a.end);
        const SSegment second = (i + 2 == count && i != 0) ? b : SSegment(b.start, b.Midpoint());
        const double value = first.AngleTo(second) / (first.GetLength() + second.GetLength());
        samples.push_back(MakeSample(first, second, value));
    }
    return samples;
}

std::vector<SRouteSection> GroupByCurvature(const std::vector<SCurvatureSample>& samples, double t)
{
    std::vector<SRouteSection> sections;
    SRouteSection current;
    // Leaving a straight takes two successive samples above t, and returning to it two below, so a
    // single spike does not open a turn. A change between left and right needs only one sample
    // beyond the opposite threshold. With t = 0.1, the values 0, 0.2, 0.3, 0.05, 0.02 give
    // straight, left, left, straight, straight.
    int32_t state = SRouteSection::kStraight;
    for (size_t j = 0; j + 1 < samples.size(); ++j)
    {
        const double e = samples[j].value;
        const double f = std::fabs(samples[j + 1].value);
        int32_t next = state;
        if (state == SRouteSection::kStraight)
        {
            if (std::fabs(e) > t && f > t)
                next = e > 0 ? SRouteSection::kLeft : SRouteSection::kRight;
        }
        else if (std::fabs(e) < t && f < t)
            next = SRouteSection::kStraight;
        else if (state == SRouteSection::kLeft && e < -t)
            next = SRouteSection::kRight;
        else if (state == SRouteSection::kRight && e > t)
            next = SRouteSection::kLeft;
        if (next != state)
        {
            // Nothing is collected yet when the very first sample opens a turn, and no empty
            // section may be stored.
            if (!current.samples.empty())
                sections.push_back(std::move(current));
            current = SRouteSection();
            current.kind = next;
            state = next;
        }
        current.Append(samples[j]);
    }
    // The last sample has no successor to confirm a change, so it joins the current section. The
    // list must not be empty here; the caller ensures that by requiring two segments.
    current.Append(samples.back());
    sections.push_back(std::move(current));
    return sections;
}

double MinimumStraight(double routeLength)
{
    if (routeLength > 5000)
        return 100;
    if (routeLength < 1000)
        return 40;
    // A route of 2000 gives 70.
    return 40 + 0.015 * routeLength;
}

// Short straights join their neighbours; neighbouring turns of one kind become one section.
std::vector<SRouteSection> MergeSections(std::vector<SRouteSection>& sections, double minimum)
{
    // Sections are moved out of the input, so the caller's list is used up afterwards.
    std::vector<SRouteSection> out;
    const auto mergeOrAppend = [&out](SRouteSection& s) {
        if (!out.empty() && out.back().kind == s.kind)
            AppendAll(out.back(), s);
        else
            out.push_back(std::move(s));
    };
    for (size_t i = 0; i < sections.size(); ++i)
    {
        SRouteSection& s = sections[i];
        if (s.kind != SRouteSection::kStraight)
            mergeOrAppend(s);
        else if (s.length >= minimum)
            out.push_back(std::move(s));
        else if (sections.size() == 1)
            out.push_back(std::move(s)); // the only section: nothing to join it to
        else if (i == 0)
        {
            // A short straight at the start takes in the section after it and adopts its kind; the
            // extra step of i keeps that section from being added twice.
            AppendAll(s, sections[1]);
            s.kind = sections[1].kind;
            out.push_back(std::move(s));
            ++i;
        }
        else if (i + 1 == sections.size())
            AppendAll(out.back(), s);
        else
        {
            // A short straight in the middle is shared between its neighbours. Left, straight,
            // left ends as one left section; left, straight, right ends as two sections that meet
            // at the middle of the straight.
            SRouteSection first, second;
            SRouteSection::SplitInHalves(s, first, second);
            AppendAll(out.back(), first);
            // The half comes before the next section's samples, which keeps them in route order.
            AppendAll(second, sections[i + 1]);
            second.kind = sections[i + 1].kind;
            mergeOrAppend(second);
            ++i;
        }
    }
    return out;
}
} // namespace

void SplitRouteIntoSections(const Route& route, double routeLength, std::vector<SPto>& points,
                            std::vector<int32_t>& kinds)
{
    if (route.size() < 2)
        return;
    std::vector<SSegment> segments;
    // Repeated points would give segments without a heading and are left out.
    for (size_t i = 0; i + 1 < route.size(); ++i)
        if (route[i].Differs(route[i + 1]))
            segments.emplace_back(route[i], route[i + 1]);
    if (segments.size() < 2)
        return;
    const std::vector<SCurvatureSample> samples = CurvatureSamples(segments);
    double sum = 0;
    for (const SCurvatureSample& s : samples)
        sum += std::fabs(s.value);
    // About a third of the mean absolute curvature, so the limit adapts to the route: four
    // segments with a sum of 1.2 give 0.099.
    const double threshold = 0.33 * sum / static_cast<double>(segments.size());
    std::vector<SRouteSection> grouped = GroupByCurvature(samples, threshold);
    const std::vector<SRouteSection> sections = MergeSections(grouped, MinimumStraight(routeLength));

    points.clear();
    kinds.clear();
    const bool closed = route.front().Equals(route.back());
    for (const SRouteSection& s : sections)
    {
        if (s.samples.empty())
            continue;
        // A closed route lists section starts and gets the final end added below, so three
        // sections give four points. An open route lists section ends only, one for each kind.
        points.push_back(closed ? s.samples.front().firstHalf.start : s.samples.back().secondHalf.end);
        kinds.push_back(s.kind);
    }
    if (closed && !sections.empty() && !sections.back().samples.empty())
        points.push_back(sections.back().samples.back().secondHalf.end);
}

void SplitRouteEvenly(const Route& route, std::vector<SPto>& points, std::vector<int32_t>& kinds)
{
    if (route.size() < 2)
        return;
    double total = 0;
    for (size_t i = 0; i + 1 < route.size(); ++i)
        total += route[i].DistanceTo(route[i + 1]);
    points.clear();
    kinds.clear();
    points.push_back(route.front());
    // The first step is half as long as the later ones. With short segments, a route of 1200 gets
    // points at 0, 100, 300, 500, 700, 900 and 1100, then its end.
    double toNext = total / 12;
    double travelled = 0;
    for (size_t i = 0; i + 1 < route.size() && points.size() <= 6; ++i)
    {
        const double step = route[i].DistanceTo(route[i + 1]);
        travelled += step;
        if (travelled <= toNext)
            continue;
        // With toNext = 100 and travelled = 130 after a step of 50, the segment began at 80, so
        // the fraction is 20 / 50 = 0.4. The remaining 30 count towards the next point.
        points.push_back(SSegment(route[i], route[i + 1]).PointAtFraction((toNext - (travelled - step)) / step));
        travelled -= toNext;
        toNext = total / 6;
        const size_t n = points.size();
        kinds.push_back(n == 2 || n == 5 ? 0 : (n == 3 || n == 6 ? 1 : 2));
    }
    // The route's end and its kind are added only when all six inner points were placed, which
    // makes eight points and seven kinds.
    if (points.size() >= 7)
    {
        points.push_back(route.back());
        kinds.push_back(0);
    }
}
