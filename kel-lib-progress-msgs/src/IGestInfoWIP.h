#pragma once
// Progress manager interface, the do-nothing manager and the process-wide kill flag.
// Header-only (apart from createMe) so that low-level code can take a manager and hand out the
// do-nothing one without linking the progress library.
#include "kel-lib-progress-msgs/src/empty-wstring.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IDestInfoWIP;

class IGestInfoWIP
{
public:
    // Returned by InizioLivello when no level was opened, and accepted by the level operations as
    // "the operation was asked to stop".
    static constexpr uint32_t kNoLevel = 0xFFFFFFFFu;

    // States of a manager (GetState).
    static constexpr int32_t kCreated = 1;
    static constexpr int32_t kRunning = 2;
    static constexpr int32_t kCompleted = 3;
    static constexpr int32_t kKilled = 4;

    virtual ~IGestInfoWIP() = default;

    virtual const std::wstring& GetName() const = 0;
    virtual bool MergeDestinations(IGestInfoWIP* other) = 0;
    virtual uint32_t InizioLivello(bool& killed, const std::vector<uint32_t>& weights) = 0;
    virtual uint32_t InizioLivello(bool& killed, uint32_t stepCount, uint32_t weight) = 0;
    virtual void SetPeso(uint32_t level, uint32_t step, uint32_t weight) = 0;
    virtual void FineLivello(uint32_t level, bool result) = 0;
    // step counts from 1; false tells the operation to stop.
    virtual bool EseguitoStepLivello(uint32_t level, uint32_t step) = 0;
    virtual void MsgWIP(const wchar_t* format, ...) = 0;
    virtual void WarningWIP(const wchar_t* format, ...) = 0;
    virtual void LogWIP(int32_t level, const wchar_t* format, ...) = 0;
    virtual int32_t GetState() const = 0;
    // level kNoLevel means the innermost level, whose index is written back.
    virtual bool GetCurrentStep(uint32_t& step, uint32_t& level) const = 0;
    virtual void Kill() = 0;
    // False for a manager on which no step can be seen and that never asks to stop: the steps of
    // an inner loop may then be left out.
    virtual bool WatchesSteps() const { return true; }

    // A real manager with a destination, the do-nothing manager without one.
    static std::unique_ptr<IGestInfoWIP> createMe(std::wstring_view name, IDestInfoWIP* destination);
    static std::unique_ptr<IGestInfoWIP> createMe(std::wstring_view name,
                                                  const std::vector<IDestInfoWIP*>& destinations);
};

// Process-wide request to stop every operation. Once set it stays set.
class CKillFlag
{
public:
    static CKillFlag& GetInstance()
    {
        static CKillFlag instance;
        return instance;
    }
    static void KillAll() { GetInstance().Set(); }

    bool IsSet() const { return flag_.load(std::memory_order_acquire); }
    // Returns the previous value.
    bool Set() { return flag_.exchange(true, std::memory_order_acq_rel); }

private:
    std::atomic<bool> flag_{false};
};

// Stands in where no progress is wanted. It never reads the kill flag.
class CNullGestInfoWIP final : public IGestInfoWIP
{
public:
    static CNullGestInfoWIP& GetInstance()
    {
        static CNullGestInfoWIP instance;
        return instance;
    }

    const std::wstring& GetName() const override { return EmptyWString(); }
    bool MergeDestinations(IGestInfoWIP*) override { return false; }
    uint32_t InizioLivello(bool& killed, const std::vector<uint32_t>&) override
    {
        killed = killed_.load(std::memory_order_acquire);
        return 0;
    }
    uint32_t InizioLivello(bool& killed, uint32_t, uint32_t) override
    {
        killed = killed_.load(std::memory_order_acquire);
        return 0;
    }
    void SetPeso(uint32_t, uint32_t, uint32_t) override {}
    void FineLivello(uint32_t, bool) override {}
    bool EseguitoStepLivello(uint32_t, uint32_t) override { return true; }
    void MsgWIP(const wchar_t*, ...) override {}
    void WarningWIP(const wchar_t*, ...) override {}
    void LogWIP(int32_t, const wchar_t*, ...) override {}
    int32_t GetState() const override { return kCreated; }
    bool GetCurrentStep(uint32_t&, uint32_t&) const override { return false; }
    void Kill() override { killed_.store(true, std::memory_order_release); }
    bool WatchesSteps() const override { return false; }

private:
    std::atomic<bool> killed_{false};
};
