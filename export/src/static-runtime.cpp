// Built into the shared library only when it carries its own C++ runtime. That runtime allocates
// an emergency pool for exceptions thrown while memory is short when the library loads, and would
// leave it behind at every unload. A runtime shared with the process owns its pool: this file is
// not built then.
#include <exception> // names the C++ runtime (__GLIBCXX__)

#include "platform/compiler.h"

#if defined(KEL_LAST_UNLOAD_HOOK) && defined(__GLIBCXX__)
namespace __gnu_cxx
{
// The runtime's own release of its pool (no header declares it).
void __freeres() noexcept;
} // namespace __gnu_cxx

namespace
{
// Last, after every static destructor: the pool is freed but the runtime still points into it, so
// no code of the library may throw after this.
KEL_LAST_UNLOAD_HOOK void FreeRuntimePoolAtUnload() { __gnu_cxx::__freeres(); }
} // namespace
#endif
