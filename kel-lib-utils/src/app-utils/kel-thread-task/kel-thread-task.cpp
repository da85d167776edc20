/*
 * Wraps one call of a task's Run in a level of its progress manager, turns exceptions and stops
 * into a false result, and publishes the running and done flags that the scheduler reads. The
 * level is opened before Run and closed afterwards, whether Run returned, threw or was stopped.
 */
#include "kel-lib-utils/src/app-utils/kel-thread-task/kel-thread-task.h"

#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "logging/log.h"

#include <string_view>

namespace
{
constexpr const char* kFile = "kel-thread-task.cpp";
}

// progress_ is built from name_, so name_ must stay declared before it in the class.
IKelThreadTask::IKelThreadTask(const wchar_t* name, size_t length, IDestInfoWIP* destination)
    : name_(name != nullptr ? std::wstring(name, length) : std::wstring()),
      progress_(IGestInfoWIP::createMe(std::wstring_view(name_), destination))
{
}

IKelThreadTask::~IKelThreadTask() = default;

bool IKelThreadTask::esegui()
{
    running_.store(true, std::memory_order_release);
    bool result = false;
    bool failureLogged = true; // the paths that end the run early have logged or need no line
    if (progress_ != nullptr)
    {
        bool killed = false;
        const uint32_t level = progress_->InizioLivello(killed, 1, 1);
        // A stop that is already pending when the level opens skips Run; the result stays false.
        if (killed)
            progress_->FineLivello(level, false);
        else
        {
            // Tells a throw from a Run that returned false: the catch has already closed the
            // level, which must not be closed twice.
            bool ran = false;
            try
            {
                result = Run(progress_.get());
                ran = true;
            }
            catch (...)
            {
                LogMessage(klog::kUtils, klog::kError, {kFile, "IKelThreadTask::esegui"}, L"In %s", name_.c_str());
                progress_->FineLivello(level, false);
            }
            if (ran)
            {
                // Reports the level's single step. False means a stop came, which overrides even a
                // successful Run.
                if (!progress_->EseguitoStepLivello(level, 1))
                {
                    LogMessage(klog::kUtils, klog::kAlert, {kFile, "IKelThreadTask::esegui"}, L"Ext break in %s",
                               name_.c_str());
                    progress_->FineLivello(level, false);
                    result = false;
                }
                else
                {
                    progress_->FineLivello(level, result);
                    // Only a plain false from Run leads to the failure line below.
                    failureLogged = result;
                }
            }
        }
    }
    else
        failureLogged = false;
    // Also reached without a progress manager, in which case Run was not called.
    if (!failureLogged && LogFailure())
        LogMessage(klog::kUtils, klog::kError, {kFile, "IKelThreadTask::esegui"}, L"Can't do %s", name_.c_str());
    // A reader may see neither flag for a moment; the scheduler's claim covers that gap.
    running_.store(false, std::memory_order_release);
    // The release pairs with the acquire in IsDone: a thread that sees the flag also sees what Run
    // wrote.
    done_.store(true, std::memory_order_release);
    return result;
}

void IKelThreadTask::MergeDestinationsOf(IKelThreadTask* other)
{
    // A task made without a destination has none to hand over; the real manager's merge would
    // refuse its manager with a bad_cast.
    if (progress_ != nullptr && other != nullptr && other->progress_ != nullptr &&
        dynamic_cast<const CNullGestInfoWIP*>(other->progress_.get()) == nullptr)
        progress_->MergeDestinations(other->progress_.get());
}

bool IsPendingTask(const IKelThreadTask* task) { return task != nullptr && !task->IsDone(); }
