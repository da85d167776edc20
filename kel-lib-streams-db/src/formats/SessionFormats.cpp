/*
 * Keeps one table of file formats, a row per kind, and answers which row a path belongs to by its
 * ending. The constructor puts in rows for kinds that are only recognised, and Register adds or
 * replaces rows afterwards. The table and the sibling pointer share one mutex, and Find hands out
 * a copy of the row, so a caller never holds a reference that a later Register could invalidate.
 */
#include "kel-lib-streams-db/src/formats/SessionFormats.h"

#include "kel-lib-util-func/src/text/string-utils.h"

namespace
{
// Only the text is folded, so the suffix must already be lower case. For "LAP.TQM" and ".tqm" the
// comparison starts at 7 - 4 = 3.
bool EndsWithNoCase(const std::wstring& text, const std::wstring& lowerSuffix)
{
    // Without this check the unsigned subtraction below would wrap for a text shorter than the
    // suffix.
    if (text.size() < lowerSuffix.size())
        return false;
    const size_t start = text.size() - lowerSuffix.size();
    for (size_t i = 0; i < lowerSuffix.size(); ++i)
    {
        if (AsciiLower(text[start + i]) != lowerSuffix[i])
            return false;
    }
    return true;
}
} // namespace

CSessionFormats::CSessionFormats()
{
    struct SForeign
    {
        const wchar_t* extension;
        ESessionFileKind kind;
    };
    // Files of other programs, recognised so that they are refused as what they are.
    constexpr SForeign kForeign[] = {
        {L".mov", kSessionKindMov}, {L".ibt", kSessionKindIbt}, {L".acc", kSessionKindAcc}, {L".acp", kSessionKindAcp},
        {L".rf1", kSessionKindRf1}, {L".rf2", kSessionKindRf2}, {L".csf", kSessionKindCsf}, {L".tqm", kSessionKindTqm},
        {L".act", kSessionKindAct}, {L".mp4", kSessionKindMp4},
    };
    for (const SForeign& f : kForeign)
        formats_.push_back({f.kind, {f.extension}, nullptr, L"", false});
}

CSessionFormats& CSessionFormats::GetInstance()
{
    static CSessionFormats instance;
    return instance;
}

void CSessionFormats::Register(const SSessionFormat& format)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (SSessionFormat& row : formats_)
    {
        if (row.kind == format.kind)
        {
            // The replaced row keeps its place, which matters because Find takes the first match
            // in table order.
            row = format;
            return;
        }
    }
    formats_.push_back(format);
}

bool CSessionFormats::Find(const std::wstring& path, SSessionFormat& format) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const SSessionFormat& row : formats_)
    {
        for (const std::wstring& extension : row.extensions)
        {
            if (EndsWithNoCase(path, extension))
            {
                format = row;
                return true;
            }
        }
    }
    return false;
}

ESessionFileKind CSessionFormats::KindOf(const std::wstring& path) const
{
    // No lock is taken here: Find locks the mutex itself, and std::mutex cannot be locked twice by
    // one thread.
    SSessionFormat format;
    return Find(path, format) ? format.kind : kSessionKindUnknown;
}

bool CSessionFormats::IsSessionKind(int kind) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const SSessionFormat& row : formats_)
        if (row.kind == kind)
            return row.session;
    return false;
}

void CSessionFormats::SetSiblingImporter(ISiblingSessionImporter* importer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sibling_ = importer;
}

ISiblingSessionImporter* CSessionFormats::GetSiblingImporter() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sibling_;
}
