#pragma once
// Progress destinations: written by a manager, read by other threads that never wait for the
// lock (a held lock reads as "busy").
#include "logging/log.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CGestInfoWIP;

// One log record of a destination, stamped in UTC when made.
struct SLogWIP
{
    std::tm time{};
    int32_t level = 0;
    bool permanent = false;
    std::wstring text;

    SLogWIP();
    SLogWIP(int32_t recordLevel, bool isPermanent, std::wstring recordText);
    SLogWIP(const SLogWIP&) = default;
    SLogWIP(SLogWIP&&) = default;
    SLogWIP& operator=(const SLogWIP&) = default;
    SLogWIP& operator=(SLogWIP&&) = default;
    virtual ~SLogWIP() = default;
};

// Filter of the records handed out by GetLogs.
class CValidatoreCanale
{
public:
    CValidatoreCanale() = default;
    explicit CValidatoreCanale(int32_t parameter) : parameter_(parameter) {}
    virtual ~CValidatoreCanale() = default;
    virtual bool Accept(const SLogWIP& record) const = 0;

protected:
    int32_t parameter_ = 0;
};

class CValidatoreCanaleAll final : public CValidatoreCanale
{
public:
    using CValidatoreCanale::CValidatoreCanale;
    bool Accept(const SLogWIP&) const override { return true; }
};

class IDestInfoWIP
{
public:
    virtual ~IDestInfoWIP() = default;

    // Both return the previous value of the kill request.
    virtual bool RequestKill() = 0;
    virtual bool ClearKillRequest() = 0;
    virtual bool IsRunning() const = 0;
    // The readers below return false when the destination is busy.
    virtual bool ReInitCompletato() = 0;
    virtual bool HasCompletato(bool& completed, bool& result, float& percent) = 0;
    virtual bool GetWarning(std::wstring& text) = 0;
    // Newest first; since (optional) keeps only records after it; maximum < 1 means no limit.
    virtual bool GetLogs(std::vector<SLogWIP>& records, const std::tm* since, int32_t maximum) = 0;
    virtual bool GetMessages(std::wstring& text, bool clear, std::wstring_view linePrefix) = 0;
    virtual const std::wstring& GetName() const = 0;

    static std::unique_ptr<IDestInfoWIP> createMe(std::wstring_view name);
};

class CDestInfoWIP final : public IDestInfoWIP
{
public:
    static constexpr size_t kPermanentRecords = 1000;
    static constexpr size_t kRecentRecords = 1000;

    explicit CDestInfoWIP(std::wstring_view name);
    ~CDestInfoWIP() override;
    CDestInfoWIP(const CDestInfoWIP&) = delete;
    CDestInfoWIP& operator=(const CDestInfoWIP&) = delete;

    bool RequestKill() override;
    bool ClearKillRequest() override;
    bool IsRunning() const override;
    bool ReInitCompletato() override;
    bool HasCompletato(bool& completed, bool& result, float& percent) override;
    bool GetWarning(std::wstring& text) override;
    bool GetLogs(std::vector<SLogWIP>& records, const std::tm* since, int32_t maximum) override;
    bool GetMessages(std::wstring& text, bool clear, std::wstring_view linePrefix) override;
    const std::wstring& GetName() const override { return name_; }

    bool GetLogs(std::vector<SLogWIP>& records, const std::tm* since, int32_t maximum, const CValidatoreCanale& filter);
    // Appends the distinct messages not yet in the list, oldest first.
    bool GetMessages(std::vector<std::wstring>& messages, bool clear);
    bool IsKillRequested() const { return killRequest_.load(std::memory_order_acquire); }
    bool TryLock() { return mutex_.try_lock(); }
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

    // Called by the manager, with the manager's lock held.
    bool InizializzaWIP();
    bool ProgressioneWIP(float percent);
    bool CompletatoWIP(bool result);
    void MsgWIP(const std::wstring& text);
    void WarningWIP(const std::wstring& text);
    void LogWIP(int32_t level, const std::wstring& text);
    // The owner setter: the manager becomes the owner and is remembered among the managers
    // that list this destination.
    void AttachManager(CGestInfoWIP* manager);
    void DetachManager() { owner_.store(nullptr, std::memory_order_release); }

private:
    friend class CGestInfoWIP;
    // A manager no longer lists this destination; the owner is cleared only when it is that one.
    void Unlink(CGestInfoWIP* manager);
    // A busy destination is logged as the caller's.
    bool CollectMessages(std::vector<std::wstring>& messages, bool clear, const klog::Site& caller);

    std::atomic<CGestInfoWIP*> owner_{nullptr};
    // Every manager that lists this destination (merged managers share destinations), so that
    // none keeps a pointer to it after it is destroyed. A leaf lock, taken after a manager's.
    std::mutex linksMutex_;
    std::vector<CGestInfoWIP*> links_;
    std::wstring name_;
    std::wstring warning_;
    std::vector<SLogWIP> permanent_;
    std::deque<SLogWIP> recent_;
    std::vector<std::wstring> messages_;
    float percent_ = -1.0f;
    bool completed_ = false;
    bool result_ = false;
    std::atomic<bool> killRequest_{false};
    mutable std::mutex mutex_;
};
