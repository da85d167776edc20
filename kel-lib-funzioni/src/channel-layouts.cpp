/*
 * Translates a position within a numbered channel group into a channel number for a given device
 * code, and supplies the fixed descriptions that go with it. CreateChannelLayout finds the
 * device's row and fills a heap-allocated layout whose groups start out absent; the lookups then
 * only read it, until FreeChannelLayout releases it. Lookups that take a group number check it
 * before GroupOf turns it into an array index, because GroupOf checks nothing itself. The same
 * number indexes kGroups, which adds channel type, formats and codes. The functions from
 * GetLayoutChannelFlag on need no layout and answer from the device code, two of them also from a
 * position.
 */
#include "kel-lib-funzioni/src/channel-layouts.h"

#include <cstdlib>
#include <cstring>

#include "kel-lib-funzioni/src/channel-layout-data.h"
#include "kel-lib-funzioni/src/sample-decoders.h"
#include "kel-lib-streams-db/src/formats/SessionVocabularies.h"

namespace
{

using channel_layout_data::kLayoutRows;

// Stored as a group's first channel to say that the device lacks the group; 0 cannot serve, as it
// is a valid channel number.
constexpr int16_t kAbsent = -1;

// A channel whose meaning follows from its position: the array index is the position within the
// group, so reordering a table changes which channel gets which name and code.
struct SFixedChannel
{
    const char* longName;
    const char* shortName;
    FID code;
    int32_t sampleFormat; // 0: the group's
};

constexpr SFixedChannel kAccelerations[] = {
    {"InlineAcc", "InlnAcc", 4483, 0}, {"LateralAcc", "LatAcc", 4355, 0}, {"VerticalAcc", "VertAcc", 4611, 0}};
constexpr SFixedChannel kAngularRates[] = {
    {"PitchRate", "PitchR", 4357, 0}, {"RollRate", "RollR", 4485, 0}, {"YawRate", "YawR", 4613, 0}};
constexpr SFixedChannel kAttitudeAngles[] = {{"PitchAngle", "PitchA", 4356, 0},
                                             {"RollAngle", "RollA", 4484, 0},
                                             {"YawAngle", "YawA", 4612, 0},
                                             {"HeadingAngle", "Head", 1668, 0},
                                             {"DriftAngle", "Drift", 9860, 0}};
// The last four entries carry their own sample format, which replaces the 16-bit float format of
// the group.
constexpr SFixedChannel kGpsDerived[] = {{"GPS LateralAcc", "LatAcc", 692611, 0},
                                         {"GPS InlineAcc", "ILAcc", 692483, 0},
                                         {"GPS Heading", "Head", 692740, 0},
                                         {"GPS Yaw Rate", "YawR", 692741, 0},
                                         {"GPS Hours", "Hours", 229786, kSMPL_FMT_GPS_HOUR},
                                         {"GPS Date", "Date", 262554, kSMPL_FMT_GPS_DATE},
                                         {"GPS Time", "Time", 164250, kSMPL_FMT_GPS_TIME},
                                         {"UNIX Time", "UTS", 697618, kSMPL_FMT_U32}};
// Lambda measure codes of the quantity table: lambda, air-fuel ratio, sensor temperature and
// diagnostics.
struct SLambdaChannel
{
    const char* longName;
    const char* shortName;
    FID code;
    // Written to the result's extraCode, where the ordinary groups write 0 or leave the field
    // alone.
    int32_t extraCode;
};
constexpr SLambdaChannel kLambda[] = {{"Lambda", "Lmd", 2334, 1001},
                                      {"AFR", "AFR", 3230, 1002},
                                      {"LmdTmp", "LTm", 2321, 1003},
                                      {"Diagn", "LDg", 2315, 1004}};

// What a group's descriptors hold besides index and channel type.
struct SGroupDescriptor
{
    // False makes GetLayoutChannelInfo refuse the group, although its channel type is still used
    // by GetLayoutChannel.
    bool known;
    int32_t channelType;
    int32_t groupCode;
    int32_t sampleFormat;
    int32_t rawFormat;
    bool writesExtraCode; // extra code 0
    const SFixedChannel* fixed;
    // Number of entries in fixed. Positions from here up to the layout's count are still valid
    // channels, only without fixed name and code.
    uint16_t fixedCount;
    bool groupCodeOnlyFixed; // the group code goes with the fixed channels only
};

constexpr int32_t kAnalog = kTIPO_CH_ANALOGICO;
constexpr int32_t kDigital = kTIPO_CH_DIGITALE;
constexpr int32_t kTwoState = kTIPO_CH_DIG_BISTATO;
constexpr int32_t kMath = kTIPO_CH_MATH;
constexpr int32_t kGps = kTIPO_CH_GPS_CALCULATED;

// Indexed by ELayoutGroup; entries without descriptors carry the channel type only.
constexpr SGroupDescriptor kGroups[] = {
    {},
    {true, kDigital, 7, kSMPL_FMT_F16, kSMPL_FMT_S16, false, nullptr, 0, false},
    {true, kDigital, 8, kSMPL_FMT_FLOAT, kSMPL_FMT_U16, false, nullptr, 0, false},
    {true, kAnalog, 1, kSMPL_FMT_F16, kSMPL_FMT_S16, false, kAccelerations, 3, false},
    {true, kAnalog, 12, kSMPL_FMT_F16, kSMPL_FMT_S16, false, kAngularRates, 3, false},
    {true, kAnalog, 0, kSMPL_FMT_F16, kSMPL_FMT_VOID, true, kAttitudeAngles, 5, false},
    {true, kAnalog, 48, kSMPL_FMT_F16, kSMPL_FMT_S16, false, nullptr, 0, false},
    {true, kAnalog, 4, kSMPL_FMT_F16, kSMPL_FMT_S16, false, nullptr, 0, false},
    {true, kAnalog, 62, kSMPL_FMT_F16, kSMPL_FMT_S16, false, nullptr, 0, false},
    {true, kTwoState, 64, kSMPL_FMT_F16, kSMPL_FMT_S16, false, nullptr, 0, false},
    {true, kAnalog, 0, kSMPL_FMT_F16, kSMPL_FMT_S16, false, nullptr, 0, false},
    {false, kAnalog, 0, 0, 0, false, nullptr, 0, false},
    {false, kMath, 0, 0, 0, false, nullptr, 0, false},
    {true, kAnalog, 51, kSMPL_FMT_F16, kSMPL_FMT_S16, false, nullptr, 0, false},
    {false, kMath, 0, 0, 0, false, nullptr, 0, false},
    {true, kTwoState, 64, kSMPL_FMT_F16, kSMPL_FMT_S16, false, nullptr, 0, false},
    {true, kTwoState, 64, kSMPL_FMT_F16, kSMPL_FMT_S16, false, nullptr, 0, false},
    {false, kAnalog, 0, 0, 0, false, nullptr, 0, false},
    {true, kGps, 23, kSMPL_FMT_F16, kSMPL_FMT_VOID, true, kGpsDerived, 8, true},
    {true, kAnalog, 52, kSMPL_FMT_U16, kSMPL_FMT_U16, false, nullptr, 0, false},
};
// Catches a row added or dropped without the enum following. It cannot notice two rows swapped, so
// the order has to be kept by hand.
static_assert(sizeof(kGroups) / sizeof(kGroups[0]) == kLayoutPairedB + 1);

// Guards the indexing of kGroups and GroupOf. It also rejects 0, whose row in kGroups is only a
// filler that lets group numbers be used as indexes directly.
bool IsGroup(int32_t group) { return group >= kLayoutDigitalA && group <= kLayoutPairedB; }

// The first index and count of a group (part a or b of group 13 with the shared count).
SLayoutGroup GroupOf(const SChannelLayout& layout, int32_t group)
{
    // The two paired groups are tested first because their numbers lie outside both arrays: part a
    // sits between them and part b after the second.
    if (group == kLayoutPairedA)
        return {layout.paired.firstA, layout.paired.count};
    if (group == kLayoutPairedB)
        return {layout.paired.firstB, layout.paired.count};
    if (group < kLayoutPairedA)
        return layout.groups1to12[group - 1];
    // The second array starts at kLayoutMathB, so that group is element 0.
    return layout.groups14to18[group - kLayoutMathB];
}

// The channel at a position below the count of a present group.
bool FindChannel(const SChannelLayout* layout, int32_t group, uint16_t position, int32_t& channel)
{
    if (layout == nullptr || !IsGroup(group))
        return false;
    // With first 8 and count 4, position 3 gives channel 11 and position 4 is refused. The output
    // is written only on success.
    const SLayoutGroup g = GroupOf(*layout, group);
    if (g.first == kAbsent || position >= g.count)
        return false;
    channel = g.first + position;
    return true;
}

void CopyName(char* field, size_t size, const char* name)
{
    // Clearing the whole field and copying at most size - 1 characters leaves it terminated and
    // without stale bytes after a short name; a longer name is cut.
    std::memset(field, 0, size);
    std::strncpy(field, name, size - 1);
}

void Apply(SChannelLayout& layout, const channel_layout_data::SGroupSetting& s)
{
    // This setting is not a group: its count field carries the limit value, and its first is
    // ignored.
    if (s.group == channel_layout_data::kLimit)
        layout.paired.limit = s.count;
    else if (s.group == kLayoutPairedA || s.group == channel_layout_data::kPairedB)
    {
        (s.group == kLayoutPairedA ? layout.paired.firstA : layout.paired.firstB) = s.first;
        // Both parts write the one shared count, so when a row sets both, the later setting
        // decides it.
        layout.paired.count = s.count;
    }
    else if (s.group < kLayoutPairedA)
        layout.groups1to12[s.group - 1] = {s.first, s.count};
    else
        layout.groups14to18[s.group - kLayoutMathB] = {s.first, s.count};
}

// Tells whether a lookup supports the group. The callers' lists hold only valid group numbers, so
// passing this test also makes the number fit for GroupOf and kGroups.
bool Served(int32_t group, std::initializer_list<int32_t> groups)
{
    for (const int32_t g : groups)
    {
        if (g == group)
            return true;
    }
    return false;
}

bool IsLambdaDevice(uint16_t device) { return device == 2129 || device == 2130; }

} // namespace

// Returns a layout in which each group is absent with count 0 and the limit is 0, or null when
// memory runs out. malloc runs no initialisers, so a field added to the struct must be set here
// too. The caller owns the result.
SChannelLayout* AllocChannelLayout()
{
    auto* layout = static_cast<SChannelLayout*>(std::malloc(sizeof(SChannelLayout)));
    if (layout == nullptr)
        return nullptr;
    for (SLayoutGroup& g : layout->groups1to12)
        g = {kAbsent, 0};
    for (SLayoutGroup& g : layout->groups14to18)
        g = {kAbsent, 0};
    layout->paired = {kAbsent, kAbsent, 0, 0};
    return layout;
}

// Has to be std::free, matching the malloc in AllocChannelLayout; a null layout is accepted.
void FreeChannelLayout(SChannelLayout* layout) { std::free(layout); }

// Searches the rows in order, and the first code range containing the device wins, both ends
// included, so overlapping ranges would depend on row order. Null means either an unlisted device
// or failed allocation. Groups the row does not mention stay absent.
SChannelLayout* CreateChannelLayout(uint16_t device)
{
    for (const auto& row : kLayoutRows)
    {
        for (uint8_t i = 0; i < row.codeCount; ++i)
        {
            if (device < row.codes[i].first || device > row.codes[i].last)
                continue;
            SChannelLayout* layout = AllocChannelLayout();
            if (layout == nullptr)
                return nullptr;
            for (uint8_t g = 0; g < row.groupCount; ++g)
                Apply(*layout, row.groups[g]);
            return layout;
        }
    }
    return nullptr;
}

SChannelLayout* CreateChannelLayout520() { return CreateChannelLayout(520); }
SChannelLayout* CreateChannelLayout540() { return CreateChannelLayout(540); }
SChannelLayout* CreateChannelLayout803() { return CreateChannelLayout(803); }

// Builds a layout without a device row: positions 0 to 7 of the one analog group are channels 0 to
// 7. The paired groups get start 0 but keep count 0, so a query for their start answers 0 while a
// lookup of a position in them fails.
SChannelLayout* CreateChannelLayoutAnalog62()
{
    SChannelLayout* layout = AllocChannelLayout();
    if (layout == nullptr)
        return nullptr;
    layout->groups1to12[kLayoutAnalog62 - 1] = {0, 8};
    layout->paired.firstA = 0;
    layout->paired.firstB = 0;
    return layout;
}

// Returns 1 and fills out, or returns 0 and leaves it untouched. Groups 5, 9, 15, 16 and 18 are
// not served here even when the layout has them.
int32_t GetLayoutChannel(const SChannelLayout* layout, ELayoutGroup group, uint16_t position, SLayoutChannelRef* out)
{
    int32_t channel = 0;
    if (out == nullptr || !Served(group, {1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14, 17, kLayoutPairedB}) ||
        !FindChannel(layout, group, position, channel))
        return 0;
    out->channel = channel;
    out->channelType = kGroups[group].channelType;
    return 1;
}

int32_t GetLayoutChannelInfo(const SChannelLayout* layout, ELayoutGroup group, uint16_t position,
                             SLayoutChannelInfo* out)
{
    int32_t channel = 0;
    // The order matters: IsGroup must pass before kGroups is indexed, and out is written only
    // after the position has been found.
    if (out == nullptr || !IsGroup(group) || !kGroups[group].known || !FindChannel(layout, group, position, channel))
        return 0;
    // Several fields below are written only for some groups or positions. The caller has to
    // initialise out, or code, names, groupCode and extraCode may keep earlier contents.
    const SGroupDescriptor& d = kGroups[group];
    out->channel = channel;
    out->channelType = d.channelType;
    out->sampleFormat = d.sampleFormat;
    out->rawFormat = d.rawFormat;
    if (d.writesExtraCode)
        out->extraCode = 0;
    const bool fixed = position < d.fixedCount;
    // For the GPS group, positions 0 to 7 get group code 23, while position 8 and above leave the
    // field as it was. Other known groups set it at each valid position.
    if (!d.groupCodeOnlyFixed || fixed)
        out->groupCode = d.groupCode;
    if (fixed)
    {
        const SFixedChannel& f = d.fixed[position];
        out->code = f.code;
        // Overrides the group format stored above: GPS position 4 ends with the hour format, while
        // position 0 has 0 here and keeps the 16-bit float.
        if (f.sampleFormat != 0)
            out->sampleFormat = f.sampleFormat;
        CopyName(out->longName, sizeof(out->longName), f.longName);
        CopyName(out->shortName, sizeof(out->shortName), f.shortName);
    }
    return 1;
}

int32_t GetLayoutFirstChannel(const SChannelLayout* layout, ELayoutGroup group, SLayoutChannelRef* out)
{
    if (layout == nullptr || out == nullptr || !Served(group, {3, 4, 6}))
        return 0;
    const SLayoutGroup g = GroupOf(*layout, group);
    // Only the start is tested, so a group with a start but a count of 0 still yields its first
    // channel, unlike GetLayoutChannel at position 0.
    if (g.first == kAbsent)
        return 0;
    out->channel = g.first;
    out->channelType = kGroups[group].channelType;
    return 1;
}

int32_t GetLayoutGroupCount(const SChannelLayout* layout, ELayoutGroup group)
{
    if (!IsGroup(group) || group == kLayoutMathB)
        return 0;
    // These two groups answer a null layout with -1 instead of 0, so a caller must not use the
    // result as a loop bound or unsigned size without checking it.
    const bool signalsNull = group == kLayoutTwoStateB || group == kLayoutTwoStateC;
    if (layout == nullptr)
        return signalsNull ? -1 : 0;
    const SLayoutGroup g = GroupOf(*layout, group);
    // Up to this group an absent start forces the count to 0; for later groups the stored count is
    // returned whatever the start is.
    if (group <= kLayoutAnalog0 && g.first == kAbsent)
        return 0;
    return g.count;
}

// Gives -1 for a null layout, an unsupported group and an absent group alike, so the caller cannot
// tell these apart.
int32_t GetLayoutGroupStart(const SChannelLayout* layout, ELayoutGroup group)
{
    if (layout == nullptr || !Served(group, {10, 11, 12, 13, 15, 16, 17, 18}))
        return -1;
    return GroupOf(*layout, group).first;
}

// The cast turns an absent start of -1 into 65535. For the analog group a null layout gives the
// same 65535, but for the paired group it gives -1, so a caller has to expect both values there.
int32_t GetLayoutGroupStartUnsigned(const SChannelLayout* layout, ELayoutGroup group)
{
    if (group == kLayoutAnalog0)
        return layout == nullptr ? 0xFFFF : static_cast<uint16_t>(GroupOf(*layout, group).first);
    if (group == kLayoutPairedA)
        return layout == nullptr ? -1 : static_cast<uint16_t>(layout->paired.firstA);
    return -1;
}

int32_t GetLayoutAnalog0Second(const SChannelLayout* layout)
{
    if (layout == nullptr)
        return -1;
    const SLayoutGroup g = GroupOf(*layout, kLayoutAnalog0);
    // A group starting at 20 with count 2 gives 21; with count 1 there is no second channel and
    // the result is -1.
    return g.count > 1 ? g.first + 1 : -1;
}

int32_t GetLayoutLimitValue(const SChannelLayout* layout) { return layout == nullptr ? -1 : layout->paired.limit; }

// Treats four groups as one continuous list in the order of kList. If the first holds channels 0
// to 7 and the second starts at 20 with count 4, position 9 skips the first 8 and gives channel
// 21. Changing the order of kList renumbers the positions.
int32_t GetLayoutInputChannel(const SChannelLayout* layout, uint16_t position, SLayoutChannelRef* out)
{
    if (layout == nullptr || out == nullptr)
        return 0;
    static constexpr struct
    {
        ELayoutGroup group;
        int32_t channelType;
    } kList[] = {{kLayoutAnalog62, kAnalog},
                 {kLayoutTwoStateA, kTwoState},
                 {kLayoutTwoStateB, kTwoState},
                 {kLayoutTwoStateC, kTwoState}};
    int32_t before = 0; // the stored counts of the groups ahead, absent groups counting 0
    for (const auto& entry : kList)
    {
        const SLayoutGroup g = GroupOf(*layout, entry.group);
        const int32_t count = g.first == kAbsent ? 0 : g.count;
        // Earlier groups have already failed this test, so position is at least before and the
        // subtraction below cannot go negative.
        if (g.first != kAbsent && position < before + count)
        {
            out->channel = g.first + (position - before);
            out->channelType = entry.channelType;
            return 1;
        }
        before += count;
    }
    return 0;
}

// Describes the first four positions of the analog group that lambda devices reuse, with fixed
// codes and names: position 1 is "AFR" with code 3230 and extra code 1002. Unlike
// GetLayoutChannelInfo it sets the code, names and extra code on each success.
int32_t GetLambdaChannelInfo(uint16_t device, const SChannelLayout* layout, uint16_t position, SLayoutChannelInfo* out)
{
    int32_t channel = 0;
    // The limit of 4 is the size of kLambda and must follow it; the layout's own count may be
    // smaller or larger and is checked separately by FindChannel.
    if (!IsLambdaDevice(device) || out == nullptr || position >= 4 ||
        !FindChannel(layout, kLayoutAnalog4, position, channel))
        return 0;
    const SLambdaChannel& f = kLambda[position];
    out->channel = channel;
    out->channelType = kAnalog;
    out->code = f.code;
    out->groupCode = 0;
    out->sampleFormat = kSMPL_FMT_F16;
    out->rawFormat = kSMPL_FMT_VOID;
    CopyName(out->longName, sizeof(out->longName), f.longName);
    CopyName(out->shortName, sizeof(out->shortName), f.shortName);
    out->extraCode = f.extraCode;
    return 1;
}

// Either output may be null when it is not wanted. Success says only that the device and layout
// fit: an absent group still returns 1, with first set to -1.
int32_t GetLambdaChannelRange(uint16_t device, const SChannelLayout* layout, int16_t* first, uint16_t* count)
{
    if (!IsLambdaDevice(device) || layout == nullptr)
        return 0;
    const SLayoutGroup g = GroupOf(*layout, kLayoutAnalog4);
    if (first != nullptr)
        *first = g.first;
    if (count != nullptr)
        *count = g.count;
    return 1;
}

int32_t GetLayoutChannelFlag(uint16_t device, uint16_t position)
{
    if (device != 490 && device != 800 && device != 803)
        return 0;
    // These are the positions that GetLayoutChannelClass puts in class 6 for the same three
    // devices, so the two need to stay in step.
    return position == 0 || position == 1 || position == 30 || position == 31 ? 1 : 0;
}

int32_t GetLayoutChannelClass(uint16_t device, uint16_t position)
{
    static constexpr uint8_t k452[] = {2, 2, 2, 2, 2, 2, 2, 2, 1, 1};
    static constexpr uint8_t k470[] = {1, 1};
    static constexpr uint8_t k800[] = {6, 6, 3, 3, 4, 4, 3, 3, 4, 4, 3, 3, 4, 4, 3, 3,
                                       4, 4, 3, 3, 4, 4, 3, 3, 4, 4, 5, 5, 5, 5, 6, 6};
    static constexpr uint8_t k801[] = {5, 5, 5, 5, 5, 5, 5, 5};
    const uint8_t* table = nullptr;
    size_t size = 0;
    // Takes the array by reference so that sizeof sees the whole table rather than a pointer. The
    // size in bytes equals the number of entries only because the elements are uint8_t.
    const auto use = [&](const auto& t) {
        table = t;
        size = sizeof(t);
    };
    switch (device)
    {
    case 452:
    case 5001:
    case 5005:
    case 5006:
    case 5010: use(k452); break;
    case 470:
    case 473: use(k470); break;
    case 490:
    case 800:
    case 803: use(k800); break;
    case 801:
    case 802: use(k801); break;
    default: return 0;
    }
    // Positions past the table get 0, the same answer as an unknown device: for device 452,
    // position 9 gives 1 and position 10 gives 0.
    return position < size ? table[position] : 0;
}

int32_t IsLayoutDeviceListA(uint16_t device)
{
    switch (device)
    {
    case 430:
    case 432:
    case 434:
    case 435:
    case 470:
    case 471:
    case 473:
    case 474:
    case 511:
    case 512:
    case 513: return 1;
    default: return 0;
    }
}

// Covers the devices that GetGpsFirmwareName has a name for, plus 2018 and 2019, which get an
// empty name there. 2121 and 2122 are in neither.
int32_t IsLayoutDeviceListB(uint16_t device)
{
    return device == 2018 || device == 2019 || device == 2108 || device == 2111 || (device >= 2118 && device <= 2120) ||
                   (device >= 2123 && device <= 2127)
               ? 1
               : 0;
}

int32_t IsLayoutDeviceListC(uint16_t device) { return device >= 610 && device <= 615 ? 1 : 0; }
int32_t IsLayoutDevice2118(uint16_t device) { return device == 2118 ? 1 : 0; }

// Returns a string literal, which the caller must not free. A device without a name gives an empty
// string, not null.
const char* GetGpsFirmwareName(uint16_t device)
{
    if (device == 2108)
        return "GNSS-A_FW";
    if (device == 2111)
        return "GNSS-B_FW";
    if ((device >= 2118 && device <= 2120) || (device >= 2123 && device <= 2127))
        return "GNSS-C_FW";
    return "";
}
