/*
 * Holds the records of a track folder in one vector, filled from a summary file, from a scan of
 * TKK files or one track at a time. The vector's bytes are the file's bytes, so loading and saving
 * are plain block transfers without any conversion. Sorted saves work on copies, so the order in
 * memory, which the index-based lookups refer to, stays as it was. Tracks are matched by their
 * eight key bytes read as one integer. Nothing prevents two records with the same key, and the
 * comparison and the key map then go by the first.
 */
#include "kel-lib-tkk/src/tkk/file-riassuntivo/file-riassuntivo.h"

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"
#include "kel-lib-tkk/src/tkk/tkk-io.h"
#include "kel-lib-tkk/src/track-formats/track-keys.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "logging/log.h"
#include "platform/fs.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

namespace
{
constexpr const char* kFile = "file-riassuntivo.cpp";
using S = STrackSummary;
constexpr size_t kRecordSize = S::kSize;
// The largest position an int16 cross-index value holds; records beyond it get -1.
constexpr size_t kMaxIndexPosition = 32767;

// The integer serves only to test equality and to hash; its numeric order means nothing.
uint64_t KeyOf(const STrackSummary& s) { return ReadLE<uint64_t>(s.At(S::kKeyText)); }

// The text goes through the same eight-byte form as a stored key, so the two overloads give
// comparable values.
uint64_t KeyOf(const std::wstring& text)
{
    const std::array<uint8_t, 8> bytes = KeyTextFromWide(text);
    return ReadLE<uint64_t>(bytes.data());
}

// Equal in every field a comparison looks at: not the second date, the drag-line offset or the
// reserved bytes.
bool SameContent(const STrackSummary& a, const STrackSummary& b)
{
    // Most fields are compared as raw bytes. The length is compared as a float instead, so 0.0 and
    // -0.0 count as equal and a NaN makes two records differ.
    auto same = [&](size_t offset, size_t width) { return std::memcmp(a.At(offset), b.At(offset), width) == 0; };
    return SummarySameName(a, b) && SummarySameNation(a, b) && SummarySameSubNation(a, b) && same(S::kLatitude, 12) &&
           a.Get<float, S::kLength>() == b.Get<float, S::kLength>() && same(S::kGateCount, 4) &&
           same(S::kTrackKey, 8) && same(S::kVnfoOffset, 8) && same(S::kZotsOffset, 4);
}

bool WriteRecords(const std::wstring& path, const std::vector<STrackSummary>& records)
{
    // The vector is written as one block, so any padding in the struct would shift every record
    // after the first.
    static_assert(sizeof(STrackSummary) == kRecordSize);
    return tkkio::ReplaceWholeFile(path, records.data(), records.size() * kRecordSize);
}
} // namespace

// The three factories return an object made with new, which the caller has to delete.
IFileRiassuntivo* IFileRiassuntivo::createMe() { return new CFileRiassuntivo(); }

IFileRiassuntivo* IFileRiassuntivo::createFromFolder(const std::wstring& folder)
{
    auto* summary = new CFileRiassuntivo();
    summary->CreaDaDirettorio(folder);
    return summary;
}

IFileRiassuntivo* IFileRiassuntivo::createFromFile(const std::wstring& path)
{
    // Null tells only that the file is missing; an existing file that is no summary gives an
    // object without records.
    return IFileSystem::FileExists(path) ? new CFileRiassuntivo(path) : nullptr;
}

CFileRiassuntivo::CFileRiassuntivo(const std::wstring& path) { LeggiFile(path); }

void CFileRiassuntivo::LeggiFile(const std::wstring& path)
{
    records_.clear();
    platform::fs::File file;
    if (!file.Open(path, platform::fs::File::Mode::ReadRegular))
        return;
    const int64_t size = file.Size();
    // With 128-byte records, 384 bytes make three records, while 300 bytes leave a remainder of 44
    // and are refused. There is no header to check, so the size is the only test of the format.
    if (size <= 0 || size % static_cast<int64_t>(kRecordSize) != 0)
        return;
    try
    {
        records_.resize(static_cast<size_t>(size) / kRecordSize);
    }
    catch (const std::bad_alloc&)
    {
        records_.clear();
        return;
    }
    // A short read drops everything, so a partly filled vector is never kept.
    if (!file.ReadExact(records_.data(), records_.size() * kRecordSize))
        records_.clear();
}

bool CFileRiassuntivo::SalvaFile(const std::wstring& path) const { return WriteRecords(path, records_); }

// Example: if the main order is A, B, C and the second order is C, A, B, the index file holds 1,
// 2, 0, one little-endian int16 for each record of the main file.
bool CFileRiassuntivo::SaveSorted(const std::wstring& path, const std::wstring& indexPath, Less main, Less second) const
{
    if (records_.empty())
        return false;
    std::vector<STrackSummary> sorted = records_;
    std::stable_sort(sorted.begin(), sorted.end(), main);
    bool ok = WriteRecords(path, sorted);
    if (indexPath.empty())
        return ok;
    std::vector<STrackSummary> other = records_;
    // Both copies start from the same order and the sort is stable, so records that compare equal
    // keep their order in memory.
    std::stable_sort(other.begin(), other.end(), second);
    // The first position of each distinct record in the second order.
    std::map<std::array<uint8_t, kRecordSize>, size_t> firstAt;
    // Records identical in all their bytes share the position of the first one, since try_emplace
    // keeps the earlier entry.
    for (size_t i = 0; i < other.size(); ++i)
        firstAt.try_emplace(other[i].bytes, i);
    std::vector<uint8_t> index(sorted.size() * 2);
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        // The lookup cannot fail, because both copies hold the same records.
        const size_t at = firstAt.at(sorted[i].bytes);
        // Position 32767 is still stored as it is; 32768 becomes -1.
        WriteLE<int16_t>(index.data() + 2 * i, at > kMaxIndexPosition ? int16_t{-1} : static_cast<int16_t>(at));
    }
    // The write stands before the && so that the index file is attempted even when the main file
    // failed; the result is true only when both succeeded.
    ok = tkkio::ReplaceWholeFile(indexPath, index.data(), index.size()) && ok;
    return ok;
}

bool CFileRiassuntivo::SalvaOrdinatoPerNome(const std::wstring& path, const std::wstring& indexPath) const
{
    return SaveSorted(path, indexPath, SummaryLessByName, SummaryLessByPosition);
}

bool CFileRiassuntivo::SalvaOrdinatoPerNazione(const std::wstring& path, const std::wstring& indexPath) const
{
    return SaveSorted(path, indexPath, SummaryLessByPlace, SummaryLessByPosition);
}

bool CFileRiassuntivo::SalvaOrdinatoPerPosizione(const std::wstring& path, const std::wstring& indexPath) const
{
    // Position is the main order here, so the cross-index has to point into the name order
    // instead.
    return SaveSorted(path, indexPath, SummaryLessByPosition, SummaryLessByName);
}

bool CFileRiassuntivo::AddVarianteTkk(const IFileTkk* tkk)
{
    constexpr const char* kAdd = "CFileRiassuntivo::AddVarianteTkk";
    if (tkk == nullptr)
    {
        LogMessage(klog::kTkk, klog::kError, {kFile, kAdd}, L"Bad ptr");
        return false;
    }
    if (!tkk->IsValid())
    {
        LogMessage(klog::kTkk, klog::kError, {kFile, kAdd}, L"Not good file p_tkk");
        return false;
    }
    // The atom offsets are read through the concrete class, so another implementation of the
    // interface is refused even when it is valid.
    const auto* file = dynamic_cast<const CFileTkk*>(tkk);
    if (file == nullptr)
    {
        LogMessage(klog::kTkk, klog::kError, {kFile, kAdd}, L"Null pointer p_tkk");
        return false;
    }
    std::wstring key;
    file->GetKeyText(key);
    STrackSummary summary;
    MakeTrackSummary(summary, file->GetTagInfoVariante(), key, file->GetVnfoAtomOffset(), file->GetPtsAtomOffset(),
                     file->GetZotsAtomOffset(), file->GetDlneAtomOffset());
    // Appended at the end without a search for the same key and without sorting; adding a track
    // twice gives two records.
    records_.push_back(summary);
    return true;
}

void CFileRiassuntivo::CreaDaDirettorio(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    IFileSystem::ListFiles(folder, names, L"*.tkk");
    for (const std::wstring& name : names)
    {
        const std::wstring path = folder + name;
        try
        {
            // Neither the extra data nor the logo goes into a summary: both are left unread.
            const CFileTkk tkk(path, true, true, false);
            // The result is not looked at: a file that is not valid is logged by the call and left
            // out, and the scan goes on.
            AddVarianteTkk(&tkk);
        }
        catch (const std::bad_alloc&)
        {
            LogMessage(klog::kTkk, klog::kError, {kFile, "CFileRiassuntivo::CreaDaDirettorio"},
                       L"file %s does not exist", path.c_str());
        }
    }
    // Records held before the scan are sorted along with the new ones, so earlier indices no
    // longer apply.
    std::stable_sort(records_.begin(), records_.end(), SummaryLessByPlace);
}

size_t CFileRiassuntivo::RimuoviTkk(const std::wstring& keyText)
{
    const uint64_t key = KeyOf(keyText);
    std::erase_if(records_, [key](const STrackSummary& s) { return KeyOf(s) == key; });
    return records_.size();
}

bool CFileRiassuntivo::ContieneTkk(const std::wstring& keyText) const
{
    const uint64_t key = KeyOf(keyText);
    return std::any_of(records_.begin(), records_.end(), [key](const STrackSummary& s) { return KeyOf(s) == key; });
}

// The pointer leads into the vector, so adding, removing, sorting or reloading records can
// invalidate it or put another record behind it.
const STrackSummary* CFileRiassuntivo::GetRiassunto(size_t index) const
{
    return index < records_.size() ? &records_[index] : nullptr;
}

void CFileRiassuntivo::CopiaRiassunti(std::vector<STrackSummary>& out) const { out = records_; }

void CFileRiassuntivo::CreaMappaPerChiave(std::map<std::wstring, STrackSummary>& out) const
{
    out.clear();
    for (const STrackSummary& s : records_)
        out.try_emplace(SummaryKeyToWide(s), s);
}

// The date decides first and the content only breaks a tie: with equal dates a record is the same
// or changed, a later local date counts as newer, and anything else is older, without looking at
// the content.
void CFileRiassuntivo::ConfrontaCon(const IFileRiassuntivo& other, SSummaryDiff& diff) const
{
    std::vector<STrackSummary> theirs;
    other.CopiaRiassunti(theirs);
    // Both maps lead from a key to its first position, which avoids a nested search through the
    // two lists.
    std::unordered_map<uint64_t, size_t> firstOfTheirs, firstOfOurs;
    for (size_t i = 0; i < theirs.size(); ++i)
        firstOfTheirs.try_emplace(KeyOf(theirs[i]), i);
    for (size_t i = 0; i < records_.size(); ++i)
        firstOfOurs.try_emplace(KeyOf(records_[i]), i);
    // Each local record is visited, so a key held twice here is reported twice, both times against
    // the first match on the other side.
    for (const STrackSummary& r : records_)
    {
        const auto found = firstOfTheirs.find(KeyOf(r));
        const std::wstring key = SummaryKeyToWide(r);
        if (found == firstOfTheirs.end())
        {
            diff.only_here.push_back(key);
            continue;
        }
        const STrackSummary& s = theirs[found->second];
        const PackedDate ours = r.Get<uint32_t, S::kDate>(), their = s.Get<uint32_t, S::kDate>();
        if (PackedDateEquals(ours, their))
            (SameContent(r, s) ? diff.same : diff.changed_or_newer).push_back(key);
        else if (PackedDateIsLater(ours, their))
            diff.changed_or_newer.push_back(key);
        else
            diff.older.push_back(key);
    }
    // The opposite direction needs only the keys missing here; shared keys were already sorted out
    // above.
    for (const STrackSummary& s : theirs)
        if (firstOfOurs.find(KeyOf(s)) == firstOfOurs.end())
            diff.only_other.push_back(SummaryKeyToWide(s));
}

int32_t CFileRiassuntivo::CercaEntroRaggio(double latitude, double longitude, int32_t radius,
                                           std::map<int32_t, double>& found) const
{
    for (size_t i = 0; i < records_.size(); ++i)
    {
        // Stored coordinates are whole numbers of 1e-7 degree, so 450000000 stands for 45.0
        // degrees.
        const double distance = HaversineDistance(latitude, longitude, records_[i].Get<int32_t, S::kLatitude>() * 1e-7,
                                                  records_[i].Get<int32_t, S::kLongitude>() * 1e-7);
        // The comparison is strict: a record exactly at the radius is left out, and a radius of 0
        // finds nothing. The map key is the position in the vector, usable with GetRiassunto while
        // the records stay unchanged.
        if (static_cast<double>(radius) > distance)
            found.try_emplace(static_cast<int32_t>(i), distance);
    }
    return static_cast<int32_t>(found.size());
}
