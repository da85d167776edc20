#pragma once
// What kind of session a path names, the work folder of one open, and the parser for the kind.
#include <cstdint>
#include <string>

#include "kel-lib-streams-db/src/formats/SessionFormats.h"
#include "platform/system-error.h"

class IGestInfoWIP;
class ILmParser;
struct SSessionInfoOverrides;

// The session-format table the reader looks paths up in; the reader's assembly fills it
// (AssembleReaderSessionFormats) before the first open.
CSessionFormats& GetReaderSessionFormats();

// The kind by extension, without regard to ASCII case.
int GetSessionFileKind(const std::wstring& path);

// True for the kinds the reader opens: its session formats, also one whose reader is not built.
bool IsSessionFileKind(int kind);

// The session's stem as the work folder's name holds it: the stem itself, or, when it is too long
// for a folder name with the stamp after it, its beginning followed by "~" and a hash of the whole.
std::wstring GetWorkFolderStem(const std::wstring& path);

// Creates the work folder of one open: temporary folder + "<stem>-" + UTC stamp + separator,
// with "-2", "-3" ... after the stamp when a folder of that name exists. The folder is created
// exclusively, so no two opens ever share one; the temporary folder must exist, nothing else is
// made. Empty when none could be made; `cause` then says why ("not found", "not a folder", ...),
// when given.
std::wstring CreateWorkFolder(const std::wstring& path, const std::wstring& tempFolder, std::wstring* cause = nullptr);

// Removes a work folder with everything left in it (links are removed, never followed).
void RemoveWorkFolder(const std::wstring& folder);

// Opens the session file the way the parse will (without waiting) and says what is there: None
// for a regular file (size set), NotRegular for a folder, a FIFO or a device, or why it cannot
// be opened. Nothing is read.
platform::SysError ProbeSessionFile(const std::wstring& path, int64_t& size);

// Expands a compressed session into "<stem>" + `expandedExtension` (its format's, ".tlm" for the
// TLM formats) beside it, or into `workFolder` when that file exists or the session's folder
// cannot be written. Never replaces an existing file. The expanded path, or empty when the
// expansion failed; `reason` then says why, when given.
std::wstring ExpandCompressedSession(const std::wstring& path, const std::wstring& expandedExtension,
                                     const std::wstring& workFolder, std::wstring* reason = nullptr);

// Expands a compressed session into the work folder only: "<stem>" + `expandedExtension` there,
// never replacing a file. Empty on failure, `reason` then saying why.
std::wstring ExpandIntoWorkFolder(const std::wstring& path, const std::wstring& expandedExtension,
                                  const std::wstring& workFolder, std::wstring* reason = nullptr);

// The session's own copy in the work folder: a plain session copied, a compressed one expanded
// (never replacing a file). Empty on failure, `reason` then saying why.
std::wstring CopySessionIntoWorkFolder(const std::wstring& path, const SSessionFormat& format,
                                       const std::wstring& workFolder, std::wstring* reason = nullptr);

// Expands beside the compressed file only (no fallback), with its format's extension; empty on
// failure, for a path of no compressed format, and for an expanded file that cannot be read or
// is empty (which is then deleted).
std::wstring UnpackCompressedSessionFile(const std::wstring& path);

// Makes the parser of the path's format with `workFolder` (made by CreateWorkFolder) as the
// parser's folder, a compressed session expanded first; no parser for a kind no format reads.
// The caller owns the parser. No exception escapes: a failure is no parser, and `expansion` gets
// the reason when it was the expansion of a compressed session (or the copy below) that failed.
//
// With `overrides`, a session of a format that takes session-info texts (its row's
// appendSessionInfo) is parsed from a copy in the work folder (a compressed one expanded there)
// with the texts written into it: the user's files never change.
// The diagnostic outputs are named after the session as given (the expanded file when it lies
// beside the compressed one), never after a file in the work folder.
ILmParser* CreateParserForFile(IGestInfoWIP* progress, const std::wstring& path, const std::wstring& workFolder,
                               std::wstring* expansion = nullptr, const SSessionInfoOverrides* overrides = nullptr);
