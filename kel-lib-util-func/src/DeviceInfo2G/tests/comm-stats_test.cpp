/*
 * Checks the record of device traffic: the bounded lists of transfers and exchanges, the mean
 * rates, the times between exchanges, the display texts and the time stamp block. A record takes
 * its time from the process clock when it is built, so the tests call At first, then build the
 * record, then move the clock on before finishing it. GetCommStats and the histories behind the
 * rates and times live on between tests. For that reason the tests fill the lists past their limit
 * or use keys and device texts of their own.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/comm-stats/comm-stats.h"

#include "kel-lib-funzioni/src/checksums.h"
#include "platform/clock.h"
#include "tests/support/log-capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Every test runs on a clock it sets, and gives the clock back.
class CommStats : public ::testing::Test
{
protected:
    void At(int64_t milliseconds) { platform::SetProcessMillisecondsForTest(milliseconds); }
    // A negative value hands the clock back to real time, so that a set time does not leak into
    // the next test.
    void TearDown() override { platform::SetProcessMillisecondsForTest(-1); }
};

// The start time is taken while the record is constructed, so At has to be called before this
// helper and not after it.
STransferStats Transfer(int32_t key, int32_t command, uint32_t bytes)
{
    STransferStats t(key, command);
    t.bytesIn = bytes;
    return t;
}

TEST_F(CommStats, ListsKeepTheLastThousand)
{
    At(1000);
    CCommStats& store = GetCommStats();
    // Adds 1001 records, one more than the list holds. This pushes out number 0 and also whatever
    // earlier tests left in the shared store.
    for (int32_t i = 0; i < 1001; ++i)
    {
        STransferStats t = Transfer(1, i, 0);
        store.AddTransfer(0, t);
        store.AddExchange(SKaStats(1, 1, L"", L"cap", std::to_wstring(i), 0));
    }
    std::vector<STransferStats> transfers;
    // A copy with a limit starts at the oldest record kept: number 0 is gone, so five records give
    // commands 1 to 5.
    store.CopyTransfers(5, transfers);
    ASSERT_EQ(transfers.size(), 5u);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(transfers[static_cast<size_t>(i)].command, i + 1);
    std::vector<SKaStats> exchanges;
    // A limit of 0 still yields one record, the oldest.
    store.CopyExchanges(0, exchanges);
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].third, L"1");
    // The copy appends to the vector and does not clear it: the one record from before plus the
    // 1000 that the list holds, although 5000 were asked for.
    store.CopyExchanges(5000, exchanges);
    EXPECT_EQ(exchanges.size(), 1u + 1000);
}

TEST_F(CommStats, RatesAreMeansOfTheLastTwentyPerKey)
{
    At(0);
    STransferStats instant = Transfer(77, 0, 1000);
    // No time has passed, so no rate can be worked out. The mean stays 0 and the transfer does not
    // enter the history: the first mean in the loop below is 400 and not 200.
    FinishTransfer(instant, 0);
    EXPECT_EQ(instant.duration, 0);
    EXPECT_EQ(instant.meanRate, 0);
    EXPECT_EQ(instant.result, 0);

    double sum = 0;
    for (uint32_t i = 1; i <= 21; ++i)
    {
        At(10000 * i);
        STransferStats t = Transfer(77, 0, 100 * i);
        t.bytesOut = 100 * i;
        At(10000 * i + 500); // half a second
        FinishTransfer(t, 2);
        // Bytes in and out count together: 200 * i bytes in half a second are 400 * i per second.
        const double rate = 400.0 * i;
        sum += rate;
        if (i > 20)
            sum -= 400.0; // the first rate has gone
        EXPECT_DOUBLE_EQ(t.duration, 0.5);
        // At i = 21 the rates 400 to 8400 add up to 92400. Without the first 400 that leaves
        // 92000, and divided by 20 the mean is 4600.
        EXPECT_DOUBLE_EQ(t.meanRate, sum / std::min<uint32_t>(i, 20)) << i;
    }
    // Another key has a history of its own.
    At(0);
    STransferStats other = Transfer(78, 0, 300);
    At(1000);
    FinishTransfer(other, 0);
    EXPECT_DOUBLE_EQ(other.meanRate, 300);
}

TEST_F(CommStats, ExchangeTimesAndTexts)
{
    // The capture has to start before the records are built, because the constructor itself writes
    // the log line that is looked for at the end.
    testsupport::LogCapture log;
    At(5000);
    const SKaStats first(1, 1, L"a", L"dev 12", L"ka", 1.5);
    EXPECT_EQ(first.doneTime, 5.0);
    // With no earlier exchange the elapsed time is 0.000. The inner number is the last constructor
    // argument.
    EXPECT_EQ(ExchangeStatusText(first), L"OK, sent (0.000 s (1.500))");
    At(7250);
    const SKaStats second(1, 1, L"b", L"dev 12", L"ka", 1.5);
    // The first text changed from "a" to "b", yet the earlier time is found, so that text does not
    // separate one history from another.
    EXPECT_EQ(second.previousTime, 5.0);
    EXPECT_EQ(ExchangeStatusText(second), L"OK, sent (2.250 s (1.500))");
    // A receive is another direction: a first time of its own.
    const SKaStats received(3, L"a", L"dev 12", L"ka", 0);
    // With 0 as the last argument the inner parentheses are left out.
    EXPECT_EQ(ExchangeStatusText(received), L"OK from device (0.000 s)");
    At(8000);
    const SKaStats scan(3, 1, L"", L"dev 12", L"ka", 2);
    // 8.000 less 7.250 gives 0.750, so a scan carries on from an earlier exchange and does not
    // start again at 0.000.
    EXPECT_EQ(ExchangeStatusText(scan), L"OK, Network scan (0.750 s (2.000))");
    EXPECT_FALSE(first == second); // the first texts differ
    // The last argument, 0 against 9, takes no part in the comparison.
    EXPECT_TRUE(SKaStats(1, 1, L"a", L"x", L"y", 0) == SKaStats(1, 1, L"a", L"x", L"y", 9));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("SKaStats::ComputeDoneAtTime"), std::string::npos) << text;
    EXPECT_NE(text.find("dev 12 - ka - 7.250000 - 5.000000"), std::string::npos) << text;
}

TEST_F(CommStats, StatusTexts)
{
    // The kind is looked at before the answer, so one answer has several meanings: 1 reads "Busy"
    // under kind 2 and "OMG!" under kind 4. The fields are set by hand on a default record, which
    // spares the test the times a constructor with texts would look up.
    const struct
    {
        int32_t kind, answer;
        const wchar_t* text;
    } cases[] = {
        {0, 5, L"Undefined Stat!"},
        {1, 0, L"KO sending"},
        {2, -1005, L"Nothing to be read in KA"},
        {2, -1004, L"Invalid network while reading KA"},
        {2, -1003, L"Read error in KA"},
        {2, -1002, L"OK, waiting for KA"},
        {2, -1001, L"Select error in KA"},
        {2, -236, L"OK, normal request from another PC"},
        {2, -15, L"Device has an old firmware"},
        {2, -12, L"Device sending bad versioned data"},
        {2, -2, L"Device sending a bad source IP"},
        {2, -1, L"Device sending a bad logger code"},
        {2, -3, L"Generic mistake in KA"},
        {2, 1, L"Busy"},
        {2, 668, L"Device wrongly telling it's busy with me"},
        {2, 669, L"Device needs reset via \"Service Tool\""},
        {3, 0, L"Errors"},
        {4, 1, L"OMG!"},
        {-1, 1, L"OMG!"},
    };
    for (const auto& c : cases)
    {
        SKaStats r;
        r.kind = c.kind;
        r.answer = c.answer;
        EXPECT_EQ(ExchangeStatusText(r), c.text) << c.kind << " " << c.answer;
    }
    EXPECT_STREQ(DirectionName(1), L"PC->Dev");
    EXPECT_STREQ(DirectionName(2), L"Dev->PC");
    EXPECT_STREQ(DirectionName(3), L"PC->Dev");
    EXPECT_STREQ(DirectionName(0), L"");
}

TEST_F(CommStats, CommandAndResultNames)
{
    EXPECT_EQ(CommandNameCount(), 170u);
    // The last four codes have no entry. 0x90007 lies among codes in use, which shows that a gap
    // inside a group gets the same placeholder as an unknown group.
    const struct
    {
        int32_t code;
        const wchar_t* name;
    } cases[] = {
        {0x00001, L"Db-Loopback"},
        {0x00020, L"Db-DemoDel"},
        {0x10013, L"ID-HWIChReg"},
        {0x20102, L"St-LVKa"},
        {0x30031, L"GPS-SetTrackId"},
        {0x40122, L"DaFi-PathOvly"},
        {0x40150, L"DaFi-ClrDB"},
        {0x51004, L"FUp-DoFUpNet"},
        {0x50027, L"BUp-OTFWrite"},
        {0x60102, L"Cfg-NewCfg"},
        {0x80024, L"Calib-AutocalReverse"},
        {0x90011, L"Duty-InsertLap"},
        {0x90071, L"Duty-SyncRTC"},
        {0xB0023, L"CAN-ReqCfg"},
        {0xD000C, L"Sim-RPMCrankOn"},
        {0xE0006, L"MMedia-FOFRecovery"},
        {0x11000A, L"SD-GetRecInfo"},
        {0x90007, L"- ? -"},
        {0x70001, L"- ? -"},
        {0, L"- ? -"},
        {-1, L"- ? -"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CommandName(c.code), c.name) << std::hex << c.code;

    STransferStats t;
    for (const auto& [code, name] : std::initializer_list<std::pair<int32_t, const wchar_t*>>{
             {0, L"All OK"}, {6, L"Dev Says: Not Now!"}, {7, L"Bad Passowrd"}, {8, L"Can't Open"}, {9, L""}, {-1, L""}})
    {
        t.result = code;
        // EXPECT_STREQ compares the characters and tells a null pointer from an empty text, so a
        // code without a name must give "" and not null.
        EXPECT_STREQ(ResultName(t), name) << code;
    }
    EXPECT_EQ(STransferStats().result, 1);
}

TEST_F(CommStats, TimeStampHalves)
{
    // The block has two halves of 32 bytes: length at 4, checksum at 6 and payload from 8, low
    // byte first. Here the length of 200 exceeds the payload of 24 bytes, and the old checksum
    // 0xAA 0xBB must be replaced. The ten bytes given are extended to 64.
    std::vector<uint8_t> stamp = {1, 2, 3, 4, 200, 0, 0xAA, 0xBB, 9, 9};
    FillTimeStamp(stamp);
    ASSERT_EQ(stamp.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(stamp.begin(), stamp.begin() + 6), (std::vector<uint8_t>{1, 2, 3, 4, 200, 0}));
    // A length past the half's payload sums only the payload.
    EXPECT_EQ(stamp[6] | stamp[7] << 8, ChecksumSum8(stamp.data() + 8, 24));
    // The second payload holds the time and is not zero, but its sum covers only the stated length
    // of 0 bytes.
    EXPECT_EQ(stamp[38] | stamp[39] << 8, 0); // the second half's length is 0
    EXPECT_EQ(stamp[36] | stamp[37] << 8, 0);
    std::tm utc{};
    ASSERT_TRUE(platform::BreakUtcTime(platform::CurrentTime(), utc));
    const auto word = [&stamp](size_t at) {
        return static_cast<uint32_t>(stamp[at] | stamp[at + 1] << 8 | stamp[at + 2] << 16 | stamp[at + 3] << 24);
    };
    // The clock is read again after the stamp was filled, so a change of year between the two may
    // put them one apart.
    EXPECT_NEAR(word(40), static_cast<uint32_t>(utc.tm_year + 1900), 1);
    EXPECT_GE(word(44), 1u);
    EXPECT_LE(word(44), 12u);
    EXPECT_EQ(word(60), 0u);

    std::vector<uint8_t> longer(100, 0);
    // Byte 36 is the length of the second half. With 8, the sum covers the year and month words at
    // 40 and 44. A block of 100 bytes is also cut to 64.
    longer[32 + 4] = 8;
    FillTimeStamp(longer);
    ASSERT_EQ(longer.size(), 64u);
    EXPECT_EQ(longer[38] | longer[39] << 8, ChecksumSum8(longer.data() + 40, 8));
}

TEST_F(CommStats, ThreadsAddAndCopyAtOnce)
{
    CCommStats& store = GetCommStats();
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&store, &go, k] {
            // The threads wait here until all four exist, so that their calls really overlap.
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 600; ++i)
            {
                STransferStats t = Transfer(k, i, 10);
                store.AddTransfer(0, t);
                store.AddExchange(SKaStats(1, 1, L"", L"thread", std::to_wstring(i % 7), 0));
                if (i % 50 == 0)
                {
                    // Fresh vectors for each copy: as copies append, a reused vector would grow
                    // past kMaxRecords and fail the check.
                    std::vector<STransferStats> transfers;
                    std::vector<SKaStats> exchanges;
                    store.CopyTransfers(2000, transfers);
                    store.CopyExchanges(2000, exchanges);
                    EXPECT_LE(transfers.size(), CCommStats::kMaxRecords);
                    EXPECT_LE(exchanges.size(), CCommStats::kMaxRecords);
                }
            }
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    std::vector<STransferStats> transfers;
    store.CopyTransfers(5000, transfers);
    // Four threads with 600 transfers add 2400, more than the limit, so the list must be exactly
    // full once they have been joined.
    EXPECT_EQ(transfers.size(), CCommStats::kMaxRecords);
}
} // namespace
