/*
 * Turns a stack of nested, weighted levels into one percentage and pushes it, with messages,
 * warnings and log lines, to the attached destinations. An operation opens levels with
 * InizioLivello, reports steps with EseguitoStepLivello and closes levels with FineLivello;
 * opening the first level initialises the destinations and closing the last one completes them. A
 * destination that answers false while being driven marks the manager killed, and the next kill
 * test then stops the operation. The level stack is used without a lock, while the destination
 * list is guarded by the manager's mutex, which is held while destinations are called.
 */
#include "kel-lib-progress-msgs/src/GestInfoWIP.h"

#include "kel-lib-progress-msgs/src/DestInfoWIP.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "logging/log.h"

#include <algorithm>
#include <cstdarg>
#include <exception>
#include <new>
#include <typeinfo>

namespace
{
// Null for a null pointer and for any other implementation of the interface, so callers must test
// the result.
CDestInfoWIP* AsDestination(IDestInfoWIP* destination) { return dynamic_cast<CDestInfoWIP*>(destination); }

// Formats once, outside the lock, then hands the same text to every destination.
template <typename Deliver>
void Broadcast(std::mutex& mutex, const std::vector<CDestInfoWIP*>& destinations, const wchar_t* format, va_list args,
               Deliver deliver)
{
    // The arguments are consumed by one formatting pass, since a va_list can't be read again
    // without a copy. The list comes in by reference and is walked only once the mutex is held.
    std::wstring text;
    FormatWStringV(text, format, args);
    std::lock_guard<std::mutex> lock(mutex);
    for (CDestInfoWIP* d : destinations)
        deliver(*d, text);
}
} // namespace

// ---- SLivelloWIP ----

SLivelloWIP::SLivelloWIP() { Recompute(); }

SLivelloWIP::SLivelloWIP(std::vector<uint32_t> stepWeights) : weights(std::move(stepWeights)) { Recompute(); }

SLivelloWIP::SLivelloWIP(uint32_t stepCount, uint32_t weight) : weights(stepCount, weight) { Recompute(); }

// Rebuilds total and the cumulative fractions after a weight change. Weights 1, 1, 2 give total 4
// and fractions 0.25, 0.5, 1.0. When the weights add up to 0 the fractions stay at 0, which avoids
// dividing by zero, and the level reports no progress.
void SLivelloWIP::Recompute()
{
    try
    {
        uint64_t sum = 0;
        for (uint32_t w : weights)
            sum += w;
        total = sum;
        fractions.assign(weights.size(), 0.0f);
        if (total == 0)
            return;
        // The running sum is 64-bit: weights may add up past 32 bits.
        uint64_t running = 0;
        for (size_t k = 0; k < weights.size(); ++k)
        {
            running += weights[k];
            fractions[k] = static_cast<float>(static_cast<double>(running) / static_cast<double>(total));
        }
    }
    catch (const std::bad_alloc&)
    {
        // With no fractions and a total of 0, both fraction readers return 0, so a level that ran
        // out of memory stays usable but contributes nothing.
        fractions.clear();
        currentStep = -1;
        total = 0;
    }
}

float SLivelloWIP::DoneFraction() const
{
    // Tested against fractions, not weights, because Recompute can leave fractions empty while the
    // weights remain.
    if (currentStep < 0 || static_cast<uint64_t>(currentStep) >= fractions.size())
        return 0.0f;
    return fractions[static_cast<size_t>(currentStep)];
}

// Share of this level taken by the step now in progress, which is the room an inner level may
// fill. With no step done, next is 0 and the first weight counts; after the last step the result
// is 0, so inner levels add nothing more.
float SLivelloWIP::NextStepFraction() const
{
    const uint64_t next = static_cast<uint64_t>(currentStep + 1);
    if (total == 0 || next >= weights.size())
        return 0.0f;
    return static_cast<float>(static_cast<double>(weights[next]) / static_cast<double>(total));
}

// Converts the caller's count from 1 into an index from 0: with 4 steps, step 3 stores index 2,
// while 0 or 5 stores -1.
void SLivelloWIP::SetStep(uint32_t step)
{
    if (step >= 1 && step <= weights.size())
        currentStep = static_cast<int64_t>(step) - 1;
    else
        currentStep = -1;
}

// The index counts from 0 here, unlike SetStep. Changing a weight moves progress already made:
// with weights 1, 1 and one step done the level stands at 0.5, and setting index 1 to 3 brings it
// down to 0.25.
void SLivelloWIP::SetPeso(uint32_t index, uint32_t weight)
{
    if (index >= weights.size())
        return;
    weights[index] = weight;
    Recompute();
}

// ---- creation ----

std::unique_ptr<IGestInfoWIP> IGestInfoWIP::createMe(std::wstring_view name, IDestInfoWIP* destination)
{
    if (destination == nullptr)
        return std::make_unique<CNullGestInfoWIP>();
    return std::make_unique<CGestInfoWIP>(name, destination);
}

std::unique_ptr<IGestInfoWIP> IGestInfoWIP::createMe(std::wstring_view name,
                                                     const std::vector<IDestInfoWIP*>& destinations)
{
    // Only an empty list selects the do-nothing manager. A list holding nothing but null entries
    // still yields a real manager, with no destinations.
    if (destinations.empty())
        return std::make_unique<CNullGestInfoWIP>();
    return std::make_unique<CGestInfoWIP>(name, destinations);
}

// ---- CGestInfoWIP ----

CGestInfoWIP::CGestInfoWIP(std::wstring_view name, const std::vector<IDestInfoWIP*>& destinations) : name_(name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (IDestInfoWIP* d : destinations)
    {
        CDestInfoWIP* dest = AsDestination(d);
        if (dest == nullptr)
        {
            LogMessage(klog::kProgressMsgs, klog::kError, "CGestInfoWIP::CGestInfoWIP", L"Bad param in %s",
                       name_.c_str());
            // A null or foreign entry is logged and skipped; the manager is still built with the
            // rest.
            continue;
        }
        destinations_.push_back(dest);
        dest->AttachManager(this);
    }
}

CGestInfoWIP::CGestInfoWIP(std::wstring_view name, IDestInfoWIP* destination) : name_(name)
{
    if (destination == nullptr)
        return;
    CDestInfoWIP* dest = AsDestination(destination);
    if (dest == nullptr)
    {
        LogMessage(klog::kProgressMsgs, klog::kError, "CGestInfoWIP::CGestInfoWIP", L"Bad param in %s", name_.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    destinations_.push_back(dest);
    dest->AttachManager(this);
}

CGestInfoWIP::~CGestInfoWIP()
{
    // Unlinking makes the destinations forget this manager, since they may outlive it. The
    // manager's lock comes first and the destination's link lock second, the order used
    // throughout.
    std::lock_guard<std::mutex> lock(mutex_);
    for (CDestInfoWIP* d : destinations_)
        d->Unlink(this);
    destinations_.clear();
}

// True means the operation must stop. It takes the mutex, which is not recursive, so it must not
// be called with the lock already held.
bool CGestInfoWIP::KillTestFails() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return CKillFlag::GetInstance().IsSet() || killed_.load(std::memory_order_acquire);
}

// Both callers hold the mutex, which guards completed_ and result_. Recording a failed completion
// here lets MergeDestinations pass it on to destinations that join later.
void CGestInfoWIP::MarkKilled()
{
    killed_.store(true, std::memory_order_release);
    state_.store(kKilled, std::memory_order_release);
    completed_ = true;
    result_ = false;
}

// Gives MergeDestinations a snapshot, so that it can work through another manager's list without
// keeping that manager locked.
std::vector<CDestInfoWIP*> CGestInfoWIP::DestinationsCopy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return destinations_;
}

// Pushes the level and returns its index. Only the outermost level initialises the destinations.
// If one of them refuses, killed becomes true but the level stays open and its valid index is
// still returned.
uint32_t CGestInfoWIP::OpenLevel(bool& killed, SLivelloWIP&& level)
{
    try
    {
        levels_.push_back(std::move(level));
    }
    catch (const std::bad_alloc&)
    {
        LogMessage(klog::kProgressMsgs, klog::kError, "CGestInfoWIP::InizioLivello", L"Bad param in %s", name_.c_str());
        return kNoLevel;
    }
    if (levels_.size() == 1)
    {
        state_.store(kRunning, std::memory_order_release);
        if (!CKillFlag::GetInstance().IsSet())
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (CDestInfoWIP* d : destinations_)
            {
                if (!d->InizializzaWIP())
                {
                    killed = true;
                    MarkKilled();
                }
            }
        }
    }
    return static_cast<uint32_t>(levels_.size() - 1);
}

uint32_t CGestInfoWIP::InizioLivello(bool& killed, const std::vector<uint32_t>& weights)
{
    // Cleared first, so that the caller can tell the two meanings of kNoLevel apart: killed true
    // is a request to stop, killed false means that the level could not be opened.
    killed = false;
    if (KillTestFails())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, "CGestInfoWIP::InizioLivello", L"%s asked to quit",
                   name_.c_str());
        killed = true;
        return kNoLevel;
    }
    if (weights.empty())
    {
        LogMessage(klog::kProgressMsgs, klog::kError, "CGestInfoWIP::InizioLivello", L"Bad param in %s", name_.c_str());
        return kNoLevel;
    }
    try
    {
        return OpenLevel(killed, SLivelloWIP(weights));
    }
    catch (const std::exception&)
    {
        LogMessage(klog::kProgressMsgs, klog::kError, "CGestInfoWIP::InizioLivello", L"Bad param in %s", name_.c_str());
        return kNoLevel;
    }
}

// Equal weights: 4 steps of weight 1 give fractions 0.25, 0.5, 0.75 and 1.0.
uint32_t CGestInfoWIP::InizioLivello(bool& killed, uint32_t stepCount, uint32_t weight)
{
    killed = false;
    if (KillTestFails())
    {
        killed = true;
        return kNoLevel;
    }
    if (stepCount == 0)
    {
        LogMessage(klog::kProgressMsgs, klog::kError, "CGestInfoWIP::InizioLivello", L"Bad param in %s", name_.c_str());
        return kNoLevel;
    }
    // Building a vector of stepCount weights can throw std::length_error as well as
    // std::bad_alloc, hence the catch of the common base.
    try
    {
        return OpenLevel(killed, SLivelloWIP(stepCount, weight));
    }
    catch (const std::exception&)
    {
        LogMessage(klog::kProgressMsgs, klog::kError, "CGestInfoWIP::InizioLivello", L"Bad param in %s", name_.c_str());
        return kNoLevel;
    }
}

void CGestInfoWIP::SetPeso(uint32_t level, uint32_t step, uint32_t weight)
{
    if (level == kNoLevel)
    {
        LogMessage(klog::kProgressMsgs, klog::kInfo, "CGestInfoWIP::SetPeso", L"Asked to kill in %s", name_.c_str());
        return;
    }
    if (level >= levels_.size())
    {
        LogMessage(klog::kProgressMsgs, klog::kError, "CGestInfoWIP::SetPeso", L"Bad param in %s", name_.c_str());
        return;
    }
    levels_[level].SetPeso(step, weight);
}

void CGestInfoWIP::FineLivello(uint32_t level, bool result)
{
    if (level == kNoLevel)
    {
        LogMessage(klog::kProgressMsgs, klog::kInfo, "CGestInfoWIP::FineLivello", L"Asked to kill in %s",
                   name_.c_str());
        return;
    }
    if (level >= levels_.size())
    {
        LogMessage(klog::kProgressMsgs, klog::kError, "CGestInfoWIP::FineLivello", L"Bad param in %s", name_.c_str());
        return;
    }
    // Drops this level and all levels nested inside it, so closing level 0 ends the whole
    // operation even if inner levels were left open.
    levels_.resize(level);
    if (!levels_.empty())
        return;

    if (CKillFlag::GetInstance().IsSet())
    {
        state_.store(kKilled, std::memory_order_release);
        return;
    }
    state_.store(kCompleted, std::memory_order_release);
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept for destinations merged in after the end, which then receive the same result.
    completed_ = true;
    result_ = result;
    for (CDestInfoWIP* d : destinations_)
    {
        if (!d->CompletatoWIP(result))
            state_.store(kKilled, std::memory_order_release);
    }
}

// Records the step, then adds up the levels from the outermost to this one; levels deeper than
// this one are ignored. Returns false when the operation should stop.
bool CGestInfoWIP::EseguitoStepLivello(uint32_t level, uint32_t step)
{
    if (KillTestFails())
    {
        LogMessage(klog::kProgressMsgs, klog::kDebug, "CGestInfoWIP::EseguitoStepLivello", L"%s asked to quit",
                   name_.c_str());
        return false;
    }
    if (level == kNoLevel)
    {
        LogMessage(klog::kProgressMsgs, klog::kInfo, "CGestInfoWIP::EseguitoStepLivello", L"Asked to kill in %s",
                   name_.c_str());
        // True lets an operation whose level could not be opened carry on without progress; a
        // pending stop was already answered above.
        return true;
    }
    if (level >= levels_.size())
    {
        LogMessage(klog::kProgressMsgs, klog::kError, "CGestInfoWIP::EseguitoStepLivello", L"Bad param in %s",
                   name_.c_str());
        return true;
    }
    levels_[level].SetStep(step);

    // sum is the percentage reached, share the part of the bar that the current step of the level
    // above covers. Outer weights 1, 3 with one step done give sum 25 and share 75; an inner level
    // with one of two equal steps done adds 0.5 * 75, so 62.5 is reported, and share shrinks to
    // 37.5 for the next level down.
    float sum = 100.0f * levels_[0].DoneFraction();
    float share = 100.0f * levels_[0].NextStepFraction();
    for (uint32_t i = 1; i <= level; ++i)
    {
        sum += levels_[i].DoneFraction() * share;
        share *= levels_[i].NextStepFraction();
    }

    bool ok = true;
    std::lock_guard<std::mutex> lock(mutex_);
    for (CDestInfoWIP* d : destinations_)
    {
        if (!d->ProgressioneWIP(sum))
        {
            // The loop goes on after a refusal, so the remaining destinations still get this
            // percentage.
            MarkKilled();
            ok = false;
        }
    }
    return ok;
}

void CGestInfoWIP::MsgWIP(const wchar_t* format, ...)
{
    // Only the process-wide flag silences the text; Kill on this manager does not. A null format
    // is ignored.
    if (CKillFlag::GetInstance().IsSet() || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    Broadcast(mutex_, destinations_, format, args, [](CDestInfoWIP& d, const std::wstring& text) { d.MsgWIP(text); });
    va_end(args);
}

void CGestInfoWIP::WarningWIP(const wchar_t* format, ...)
{
    if (CKillFlag::GetInstance().IsSet() || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    Broadcast(mutex_, destinations_, format, args,
              [](CDestInfoWIP& d, const std::wstring& text) { d.WarningWIP(text); });
    va_end(args);
}

void CGestInfoWIP::LogWIP(int32_t level, const wchar_t* format, ...)
{
    if (CKillFlag::GetInstance().IsSet() || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    Broadcast(mutex_, destinations_, format, args,
              [level](CDestInfoWIP& d, const std::wstring& text) { d.LogWIP(level, text); });
    va_end(args);
}

// On input level selects the level, or the innermost one with kNoLevel. The step handed back
// counts from 0: after step 3 is reported, step becomes 2. False means there is no such level or
// none of its steps is done.
bool CGestInfoWIP::GetCurrentStep(uint32_t& step, uint32_t& level) const
{
    if (levels_.empty())
        return false;
    if (level == kNoLevel)
        level = static_cast<uint32_t>(levels_.size() - 1);
    if (level >= levels_.size())
        return false;
    const int64_t current = levels_[level].currentStep;
    if (current < 0)
        return false;
    step = static_cast<uint32_t>(current);
    return true;
}

bool CGestInfoWIP::MergeDestinations(IGestInfoWIP* other)
{
    if (other == nullptr)
        return false;
    CGestInfoWIP& source = dynamic_cast<CGestInfoWIP&>(*other);
    if (&source == this)
        return true;
    // The source's lock is released before this manager's is taken, so the two are never held
    // together and two managers merging into each other can't deadlock here.
    const std::vector<CDestInfoWIP*> theirs = source.DestinationsCopy();
    bool all = true;
    // The call stands left of &&, so a failure doesn't short-circuit the remaining additions. A
    // destination already listed here counts as a failure.
    for (CDestInfoWIP* d : theirs)
        all = AddDestination(d) && all;

    std::lock_guard<std::mutex> lock(mutex_);
    // A merge after the end would otherwise leave the newcomers waiting for a completion that was
    // already sent.
    if (completed_)
    {
        for (CDestInfoWIP* d : theirs)
            d->CompletatoWIP(result_);
    }
    return all;
}

bool CGestInfoWIP::AddDestination(IDestInfoWIP* destination)
{
    CDestInfoWIP* dest = destination ? AsDestination(destination) : nullptr;
    if (dest == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(destinations_.begin(), destinations_.end(), dest) != destinations_.end())
        return false;
    destinations_.push_back(dest);
    dest->AttachManager(this);
    return true;
}

bool CGestInfoWIP::AddDestinations(const std::vector<IDestInfoWIP*>& destinations)
{
    bool all = true;
    for (IDestInfoWIP* d : destinations)
        all = AddDestination(d) && all;
    return all;
}

bool CGestInfoWIP::RemoveDestination(IDestInfoWIP* destination)
{
    if (destination == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Compares addresses only, so the pointer passed in is never dereferenced during the search.
    auto it = std::find_if(destinations_.begin(), destinations_.end(),
                           [destination](CDestInfoWIP* d) { return static_cast<IDestInfoWIP*>(d) == destination; });
    if (it == destinations_.end())
        return false;
    CDestInfoWIP* dest = *it;
    // Carries a pending kill request over to the manager, since the request would otherwise leave
    // together with the destination.
    if (dest->IsKillRequested())
        killed_.store(true, std::memory_order_release);
    destinations_.erase(it);
    // A removed destination must not keep pointing at this manager once it is gone.
    dest->Unlink(this);
    return true;
}

// Null entries are skipped without spoiling the result, whereas AddDestinations returns false for
// them.
bool CGestInfoWIP::RemoveDestinations(const std::vector<IDestInfoWIP*>& destinations)
{
    bool all = true;
    for (IDestInfoWIP* d : destinations)
    {
        if (d != nullptr)
            all = RemoveDestination(d) && all;
    }
    return all;
}

// False for null, because only non-null destinations are ever put in the list.
bool CGestInfoWIP::HasDestination(const IDestInfoWIP* destination) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(destinations_.begin(), destinations_.end(), [destination](const CDestInfoWIP* d) {
        return static_cast<const IDestInfoWIP*>(d) == destination;
    });
}
