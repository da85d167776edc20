// libxml2 is linked into the shared library, so its global state goes with it: at unload, after
// the library's static objects (which may still save XML) are gone, libxml2 frees what its first
// use allocated and drops its thread-state key, whose destructor would otherwise run in unmapped
// code when a host thread that used it ends.
#include <libxml/parser.h>

namespace
{
// Destructors with a priority run after the static objects' destructors.
__attribute__((destructor(101))) void FreeLibxml2AtUnload() { xmlCleanupParser(); }
} // namespace
