// Progress managers: percentages of nested weighted levels, kill paths, destination links.
#include "kel-lib-progress-msgs/src/DestInfoWIP.h"
#include "kel-lib-progress-msgs/src/GestInfoWIP.h"
#include "logging/log-setup.h"
#include "logging/log.h"
#include "tests/support/temp-dir.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <typeinfo>

namespace
{
constexpr uint32_t kNoLevel = IGestInfoWIP::kNoLevel;

// Percent starts at -2, a value no test expects, so a call that leaves it unwritten can't pass for
// the -1 of a destination without progress.
float Percent(CDestInfoWIP& d)
{
    bool completed = false, result = false;
    float percent = -2.0f;
    EXPECT_TRUE(d.HasCompletato(completed, result, percent));
    return percent;
}

struct SDone
{
    bool completed;
    bool result;
    float percent;
};

SDone Completion(CDestInfoWIP& d)
{
    SDone s{false, false, -2.0f};
    EXPECT_TRUE(d.HasCompletato(s.completed, s.result, s.percent));
    return s;
}

// A destination of another kind: managers only take CDestInfoWIP.
class CForeignDest final : public IDestInfoWIP
{
public:
    bool RequestKill() override { return false; }
    bool ClearKillRequest() override { return false; }
    bool IsRunning() const override { return false; }
    bool ReInitCompletato() override { return true; }
    bool HasCompletato(bool&, bool&, float&) override { return true; }
    bool GetWarning(std::wstring&) override { return true; }
    bool GetLogs(std::vector<SLogWIP>&, const std::tm*, int32_t) override { return true; }
    bool GetMessages(std::wstring&, bool, std::wstring_view) override { return true; }
    const std::wstring& GetName() const override { return name_; }

private:
    std::wstring name_ = L"foreign";
};

// Gives each test a fresh manager linked to one destination. dest_ must be declared before mgr_,
// which receives its address; on teardown mgr_ then goes first. killed_ starts true so that a test
// can see InizioLivello reset it.
class ManagerTest : public ::testing::Test
{
protected:
    CDestInfoWIP dest_{L"dest"};
    CGestInfoWIP mgr_{L"mgr", &dest_};
    bool killed_ = true;
};
} // namespace

TEST_F(ManagerTest, EqualStepsReachOneHundredAndCompleteTheRun)
{
    EXPECT_EQ(mgr_.GetState(), IGestInfoWIP::kCreated);
    // Levels are numbered from 0, the outermost. Opening one starts the run but reports no
    // progress, so the percent stays -1 until the first step.
    ASSERT_EQ(mgr_.InizioLivello(killed_, 3, 1), 0u);
    EXPECT_FALSE(killed_);
    EXPECT_EQ(mgr_.GetState(), IGestInfoWIP::kRunning);
    EXPECT_FLOAT_EQ(Percent(dest_), -1.0f);
    const float expected[] = {100.0f / 3, 200.0f / 3, 100.0f};
    for (uint32_t step = 1; step <= 3; ++step)
    {
        // The second argument is the number of steps done so far, not an index: step 2 of 3 gives
        // 200 / 3, about 66.7.
        EXPECT_TRUE(mgr_.EseguitoStepLivello(0, step));
        EXPECT_NEAR(Percent(dest_), expected[step - 1], 1e-4) << "step " << step;
    }
    mgr_.FineLivello(0, true);
    EXPECT_EQ(mgr_.GetState(), IGestInfoWIP::kCompleted);
    const SDone done = Completion(dest_);
    EXPECT_TRUE(done.completed);
    EXPECT_TRUE(done.result);
    EXPECT_FLOAT_EQ(done.percent, 100.0f);
}

TEST_F(ManagerTest, StepZeroOrPastTheEndMeansNoneDone)
{
    ASSERT_EQ(mgr_.InizioLivello(killed_, 3, 1), 0u);
    EXPECT_TRUE(mgr_.EseguitoStepLivello(0, 2));
    // Zero steps done is a valid report and takes the percent from 66.7 back to 0. Step 4 of 3 is
    // treated the same way rather than capped at 100.
    EXPECT_TRUE(mgr_.EseguitoStepLivello(0, 0));
    EXPECT_FLOAT_EQ(Percent(dest_), 0.0f);
    EXPECT_TRUE(mgr_.EseguitoStepLivello(0, 2));
    EXPECT_TRUE(mgr_.EseguitoStepLivello(0, 4));
    EXPECT_FLOAT_EQ(Percent(dest_), 0.0f);
    uint32_t step = 99, level = 0;
    EXPECT_FALSE(mgr_.GetCurrentStep(step, level));
}

TEST_F(ManagerTest, NestedLevelsCombineTheirShares)
{
    // Weights 1 and 3 add up to 4, so the first step is worth 25 percent and the second 75.
    ASSERT_EQ(mgr_.InizioLivello(killed_, std::vector<uint32_t>{1, 3}), 0u);
    EXPECT_TRUE(mgr_.EseguitoStepLivello(0, 1));
    EXPECT_FLOAT_EQ(Percent(dest_), 25.0f);
    // The inner level divides the outer step that comes next, the one worth 75 percent. Two of its
    // four equal steps give 25 + 75 * 2 / 4 = 62.5.
    ASSERT_EQ(mgr_.InizioLivello(killed_, 4, 1), 1u);
    EXPECT_TRUE(mgr_.EseguitoStepLivello(1, 2));
    EXPECT_FLOAT_EQ(Percent(dest_), 62.5f);

    // GetCurrentStep names the inner level and a zero-based step: two steps done on level 1 read
    // back as step 1.
    uint32_t step = 0, level = kNoLevel;
    ASSERT_TRUE(mgr_.GetCurrentStep(step, level));
    EXPECT_EQ(level, 1u);
    EXPECT_EQ(step, 1u);

    // A report on an outer level ignores the deeper ones.
    EXPECT_TRUE(mgr_.EseguitoStepLivello(0, 1));
    EXPECT_FLOAT_EQ(Percent(dest_), 25.0f);

    // Weights can change while the level is open.
    mgr_.SetPeso(0, 0, 3);
    mgr_.SetPeso(0, 7, 100); // out of range: nothing
    EXPECT_TRUE(mgr_.EseguitoStepLivello(0, 1));
    // Both outer steps now weigh 3, so one step done is 3 / 6 of the whole.
    EXPECT_FLOAT_EQ(Percent(dest_), 50.0f);

    mgr_.FineLivello(1, true);
    EXPECT_EQ(mgr_.GetState(), IGestInfoWIP::kRunning); // the outer level is still open
    // The result given for the outermost level is the one the destination keeps, even though the
    // inner level ended with true. A failed run still reads 100 percent.
    mgr_.FineLivello(0, false);
    EXPECT_EQ(mgr_.GetState(), IGestInfoWIP::kCompleted);
    const SDone done = Completion(dest_);
    EXPECT_TRUE(done.completed);
    EXPECT_FALSE(done.result);
    EXPECT_FLOAT_EQ(done.percent, 100.0f);
}

TEST_F(ManagerTest, WeightsAddingUpPast32BitsKeepTheirOrder)
{
    // These weights add up to exactly 2^33, which is 0 in 32 bits, so the sum needs a wider type.
    // The first step is then just under half the total, and the first two fall short of it by 2.
    ASSERT_EQ(mgr_.InizioLivello(killed_, std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 2u}), 0u);
    EXPECT_TRUE(mgr_.EseguitoStepLivello(0, 1));
    EXPECT_NEAR(Percent(dest_), 50.0f, 1e-3);
    EXPECT_TRUE(mgr_.EseguitoStepLivello(0, 2));
    EXPECT_NEAR(Percent(dest_), 100.0f, 1e-3);
}

TEST_F(ManagerTest, BadLevelsAndEmptyLevelsAreIgnored)
{
    // A level without steps isn't opened, whichever overload is used. killed_ is still written as
    // false, so the caller can tell a bad request from a killed manager.
    EXPECT_EQ(mgr_.InizioLivello(killed_, std::vector<uint32_t>{}), kNoLevel);
    EXPECT_FALSE(killed_);
    killed_ = true;
    EXPECT_EQ(mgr_.InizioLivello(killed_, 0, 1), kNoLevel);
    EXPECT_FALSE(killed_);
    EXPECT_EQ(mgr_.GetState(), IGestInfoWIP::kCreated);

    // Reporting on an unknown level changes nothing but returns true, because false is the sign of
    // a kill and a wrong index isn't one.
    EXPECT_TRUE(mgr_.EseguitoStepLivello(kNoLevel, 1));
    EXPECT_TRUE(mgr_.EseguitoStepLivello(3, 1));
    mgr_.SetPeso(kNoLevel, 0, 1);
    mgr_.SetPeso(3, 0, 1);
    mgr_.FineLivello(kNoLevel, true);
    mgr_.FineLivello(3, true);
    uint32_t step = 0, level = kNoLevel;
    EXPECT_FALSE(mgr_.GetCurrentStep(step, level));
    EXPECT_EQ(mgr_.GetState(), IGestInfoWIP::kCreated);
    EXPECT_FLOAT_EQ(Percent(dest_), -1.0f);
}

TEST_F(ManagerTest, KillRequestOfADestinationStopsTheRun)
{
    ASSERT_EQ(mgr_.InizioLivello(killed_, 4, 1), 0u);
    EXPECT_TRUE(mgr_.EseguitoStepLivello(0, 1));
    // The request only marks the destination. It takes effect at the next step report, which the
    // destination refuses: its run ends as failed with percent -1 and the manager turns to
    // kKilled.
    EXPECT_FALSE(dest_.RequestKill());
    EXPECT_TRUE(dest_.RequestKill());
    EXPECT_FALSE(mgr_.EseguitoStepLivello(0, 2));
    const SDone done = Completion(dest_);
    EXPECT_TRUE(done.completed);
    EXPECT_FALSE(done.result);
    EXPECT_FLOAT_EQ(done.percent, -1.0f);
    EXPECT_EQ(mgr_.GetState(), IGestInfoWIP::kKilled);

    // The manager stays killed even after the request is withdrawn.
    EXPECT_TRUE(dest_.ClearKillRequest());
    EXPECT_FALSE(mgr_.EseguitoStepLivello(0, 3));
    EXPECT_EQ(mgr_.InizioLivello(killed_, 2, 1), kNoLevel);
    EXPECT_TRUE(killed_);
    mgr_.FineLivello(0, true); // a killed manager can still close its levels
}

TEST_F(ManagerTest, KillRequestBeforeTheRunIsSeenWhenItStarts)
{
    dest_.RequestKill();
    // The level is opened and gets index 0, yet killed_ is true: a valid index alone doesn't mean
    // the work may go on, so the caller has to test both.
    EXPECT_EQ(mgr_.InizioLivello(killed_, 2, 1), 0u);
    EXPECT_TRUE(killed_);
    EXPECT_EQ(mgr_.GetState(), IGestInfoWIP::kKilled);
}

TEST_F(ManagerTest, KillOfTheManagerFailsTheNextTests)
{
    ASSERT_EQ(mgr_.InizioLivello(killed_, 2, 1), 0u);
    // Kill only leaves a request, so the state remains kRunning; the next step report or level
    // start is where it is noticed.
    mgr_.Kill();
    EXPECT_EQ(mgr_.GetState(), IGestInfoWIP::kRunning);
    EXPECT_FALSE(mgr_.EseguitoStepLivello(0, 1));
    EXPECT_EQ(mgr_.InizioLivello(killed_, 2, 1), kNoLevel);
    EXPECT_TRUE(killed_);
    // Messages are still forwarded: only the process-wide flag stops them.
    mgr_.MsgWIP(L"still %d", 1);
    std::vector<std::wstring> messages;
    ASSERT_TRUE(dest_.GetMessages(messages, false));
    EXPECT_EQ(messages, std::vector<std::wstring>{L"still 1"});
}

TEST(ManagerKillAllDeathTest, KillFlagStopsEveryManagerForTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body runs in a child process because the flag is process-wide: set in the parent, it
    // would stop the managers of later tests. The checks are chained in ok, and the child's exit
    // code carries the outcome back, 0 for success.
    EXPECT_EXIT(
        {
            CDestInfoWIP dest(L"dest");
            CGestInfoWIP mgr(L"mgr", &dest);
            bool killed = false;
            bool ok = mgr.InizioLivello(killed, 2, 1) == 0 && !killed;
            ok = ok && !CKillFlag::GetInstance().IsSet();
            CKillFlag::KillAll();
            ok = ok && CKillFlag::GetInstance().IsSet() && CKillFlag::GetInstance().Set();
            ok = ok && !mgr.EseguitoStepLivello(0, 1);
            mgr.MsgWIP(L"dropped");
            mgr.WarningWIP(L"dropped");
            mgr.LogWIP(3, L"dropped");
            std::vector<std::wstring> messages;
            std::wstring warning;
            std::vector<SLogWIP> logs;
            ok = ok && dest.GetMessages(messages, false) && messages.empty();
            ok = ok && dest.GetWarning(warning) && warning.empty();
            ok = ok && dest.GetLogs(logs, nullptr, 0) && logs.empty();
            CGestInfoWIP fresh(L"fresh", &dest);
            ok = ok && fresh.InizioLivello(killed, 2, 1) == IGestInfoWIP::kNoLevel && killed;
            mgr.FineLivello(0, true);
            ok = ok && mgr.GetState() == IGestInfoWIP::kKilled;
            // The do-nothing manager never reads the flag.
            killed = true;
            ok = ok && CNullGestInfoWIP::GetInstance().InizioLivello(killed, 2, 1) == 0 && !killed;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(NullManager, DoesNothingAndRemembersAKill)
{
    CNullGestInfoWIP null;
    bool killed = true;
    EXPECT_EQ(null.InizioLivello(killed, 5, 1), 0u);
    EXPECT_FALSE(killed);
    // After Kill, InizioLivello tells the caller through killed but still returns level 0. Step
    // reports still return true and the state stays kCreated, so code driven by this manager runs
    // on unless it looks at killed.
    null.Kill();
    EXPECT_EQ(null.InizioLivello(killed, std::vector<uint32_t>{1, 2}), 0u);
    EXPECT_TRUE(killed);
    EXPECT_TRUE(null.EseguitoStepLivello(0, 1));
    null.MsgWIP(L"%s", L"ignored");
    EXPECT_EQ(null.GetState(), IGestInfoWIP::kCreated);
    uint32_t step = 0, level = kNoLevel;
    EXPECT_FALSE(null.GetCurrentStep(step, level));
    EXPECT_FALSE(null.MergeDestinations(&null));
    // Comparing addresses shows that the getter returns the shared empty text itself, which
    // outlives the manager.
    EXPECT_EQ(&null.GetName(), &EmptyWString());
    EXPECT_TRUE(EmptyWString().empty());
    EXPECT_EQ(&CNullGestInfoWIP::GetInstance(), &CNullGestInfoWIP::GetInstance());
    EXPECT_EQ(&CKillFlag::GetInstance(), &CKillFlag::GetInstance());
}

TEST(ManagerDestinations, OnlyProgressDestinationsAreLinked)
{
    CDestInfoWIP a(L"a"), b(L"b");
    CForeignDest foreign;
    // The constructor skips the null and the foreign entry without failing, so b after them is
    // still linked.
    CGestInfoWIP mgr(L"mgr", std::vector<IDestInfoWIP*>{&a, nullptr, &foreign, &b});
    EXPECT_TRUE(mgr.HasDestination(&a));
    EXPECT_TRUE(mgr.HasDestination(&b));
    EXPECT_FALSE(mgr.HasDestination(&foreign));
    // A foreign kind, a duplicate and null are all refused with false, whereas an empty list given
    // to AddDestinations counts as success.
    EXPECT_FALSE(mgr.AddDestination(&foreign));
    EXPECT_FALSE(mgr.AddDestination(&a));
    EXPECT_FALSE(mgr.AddDestination(nullptr));
    EXPECT_TRUE(mgr.AddDestinations({}));

    CGestInfoWIP single(L"single", &foreign);
    CDestInfoWIP c(L"c");
    EXPECT_TRUE(single.AddDestination(&c));
    EXPECT_FALSE(single.RemoveDestination(&foreign));
    EXPECT_TRUE(single.RemoveDestination(&c));
    EXPECT_FALSE(single.HasDestination(&c));

    // Messages, warnings and log lines reach every destination.
    mgr.MsgWIP(L"file %s, %d of %d", L"x.tlm", 3, 4);
    mgr.WarningWIP(L"careful");
    // The formats follow the Microsoft convention for wide text: %s takes a wide string, as in the
    // message above, and %S a narrow one. Swapping them would read the argument with the wrong
    // character size.
    mgr.LogWIP(4, L"level %S", "four");
    for (CDestInfoWIP* d : {&a, &b})
    {
        std::vector<std::wstring> messages;
        ASSERT_TRUE(d->GetMessages(messages, false));
        EXPECT_EQ(messages, std::vector<std::wstring>{L"file x.tlm, 3 of 4"});
        std::wstring warning;
        ASSERT_TRUE(d->GetWarning(warning));
        EXPECT_EQ(warning, L"careful");
        std::vector<SLogWIP> logs;
        ASSERT_TRUE(d->GetLogs(logs, nullptr, 0));
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].level, 4);
        EXPECT_EQ(logs[0].text, L"level four");
    }
}

TEST(ManagerDestinations, CreateMeChoosesTheKindOfManager)
{
    CDestInfoWIP d(L"d");
    auto real = IGestInfoWIP::createMe(L"real", &d);
    EXPECT_NE(dynamic_cast<CGestInfoWIP*>(real.get()), nullptr);
    EXPECT_EQ(real->GetName(), L"real");
    // A null pointer or an empty list gives the do-nothing manager, so callers get a usable object
    // either way. The temporary lives to the end of the full expression, long enough for the cast.
    EXPECT_NE(dynamic_cast<CNullGestInfoWIP*>(IGestInfoWIP::createMe(L"n", nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<CNullGestInfoWIP*>(IGestInfoWIP::createMe(L"n", std::vector<IDestInfoWIP*>{}).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CGestInfoWIP*>(IGestInfoWIP::createMe(L"l", std::vector<IDestInfoWIP*>{&d}).get()), nullptr);
}

TEST(ManagerDestinations, EitherSideMayGoFirst)
{
    auto dest = std::make_unique<CDestInfoWIP>(L"d");
    CGestInfoWIP mgr(L"mgr", dest.get());
    bool killed = false;
    ASSERT_EQ(mgr.InizioLivello(killed, 2, 1), 0u);
    // Destroying the destination has to take it off the manager's list; otherwise the next step
    // report would go through a dangling pointer. The run then goes on with nobody to inform.
    dest.reset();
    EXPECT_TRUE(mgr.EseguitoStepLivello(0, 1));
    mgr.FineLivello(0, true);

    CDestInfoWIP kept(L"kept");
    EXPECT_FALSE(kept.IsRunning()); // no owner, percent -1
    {
        // Linking a manager is enough to make IsRunning true, though no level is open yet. Without
        // an owner the answer depends on the destination's own percent and completion.
        CGestInfoWIP shortLived(L"short", &kept);
        EXPECT_TRUE(kept.IsRunning()); // owner created
        ASSERT_EQ(shortLived.InizioLivello(killed, 10, 1), 0u);
        EXPECT_TRUE(shortLived.EseguitoStepLivello(0, 1));
    }
    EXPECT_TRUE(kept.IsRunning()); // on its own again: percent 10, not completed
    EXPECT_TRUE(kept.CompletatoWIP(true));
    EXPECT_FALSE(kept.IsRunning());
}

TEST(ManagerDestinations, RemovingADestinationThatAskedToQuitKillsTheManager)
{
    CDestInfoWIP d(L"d");
    CGestInfoWIP mgr(L"mgr", &d);
    // Unlinking must not lose the pending request, so RemoveDestination passes it on to the
    // manager. The manager is then killed before any level starts, and InizioLivello returns
    // kNoLevel.
    d.RequestKill();
    EXPECT_TRUE(mgr.RemoveDestination(&d));
    EXPECT_FALSE(mgr.RemoveDestination(&d));
    bool killed = false;
    EXPECT_EQ(mgr.InizioLivello(killed, 1, 1), IGestInfoWIP::kNoLevel);
    EXPECT_TRUE(killed);
}

TEST(ManagerDestinations, MergeTakesTheOthersDestinationsAndTheirCompletion)
{
    CDestInfoWIP d1(L"d1"), d2(L"d2");
    CGestInfoWIP m1(L"m1", &d1);
    CGestInfoWIP m2(L"m2", &d2);
    bool killed = false;
    ASSERT_EQ(m1.InizioLivello(killed, 1, 1), 0u);
    m1.FineLivello(0, true);

    // m1 has finished before the merge, so d2 would not hear of the completion unless the merge
    // passed it on. d2 reads 100 percent and success though m2 never ran.
    EXPECT_TRUE(m1.MergeDestinations(&m2));
    EXPECT_TRUE(m1.HasDestination(&d2));
    const SDone done = Completion(d2);
    EXPECT_TRUE(done.completed);
    EXPECT_TRUE(done.result);
    EXPECT_FLOAT_EQ(done.percent, 100.0f);
    EXPECT_FALSE(m1.MergeDestinations(&m2)); // already there

    CNullGestInfoWIP null;
    // A manager of another kind throws, while null just returns false.
    EXPECT_THROW(m1.MergeDestinations(&null), std::bad_cast);
    EXPECT_FALSE(m1.MergeDestinations(nullptr));
}

TEST(ManagerDestinations, ASharedDestinationLeavesEveryManagerThatListsIt)
{
    CGestInfoWIP m1(L"m1", nullptr);
    CGestInfoWIP m2(L"m2", nullptr);
    {
        CDestInfoWIP shared(L"shared");
        // Added through m2 and merged into m1, the destination is on two lists. Its destruction
        // must remove it from both, not just from one.
        ASSERT_TRUE(m2.AddDestination(&shared));
        ASSERT_TRUE(m1.MergeDestinations(&m2));
        EXPECT_TRUE(m1.HasDestination(&shared));
        EXPECT_TRUE(m2.HasDestination(&shared));
    }
    bool killed = false;
    ASSERT_EQ(m2.InizioLivello(killed, 2, 1), 0u); // would reach a destroyed destination
    EXPECT_TRUE(m2.EseguitoStepLivello(0, 1));
    m2.MsgWIP(L"nobody listens");
    m2.FineLivello(0, true);
    EXPECT_EQ(m2.GetState(), IGestInfoWIP::kCompleted);
}

TEST(ManagerLog, MessagesCarryTheirModuleLevelAndFunction)
{
    testsupport::TempDir dir;
    dir.Write("log-options.txt", "[kel-lib-progress-msgs]\ndebug 1\ninfo 1\nerror 1\n");
    const std::string logPath = dir.str() + "progress.log";
    SetLogFilePath(logPath.c_str());
    {
        CDestInfoWIP dest(L"dest");
        CGestInfoWIP mgr(L"mgr", &dest);
        bool killed = false;
        mgr.InizioLivello(killed, 0, 1);
        mgr.EseguitoStepLivello(kNoLevel, 1);
        mgr.InizioLivello(killed, 2, 1);
        dest.RequestKill();
        mgr.EseguitoStepLivello(0, 1); // the destination refuses
        mgr.EseguitoStepLivello(0, 2); // the manager is killed
        // A second thread holds the lock, so GetLogs fails as busy and logs it. phase fixes the
        // order: locked before the query, released after it.
        std::atomic<int> phase{0};
        std::thread holder([&] {
            dest.Lock();
            phase = 1;
            while (phase != 2)
                std::this_thread::yield();
            dest.Unlock();
        });
        while (phase != 1)
            std::this_thread::yield();
        std::vector<SLogWIP> logs;
        EXPECT_FALSE(dest.GetLogs(logs, nullptr, 0));
        phase = 2;
        holder.join();
        CGestInfoWIP badDest(L"bad", std::vector<IDestInfoWIP*>{nullptr});
    }
    // The objects are gone and the logger is shut down before the file is read, so that none of
    // their lines is still to come.
    ShutdownLogger();
    SetLogFilePath("");
    // Binary mode keeps the \r\n line ends that the expected strings contain; text mode on Windows
    // would turn them into \n.
    std::ifstream f(logPath, std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    const std::string log = text.str();
    for (const char* expected : {"@CGestInfoWIP::InizioLivello:", "[9:error] Bad param in mgr\r\n",
                                 "@CGestInfoWIP::EseguitoStepLivello:", "[9:info] Asked to kill in mgr\r\n",
                                 "@CDestInfoWIP::ProgressioneWIP:", "[9:debug] dest asked to quit\r\n",
                                 "[9:debug] mgr asked to quit\r\n", "@CDestInfoWIP::GetLogs:", "[9:debug] busy\r\n",
                                 "@CGestInfoWIP::CGestInfoWIP:", "[9:error] Bad param in bad\r\n"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
}
