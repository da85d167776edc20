// libxml2 is linked into the shared library, so its global state goes with it: at unload, after
// the library's static objects (which may still save XML) are gone, libxml2 frees what its first
// use allocated and drops its thread-state key, whose destructor would otherwise run in unmapped
// code when a host thread that used it ends.
#include "platform/compiler.h"

#include <libxml/parser.h>

namespace
{
// Before the C++ runtime's pool is freed, the last hook.
KEL_LATE_UNLOAD_HOOK void FreeLibxml2AtUnload() { xmlCleanupParser(); }
} // namespace
