#pragma once
// The session-file kinds and the formats that read them: one row per format, filled in by the
// format's own target (RegisterTlmSessionFormats, RegisterPlmSessionFormats). The reader's factory looks
// a path up here and calls the row's create function; no code outside a format's target names
// its parser.
//
// A format is registered by an explicit call from the reader's assembly, not by a static object
// in the format's target: an object file of a static library that nothing references is never
// pulled into the link, so such a registrar would silently vanish.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IGestInfoWIP;
class ILmParser;
class ISiblingSessionImporter;
struct SSessionInfoOverrides;

// File kinds by extension, also the numbers parsers report through GetFileType.
enum ESessionFileKind : int
{
    kSessionKindTlm = 2,
    kSessionKindTlz = 3,
    kSessionKindAct = 5,
    kSessionKindRf1 = 7,
    kSessionKindTqm = 8,
    kSessionKindPlm = 9,
    kSessionKindWlm = 10,
    kSessionKindGpk = 11,
    kSessionKindMov = 12,
    kSessionKindIbt = 13,
    kSessionKindAcc = 14,
    kSessionKindRf2 = 15,
    kSessionKindCsf = 16,
    kSessionKindAcp = 17,
    kSessionKindMp4 = 18,
    kSessionKindUnknown = 20,
};

// What a format's create function is given.
struct SSessionParserRequest
{
    IGestInfoWIP* progress = nullptr;
    std::wstring path;                          // the file to parse (for a compressed session, its expanded form)
    std::wstring workFolder;                    // the open's own folder, ending with a separator
    ISiblingSessionImporter* sibling = nullptr; // may be null
    // The session as the user gave it, after which diagnostic outputs are named; empty: `path`.
    std::wstring outputPath;
};

// Makes a format's parser; null when it cannot be made.
using SessionParserCreate = std::unique_ptr<ILmParser> (*)(const SSessionParserRequest& request);

// Writes session-info texts into a session file (a copy of the user's) so that its parse reads
// them; false when not all could be written.
using SessionInfoAppend = bool (*)(const SSessionInfoOverrides& overrides, const std::wstring& path);

struct SSessionFormat
{
    ESessionFileKind kind = kSessionKindUnknown;
    std::vector<std::wstring> extensions; // lower case, with their dot
    // Null for a kind that is known but read by no target of this library (yet).
    SessionParserCreate create = nullptr;
    // A compressed format (a zlib stream of a session): the extension, with its dot, of the
    // expanded session that `create` is given; empty for a format read as it is.
    std::wstring expandedExtension;
    bool session = true; // a session file the reader opens (false: only recognised)
    // Set for a format whose sessions take session-info texts; null: they take none.
    SessionInfoAppend appendSessionInfo = nullptr;

    bool IsCompressed() const { return !expandedExtension.empty(); }
};

class CSessionFormats
{
public:
    // Holds only the kinds of other programs' files, recognised so that they are refused as what
    // they are; every session format comes with its reader's registration.
    CSessionFormats();

    static CSessionFormats& GetInstance();

    // Adds a format; a row of the same kind is replaced.
    void Register(const SSessionFormat& format);
    // The row whose extension the path ends with, ASCII case ignored; false when none does.
    bool Find(const std::wstring& path, SSessionFormat& format) const;
    ESessionFileKind KindOf(const std::wstring& path) const;
    // True for a kind of a registered session format (with or without a reader).
    bool IsSessionKind(int kind) const;

    // The reader of a session of another format found beside a session file (not owned).
    void SetSiblingImporter(ISiblingSessionImporter* importer);
    ISiblingSessionImporter* GetSiblingImporter() const;

private:
    mutable std::mutex mutex_;
    std::vector<SSessionFormat> formats_;
    ISiblingSessionImporter* sibling_ = nullptr;
};
