#include "export/reader-formats.h"

#include "kel-lib-streams-db/src/formats/SessionFormats.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmSessionFormat.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmSessionFormat.h"

void AssembleReaderSessionFormats()
{
    static const bool assembled = [] {
        CSessionFormats& formats = CSessionFormats::GetInstance();
        RegisterTlmSessionFormats(formats);
        RegisterPlmSessionFormats(formats);
        // The TLM parser reads a PLM session of the same name beside it through the PLM reader.
        formats.SetSiblingImporter(&GetPlmSiblingImporter());
        return true;
    }();
    static_cast<void>(assembled);
}
