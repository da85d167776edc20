#pragma once
// Small TKK files built atom by atom, and the records they are made of, for the tests of the
// track files.
#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-tkk/src/track-formats/tkk-records.h"
#include "kel-lib-tkk/src/track-formats/track-keys.h"
#include "kel-lib-util-func/src/text/tests/tm-test-support.h"
#include "tests/support/temp-dir.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace tkkfix
{
using V = STagInfoVarianteTKK_fw;

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

template <class Record>
std::vector<uint8_t> Bytes(const Record& record)
{
    return {record.bytes.begin(), record.bytes.end()};
}

// Atoms back to back, version 0 unless told.
struct Atoms
{
    std::vector<uint8_t> bytes;

    Atoms& Add(const char* name, const std::vector<uint8_t>& payload, uint8_t version = 0)
    {
        AppendBinAtomTag(bytes, name, payload, version);
        return *this;
    }
    std::string str() const { return {bytes.begin(), bytes.end()}; }
};

inline STagHeaderTKK Header(const std::string& longName = "Long")
{
    STagHeaderTKK h;
    InitTagHeaderTKK(h);
    h.SetText<STagHeaderTKK::kLongName, 256>(longName);
    return h;
}

using tmtest::Tm;

inline V Variant(const std::string& shortName, const std::tm& date, int32_t latitude = 450000000,
                 int32_t longitude = 90000000)
{
    V v;
    InitTagVarianteInfo(v);
    v.SetText<V::kShortName, V::kShortNameSize>(shortName);
    PackedDate d = 0;
    PackDate(d, date);
    v.Set<uint32_t, V::kDate>(d);
    v.Set<int32_t, V::kLatitude>(latitude);
    v.Set<int32_t, V::kLongitude>(longitude);
    return v;
}

inline std::vector<uint8_t> LongName(const std::string& name)
{
    SVariantSwRecord r;
    InitVariantSwRecord(r);
    r.SetText<0, 256>(name);
    return Bytes(r);
}

inline std::vector<uint8_t> Index()
{
    SVariantIndex i;
    InitVariantIndex(i);
    return Bytes(i);
}

inline SRoutePoint Point(int32_t latitude, int32_t longitude, int32_t altitude = 0)
{
    SRoutePoint p;
    p.Set<int32_t, SRoutePoint::kLatitude>(latitude);
    p.Set<int32_t, SRoutePoint::kLongitude>(longitude);
    p.Set<int32_t, SRoutePoint::kAltitude>(altitude);
    return p;
}

// A square route of 4n points around (latitude, longitude), about `metres` across.
inline std::vector<SRoutePoint> Square(int32_t latitude, int32_t longitude, size_t n, int32_t metres = 200)
{
    const int32_t side = metres * 90; // 1e-7 degree: about 1.1 cm each
    std::vector<SRoutePoint> points;
    for (size_t edge = 0; edge < 4; ++edge)
        for (size_t i = 0; i < n; ++i)
        {
            const int32_t t = static_cast<int32_t>(side * static_cast<int64_t>(i) / static_cast<int64_t>(n));
            const int32_t x[4] = {t, side, side - t, 0}, y[4] = {0, t, side, side - t};
            points.push_back(Point(latitude - side / 2 + y[edge], longitude - side / 2 + x[edge], 1000));
        }
    return points;
}

inline std::vector<uint8_t> Points(const std::vector<SRoutePoint>& points)
{
    std::vector<uint8_t> out;
    for (const SRoutePoint& p : points)
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
}

// A file of one variant as the writer lays it out, with route points and a drag line when given.
inline Atoms OneVariant(const std::string& shortName, const std::tm& date, const std::vector<SRoutePoint>& points = {},
                        bool dragLine = false)
{
    Atoms a;
    a.Add("Ptkk", Bytes(Header())).Add("Vnfo", Bytes(Variant(shortName, date))).Add("V_sw", LongName("Long"));
    a.Add("Vidx", Index());
    if (!points.empty())
        a.Add("pts", Points(points));
    if (dragLine)
        a.Add("Dlne", std::vector<uint8_t>(8, 7));
    a.Add("srfs", {1, 0, 0, 0});
    return a;
}

// The atoms of a file by name and payload, in file order.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Decode(const std::string& file)
{
    std::vector<SAtomTagInfo> tags;
    DecodeAtomTags(reinterpret_cast<const uint8_t*>(file.data()), file.size(), tags);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (const SAtomTagInfo& t : tags)
        out.emplace_back(t.name, std::vector<uint8_t>(t.payload, t.payload + t.payloadLength));
    return out;
}
} // namespace tkkfix
