// Every session format the reader opens, in one target placed after all of them: the reader's
// factory calls this through its declaration in the session-format table's header, so the reader
// itself links no format target of a later subsystem.
#include "kel-lib-streams-db/src/formats/SessionFormats.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmSessionFormat.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmSessionFormat.h"

void RegisterReaderSessionFormats(CSessionFormats& formats)
{
    RegisterTlmSessionFormats(formats);
    RegisterPlmSessionFormats(formats);
    // The TLM parser reads a PLM session of the same name beside it through the PLM reader.
    formats.SetSiblingImporter(&GetPlmSiblingImporter());
}
