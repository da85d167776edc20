#pragma once
// The PLM reader's row of the session-format table (".plm", parsed by CParserPLM) and the reader
// of a sibling PLM session's texts that the TLM parser asks for.
class CSessionFormats;
class ISiblingSessionImporter;

void RegisterPlmSessionFormats(CSessionFormats& formats);

// Process-wide; reads through a temporary CParserPLM.
ISiblingSessionImporter& GetPlmSiblingImporter();
