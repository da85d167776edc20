#pragma once
// How a device model, told by its device code, numbers its channels: the first index and count of
// each of 18 channel groups, and descriptors of the channels the device fixes.
#include <cstdint>

#include "kel-lib-funzioni/src/measure-code.h"

// A first index of -1 marks a group the device does not have; a group may be present with no
// channel (first 0, count 0).
struct SLayoutGroup
{
    int16_t first;
    uint16_t count;
};

// Group 13: two parts that share one count, and the limit value.
struct SLayoutPairedGroup
{
    int16_t firstA;
    int16_t firstB;
    uint16_t count;
    uint16_t limit;
};

struct SChannelLayout
{
    SLayoutGroup groups1to12[12];
    SLayoutPairedGroup paired;
    SLayoutGroup groups14to18[5];
};
static_assert(sizeof(SChannelLayout) == 38 * sizeof(uint16_t), "a flat record of 16-bit fields");

// The group selectors of the getters; part b of group 13 has one of its own.
enum ELayoutGroup : int32_t
{
    kLayoutDigitalA = 1,
    kLayoutDigitalB = 2,
    kLayoutAccelerations = 3,
    kLayoutAngularRates = 4,
    kLayoutAttitudeAngles = 5,
    kLayoutAnalog48 = 6,
    kLayoutAnalog4 = 7, // the lambda channels of devices 2129 and 2130
    kLayoutAnalog62 = 8,
    kLayoutTwoStateA = 9,
    kLayoutAnalog0 = 10,
    kLayoutAnalogPlainA = 11,
    kLayoutMathA = 12,
    kLayoutPairedA = 13,
    kLayoutMathB = 14,
    kLayoutTwoStateB = 15,
    kLayoutTwoStateC = 16,
    kLayoutAnalogPlainB = 17,
    kLayoutGpsDerived = 18,
    kLayoutPairedB = 19,
};

struct SLayoutChannelRef
{
    int32_t channel;
    int32_t channelType;
};

struct SLayoutChannelInfo
{
    int32_t channel;
    int32_t channelType;
    FID code;
    int32_t groupCode;
    int32_t sampleFormat;
    int32_t rawFormat;
    char longName[32];
    char shortName[8];
    int32_t extraCode;
};

// A layout from the C heap, released with FreeChannelLayout; null for an unknown device code or
// when memory is exhausted.
SChannelLayout* CreateChannelLayout(uint16_t device);
// Every group absent, every count and the limit 0.
SChannelLayout* AllocChannelLayout();
void FreeChannelLayout(SChannelLayout* layout);
// The layouts of devices 520, 540 and 803, and one of group 8 at 0 with 8 channels and group 13
// present without channels, which no device code selects.
SChannelLayout* CreateChannelLayout520();
SChannelLayout* CreateChannelLayout540();
SChannelLayout* CreateChannelLayout803();
SChannelLayout* CreateChannelLayoutAnalog62();

// Every getter gives 0 and writes nothing for a null layout or out record, an absent group, a
// position not below the group's count, or a group that the getter does not serve.
// Groups 1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13 (both parts), 14 and 17: index and channel type.
int32_t GetLayoutChannel(const SChannelLayout* layout, ELayoutGroup group, uint16_t position, SLayoutChannelRef* out);
// Groups 1 to 10, 13 (both parts), 15, 16 and 18: the descriptor fields the group knows.
int32_t GetLayoutChannelInfo(const SChannelLayout* layout, ELayoutGroup group, uint16_t position,
                             SLayoutChannelInfo* out);
// Groups 3, 4 and 6.
int32_t GetLayoutFirstChannel(const SChannelLayout* layout, ELayoutGroup group, SLayoutChannelRef* out);
// Groups 1 to 10: the count of a present group, else 0. Groups 11, 12, 13, 17 and 18: the stored
// count, 0 for a null layout. Groups 15 and 16: the stored count, -1 for a null layout. Group 14: 0.
int32_t GetLayoutGroupCount(const SChannelLayout* layout, ELayoutGroup group);
// Groups 10, 11, 12, 13 part a, 15, 16, 17 and 18: the signed first index, -1 when absent, for a
// null layout and for the other groups.
int32_t GetLayoutGroupStart(const SChannelLayout* layout, ELayoutGroup group);
// The first index read unsigned: group 10 gives 65535 when absent or for a null layout, group 13
// part a 65535 when absent and -1 for a null layout; -1 for the other groups.
int32_t GetLayoutGroupStartUnsigned(const SChannelLayout* layout, ELayoutGroup group);
// Group 10's second channel: first + 1 when it has more than one channel, else -1.
int32_t GetLayoutAnalog0Second(const SChannelLayout* layout);
// -1 for a null layout.
int32_t GetLayoutLimitValue(const SChannelLayout* layout);
// Groups 8, 9, 15 and 16 taken as one list, in that order.
int32_t GetLayoutInputChannel(const SChannelLayout* layout, uint16_t position, SLayoutChannelRef* out);

// Group 7 of devices 2129 and 2130 only.
int32_t GetLambdaChannelInfo(uint16_t device, const SChannelLayout* layout, uint16_t position, SLayoutChannelInfo* out);
// Group 7's first index and count into whichever pointer is given; 1 for devices 2129 and 2130
// with a layout, else 0.
int32_t GetLambdaChannelRange(uint16_t device, const SChannelLayout* layout, int16_t* first, uint16_t* count);

// Fixed per-channel tables of the paired group; 0 outside them.
int32_t GetLayoutChannelFlag(uint16_t device, uint16_t position);
int32_t GetLayoutChannelClass(uint16_t device, uint16_t position);

int32_t IsLayoutDeviceListA(uint16_t device);
int32_t IsLayoutDeviceListB(uint16_t device);
int32_t IsLayoutDeviceListC(uint16_t device);
int32_t IsLayoutDevice2118(uint16_t device);
// The GPS module firmware of a device; empty for codes without one.
const char* GetGpsFirmwareName(uint16_t device);
