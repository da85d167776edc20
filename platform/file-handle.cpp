/*
 * Keeps one process-wide closer callback: the release store in SetIdleFileCloser pairs with the
 * acquire load in CloseIdleFile, which answers false while none is registered.
 */
#include "platform/file-handle.h"

#include <atomic>

#include "platform/detail/system.h"

namespace platform
{
namespace
{
constinit std::atomic<IdleFileCloser> gIdleFileCloser{nullptr};
} // namespace

void SetIdleFileCloser(IdleFileCloser closer) noexcept { gIdleFileCloser.store(closer, std::memory_order_release); }

namespace detail
{
bool CloseIdleFile() noexcept
{
    const IdleFileCloser closer = gIdleFileCloser.load(std::memory_order_acquire);
    return closer != nullptr && closer();
}
} // namespace detail
} // namespace platform
