/*
 * Checks the projection between latitude/longitude and a local plane in metres around a reference
 * point, and the way back. The first test pins exact values at and near the reference; the second
 * sends lists out and back and compares them with the single-point calls. Both directions need the
 * same reference point, because the plane coordinates mean nothing without it. Output lists start
 * with old content, so the size checks also show that they are replaced, not appended to.
 */
#include "kel-lib-util-func/src/geometry/geometry-utilities/projection.h"

#include "kel-lib-util-func/src/geometry/tests/test-helpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
constexpr double kDeg = 0.017453292519943295;
}

TEST(GeometryProjection, ReferencePointLandsOnTheNorthOffset)
{
    for (const double lat0 : {45.0, 0.0, -33.5, 60.25})
    {
        const SLatLon ref{lat0, 9.5};
        SPto p(5, 5);
        ProjectLatLonToLocal(ref, ref, p);
        EXPECT_EQ(p.x, 0) << lat0;
        EXPECT_DOUBLE_EQ(p.y, 1.175 * std::cos(4 * lat0 * kDeg)) << lat0;
        // The plane origin goes back to a point shifted by that offset.
        SLatLon back;
        UnprojectLocalPoint(ref, SPto(0, 0), back);
        EXPECT_DOUBLE_EQ(back.longitude, 9.5);
        // The latitude difference is turned into metres with the north scale at lat0. At 45
        // degrees cos(2 * lat0) is 0 and cos(4 * lat0) is -1, so the scale is 111132.954 m per
        // degree and the origin comes back 1.175 m north of the reference.
        EXPECT_NEAR((back.latitude - lat0) * (111132.954 - 559.822 * std::cos(2 * lat0 * kDeg)),
                    -1.175 * std::cos(4 * lat0 * kDeg), 1e-9);
    }
    SPto p;
    ProjectLatLonToLocal({45, 9}, {45, 9}, p);
    EXPECT_NEAR(p.y, -1.175, 1e-12);
    // East one thousandth of a degree at 45 degrees.
    ProjectLatLonToLocal({45, 9}, {45, 9.001}, p);
    // About 78.58 m: 111.13 m for a thousandth of a degree, shortened by cos(45 degrees).
    EXPECT_NEAR(p.x, 111132.954 * std::cos(45 * kDeg) * 0.001, 1e-9);
}

TEST(GeometryProjection, RoundTripsOfPointListsWithinANanodegree)
{
    const SLatLon ref{45.6166, 9.2811};
    std::vector<SLatLon> points;
    std::vector<SLatLonPoint> records;
    for (int i = -20; i <= 20; ++i)
    {
        points.push_back({ref.latitude + i * 0.0013, ref.longitude - i * 0.0021});
        records.push_back({ref.latitude - i * 0.0017, ref.longitude + i * 0.0011, 250.0 + i});
    }
    std::vector<SPto> local = {SPto(1, 1)};
    ProjectLatLonsToLocal(ref, points, local);
    ASSERT_EQ(local.size(), points.size());
    std::vector<SLatLon> back = {SLatLon{}};
    UnprojectLocalToLatLons(ref, local, back);
    ASSERT_EQ(back.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        // 1e-9 degrees of latitude is about 0.1 mm on the ground.
        EXPECT_NEAR(back[i].latitude, points[i].latitude, 1e-9);
        EXPECT_NEAR(back[i].longitude, points[i].longitude, 1e-9);
        SPto single;
        ProjectLatLonToLocal(ref, points[i], single);
        EXPECT_NEAR(single.x, local[i].x, 1e-6);
        EXPECT_NEAR(single.y, local[i].y, 1e-6);
        SLatLon one;
        UnprojectLocalPoint(ref, local[i], one);
        EXPECT_NEAR(one.latitude, points[i].latitude, 1e-9);
    }

    // From here on local holds the projected records, not the points; the checks below down to the
    // shifted reference depend on that.
    ProjectPointRecordsToLocal(ref, records, local);
    ASSERT_EQ(local.size(), records.size());
    std::vector<SLatLonPoint> recordsBack;
    UnprojectLocalToPointRecords(ref, local, recordsBack);
    ASSERT_EQ(recordsBack.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_NEAR(recordsBack[i].lat, records[i].lat, 1e-9);
        EXPECT_NEAR(recordsBack[i].lon, records[i].lon, 1e-9);
        EXPECT_EQ(recordsBack[i].z, 0); // z is not projected
    }

    // Another reference point back shifts every point.
    UnprojectLocalToLatLons({ref.latitude + 0.01, ref.longitude}, local, back);
    // The tolerance is wider than in the round trips because the scale and the north offset also
    // change with the reference latitude, so the shift is not exactly 0.01.
    EXPECT_NEAR(back[0].latitude - records[0].lat, 0.01, 1e-5);

    // Empty in, empty out.
    ProjectLatLonsToLocal(ref, {}, local);
    // The list held 41 points before the call, so being empty shows that it was cleared.
    EXPECT_TRUE(local.empty());
    UnprojectLocalToPointRecords(ref, {}, recordsBack);
    EXPECT_TRUE(recordsBack.empty());
}
