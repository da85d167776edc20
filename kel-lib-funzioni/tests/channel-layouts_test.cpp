/*
 * Checks which channel numbers, types, codes, formats and names a device's channel layout answers
 * with. Each test builds layouts from device codes, passes the raw pointer with a group and a
 * position to a getter, and compares the caller's record with a table row. Output records are
 * filled with a marker before the call, which is how the tests see that a refusing getter wrote
 * nothing. The smart pointers own the layouts and must outlive the tables, because the rows hold
 * raw pointers. No state passes between tests, so they can run in any order.
 */
#include "kel-lib-funzioni/src/channel-layouts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{

// Releases through the library's own function rather than delete, so the pairing with
// CreateChannelLayout and AllocChannelLayout stays in one place. A unique_ptr skips its deleter
// when it holds null, so a failed creation needs no special case.
struct LayoutDeleter
{
    void operator()(SChannelLayout* layout) const { FreeChannelLayout(layout); }
};
using Layout = std::unique_ptr<SChannelLayout, LayoutDeleter>;

// Gives a null Layout for a device code without a row, such as 437. Since the getters also answer
// for a null layout, a mistyped code in a test shows up as wrong values and not as a crash.
Layout Make(uint16_t device) { return Layout(CreateChannelLayout(device)); }

// An out record whose every field shows whether a getter wrote it.
SLayoutChannelInfo Untouched()
{
    SLayoutChannelInfo info;
    // Filling by bytes reaches the name arrays as well as the integers: the first character of an
    // unwritten name reads 0x5A, and an unwritten 32-bit field reads 0x5A5A5A5A.
    std::memset(&info, 0x5A, sizeof(info));
    return info;
}
// The fill byte repeated four times. Its top bit is clear, so the value is positive and fits an
// int32_t without conversion.
constexpr int32_t kUntouched = 0x5A5A5A5A;

// The expected content of one record. Only code and the names have a special "not written" value;
// for the other fields a row spells out kUntouched itself. The code is held in 64 bits so that -1
// cannot collide with a real 32-bit code.
struct Info
{
    int32_t channel;
    int32_t channelType;
    int64_t code; // -1: not written
    int32_t groupCode;
    int32_t sampleFormat;
    int32_t rawFormat;
    const char* longName; // null: not written
    const char* shortName;
    int32_t extraCode;
};

// Uses EXPECT throughout, so one wrong record reports all its differing fields under the same
// label instead of stopping at the first.
void ExpectInfo(const SLayoutChannelInfo& got, const Info& want, const std::string& what)
{
    EXPECT_EQ(got.channel, want.channel) << what;
    EXPECT_EQ(got.channelType, want.channelType) << what;
    // A wanted code of -1 is translated to the marker before comparing, which turns "not written"
    // into an ordinary equality check.
    EXPECT_EQ(static_cast<int64_t>(got.code), want.code < 0 ? int64_t{0x5A5A5A5A} : want.code) << what;
    EXPECT_EQ(got.groupCode, want.groupCode) << what;
    EXPECT_EQ(got.sampleFormat, want.sampleFormat) << what;
    EXPECT_EQ(got.rawFormat, want.rawFormat) << what;
    EXPECT_EQ(got.extraCode, want.extraCode) << what;
    // The long name decides for both names: when it is null, the row's short name is ignored and
    // both arrays must still start with the fill byte. A row must therefore give both names or
    // neither.
    if (want.longName == nullptr)
    {
        EXPECT_EQ(static_cast<uint8_t>(got.longName[0]), 0x5A) << what;
        EXPECT_EQ(static_cast<uint8_t>(got.shortName[0]), 0x5A) << what;
    }
    else
    {
        EXPECT_STREQ(got.longName, want.longName) << what;
        EXPECT_STREQ(got.shortName, want.shortName) << what;
    }
}

TEST(ChannelLayouts, DescriptorsOfFixedAndFurtherChannels)
{
    const Layout l800 = Make(800);
    const Layout l540 = Make(540);
    const Layout l2125 = Make(2125);
    // Channel numbers run on from a group's first channel. For device 800, kLayoutAnalog0 starts
    // at 8, so position 1 is channel 9; part a of the paired group starts at 30, so position 31 is
    // channel 61, and part b follows at 62. The derived GPS channels count from 800, which makes
    // position 4 channel 804.
    const struct
    {
        const SChannelLayout* layout;
        ELayoutGroup group;
        uint16_t position;
        Info want;
    } cases[] = {
        {l800.get(), kLayoutAccelerations, 1, {11, 1, 4355, 1, 20, 1, "LateralAcc", "LatAcc", kUntouched}},
        {l800.get(), kLayoutAccelerations, 0, {10, 1, 4483, 1, 20, 1, "InlineAcc", "InlnAcc", kUntouched}},
        {l800.get(), kLayoutAngularRates, 2, {15, 1, 4613, 12, 20, 1, "YawRate", "YawR", kUntouched}},
        {l800.get(), kLayoutDigitalB, 1, {2, 2, -1, 8, 6, 4, nullptr, nullptr, kUntouched}},
        {l800.get(), kLayoutAnalog48, 0, {16, 1, -1, 48, 20, 1, nullptr, nullptr, kUntouched}},
        {l800.get(), kLayoutAnalog62, 7, {7, 1, -1, 62, 20, 1, nullptr, nullptr, kUntouched}},
        {l800.get(), kLayoutTwoStateA, 3, {11, 14, -1, 64, 20, 1, nullptr, nullptr, kUntouched}},
        {l800.get(), kLayoutAnalog0, 1, {9, 1, -1, 0, 20, 1, nullptr, nullptr, kUntouched}},
        {l800.get(), kLayoutPairedA, 31, {61, 1, -1, 51, 20, 1, nullptr, nullptr, kUntouched}},
        {l800.get(), kLayoutPairedB, 0, {62, 1, -1, 52, 4, 4, nullptr, nullptr, kUntouched}},
        {l800.get(), kLayoutGpsDerived, 4, {804, 18, 229786, 23, 37, 255, "GPS Hours", "Hours", 0}},
        // The fourth and later accelerations: formats and group code, no measure code or names.
        {l540.get(), kLayoutAccelerations, 4, {24, 1, -1, 1, 20, 1, nullptr, nullptr, kUntouched}},
        {l2125.get(), kLayoutAttitudeAngles, 4, {30, 1, 9860, 0, 20, 255, "DriftAngle", "Drift", 0}},
        {l2125.get(), kLayoutGpsDerived, 7, {807, 18, 697618, 23, 3, 255, "UNIX Time", "UTS", 0}},
        {l2125.get(), kLayoutGpsDerived, 0, {800, 18, 692611, 23, 20, 255, "GPS LateralAcc", "LatAcc", 0}},
        // Beyond the fixed GPS channels not even the group code.
        {l2125.get(), kLayoutGpsDerived, 10, {810, 18, -1, kUntouched, 20, 255, nullptr, nullptr, 0}},
    };
    for (const auto& c : cases)
    {
        // A new marked record for each row, so that a value left by the previous row cannot pass
        // for one written now.
        SLayoutChannelInfo info = Untouched();
        const std::string what = std::to_string(c.group) + "/" + std::to_string(c.position);
        // Stops the test on a refusal, because comparing a record that was never filled would only
        // add misleading failures.
        ASSERT_EQ(GetLayoutChannelInfo(c.layout, c.group, c.position, &info), 1) << what;
        ExpectInfo(info, c.want, what);
    }
}

TEST(ChannelLayouts, GettersAnswerZeroAndWriteNothing)
{
    const Layout l800 = Make(800);
    const Layout l2125 = Make(2125);
    // Each row must be refused for its own reason: a position past the end, a group without
    // channels, a null layout, or a group for which no description exists. Position 32 of
    // kLayoutPairedA would be channel 62 by plain addition, which is the first of part b, so the
    // bound has to be checked for each part.
    const struct
    {
        const SChannelLayout* layout;
        ELayoutGroup group;
        uint16_t position;
    } cases[] = {
        {l800.get(), kLayoutPairedA, 32},                                         // does not reach part b
        {l800.get(), kLayoutPairedB, 32},       {l800.get(), kLayoutDigitalA, 0}, // present without channels
        {l800.get(), kLayoutAttitudeAngles, 0},                                   // absent
        {l2125.get(), kLayoutGpsDerived, 15},   {nullptr, kLayoutAccelerations, 0},
        {l800.get(), kLayoutAnalogPlainA, 0}, // no descriptors
        {l800.get(), kLayoutMathA, 0},          {l800.get(), kLayoutMathB, 0},
        {l800.get(), kLayoutAnalogPlainB, 0},
    };
    for (const auto& c : cases)
    {
        SLayoutChannelInfo info = Untouched();
        EXPECT_EQ(GetLayoutChannelInfo(c.layout, c.group, c.position, &info), 0) << c.group << "/" << c.position;
        // The channel number stands in for the whole record here; the other fields are not
        // compared.
        EXPECT_EQ(info.channel, kUntouched);
    }
    EXPECT_EQ(GetLayoutChannelInfo(l800.get(), kLayoutAccelerations, 0, nullptr), 0);
    // The four calls below share this record, and the single check after them covers all of them.
    // The value -7 differs from the channel numbers and types expected in this test file.
    SLayoutChannelRef ref = {-7, -7};
    EXPECT_EQ(GetLayoutChannel(l800.get(), kLayoutDigitalA, 0, &ref), 0);
    EXPECT_EQ(GetLayoutChannel(l800.get(), kLayoutPairedA, 32, &ref), 0);
    // Device 800 does have derived GPS channels, and GetLayoutChannelInfo describes them. This
    // getter refuses the group itself, not the position.
    EXPECT_EQ(GetLayoutChannel(l800.get(), kLayoutGpsDerived, 0, &ref), 0); // not served
    EXPECT_EQ(GetLayoutChannel(l800.get(), kLayoutAccelerations, 0, nullptr), 0);
    EXPECT_EQ(ref.channel, -7);
}

TEST(ChannelLayouts, IndexGetters)
{
    const Layout l800 = Make(800);
    // These rows include the plain analog and math groups, which GetLayoutChannelInfo refuses but
    // this getter answers. Channel 20 occurs twice, with type 1 in kLayoutAnalogPlainA and type 4
    // in kLayoutMathB, so a channel number identifies a channel only together with its type.
    const struct
    {
        ELayoutGroup group;
        uint16_t position;
        int32_t channel;
        int32_t channelType;
    } cases[] = {
        {kLayoutDigitalB, 1, 2, 2}, {kLayoutAccelerations, 2, 12, 1}, {kLayoutAnalog48, 0, 16, 1},
        {kLayoutAnalog62, 7, 7, 1}, {kLayoutAnalog0, 1, 9, 1},        {kLayoutAnalogPlainA, 0, 20, 1},
        {kLayoutMathA, 0, 25, 4},   {kLayoutPairedA, 31, 61, 1},      {kLayoutPairedB, 31, 93, 1},
        {kLayoutMathB, 0, 20, 4},   {kLayoutAnalogPlainB, 0, 21, 1},
    };
    for (const auto& c : cases)
    {
        SLayoutChannelRef ref = {-7, -7};
        ASSERT_EQ(GetLayoutChannel(l800.get(), c.group, c.position, &ref), 1) << c.group;
        EXPECT_EQ(ref.channel, c.channel) << c.group;
        EXPECT_EQ(ref.channelType, c.channelType) << c.group;
    }
    // The first-channel getter must agree with position 0 of the row above for kLayoutAnalog48:
    // channel 16, type 1.
    SLayoutChannelRef first = {};
    EXPECT_EQ(GetLayoutFirstChannel(l800.get(), kLayoutAnalog48, &first), 1);
    EXPECT_EQ(first.channel, 16);
    EXPECT_EQ(first.channelType, 1);
    // The group has channels on this device, as position 7 above shows, yet this getter does not
    // serve it. A result of 0 therefore does not prove that a group is empty.
    EXPECT_EQ(GetLayoutFirstChannel(l800.get(), kLayoutAnalog62, &first), 0); // not served
    const Layout l2117 = Make(2117);
    EXPECT_EQ(GetLayoutFirstChannel(l2117.get(), kLayoutAccelerations, &first), 0); // absent
}

TEST(ChannelLayouts, CombinedInputList)
{
    const Layout l5011 = Make(5011);
    const Layout l800 = Make(800);
    // The list joins inputs of different types under one running position. On device 800, position
    // 7 is still type 1 and position 8 is the first of type 14; the last is 11, so 12 is refused.
    // On device 5011, position 6 is channel 8, so a position must not be used as a channel number.
    // Refused rows expect the -7 markers back.
    const struct
    {
        const SChannelLayout* layout;
        uint16_t position;
        int32_t result;
        int32_t channel;
        int32_t channelType;
    } cases[] = {
        {l5011.get(), 0, 1, 0, 14},  {l5011.get(), 5, 1, 5, 14},  {l5011.get(), 6, 1, 8, 14},
        {l5011.get(), 7, 0, -7, -7}, {l800.get(), 7, 1, 7, 1},    {l800.get(), 8, 1, 8, 14},
        {l800.get(), 11, 1, 11, 14}, {l800.get(), 12, 0, -7, -7}, {nullptr, 0, 0, -7, -7},
    };
    for (const auto& c : cases)
    {
        SLayoutChannelRef ref = {-7, -7};
        EXPECT_EQ(GetLayoutInputChannel(c.layout, c.position, &ref), c.result) << c.position;
        EXPECT_EQ(ref.channel, c.channel) << c.position;
        EXPECT_EQ(ref.channelType, c.channelType) << c.position;
    }
    // Position 0 is valid for this layout, so the 0 comes from the null output record alone.
    EXPECT_EQ(GetLayoutInputChannel(l5011.get(), 0, nullptr), 0);
}

TEST(ChannelLayouts, CountsStartsAndTheirAbsentValues)
{
    const Layout l800 = Make(800);
    const Layout l550 = Make(550); // every group absent
    const Layout l520 = Make(520); // part b present, part a absent
    // A null layout has its own set of answers, so without this stop the rows for l550 could end
    // up testing null instead of absent groups.
    ASSERT_NE(l550, nullptr);
    // A start of -1 does not mean an empty group: device 800 has three accelerations, yet their
    // start reads -1. The unsigned variant gives 65535, which is -1 read as 16 bits, for absent
    // groups it serves, and -1 for those it does not, such as kLayoutGpsDerived. A null layout
    // differs again: kLayoutPairedA gives -1 where l550 gives 65535, and the count of
    // kLayoutTwoStateB is -1 instead of 0.
    const struct
    {
        const SChannelLayout* layout;
        ELayoutGroup group;
        int32_t count;
        int32_t start;
        int32_t startUnsigned;
    } cases[] = {
        {l800.get(), kLayoutDigitalA, 0, -1, -1},   {l800.get(), kLayoutAccelerations, 3, -1, -1},
        {l800.get(), kLayoutAnalog0, 2, 8, 8},      {l800.get(), kLayoutPairedA, 32, 30, 30},
        {l800.get(), kLayoutPairedB, 32, -1, -1},   {l800.get(), kLayoutGpsDerived, 8, 800, -1},
        {l800.get(), kLayoutMathB, 0, -1, -1},      {l800.get(), kLayoutTwoStateB, 0, -1, -1},
        {l550.get(), kLayoutAnalog0, 0, -1, 65535}, {l550.get(), kLayoutPairedA, 0, -1, 65535},
        {l550.get(), kLayoutTwoStateB, 0, -1, -1},  {l550.get(), kLayoutGpsDerived, 0, -1, -1},
        {l520.get(), kLayoutPairedA, 0, -1, 65535}, {l520.get(), kLayoutPairedB, 0, -1, -1},
        {nullptr, kLayoutAccelerations, 0, -1, -1}, {nullptr, kLayoutAnalog0, 0, -1, 65535},
        {nullptr, kLayoutPairedA, 0, -1, -1},       {nullptr, kLayoutTwoStateB, -1, -1, -1},
        {nullptr, kLayoutTwoStateC, -1, -1, -1},    {nullptr, kLayoutGpsDerived, 0, -1, -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetLayoutGroupCount(c.layout, c.group), c.count) << c.group;
        EXPECT_EQ(GetLayoutGroupStart(c.layout, c.group), c.start) << c.group;
        EXPECT_EQ(GetLayoutGroupStartUnsigned(c.layout, c.group), c.startUnsigned) << c.group;
    }
    // The three results keep apart a layout with a limit, a layout without the paired group (0)
    // and no layout at all (-1).
    EXPECT_EQ(GetLayoutLimitValue(l800.get()), 128);
    EXPECT_EQ(GetLayoutLimitValue(l550.get()), 0);
    EXPECT_EQ(GetLayoutLimitValue(nullptr), -1);
    // The group starts at 8 and holds two channels on this device, so the second one is 9.
    EXPECT_EQ(GetLayoutAnalog0Second(l800.get()), 9);
    // The temporary Layout lives until the end of the full expression, so its pointer stays valid
    // for the call.
    EXPECT_EQ(GetLayoutAnalog0Second(Make(2117).get()), -1); // one channel
    EXPECT_EQ(GetLayoutAnalog0Second(nullptr), -1);
}

TEST(ChannelLayouts, FactoryRows)
{
    // Every code of a row, a range's ends and a code between rows.
    const struct
    {
        uint16_t device;
        bool known;
    } cases[] = {{421, true},   {433, true},  {436, true},  {437, false},  {550, true},   {610, false},
                 {611, true},   {615, true},  {2105, true}, {2110, true},  {2113, false}, {2131, true},
                 {5003, false}, {5027, true}, {0, false},   {65535, false}};
    // Only null or not null is checked; each layout is released again as soon as its comparison is
    // done.
    for (const auto& c : cases)
        EXPECT_EQ(Make(c.device) != nullptr, c.known) << c.device;

    // 803 is 800 without its GPS-derived channels; 5018 has part a of group 13 without part b.
    Layout l803 = Make(803);
    Layout l800 = Make(800);
    // The array begins at kLayoutMathB, hence the subtraction to get the index. Start -1 with
    // count 0 is how a group is marked absent.
    l800->groups14to18[kLayoutGpsDerived - kLayoutMathB] = {-1, 0};
    // Compares whole structures, padding included, so the two layouts must be filled alike byte
    // for byte and not merely hold equal fields.
    EXPECT_EQ(std::memcmp(l800.get(), l803.get(), sizeof(SChannelLayout)), 0);
    const Layout l5018 = Make(5018);
    // Part a starts at 9, while part b is marked absent by its own -1. The count of 4 is stored
    // once for the pair, so it cannot tell whether part b exists.
    EXPECT_EQ(l5018->paired.firstA, 9);
    EXPECT_EQ(l5018->paired.firstB, -1);
    EXPECT_EQ(l5018->paired.count, 4);
    EXPECT_EQ(l5018->paired.limit, 128);

    const Layout fresh(AllocChannelLayout());
    // Relies on the enumerators from kLayoutDigitalA to kLayoutPairedB having consecutive values.
    for (int g = kLayoutDigitalA; g <= kLayoutPairedB; ++g)
        EXPECT_EQ(GetLayoutGroupStart(fresh.get(), static_cast<ELayoutGroup>(g)), -1) << g;
    // Read from the field directly, because the start getter gives -1 for part b even when it has
    // channels, as on device 800.
    EXPECT_EQ(fresh->paired.firstB, -1);
    EXPECT_EQ(fresh->paired.limit, 0);
    FreeChannelLayout(nullptr);

    // The dedicated creator and the lookup by device code must build identical layouts.
    const Layout l540(CreateChannelLayout540());
    EXPECT_EQ(std::memcmp(l540.get(), Make(540).get(), sizeof(SChannelLayout)), 0);
    const Layout analog62(CreateChannelLayoutAnalog62());
    EXPECT_EQ(GetLayoutGroupCount(analog62.get(), kLayoutAnalog62), 8);
    // Here the start is 0 although the group has no channels, so callers have to look at the count
    // before they use a start.
    EXPECT_EQ(GetLayoutGroupStart(analog62.get(), kLayoutPairedA), 0);
    EXPECT_EQ(GetLayoutGroupCount(analog62.get(), kLayoutPairedA), 0);
}

TEST(ChannelLayouts, LambdaChannels)
{
    const Layout l2129 = Make(2129);
    const Layout l2121 = Make(2121);
    // The expected channel number is the position itself, because the range starts at 0. The extra
    // code rises with it, from 1001 at position 0 to 1004 at position 3.
    const struct
    {
        uint16_t position;
        FID code;
        const char* longName;
        const char* shortName;
        int32_t extraCode;
    } cases[] = {{0, 2334, "Lambda", "Lmd", 1001},
                 {1, 3230, "AFR", "AFR", 1002},
                 {2, 2321, "LmdTmp", "LTm", 1003},
                 {3, 2315, "Diagn", "LDg", 1004}};
    for (const auto& c : cases)
    {
        SLayoutChannelInfo info = Untouched();
        ASSERT_EQ(GetLambdaChannelInfo(2129, l2129.get(), c.position, &info), 1);
        ExpectInfo(info, {c.position, 1, c.code, 0, 20, 255, c.longName, c.shortName, c.extraCode},
                   std::to_string(c.position));
    }
    // One record serves all the refusals below: a device that is not served, position 4 of a range
    // of four, a null layout and a null output.
    SLayoutChannelInfo info = Untouched();
    EXPECT_EQ(GetLambdaChannelInfo(2121, l2121.get(), 0, &info), 0);
    EXPECT_EQ(GetLambdaChannelInfo(2130, l2129.get(), 4, &info), 0);
    EXPECT_EQ(GetLambdaChannelInfo(2129, nullptr, 0, &info), 0);
    EXPECT_EQ(GetLambdaChannelInfo(2129, l2129.get(), 0, nullptr), 0);
    EXPECT_EQ(info.channel, kUntouched);

    int16_t first = -7;
    uint16_t count = 7;
    // The device code and the layout are separate arguments and need not match: code 2130 is
    // accepted with the layout made for 2129.
    EXPECT_EQ(GetLambdaChannelRange(2130, l2129.get(), &first, &count), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 4);
    // Both outputs are optional here, unlike the record of GetLambdaChannelInfo, where null is a
    // failure.
    EXPECT_EQ(GetLambdaChannelRange(2130, l2129.get(), nullptr, nullptr), 1);
    EXPECT_EQ(GetLambdaChannelRange(2121, l2121.get(), &first, &count), 0);
    EXPECT_EQ(GetLambdaChannelRange(2129, nullptr, &first, &count), 0);
}

TEST(ChannelLayouts, PerChannelTablesAndDeviceLists)
{
    // These lookups take the device code and need no layout. The rows sit on the edges of runs: on
    // device 800 the class changes from 4 at position 25 to 5 at position 26, and on device 490
    // position 31 has an entry while 32 gives 0 for both lookups. In these rows, flag 1 goes with
    // class 6.
    const struct
    {
        uint16_t device;
        uint16_t position;
        int32_t flag;
        int32_t channelClass;
    } cases[] = {
        {800, 0, 1, 6},  {800, 1, 1, 6},  {800, 2, 0, 3},   {800, 4, 0, 4}, {800, 25, 0, 4}, {800, 26, 0, 5},
        {803, 30, 1, 6}, {490, 31, 1, 6}, {490, 32, 0, 0},  {801, 0, 0, 5}, {802, 7, 0, 5},  {802, 8, 0, 0},
        {452, 0, 0, 2},  {5010, 8, 0, 1}, {5010, 10, 0, 0}, {473, 1, 0, 1}, {473, 2, 0, 0},  {421, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetLayoutChannelFlag(c.device, c.position), c.flag) << c.device << "/" << c.position;
        EXPECT_EQ(GetLayoutChannelClass(c.device, c.position), c.channelClass) << c.device << "/" << c.position;
    }

    // The lists are independent yes/no questions. Device 2118 is in list B and also has a check of
    // its own, while 433 and 616 are in none of them.
    const struct
    {
        uint16_t device;
        int32_t a, b, c, is2118;
        const char* firmware;
    } lists[] = {
        {430, 1, 0, 0, 0, ""},           {433, 0, 0, 0, 0, ""},           {513, 1, 0, 0, 0, ""},
        {2018, 0, 1, 0, 0, ""},          {2108, 0, 1, 0, 0, "GNSS-A_FW"}, {2111, 0, 1, 0, 0, "GNSS-B_FW"},
        {2118, 0, 1, 0, 1, "GNSS-C_FW"}, {2121, 0, 0, 0, 0, ""},          {2127, 0, 1, 0, 0, "GNSS-C_FW"},
        {610, 0, 0, 1, 0, ""},           {616, 0, 0, 0, 0, ""},
    };
    for (const auto& l : lists)
    {
        EXPECT_EQ(IsLayoutDeviceListA(l.device), l.a) << l.device;
        EXPECT_EQ(IsLayoutDeviceListB(l.device), l.b) << l.device;
        EXPECT_EQ(IsLayoutDeviceListC(l.device), l.c) << l.device;
        EXPECT_EQ(IsLayoutDevice2118(l.device), l.is2118) << l.device;
        EXPECT_STREQ(GetGpsFirmwareName(l.device), l.firmware) << l.device;
    }
}

} // namespace
