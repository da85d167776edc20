#pragma once
// What kind of session a path names, the work folder of one open, and the parser for the kind.
#include <string>

#include "kel-lib-streams-db/src/formats/SessionFormats.h"

class IGestInfoWIP;
class ILmParser;

// The session-format table with every format of the reader registered (done on first use).
CSessionFormats& GetReaderSessionFormats();

// The kind by extension, without regard to ASCII case.
int GetSessionFileKind(const std::wstring& path);

// True for the kinds the reader opens: its session formats, also one whose reader is not built.
bool IsSessionFileKind(int kind);

// The stem of a session path: between its last separator and its last '.', everything after
// the separator when the '.' comes before it; empty when the path has no separator or no '.'.
std::wstring GetSessionStem(const std::wstring& path);

// Creates the work folder of one open: temporary folder + "<stem>-" + UTC stamp + separator,
// with "-2", "-3" ... after the stamp when a folder of that name exists. The folder is created
// exclusively, so no two opens ever share one. Empty when none could be made.
std::wstring CreateWorkFolder(const std::wstring& path, const std::wstring& tempFolder);

// Removes a work folder with everything left in it (links are removed, never followed).
void RemoveWorkFolder(const std::wstring& folder);

// Expands a compressed session into "<stem>.tlm" beside it, or into `workFolder` when that
// file exists or the session's folder cannot be written. Never replaces an existing file.
// The expanded path, or empty when the expansion failed.
std::wstring ExpandCompressedSession(const std::wstring& path, const std::wstring& workFolder);

// Expands beside the compressed file only (no fallback); empty on failure, also for an
// expanded file that cannot be read or is empty (which is then deleted).
std::wstring UnpackCompressedSessionFile(const std::wstring& path);

// Makes the parser of the path's format with `workFolder` (made by CreateWorkFolder) as the
// parser's folder, a compressed session expanded first; no parser for a kind no format reads.
// The caller owns the parser. No exception escapes: a failure is no parser.
ILmParser* CreateParserForFile(IGestInfoWIP* progress, const std::wstring& path, const std::wstring& workFolder);
