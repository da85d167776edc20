// Progress destinations: bounded log stores, log queries, messages, busy readers, kill requests.
#include "kel-lib-progress-msgs/src/DestInfoWIP.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test-system.h"

namespace
{
std::wstring Numbered(int i) { return L"record " + std::to_wstring(i); }

// Levels are i % 8, so a test can work out both text and level from the number: record 1195 has
// level 3.
void FillRecords(CDestInfoWIP& d, int count)
{
    for (int i = 1; i <= count; ++i)
        d.LogWIP(i % 8, Numbered(i));
}

// A null since means no time bound, and a maximum of zero or less means no limit. The result comes
// back newest first.
std::vector<SLogWIP> Logs(CDestInfoWIP& d, const std::tm* since, int32_t maximum)
{
    std::vector<SLogWIP> out;
    EXPECT_TRUE(d.GetLogs(out, since, maximum));
    return out;
}

// Holds a destination's lock on another thread for as long as it lives.
class CLockHolder
{
public:
    // Returns only once the other thread owns the lock, so calls made after construction meet a
    // held lock. phase_ becomes 1 when the lock is taken and 2 when the destructor wants it
    // released.
    explicit CLockHolder(CDestInfoWIP& d)
        : thread_([this, &d] {
              d.Lock();
              phase_ = 1;
              while (phase_ != 2)
                  std::this_thread::yield();
              d.Unlock();
          })
    {
        while (phase_ != 1)
            std::this_thread::yield();
    }
    ~CLockHolder()
    {
        phase_ = 2;
        thread_.join();
    }

private:
    // Must stay declared before thread_: members are built in this order, and the thread uses
    // phase_ as soon as it starts.
    std::atomic<int> phase_{0};
    std::thread thread_;
};

class COnlyLevel final : public CValidatoreCanale
{
public:
    using CValidatoreCanale::CValidatoreCanale;
    bool Accept(const SLogWIP& r) const override { return r.level == parameter_; }
};
} // namespace

TEST(DestinationLogs, FirstThousandAreKeptAndTheNewestThousandRing)
{
    CDestInfoWIP d(L"d");
    FillRecords(d, 1001);
    std::vector<SLogWIP> logs = Logs(d, nullptr, 0);
    ASSERT_EQ(logs.size(), 1001u);
    EXPECT_EQ(logs[0].text, Numbered(1001));
    EXPECT_FALSE(logs[0].permanent);
    EXPECT_EQ(logs[1].text, Numbered(1000));
    EXPECT_TRUE(logs[1].permanent);

    // Of 2500 records, 1 to 1000 are permanent and the ring ends with 1501 to 2500, so 1001 to
    // 1500 are gone. Index 999 is therefore record 1501 and index 1000 is record 1000.
    CDestInfoWIP full(L"full");
    FillRecords(full, 2500);
    logs = Logs(full, nullptr, -5);
    ASSERT_EQ(logs.size(), 2000u);
    for (size_t k = 0; k < 1000; ++k)
    {
        ASSERT_EQ(logs[k].text, Numbered(2500 - static_cast<int>(k))) << k;
        ASSERT_FALSE(logs[k].permanent) << k;
        ASSERT_EQ(logs[1000 + k].text, Numbered(1000 - static_cast<int>(k))) << k;
        ASSERT_TRUE(logs[1000 + k].permanent) << k;
    }
    EXPECT_EQ(logs[0].level, 2500 % 8);
}

TEST(DestinationLogs, MaximumIsTheNumberOfNewestRecordsReturned)
{
    CDestInfoWIP d(L"d");
    FillRecords(d, 1500);
    struct SCase
    {
        int32_t maximum;
        size_t count;
        int newest;
        int oldest;
    };
    // Of the 1500 records, 1001 to 1500 sit in the ring. A maximum of 500 uses up exactly those,
    // 501 takes one more from the permanent store, and 700 ends at 1500 - 699 = 801.
    const SCase cases[] = {{1, 1, 1500, 1500},    {3, 3, 1500, 1498},    {500, 500, 1500, 1001}, {501, 501, 1500, 1000},
                           {700, 700, 1500, 801}, {1500, 1500, 1500, 1}, {9999, 1500, 1500, 1}};
    for (const SCase& c : cases)
    {
        const std::vector<SLogWIP> logs = Logs(d, nullptr, c.maximum);
        ASSERT_EQ(logs.size(), c.count) << "maximum " << c.maximum;
        EXPECT_EQ(logs.front().text, Numbered(c.newest)) << "maximum " << c.maximum;
        EXPECT_EQ(logs.back().text, Numbered(c.oldest)) << "maximum " << c.maximum;
    }
}

TEST(DestinationLogs, SinceKeepsOnlyLaterRecordsAndTheFilterSkips)
{
    CDestInfoWIP d(L"d");
    FillRecords(d, 1200);
    const std::vector<SLogWIP> all = Logs(d, nullptr, 0);
    // The bound is strict: with the newest record's own time as since, nothing is returned, while
    // a time one second before the oldest lets all 1200 through.
    std::tm newest = all.front().time;
    std::tm beforeOldest = all.back().time;
    beforeOldest.tm_sec -= 1; // normalised by the comparison

    for (int32_t maximum : {0, 5})
    {
        EXPECT_TRUE(Logs(d, &newest, maximum).empty()) << "maximum " << maximum;
        EXPECT_EQ(Logs(d, &beforeOldest, maximum).size(), maximum > 0 ? 5u : 1200u) << "maximum " << maximum;
    }

    std::vector<SLogWIP> filtered;
    ASSERT_TRUE(d.GetLogs(filtered, nullptr, 0, COnlyLevel(3)));
    EXPECT_EQ(filtered.size(), 150u);
    for (const SLogWIP& r : filtered)
        EXPECT_EQ(r.level, 3);
    // The maximum counts only accepted records: the four newest of level 3 are 1195, 1187, 1179
    // and 1171. The vector still holds the 150 entries of the query before, and the call replaces
    // them.
    ASSERT_TRUE(d.GetLogs(filtered, &beforeOldest, 4, COnlyLevel(3)));
    ASSERT_EQ(filtered.size(), 4u);
    EXPECT_EQ(filtered[0].text, Numbered(1195));
    EXPECT_EQ(filtered[3].text, Numbered(1171));
}

TEST(DestinationLogs, RecordsAreStampedInUtc)
{
    // Taking the time on both sides keeps the year check valid when the year changes during the
    // test.
    const std::time_t before = std::time(nullptr);
    SLogWIP r(3, true, L"t");
    const std::time_t after = std::time(nullptr);
    const std::tm lo = testsupport::UtcTime(before);
    const std::tm hi = testsupport::UtcTime(after);
    EXPECT_GE(r.time.tm_year, lo.tm_year);
    EXPECT_LE(r.time.tm_year, hi.tm_year);
    EXPECT_GE(r.time.tm_year, 100);
    SLogWIP copy = r;
    EXPECT_EQ(copy.text, L"t");
    EXPECT_TRUE(copy.permanent);
    EXPECT_EQ(SLogWIP().level, 0);
}

TEST(DestinationMessages, RepeatedMessagesAreListedOnceAndClearEmpties)
{
    CDestInfoWIP d(L"d");
    for (const wchar_t* m : {L"A", L"B", L"A", L"A"})
        d.MsgWIP(m);
    // The list already holds B, yet B and A each appear once in the result. Passing true also
    // empties the store, so the next read finds nothing.
    std::vector<std::wstring> list{L"B"};
    ASSERT_TRUE(d.GetMessages(list, true));
    EXPECT_EQ(list, (std::vector<std::wstring>{L"B", L"A"}));
    list.clear();
    ASSERT_TRUE(d.GetMessages(list, true));
    EXPECT_TRUE(list.empty());
}

TEST(DestinationMessages, JoinedLinesCarryThePrefix)
{
    CDestInfoWIP d(L"d");
    d.MsgWIP(L"A");
    d.MsgWIP(L"B");
    std::wstring text;
    // A newline goes in only when the text already has content, so the empty string gets no
    // leading one while "head" does. With no messages left, the text stays as it was.
    ASSERT_TRUE(d.GetMessages(text, false, L"> "));
    EXPECT_EQ(text, L"> A\n> B");
    std::wstring more = L"head";
    ASSERT_TRUE(d.GetMessages(more, true, L"- "));
    EXPECT_EQ(more, L"head\n- A\n- B");
    std::wstring none = L"x";
    ASSERT_TRUE(d.GetMessages(none, false, L"- "));
    EXPECT_EQ(none, L"x");
}

TEST(DestinationReaders, AHeldLockReadsAsBusy)
{
    CDestInfoWIP d(L"d");
    d.WarningWIP(L"w");
    d.MsgWIP(L"m");
    d.LogWIP(3, L"r");
    {
        // While the lock is held, these calls return false instead of waiting. HasCompletato
        // leaves its arguments alone, but GetWarning and GetLogs empty theirs, so a caller must
        // check the return value before using the output.
        CLockHolder hold(d);
        bool completed = true, result = true;
        float percent = 42.0f;
        EXPECT_FALSE(d.HasCompletato(completed, result, percent));
        EXPECT_TRUE(completed);
        EXPECT_FLOAT_EQ(percent, 42.0f); // untouched
        std::wstring warning = L"old";
        EXPECT_FALSE(d.GetWarning(warning));
        EXPECT_TRUE(warning.empty());
        std::vector<SLogWIP> logs(1);
        EXPECT_FALSE(d.GetLogs(logs, nullptr, 0));
        EXPECT_TRUE(logs.empty());
        std::wstring text;
        EXPECT_FALSE(d.GetMessages(text, true, L""));
        EXPECT_FALSE(d.ReInitCompletato());
    }
    std::wstring warning;
    ASSERT_TRUE(d.GetWarning(warning));
    EXPECT_EQ(warning, L"w");
    std::wstring text;
    ASSERT_TRUE(d.GetMessages(text, false, L""));
    EXPECT_EQ(text, L"m"); // the busy call did not clear them
}

TEST(DestinationWriters, KillRequestRefusesWritesUntilCleared)
{
    CDestInfoWIP d(L"d");
    EXPECT_TRUE(d.InizializzaWIP());
    EXPECT_TRUE(d.ProgressioneWIP(30.0f));
    // RequestKill returns whether a request was already pending, hence false the first time;
    // ClearKillRequest answers the same way.
    EXPECT_FALSE(d.RequestKill());
    EXPECT_TRUE(d.IsKillRequested());
    EXPECT_FALSE(d.InizializzaWIP());
    EXPECT_FALSE(d.CompletatoWIP(true));
    d.MsgWIP(L"m");
    d.WarningWIP(L"w");
    d.LogWIP(1, L"r");
    bool completed = false, result = true;
    float percent = 0;
    // The refused calls have changed nothing: the run is still open at 30 percent. It is the next
    // progress report that ends it, as completed with a failed result and percent -1.
    ASSERT_TRUE(d.HasCompletato(completed, result, percent));
    EXPECT_FALSE(completed);
    EXPECT_FLOAT_EQ(percent, 30.0f);
    EXPECT_FALSE(d.ProgressioneWIP(40.0f));
    ASSERT_TRUE(d.HasCompletato(completed, result, percent));
    EXPECT_TRUE(completed);
    EXPECT_FALSE(result);
    EXPECT_FLOAT_EQ(percent, -1.0f);

    std::wstring text;
    std::vector<SLogWIP> logs;
    ASSERT_TRUE(d.GetMessages(text, false, L""));
    ASSERT_TRUE(d.GetWarning(text));
    ASSERT_TRUE(d.GetLogs(logs, nullptr, 0));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(logs.empty());

    EXPECT_TRUE(d.ClearKillRequest());
    EXPECT_FALSE(d.ClearKillRequest());
    EXPECT_TRUE(d.CompletatoWIP(true));
    ASSERT_TRUE(d.HasCompletato(completed, result, percent));
    EXPECT_TRUE(completed);
    EXPECT_TRUE(result);
    EXPECT_FLOAT_EQ(percent, 100.0f);
    // Puts the destination back to not completed, result false and percent -1.
    EXPECT_TRUE(d.ReInitCompletato());
    ASSERT_TRUE(d.HasCompletato(completed, result, percent));
    EXPECT_FALSE(completed);
    EXPECT_FALSE(result);
    EXPECT_FLOAT_EQ(percent, -1.0f);
}

TEST(DestinationWriters, EachWarningReplacesTheLast)
{
    auto d = IDestInfoWIP::createMe(L"made");
    auto* dest = dynamic_cast<CDestInfoWIP*>(d.get());
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(d->GetName(), L"made");
    dest->WarningWIP(L"first");
    dest->WarningWIP(L"second");
    std::wstring w;
    ASSERT_TRUE(d->GetWarning(w));
    EXPECT_EQ(w, L"second");
}
