/*
 * Exercises the chunked storage with 5000 records, each computed from its index so that the
 * expected value can be made again at any point. The first test covers the array alone: stable
 * addresses while it grows, iteration, indexing and reassignment. The second keeps accepted
 * samples that differ from the received ones and checks that the received ones come back exact
 * after a time shift and after Detach.
 */
#include "kel-lib-streams-db/src/formats/gps/GpsSampleStore.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// Enough records for several chunks, whose boundaries the small traces of the other tests never
// reach.
constexpr uint32_t kMany = 5000;

// The satellite count wraps at 256, so record 300 carries 44; the time and ecefX tell all records
// apart.
SGpsRawSample Numbered(uint32_t i)
{
    SGpsRawSample s{};
    s.timeMs = 1000 + 100 * i;
    s.ecefX = static_cast<int32_t>(i) * 7;
    s.satellites = static_cast<uint8_t>(i);
    return s;
}

void ExpectSame(const SGpsRawSample& a, const SGpsRawSample& b, uint32_t i)
{
    EXPECT_EQ(a.timeMs, b.timeMs) << i;
    EXPECT_EQ(a.ecefX, b.ecefX) << i;
    EXPECT_EQ(a.satellites, b.satellites) << i;
}
} // namespace

TEST(GpsSampleStore, ChunkedArrayKeepsEveryElementInPlaceAcrossChunks)
{
    CChunkedArray<SGpsRawSample> array;
    EXPECT_TRUE(array.empty());
    array.push_back(Numbered(0));
    const SGpsRawSample* first = &array.front();
    for (uint32_t i = 1; i < kMany; ++i)
        array.push_back(Numbered(i));
    ASSERT_EQ(array.size(), kMany);
    EXPECT_EQ(&array.front(), first) << "growing moved an element";
    uint32_t i = 0;
    for (const SGpsRawSample& s : array)
    {
        ExpectSame(s, Numbered(i), i);
        ExpectSame(array[i], s, i);
        ++i;
    }
    EXPECT_EQ(i, kMany);
    ExpectSame(array.back(), Numbered(kMany - 1), kMany - 1);

    const std::vector<SGpsRawSample> copy = array;
    ASSERT_EQ(copy.size(), kMany);
    // Records 10 to 2099, 2090 in all, so Assign has to shrink the array and element k must equal
    // Numbered(k + 10).
    std::vector<SGpsRawSample> shorter(copy.begin() + 10, copy.begin() + 2100);
    array.Assign(shorter);
    ASSERT_EQ(array.size(), shorter.size());
    for (uint32_t k = 0; k < shorter.size(); ++k)
        ExpectSame(array[k], Numbered(k + 10), k);
}

TEST(GpsSampleStore, ReceivedSamplesStayExactAcrossChunksShiftAndDetach)
{
    CGpsSampleStore<SGpsRawSample> store;
    std::vector<SGpsRawSample> fed;
    for (uint32_t i = 0; i < kMany; ++i)
    {
        const SGpsRawSample s = Numbered(i);
        fed.push_back(s);
        // Every third sample is refused; the accepted ones are kept under a master clock of their own.
        if (i % 3 == 2)
        {
            store.Receive(s, false);
            continue;
        }
        // With a clock 5 ms later, the accepted copy cannot simply stand in for the received
        // sample.
        SGpsRawSample taken = s;
        taken.timeMs += 5;
        store.Accept(taken);
        store.Receive(s, true);
    }
    ASSERT_EQ(store.ReceivedCount(), kMany);
    // Indices 2, 5, ... 4997 are refused, 1666 of them, which leaves 3334.
    EXPECT_EQ(store.Accepted().size(), kMany - kMany / 3);
    store.ShiftTimes(-1000);
    for (SGpsRawSample& s : fed)
        s.timeMs -= 1000;
    for (uint32_t i = 0; i < kMany; ++i)
        ExpectSame(store.Received(i), fed[i], i);
    // The write must reach the accepted samples, as the last check shows, while the received ones
    // keep their ecefX of 7 * i.
    for (SGpsRawSample& s : store.Detach())
        s.ecefX = -1;
    const std::vector<SGpsRawSample> received = store.ReceivedSamples();
    for (uint32_t i = 0; i < kMany; ++i)
        ExpectSame(received[i], fed[i], i);
    EXPECT_EQ(store.Accepted().back().ecefX, -1);
}
