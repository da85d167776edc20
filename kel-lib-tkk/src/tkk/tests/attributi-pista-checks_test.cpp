#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include "kel-lib-tkk/src/tkk/tests/attributi-pista-probe.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using attributitest::Probe;

namespace
{
// A straight stretch of 1 km along x with a point every 100 m: an open recording, so the lines of
// its first and last segments are the x axis as well.
Route Straight()
{
    Route r;
    for (int i = 0; i <= 10; ++i)
        r.emplace_back(-500 + 100 * i, 0);
    return r;
}

// An L of two 500 m legs: the first segment's line is the x axis, the last one's the line x = 0.
Route Ell()
{
    Route r;
    for (int i = 0; i <= 5; ++i)
        r.emplace_back(-500 + 100 * i, 0);
    for (int i = 1; i <= 5; ++i)
        r.emplace_back(0, 100 * i);
    return r;
}

// The point that many metres due north on the great-circle sphere.
SLatLon North(const SLatLon& p, double metres)
{
    return SLatLon{p.latitude + metres / kHaversineRadius * 180 / std::numbers::pi, p.longitude};
}

std::vector<std::wstring> MessagesAfter(Probe& p)
{
    p.RunChecks();
    return p.GetMessages();
}
} // namespace

TEST(AttributiPistaChecks, MessagesOfPlacements)
{
    const std::wstring notInitialised = L"Start/Finish line is not initialized";
    struct Case
    {
        const char* name;
        bool open;
        std::vector<SPto> gates; // plane metres; (0, 0) stays unplaced
        std::vector<std::wstring> messages;
        std::vector<bool> near;
    };
    const Case cases[] = {
        {"all placed and near", false, {SPto(-400, 3), SPto(-100, -5)}, {}, {true, true}},
        {"two splits too close",
         false,
         {SPto(-400, 1), SPto(-100, 1), SPto(-90, 1)},
         {L"Lines of Splits n. 1 and n. 2 are too close."},
         {true, true, true}},
        // An unplaced gate of a closed circuit lies far away too.
        {"unplaced split",
         false,
         {SPto(-400, 1), SPto(0, 0)},
         {L"Line of Split n. 1 is not initialized", L"Line of Split n. 1 is very far from track"},
         {true, false}},
        {"two unplaced gates",
         true,
         {SPto(0, 0), SPto(0, 0)},
         {notInitialised, L"Line of Split n. 1 is not initialized",
          L"Lines of Start/Finish and Split n. 1 are too close"},
         {true, true}},
        // On an open circuit the outline check does not run.
        {"open circuit, unplaced finish",
         true,
         {SPto(-400, 1), SPto(0, 0)},
         {L"Line of Split n. 1 is not initialized"},
         {true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Probe p;
        p.Install(Straight(), c.open);
        // (0, 0) in the plane is the middle of the stretch, not the unplaced gate: leave those at
        // latitude and longitude 0.
        std::vector<SLatLon> gates;
        for (const SPto& g : c.gates)
            gates.push_back(g.x == 0 && g.y == 0 ? SLatLon() : p.At(g.x, g.y));
        p.SetGates(gates);
        p.SetNation(L"IT");
        std::vector<std::wstring> messages = MessagesAfter(p);
        EXPECT_EQ(messages, c.messages);
        for (size_t i = 0; i < c.near.size(); ++i)
            EXPECT_EQ(p.IsGateNearTrack(i), c.near[i]) << i;
        EXPECT_EQ(p.AreChecksPassed(), c.messages.empty());
    }
}

TEST(AttributiPistaChecks, GatesTooCloseBelow21Metres)
{
    struct Case
    {
        double metres;
        bool tooClose;
    };
    // 21 m and a hair: the flat-earth offset and the great circle differ in the last digits.
    const Case cases[] = {{20.9, true}, {21.0 + 1e-7, false}, {21.1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.metres);
        Probe p;
        p.Install(Straight());
        p.SetNation(L"IT");
        // The second gate c.metres due north of the first, both beside the stretch.
        const SLatLon first = p.At(-400, -10);
        const SLatLon second = North(first, c.metres);
        ASSERT_NEAR(first.DistanceTo(second), c.metres, 1e-6);
        p.SetGates({first, second});
        const std::vector<std::wstring> expected =
            c.tooClose ? std::vector<std::wstring>{L"Lines of Start/Finish and Split n. 1 are too close"}
                       : std::vector<std::wstring>{};
        EXPECT_EQ(MessagesAfter(p), expected);
    }
    std::wstring text;
    EXPECT_EQ(GatePairMessage(text, 2, 4, false), L"Lines of Splits n. 2 and n. 4 are too far.");
    EXPECT_EQ(GatePairMessage(text, 0, 3, true), L"Lines of Start/Finish and Split n. 3 are too close");
}

TEST(AttributiPistaChecks, NationCodes)
{
    Probe p;
    std::vector<std::wstring> messages = MessagesAfter(p);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], L"Start/Finish line is not initialized");
    EXPECT_EQ(messages[1], L"Invalid nation choice");
    p.SetGates({{45, 9}});
    EXPECT_TRUE(p.SetNationAndSubNation(L"US", L"CA"));
    EXPECT_TRUE(p.AreChecksPassed());
    p.SetNationAndSubNation(L"US", L"ZZ");
    EXPECT_EQ(MessagesAfter(p), std::vector<std::wstring>{L"Invalid subnation choice"});
    EXPECT_EQ(p.GetFirstMessage(), L"Invalid subnation choice");
}

TEST(AttributiPistaChecks, DistanceFromTheOutline)
{
    struct Case
    {
        const char* name;
        bool ell;
        SPto point;
        bool near;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"14 m", false, SPto(-250, 14), true, L""},
        {"30 m, and as far from the end lines", false, SPto(-250, 30), false, L"Line of Split n. 2 is far from track"},
        {"99.9 m", false, SPto(-250, 99.9), false, L"Line of Split n. 2 is far from track"},
        {"100.1 m", false, SPto(-250, 100.1), false, L"Line of Split n. 2 is very far from track"},
        // 30 m from the outline, but within 15 m of the line of the last segment (x = 0).
        {"30 m, near the last segment's line", true, SPto(-13, -30), true, L""},
        {"30 m from both lines", true, SPto(-30, -30), false, L"Line of Split n. 2 is far from track"},
        // 150 m from the outline, but 0 m from the line of the first segment.
        {"beyond the end of the stretch", false, SPto(-650, 0), true, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Probe p;
        p.Install(c.ell ? Ell() : Straight());
        std::wstring message = L"old";
        const bool near = p.CheckPointNearTrack(p.At(c.point.x, c.point.y), 2, &message);
        EXPECT_EQ(near, c.near);
        EXPECT_EQ(message, near ? L"old" : c.message);
        EXPECT_EQ(p.CheckPointNearTrack(p.At(c.point.x, c.point.y), 2, nullptr), c.near);
    }
    Probe p;
    p.Install(Straight());
    EXPECT_NEAR(p.MinDistanceToOutline(p.At(-250, 30)), 30.0, 1e-6);
    // Past the end of the stretch no segment takes the point.
    EXPECT_DOUBLE_EQ(p.MinDistanceToOutline(p.At(-600, 30)), std::sqrt(DBL_MAX));
    std::wstring start;
    p.SetGates({p.At(-250, 30)});
    EXPECT_FALSE(p.CheckGateNearTrack(0, &start));
    EXPECT_EQ(start, L"Start/Finish line is far from track");
}

TEST(AttributiPistaChecks, GatesNearTheOutlineForLoaders)
{
    Probe p;
    std::wstring text;
    p.SetGates({{}, {}});
    EXPECT_TRUE(p.CheckGatesNearOutline(text));
    EXPECT_TRUE(text.empty());

    p.Install(Straight());
    p.SetGates({p.At(-250, 5), p.At(-250, 30), p.At(-250, 300)});
    EXPECT_FALSE(p.CheckGatesNearOutline(text));
    EXPECT_EQ(text, L"Line of Split n. 1 is far from track\nLine of Split n. 2 is very far from track\n");
}

TEST(AttributiPistaChecks, OriginalTrackPosition)
{
    const std::wstring moved = L"Track position is too far from original Kel track";
    struct Case
    {
        const char* name;
        double north; // metres from the file's centre to the outline's centre
        double halfSize;
        bool original;
        bool reported;
    };
    const Case cases[] = {
        {"60 m, diagonal 28 m", 60, 10, true, true},
        {"60 m, diagonal 113 m", 60, 40, true, false},
        {"40 m", 40, 10, true, false},
        {"60 m, not an original track", 60, 10, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Probe p;
        p.SetNation(L"IT");
        // The file's route lies at kCentre; the outline around a centre c.north metres north.
        p.AttachFileWithRoute(std::vector<SLatLon>(4, attributitest::kCentre));
        const SLatLon centre = North(attributitest::kCentre, c.north);
        const double h = c.halfSize;
        p.Install({SPto(-h, -h), SPto(h, -h), SPto(h, h), SPto(-h, h), SPto(-h, -h)}, false, false, centre);
        p.SetGates({p.At(0, -h)});
        p.SetOriginal(c.original);
        const std::vector<std::wstring> messages = MessagesAfter(p);
        const std::vector<std::wstring> expected =
            c.reported ? std::vector<std::wstring>{moved, L"(60 m)"} : std::vector<std::wstring>{};
        EXPECT_EQ(messages, expected);

        // The loaders' guard: a new outline centred as far from this one.
        const SLatLon next = North(centre, c.north);
        std::wstring message = L"old";
        EXPECT_EQ(p.CheckNewPosition(next, message), !c.reported);
        EXPECT_EQ(message, c.reported ? moved + L"(60 m)" : L"");
    }
}

TEST(AttributiPistaChecks, NewPositionWithoutOutline)
{
    struct Case
    {
        bool open;
        std::vector<SLatLon> gates;
        bool passes;
        const wchar_t* message;
    };
    const SLatLon placed{45, 9};
    const Case cases[] = {
        {false, {placed, placed}, true, L""},
        // A closed circuit's unplaced gates are far; the lowest such index is reported.
        {false, {placed, placed, SLatLon()}, false, L"Line of Split n. 2 is far from track"},
        {false, {SLatLon(), SLatLon()}, false, L"Start line is far from track"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        Probe p;
        p.SetOriginal(true);
        // Two outline points: too few for an outline, enough for the distance check.
        p.Install({SPto(-100, 0), SPto(100, 0)}, c.open);
        std::vector<SLatLon> gates = c.gates;
        for (SLatLon& g : gates)
            if (g.latitude != 0)
                g = p.At(0, 1);
        p.SetGates(gates);
        p.RunChecks();
        std::wstring message = L"old";
        EXPECT_EQ(p.CheckNewPosition(SLatLon{10, 10}, message), c.passes);
        EXPECT_EQ(message, c.message);
    }
    Probe user;
    std::wstring message = L"old";
    EXPECT_TRUE(user.CheckNewPosition(SLatLon{10, 10}, message));
    EXPECT_TRUE(message.empty());
}
