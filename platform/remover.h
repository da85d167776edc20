#pragma once
// Removals that the caller does not wait for. Giving back the space of large files costs far
// more than taking their names away (a file whose space was reserved ahead gives back every
// block of it): a name is moved aside at once, to a name of its folder that nothing else uses,
// and what it named is removed afterwards by one thread of the library's own, in the order asked.
// A new file or folder may take the old name the moment the call returns; the removal never
// touches it.
//
// The thread runs only while there is work. Everything asked for is done before the library
// unloads or the process ends (StopRemovals). Once StopRemovals has begun no thread is started
// again (on Windows one asked for under the loader's lock, in a static destructor at the unload,
// would never start and its waiter never return): that work, and work for which no thread could
// be started, is done in the caller, as before.
#include <functional>
#include <string>
#include <string_view>

namespace platform
{
// Renames the file or folder at `path` (trailing separators ignored) to a new name in the same
// folder that no one else uses, never replacing anything and never copying; the new name in
// *aside. False when it could not be renamed so (nothing changed): the caller removes it itself.
bool MoveAside(const std::wstring& path, std::wstring* aside);
// True for a name (the last part of a path) that MoveAside made in this process.
bool IsMovedAside(std::wstring_view name);

// Queues `job` (which must not throw) behind the removals asked for before; runs it at once when
// it cannot be queued.
void RunLater(std::function<void()> job) noexcept;

// Removes a file: its name is gone when the call returns, its space is given back later. False
// when the file could neither be moved aside nor removed.
bool RemoveFileLater(const std::wstring& path);

// Waits until everything queued has been done; false when nothing was queued.
bool WaitForRemovals() noexcept;

// Does what is queued, then ends the thread; later requests are done in their callers. For the
// library's unload and the process's exit.
void StopRemovals() noexcept;
} // namespace platform
