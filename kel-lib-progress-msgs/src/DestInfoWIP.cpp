/*
 * Holds the progress, result, warning, messages and log records of one job, so that the working
 * thread can report while others look. Writers first check the kill flag and return without
 * storing their data once it is set; this is how a job learns that it should stop. Readers do not
 * wait: if TryLock fails they return false, and the caller tries again later. The job data is
 * guarded by mutex_, while the links to managers have their own linksMutex_ and the owner and the
 * kill flag are atomic, so attaching or killing never waits for a writer. A destination removes
 * itself from its managers when it is destroyed.
 */
#include "kel-lib-progress-msgs/src/DestInfoWIP.h"

#include "kel-lib-progress-msgs/src/GestInfoWIP.h"
#include "logging/log.h"
#include "platform/clock.h"

#include <algorithm>
#include <ctime>
#include <unordered_set>

namespace
{
// If the clock cannot be read or converted, every field is zero; no error is reported to the
// caller.
std::tm UtcNow()
{
    std::tm out{};
    const int64_t now = platform::CurrentTime();
    if (now == -1 || !platform::BreakUtcTime(now, out))
        out = std::tm{};
    return out;
}

// Rounds down where C++ division rounds towards zero; b must be positive. FloorDiv(-1, 12) is -((1
// + 11) / 12) = -1, while -1 / 12 is 0.
int64_t FloorDiv(int64_t a, int64_t b) { return (a >= 0) ? a / b : -((-a + b - 1) / b); }

// Seconds of a broken-down calendar time, counted as UTC; the same arithmetic for records and for
// the caller's bound, independent of the time zone.
int64_t CalendarSeconds(const std::tm& t)
{
    // A month outside 0 to 11 is carried into the year: tm_mon -1 in 2024 becomes month 11 of
    // 2023. The caller's bound may come from date arithmetic that was never normalised.
    int64_t year = static_cast<int64_t>(t.tm_year) + 1900;
    int64_t month = t.tm_mon;
    year += FloorDiv(month, 12);
    month -= FloorDiv(month, 12) * 12; // 0..11
    // Days from 1970-01-01 of the first of the month (proleptic Gregorian calendar).
    const int64_t y = month < 2 ? year - 1 : year;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12; // March = 0
    const int64_t doy = (153 * mp + 2) / 5;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468 + (static_cast<int64_t>(t.tm_mday) - 1);
    // Hours, minutes and seconds are simply added, so values past their usual range carry over: 90
    // minutes count as 5400 seconds.
    return days * 86400 + static_cast<int64_t>(t.tm_hour) * 3600 + static_cast<int64_t>(t.tm_min) * 60 + t.tm_sec;
}
} // namespace

// ---- SLogWIP ----

SLogWIP::SLogWIP() : time(UtcNow()) {}

// The time is taken here, at construction, so a record carries the moment it was logged and not
// when it was read.
SLogWIP::SLogWIP(int32_t recordLevel, bool isPermanent, std::wstring recordText)
    : time(UtcNow()), level(recordLevel), permanent(isPermanent), text(std::move(recordText))
{
}

// ---- creation ----

std::unique_ptr<IDestInfoWIP> IDestInfoWIP::createMe(std::wstring_view name)
{
    // The caller owns the object; destroying it also detaches it from its managers.
    return std::make_unique<CDestInfoWIP>(name);
}

// ---- CDestInfoWIP ----

CDestInfoWIP::CDestInfoWIP(std::wstring_view name) : name_(name) {}

CDestInfoWIP::~CDestInfoWIP()
{
    // The owner first (its removal may kill it), then any other manager that still lists us.
    if (CGestInfoWIP* owner = owner_.load(std::memory_order_acquire))
        owner->RemoveDestination(this);
    // The list is moved out under the lock and walked without it. Unlink locks linksMutex_ too,
    // and a std::mutex cannot be locked twice by one thread, so a manager calling back would
    // otherwise hang.
    std::vector<CGestInfoWIP*> others;
    {
        std::lock_guard<std::mutex> lock(linksMutex_);
        others.swap(links_);
    }
    for (CGestInfoWIP* m : others)
        m->RemoveDestination(this);
    std::lock_guard<std::mutex> lock(mutex_);
    permanent_.clear();
    recent_.clear();
    messages_.clear();
}

// A destination can be linked to several managers but has one owner, the last one attached. A null
// manager clears the owner and leaves the links, so the destructor still reaches those managers.
void CDestInfoWIP::AttachManager(CGestInfoWIP* manager)
{
    if (manager != nullptr)
    {
        std::lock_guard<std::mutex> lock(linksMutex_);
        if (std::find(links_.begin(), links_.end(), manager) == links_.end())
            links_.push_back(manager);
    }
    owner_.store(manager, std::memory_order_release);
}

void CDestInfoWIP::Unlink(CGestInfoWIP* manager)
{
    {
        std::lock_guard<std::mutex> lock(linksMutex_);
        links_.erase(std::remove(links_.begin(), links_.end(), manager), links_.end());
    }
    CGestInfoWIP* expected = manager;
    // Clears the owner only if it is still this manager. After attaching A and then B, unlinking A
    // leaves B as the owner. A failed exchange overwrites expected, hence the local copy.
    owner_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

// Returns the previous state: false for the first request, true when one was already pending.
bool CDestInfoWIP::RequestKill() { return killRequest_.exchange(true, std::memory_order_acq_rel); }

// Returns whether a request was pending. InizializzaWIP does not reset the flag, so a killed
// destination refuses new work until this is called.
bool CDestInfoWIP::ClearKillRequest() { return killRequest_.exchange(false, std::memory_order_acq_rel); }

bool CDestInfoWIP::IsRunning() const
{
    // While there is an owner its state decides, and the percentage and mutex_ are not touched.
    if (const CGestInfoWIP* owner = owner_.load(std::memory_order_acquire))
    {
        const int32_t state = owner->GetState();
        return state == IGestInfoWIP::kCreated || state == IGestInfoWIP::kRunning;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Without an owner, -1 stands for "not started": after InizializzaWIP this is false until the
    // first progress report above -1.
    return !completed_ && percent_ > -1.0f;
}

// ---- writers ----

bool CDestInfoWIP::InizializzaWIP()
{
    if (IsKillRequested())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, "CDestInfoWIP::InizializzaWIP", L"%s asked to quit",
                   name_.c_str());
        return false;
    }
    // Resets only the progress state; messages, the warning and log records of an earlier run
    // stay.
    std::lock_guard<std::mutex> lock(mutex_);
    completed_ = false;
    result_ = false;
    percent_ = -1.0f;
    return true;
}

bool CDestInfoWIP::ProgressioneWIP(float percent)
{
    if (IsKillRequested())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, "CDestInfoWIP::ProgressioneWIP", L"%s asked to quit",
                   name_.c_str());
        // The only writer that records the kill: it marks the job as completed with failure, so a
        // reader polling HasCompletato sees it end.
        std::lock_guard<std::mutex> lock(mutex_);
        completed_ = true;
        result_ = false;
        percent_ = -1.0f;
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored without a range check. A report after completion also opens the job again, since
    // completed_ goes back to false.
    percent_ = percent;
    completed_ = false;
    result_ = false;
    return true;
}

bool CDestInfoWIP::CompletatoWIP(bool result)
{
    if (IsKillRequested())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, "CDestInfoWIP::CompletatoWIP", L"%s asked to quit",
                   name_.c_str());
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    completed_ = true;
    result_ = result;
    // Set to 100 for a failed job as well; only result_ tells the two apart.
    percent_ = 100.0f;
    return true;
}

void CDestInfoWIP::MsgWIP(const std::wstring& text)
{
    if (IsKillRequested())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, "CDestInfoWIP::MsgWIP", L"%s asked to quit", name_.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The list has no limit and keeps duplicates; it shrinks only when a reader asks for clearing.
    messages_.push_back(text);
}

void CDestInfoWIP::WarningWIP(const std::wstring& text)
{
    if (IsKillRequested())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, "CDestInfoWIP::WarningWIP", L"%s asked to quit", name_.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the latest warning is kept, and reading does not remove it.
    warning_ = text;
}

void CDestInfoWIP::LogWIP(int32_t level, const std::wstring& text)
{
    if (IsKillRequested())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, "CDestInfoWIP::LogWIP", L"%s asked to quit", name_.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The first records are kept for good and later ones go through a sliding window. With limits
    // of 2 and 3, seven records leave 1 and 2 permanent and 5, 6 and 7 recent.
    if (permanent_.size() < kPermanentRecords)
    {
        // The record is built, and so gets its time, while the lock is held; list order is
        // therefore the order of logging, which GetLogs relies on.
        permanent_.emplace_back(level, true, text);
        return;
    }
    recent_.emplace_back(level, false, text);
    if (recent_.size() > kRecentRecords)
        recent_.pop_front();
}

// ---- readers ----

bool CDestInfoWIP::ReInitCompletato()
{
    if (!TryLock())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, "CDestInfoWIP::ReInitCompletato", L"busy");
        return false;
    }
    // TryLock has already locked mutex_; adopt_lock makes the guard only release it. Locking again
    // here would hang the thread.
    std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
    completed_ = false;
    result_ = false;
    percent_ = -1.0f;
    return true;
}

// When busy, the three outputs keep their old values, so the caller must check the return value
// first.
bool CDestInfoWIP::HasCompletato(bool& completed, bool& result, float& percent)
{
    if (!TryLock())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, "CDestInfoWIP::HasCompletato", L"busy");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
    completed = completed_;
    result = result_;
    percent = percent_;
    return true;
}

bool CDestInfoWIP::GetWarning(std::wstring& text)
{
    // Cleared before the lock is tried, so a busy call leaves an empty text and not an old
    // warning.
    text.clear();
    if (!TryLock())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, "CDestInfoWIP::GetWarning", L"busy");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
    text = warning_;
    return true;
}

bool CDestInfoWIP::GetLogs(std::vector<SLogWIP>& records, const std::tm* since, int32_t maximum)
{
    return GetLogs(records, since, maximum, CValidatoreCanaleAll());
}

bool CDestInfoWIP::GetLogs(std::vector<SLogWIP>& records, const std::tm* since, int32_t maximum,
                           const CValidatoreCanale& filter)
{
    records.clear();
    if (!TryLock())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, "CDestInfoWIP::GetLogs", L"busy");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);

    // One rule for every maximum: only records strictly after since, newest first, and never
    // more than the maximum asked for.
    const bool limited = maximum >= 1;
    // A maximum of 0 or less means no limit.
    const size_t bound = limited ? static_cast<size_t>(maximum) : 0;
    const int64_t sinceSeconds = since ? CalendarSeconds(*since) : 0;

    auto walk = [&](auto first, auto last) {
        for (auto it = first; it != last; ++it)
        {
            if (limited && records.size() >= bound)
                return;
            if (!filter.Accept(*it))
                continue;
            // Ends the walk of this list and does not just skip the record, since everything
            // further back was logged earlier. Records the filter rejects are passed over before
            // this and never end it.
            if (since && CalendarSeconds(it->time) <= sinceSeconds)
                return;
            records.push_back(*it);
        }
    };
    // Recent records are all newer than the permanent ones, so this order gives newest first
    // overall. With permanent 1 and 2, recent 5 to 7 and a maximum of 4, the result is 7, 6, 5, 2.
    walk(recent_.rbegin(), recent_.rend());
    walk(permanent_.rbegin(), permanent_.rend());
    return true;
}

bool CDestInfoWIP::CollectMessages(std::vector<std::wstring>& messages, bool clear, const klog::Site& caller)
{
    if (!TryLock())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, caller, L"busy");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
    // Starts with what the caller already has, because messages is added to and not cleared. A
    // caller holding a, with a, b and b stored, ends up with a and b.
    std::unordered_set<std::wstring> listed(messages.begin(), messages.end());
    for (const std::wstring& m : messages_)
    {
        if (listed.insert(m).second)
            messages.push_back(m);
    }
    // Drops every stored message, including those skipped as duplicates; a busy call returns
    // earlier and loses nothing.
    if (clear)
        messages_.clear();
    return true;
}

bool CDestInfoWIP::GetMessages(std::vector<std::wstring>& messages, bool clear)
{
    return CollectMessages(messages, clear, "CDestInfoWIP::GetMessages");
}

bool CDestInfoWIP::GetMessages(std::wstring& text, bool clear, std::wstring_view linePrefix)
{
    // Collected into a local list, so duplicates are removed among the stored messages only, not
    // against what text already holds.
    std::vector<std::wstring> lines;
    if (!CollectMessages(lines, clear, "CDestInfoWIP::GetMessages"))
        return false;
    for (const std::wstring& line : lines)
    {
        // The line break goes before a line, so there is none at the end, and existing content of
        // text is separated from the first message. Prefix "- " with messages a and b gives "- a",
        // a line break and "- b".
        if (!text.empty())
            text += L'\n';
        text.append(linePrefix);
        text += line;
    }
    return true;
}
