#pragma once
// The progress manager: a stack of nested weighted levels turned into one overall percentage,
// pushed with messages, warnings and log lines to its destinations.
#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CDestInfoWIP;

// One level of a manager: its step weights and the cumulative share of each step.
struct SLivelloWIP
{
    int64_t currentStep = -1; // index of the last completed step, -1 when none is done
    std::vector<uint32_t> weights;
    uint64_t total = 0;
    std::vector<float> fractions; // fraction k = (weight 0 + ... + weight k) / total

    SLivelloWIP();
    explicit SLivelloWIP(std::vector<uint32_t> stepWeights);
    SLivelloWIP(uint32_t stepCount, uint32_t weight);

    void Recompute();
    float DoneFraction() const;
    float NextStepFraction() const;
    // step counts from 1; anything outside 1..steps means none done.
    void SetStep(uint32_t step);
    void SetPeso(uint32_t index, uint32_t weight);
};

class CGestInfoWIP final : public IGestInfoWIP
{
public:
    CGestInfoWIP(std::wstring_view name, const std::vector<IDestInfoWIP*>& destinations);
    CGestInfoWIP(std::wstring_view name, IDestInfoWIP* destination);
    ~CGestInfoWIP() override;
    CGestInfoWIP(const CGestInfoWIP&) = delete;
    CGestInfoWIP& operator=(const CGestInfoWIP&) = delete;

    const std::wstring& GetName() const override { return name_; }
    // Throws std::bad_cast when other is not a CGestInfoWIP.
    bool MergeDestinations(IGestInfoWIP* other) override;
    uint32_t InizioLivello(bool& killed, const std::vector<uint32_t>& weights) override;
    uint32_t InizioLivello(bool& killed, uint32_t stepCount, uint32_t weight) override;
    void SetPeso(uint32_t level, uint32_t step, uint32_t weight) override;
    void FineLivello(uint32_t level, bool result) override;
    bool EseguitoStepLivello(uint32_t level, uint32_t step) override;
    void MsgWIP(const wchar_t* format, ...) override;
    void WarningWIP(const wchar_t* format, ...) override;
    void LogWIP(int32_t level, const wchar_t* format, ...) override;
    int32_t GetState() const override { return state_.load(std::memory_order_acquire); }
    bool GetCurrentStep(uint32_t& step, uint32_t& level) const override;
    void Kill() override { killed_.store(true, std::memory_order_release); }

    bool AddDestination(IDestInfoWIP* destination);
    bool AddDestinations(const std::vector<IDestInfoWIP*>& destinations);
    bool RemoveDestination(IDestInfoWIP* destination);
    bool RemoveDestinations(const std::vector<IDestInfoWIP*>& destinations);
    bool HasDestination(const IDestInfoWIP* destination) const;
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

private:
    bool KillTestFails() const;
    uint32_t OpenLevel(bool& killed, SLivelloWIP&& level);
    void MarkKilled();
    std::vector<CDestInfoWIP*> DestinationsCopy() const;

    std::wstring name_;
    std::atomic<int32_t> state_{kCreated};
    std::vector<SLivelloWIP> levels_;         // outermost first; touched by the operating thread only
    std::vector<CDestInfoWIP*> destinations_; // not owned
    std::atomic<bool> killed_{false};
    mutable std::mutex mutex_;
    bool completed_ = false;
    bool result_ = false;
};
