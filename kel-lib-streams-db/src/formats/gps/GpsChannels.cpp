/*
 * Keeps one process-wide table of GPS channel descriptors and answers lookups in it by name. A
 * constant row table is expanded on first use into a vector of descriptors plus a map of pointers
 * into that vector, and the lookups read from there. The channel lists of a trace borrow those
 * same pointers and add display ranges, joined to the table by channel name. The name arrays,
 * range arrays and row table must therefore agree with each other, both in spelling and in index
 * order.
 */
#include "kel-lib-streams-db/src/formats/gps/GpsChannels.h"

#include "kel-lib-funzioni/src/sample-decoders.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

#include <algorithm>
#include <map>

namespace
{
// A row takes its name from exactly one of three places: `name`, `floatIndex` or `doubleIndex`; an
// index not in use is -1.
struct SPredefinedRow
{
    const char* name; // null: the name comes from the float or double name tables
    int floatIndex;
    int doubleIndex;
    const wchar_t* unit;
    uint32_t fid;
    int32_t dataType;
    int32_t valueKind;
    uint64_t size;
    // Byte position of the value, with `size` its width: speed takes 4 bytes at 36, so it ends
    // where heading starts, at 40.
    uint64_t offset;
    uint32_t flags;
};

// The accuracy channels are handed out in metres and metres per second (the resampled values).
constexpr SPredefinedRow kPredefinedRows[] = {
    {"GPS Masterclock", -1, -1, L"", 0xA9512, 6, 8, 8, 0, 0},
    {"GPS Monotonic Time", -1, -1, L"", 0xA9412, 6, 8, 8, 8, 0},
    {nullptr, kGpsSpeed, -1, L"m/s", 0xA8010, 6, 0, 4, 36, 0},
    {nullptr, kGpsNsat, -1, L"#", 0xA940B, 5, 2, 1, 84, 0x200},
    {nullptr, kGpsLatAcc, -1, L"g", 0xA9183, 6, 0, 4, 48, 0},
    {nullptr, kGpsLonAcc, -1, L"g", 0xA9103, 6, 0, 4, 52, 0},
    {nullptr, kGpsSlope, -1, L"deg", 0xA9484, 6, 0, 4, 60, 0},
    {nullptr, kGpsHeading, -1, L"deg", 0xA8684, 6, 0, 4, 40, 0},
    {nullptr, kGpsGyro, -1, L"deg/s", 0xA8005, 6, 0, 4, 56, 0},
    {nullptr, kGpsAltitude, -1, L"m", 0xA8107, 6, 0, 4, 32, 0},
    {nullptr, kGpsPosAccuracy, -1, L"m", 0xA998C, 6, 0, 4, 68, 0},
    {nullptr, kGpsSpdAccuracy, -1, L"m/s", 0xA9994, 6, 0, 4, 76, 0},
    {nullptr, kGpsRadius, -1, L"m", 0xA8008, 6, 0, 4, 64, 0},
    {nullptr, -1, kGpsLatitude, L"deg", 0xA8A07, 6, 1, 8, 16, 0},
    {nullptr, -1, kGpsLongitude, L"deg", 0xA8A87, 6, 1, 8, 24, 0},
};

// `byName` points into `channels`, so a copy of this struct would still point into the vector it
// was copied from. Moving it is fine, because a moved vector keeps its elements where they are.
struct SRegistry
{
    std::vector<SGpsChannelDesc> channels;
    std::map<std::wstring, const SGpsChannelDesc*> byName;
};

SRegistry BuildRegistry()
{
    SRegistry r;
    r.channels.reserve(std::size(kPredefinedRows));
    // One descriptor is reused for all rows, so each row has to set every field or it would
    // inherit the value of the row before.
    SGpsChannelDesc desc;
    InitGpsChannelDescriptor(desc);
    for (const SPredefinedRow& row : kPredefinedRows)
    {
        const char* name = row.name != nullptr   ? row.name
                           : row.floatIndex >= 0 ? GetGpsFloatChannelName(row.floatIndex)
                                                 : GetGpsDoubleChannelName(row.doubleIndex);
        AssignNameClearText(desc, Utf8ToWString(name));
        desc.unit = row.unit;
        desc.fid = row.fid;
        desc.flags = row.flags;
        desc.dataType = row.dataType;
        desc.valueKind = row.valueKind;
        desc.valueSize = row.size;
        desc.valueOffset = row.offset;
        r.channels.push_back(desc);
    }
    // The map is filled only after the last push_back, when no reallocation can move the elements
    // it points to. Of two equal names, emplace would keep the first.
    for (const SGpsChannelDesc& d : r.channels)
        r.byName.emplace(d.name, &d);
    return r;
}

// Built once, on the first lookup; the vector is never changed afterwards, so pointers into it
// stay valid for the life of the process.
const SRegistry& Registry()
{
    static const SRegistry registry = BuildRegistry();
    return registry;
}

struct SRange
{
    double low;
    double high;
};
// Indexed by float channel, in the order of the names in GetGpsFloatChannelName: the second pair,
// 0 to 16, belongs to "GPS Nsat".
constexpr SRange kFloatRanges[kGpsFloatChannelsUsed] = {
    {0, 320},  {0, 16},  {-2.5, 2.5}, {-2.5, 2.5}, {-20, 20},       {-180, 180},
    {-90, 90}, {0, 500}, {0, 20},     {0, 10},     {-10000, 10000},
};
constexpr SRange kDoubleRanges[kGpsDoubleChannelsUsed] = {{-90, 90}, {-180, 180}};
} // namespace

const std::wstring& SGpsChannelDesc::GetNameNoSpaces() const
{
    // The underscored form is made on the first call and kept: "GPS Speed" gives "GPS_Speed". Code
    // that writes `name` directly, not through AssignNameClearText, leaves an older cached form in
    // place.
    if (nameNoSpaces.empty())
    {
        nameNoSpaces = name;
        std::replace(nameNoSpaces.begin(), nameNoSpaces.end(), L' ', L'_');
    }
    return nameNoSpaces;
}

void InitGpsChannelDescriptor(SGpsChannelDesc& desc)
{
    desc.name.clear();
    desc.nameNoSpaces.clear();
    desc.unit.clear();
    desc.fid = 0;
    desc.flags = 0;
    desc.dataType = 6;
    desc.valueKind = 0;
    desc.valueSize = static_cast<uint64_t>(GetSampleTypeSize(6));
    desc.valueOffset = 0;
}

void DestroyGpsChannelDescriptor(SGpsChannelDesc& desc)
{
    // Swapping with a temporary gives up the string's storage, which clear() need not do. The
    // numeric fields keep their values.
    std::wstring().swap(desc.name);
    std::wstring().swap(desc.nameNoSpaces);
    std::wstring().swap(desc.unit);
}

void AssignNameClearText(SGpsChannelDesc& desc, const std::wstring& name)
{
    if (&name != &desc.name)
        desc.name = name;
    // Cleared after the assignment, since `name` may refer to this very cache.
    desc.nameNoSpaces.clear();
}

// Forces the table to be built now instead of at the first lookup; further calls do nothing.
void RegisterPredefinedGpsChannels() { (void)Registry(); }

const std::vector<SGpsChannelDesc>& GetPredefinedChannels() { return Registry().channels; }

// The match is exact, including case and spaces, so "GPS_Speed" is not found. The pointer belongs
// to the registry and must not be freed.
const SGpsChannelDesc* FindPredefinedChannel(const std::wstring& name)
{
    const auto& byName = Registry().byName;
    const auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

const char* GetGpsFloatChannelName(int index)
{
    static const char* const kNames[kGpsFloatChannelsUsed] = {
        "GPS Speed", "GPS Nsat",     "GPS LatAcc",      "GPS LonAcc",      "GPS Slope",  "GPS Heading",
        "GPS Gyro",  "GPS Altitude", "GPS PosAccuracy", "GPS SpdAccuracy", "GPS Radius",
    };
    // An index out of range gives an empty string, not null, so the result can go straight into a
    // string conversion.
    return index >= 0 && index < kGpsFloatChannelsUsed ? kNames[index] : "";
}

const char* GetGpsDoubleChannelName(int index)
{
    static const char* const kNames[kGpsDoubleChannelsUsed] = {"GPS Latitude", "GPS Longitude"};
    return index >= 0 && index < kGpsDoubleChannelsUsed ? kNames[index] : "";
}

// Separate from the row table, so a changed fid must be edited in both. The two clock channels
// have no case here and give an empty string, while "GPS_FreqAccuracy" is known only here and has
// no descriptor.
std::wstring GetGpsChannelNameByFid(uint32_t fid)
{
    switch (fid)
    {
    case 0xA8005: return L"GPS Gyro";
    case 0xA8008: return L"GPS Radius";
    case 0xA8010: return L"GPS Speed";
    case 0xA8107: return L"GPS Altitude";
    case 0xA8684: return L"GPS Heading";
    case 0xA8A07: return L"GPS Latitude";
    case 0xA8A87: return L"GPS Longitude";
    case 0xA9103: return L"GPS LonAcc";
    case 0xA9183: return L"GPS LatAcc";
    case 0xA940B: return L"GPS Nsat";
    case 0xA9484: return L"GPS Slope";
    case 0xA9989: return L"GPS_FreqAccuracy";
    case 0xA998C: return L"GPS PosAccuracy";
    case 0xA9994: return L"GPS SpdAccuracy";
    default: return std::wstring();
    }
}

void BuildGpsChannelDescriptors(const CGPSSamples* /*trace*/, std::vector<SGpsChannelData<float>>& floats,
                                std::vector<SGpsChannelData<double>>& doubles)
{
    // An empty list is sized here; one already of full size is refilled in place. Any other size,
    // in either list, returns before a descriptor or range is set.
    if (floats.empty())
        floats.resize(kGpsFloatListSize);
    else if (floats.size() != kGpsFloatListSize)
        return;
    if (doubles.empty())
        doubles.resize(kGpsDoubleListSize);
    else if (doubles.size() != kGpsDoubleListSize)
        return;
    for (int i = 0; i < kGpsFloatChannelsUsed; ++i)
    {
        SGpsChannelData<float>& c = floats[static_cast<size_t>(i)];
        // Found by name, so a spelling that differs from the row table would leave a null
        // descriptor. Entries past the used channels are not touched.
        c.desc = FindPredefinedChannel(Utf8ToWString(GetGpsFloatChannelName(i)));
        c.rangeLow = static_cast<float>(kFloatRanges[i].low);
        c.rangeHigh = static_cast<float>(kFloatRanges[i].high);
    }
    for (int i = 0; i < kGpsDoubleChannelsUsed; ++i)
    {
        SGpsChannelData<double>& c = doubles[static_cast<size_t>(i)];
        c.desc = FindPredefinedChannel(Utf8ToWString(GetGpsDoubleChannelName(i)));
        c.rangeLow = kDoubleRanges[i].low;
        c.rangeHigh = kDoubleRanges[i].high;
    }
}
