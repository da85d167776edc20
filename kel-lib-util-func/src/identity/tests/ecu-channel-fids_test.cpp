/*
 * Checks the table that replaces a carried channel code with a corrected one, chosen by
 * connection, maker, model and channel name. One test walks the whole table for order and
 * uniqueness and looks every row up again, another tries chosen hits and misses, and the last runs
 * lookups from several threads. Matching is exact on all five inputs, and a miss hands the carried
 * code back unchanged.
 */
#include "kel-lib-util-func/src/identity/ecu-channel-fids.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
// The carried code comes first, so rows with the same code stand together and are then ordered by
// their texts. The corrected code comes last and decides only between rows that are otherwise
// equal.
std::tuple<uint32_t, std::wstring, std::wstring, std::wstring, std::wstring, uint32_t> Key(const SEcuTableRow& e)
{
    return {e.carriedFid, e.row.connection, e.row.ecuMaker, e.row.ecuModel, e.row.channelName, e.row.correctedFid};
}
} // namespace

TEST(EcuChannelFids, TableIsOrderedAndHoldsEveryListedRowOnce)
{
    const auto table = EcuChannelFidTable();
    EXPECT_EQ(table.size(), 256u);
    std::set<uint32_t> carried;
    std::set<std::wstring> connections;
    for (size_t i = 0; i < table.size(); ++i)
    {
        carried.insert(table[i].carriedFid);
        connections.insert(table[i].row.connection);
        if (i > 0)
        {
            // Strictly less, not less or equal: this one comparison of neighbours proves both the
            // order and that no row occurs twice.
            EXPECT_LT(Key(table[i - 1]), Key(table[i])) << i;
        }
        // Every row is found under its carried code by its own texts.
        const SEcuChannelFidResult r =
            GetEcuChannelFid(table[i].row.connection, table[i].row.ecuMaker, table[i].row.ecuModel,
                             table[i].row.channelName, table[i].carriedFid);
        EXPECT_TRUE(r.found) << i;
    }
    EXPECT_EQ(carried.size(), 26u);
    EXPECT_EQ(connections,
              (std::set<std::wstring>{L"ECU", L"CAN1", L"CAN1V2", L"CAN1V3", L"CAN2", L"RS232_1", L"RS232_1V3"}));
}

TEST(EcuChannelFids, Lookups)
{
    struct Case
    {
        const wchar_t* connection;
        const wchar_t* maker;
        const wchar_t* model;
        const wchar_t* channel;
        uint32_t carried;
        bool found;
        uint32_t fid;
    };
    // The first five cases change one input at a time: the same texts hit with 0x70010 and miss
    // with another carried code, lower case, a trailing space or another connection. The two EFI
    // REAR SPEED cases show different carried codes leading to one corrected code, 0x2070010.
    const Case cases[] = {
        {L"ECU", L"FORD", L"FR500C_MS", L"MS WHL SPD FL", 0x70010, true, 0x5070010},
        {L"ECU", L"FORD", L"FR500C_MS", L"MS WHL SPD FL", 0x2070010, false, 0x2070010},
        {L"ECU", L"FORD", L"FR500C_MS", L"ms whl spd fl", 0x70010, false, 0x70010},
        {L"ECU", L"FORD", L"FR500C_MS", L"MS WHL SPD FL ", 0x70010, false, 0x70010},
        {L"CAN1", L"FORD", L"FR500C_MS", L"MS WHL SPD FL", 0x70010, false, 0x70010},
        {L"ECU", L"EFI_USA", L"2.1_V7", L"EFI REAR SPEED", 0x4068010, true, 0x2070010},
        {L"ECU", L"EFI_USA", L"2.1_V7", L"EFI REAR SPEED", 0x2068010, true, 0x2070010},
        {L"ECU", L"NISSAN", L"370Z", L"Z SPEED RL", 0x2870010, true, 0x3070010},
        {L"ECU", L"GEMS", L"LANCER+9 (CAN 1Mbit)", L"E9 LRSPLD", 0x3068010, true, 0x3070010},
        {L"CAN1", L"AUDI", L"TTCUP_CAN1_2016", L"TIP UP", 0x1004860B, true, 0x1020060B},
        {L"CAN1", L"AUDI", L"TTCUP_CAN1_2016", L"FLAG ABS", 0x1A86, true, 0x1586},
        {L"CAN1", L"KTM", L"X-BOW_GT4", L"Air mass flow", 0xC0A, true, 0x808A},
        {L"CAN2", L"NEMESIS", L"TCS_4_Cylinders", L"TCS TYRE SLIP%", 0xA9481, true, 0xD01},
        {L"CAN1V2", L"TRIJEKT", L"CAN 1Mbit", L"WheSpd3", 0x2070010, true, 0x70010},
        {L"RS232_1V3", L"EFI_USA", L"21_V7", L"EFI FRONT SPEED", 0x4068010, true, 0x4070010},
        {L"ECU", L"MCLAREN", L"650S", L"ECU WS RL", 0x10, true, 0x3070010},
        {L"ECU", L"FORD", L"FR500C_MS", L"MS WHL SPD FL", 0x12345, false, 0x12345},
        {L"", L"", L"", L"", 0x70010, false, 0x70010},
    };
    for (const Case& c : cases)
    {
        const SEcuChannelFidResult r = GetEcuChannelFid(c.connection, c.maker, c.model, c.channel, c.carried);
        EXPECT_EQ(r.found, c.found) << c.channel << " " << std::hex << c.carried;
        EXPECT_EQ(r.fid, c.fid) << c.channel << " " << std::hex << c.carried;
    }
}

// The very first lookups may come from several threads at once.
TEST(EcuChannelFids, ConcurrentLookupsAgree)
{
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the elements never move; each thread writes only its own
    // int, which needs no lock.
    std::vector<int> found(8, 0);
    for (size_t t = 0; t < found.size(); ++t)
    {
        threads.emplace_back([&found, t] {
            for (int i = 0; i < 200; ++i)
                found[t] += GetEcuChannelFid(L"CAN1", L"BMW", L"M6_GT3_043", L"Speed rr", 0x70010).fid == 0x2870010;
        });
    }
    // Every thread must be joined before the counts are read, and a std::thread destroyed while
    // still joinable would terminate the process.
    for (std::thread& thread : threads)
        thread.join();
    for (int count : found)
        EXPECT_EQ(count, 200);
}
