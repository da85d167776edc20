/*
 * Loads a TKK file into the object's members and writes them back as a new sequence of atoms. The
 * path constructor initialises the records and calls LeggiFile, which reads the whole file, checks
 * that its atoms fit together, fills the members in two passes and derives the logo path, icon
 * path and bounding box. SalvaFileInPath goes the other way: it requires a writable, modified
 * object, settles the key text, has BuildFileBytes assemble the atoms and replaces the target
 * file. GetModificationTime skips all this and reads one record from disk.
 */
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-tkk/src/tkk/tkk-io.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log.h"
#include "platform/fs.h"
#include "platform/path-separators.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
constexpr const char* kFile = "file-tkk.cpp";
constexpr const char* kRead = "CFileTkk::LeggiFile";
constexpr const char* kSave = "CFileTkk::SalvaFileInPath";
constexpr const char* kLogoBuffer = "CFileTkk::SaveTrackFileLogoBuffer";

constexpr size_t kHeaderSize = STagHeaderTKK::kSize, kVariantSize = STagInfoVarianteTKK_fw::kSize,
                 kLongNameSize = SVariantSwRecord::kSize, kIndexSize = SVariantIndex::kSize;
constexpr size_t kZotsHeaderSize = SZotsHeader::kSize, kItemSize = 12;
// More attempts than two writers saving in the same second can need.
constexpr int kKeyTextAttempts = 64;

// The 8 characters of a key text as stored: the low byte of each.
std::array<uint8_t, 8> KeyBytes(const std::wstring& text)
{
    // A shorter text leaves zero bytes at the end and a longer one is cut, so two texts that agree
    // in their first 8 characters give equal bytes.
    std::array<uint8_t, 8> bytes{};
    for (size_t i = 0; i < bytes.size() && i < text.size(); ++i)
        bytes[i] = static_cast<uint8_t>(text[i] & 0xFF);
    return bytes;
}

// The name's extension with its '.': 1 to 8 ASCII letters or digits after its last '.', else
// nothing, so that a stored name can never lead a path out of the track's folder.
std::wstring SafeExtension(const std::string& name)
{
    // "logo.final.PNG" gives ".PNG"; a name ending in a dot, or with a separator after its last
    // dot, gives nothing.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    const std::string ext = name.substr(dot + 1);
    if (ext.empty() || ext.size() > 8)
        return {};
    for (char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return {};
    return L"." + Utf8ToWString(ext);
}

// The path's file name without extension.
std::wstring NameStem(const std::wstring& path)
{
    std::wstring stem = path.substr(tkkio::NameStart(path));
    const size_t dot = stem.rfind(L'.');
    if (dot != std::wstring::npos)
        stem.resize(dot);
    return stem;
}

// The TKK path's folder with its separator and its name without extension.
std::wstring FolderAndStem(const std::wstring& path) { return path.substr(0, tkkio::NameStart(path)) + NameStem(path); }

// A key text names a file in the folder saved to, never one elsewhere or no file at all.
bool IsFileNameText(const std::wstring& text)
{
    // The cast makes the comparison unsigned, so that a negative wchar_t doesn't pass for a
    // control character. An empty text would pass; SalvaFileInPath deals with it earlier.
    return std::none_of(text.begin(), text.end(),
                        [](wchar_t c) { return platform::IsPathSeparator(c) || static_cast<uint32_t>(c) < 0x20; });
}

template <class Record>
void Append(std::vector<uint8_t>& out, const char* name, const Record& record)
{
    AppendBinAtomTag(out, name, record.bytes.data(), record.kSize, 0);
}

template <class Record>
std::vector<uint8_t> Join(const std::vector<Record>& records)
{
    std::vector<uint8_t> out;
    out.reserve(records.size() * Record::kSize);
    for (const Record& r : records)
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    return out;
}

template <class Record>
void Split(const uint8_t* data, size_t length, std::vector<Record>& out)
{
    // A record is its bytes and nothing else, so the records of a payload are one block.
    static_assert(sizeof(Record) == Record::kSize && std::is_trivially_copyable_v<Record>);
    // Bytes short of a full record at the end are dropped. Callers check the length first and
    // don't pass an empty payload.
    const size_t count = length / Record::kSize;
    out.resize(count);
    std::memcpy(out.data(), data, count * Record::kSize);
}
} // namespace

IFileTkk* IFileTkk::createMe(uint8_t firstKeyFlag, uint8_t secondKeyFlag, bool recentre)
{
    return new CFileTkk(firstKeyFlag, secondKeyFlag, recentre);
}

IFileTkk* IFileTkk::createFromFile(const std::wstring& path, bool excluded, bool forcedNoLogo)
{
    return new CFileTkk(path, excluded, forcedNoLogo, false);
}

IFileTkk* IFileTkk::createFromFileRecentred(const std::wstring& path, bool excluded, bool forcedNoLogo)
{
    return new CFileTkk(path, excluded, forcedNoLogo, true);
}

// A new track is valid without any read. recentre_ has no effect here; it is kept for a later
// LeggiFile.
CFileTkk::CFileTkk(uint8_t firstKeyFlag, uint8_t secondKeyFlag, bool recentre)
    : firstKeyFlag_(firstKeyFlag), secondKeyFlag_(secondKeyFlag), valid_(1), recentre_(recentre ? 1 : 0)
{
    InitTagHeaderTKK(header_);
    InitTagVarianteInfo(variant_);
    InitVariantIndex(index_);
}

CFileTkk::CFileTkk(const std::wstring& path, bool excluded, bool forcedNoLogo, bool recentre)
    : recentre_(recentre ? 1 : 0), excluded_(excluded ? 1 : 0), forcedNoLogo_(forcedNoLogo ? 1 : 0)
{
    InitTagHeaderTKK(header_);
    InitTagVarianteInfo(variant_);
    InitVariantIndex(index_);
    const size_t start = tkkio::NameStart(path);
    // Only an 8-character name becomes the key text: in "dir/ABCDEFGH.tkk" the name starts at 4
    // and the dot is at 12. Testing dot >= start first rules out a dot in the folder, for which
    // the unsigned difference would wrap. It precedes LeggiFile, which logs this text.
    const size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos && dot >= start && dot - start == 8)
        keyText_ = KeyBytes(path.substr(start, 8));
    valid_ = LeggiFile(path) ? 1 : 0;
}

CFileTkk::~CFileTkk() { Reset(); }

// Clears the key flags, the file size and the modified flag only; records, route, logo and texts
// keep their content.
void CFileTkk::Reset()
{
    firstKeyFlag_ = 0;
    secondKeyFlag_ = 0;
    fileSize_ = 0;
    modified_ = 0;
}

bool CFileTkk::LeggiFile(const std::wstring& path)
{
    Reset();
    variantCount_ = 0;
    readStem_ = NameStem(path);
    std::vector<uint8_t> bytes;
    if (!tkkio::ReadWholeFile(path, bytes, klog::kError, {kFile, kRead}))
        return false;
    fileSize_ = bytes.size();

    std::tm keyTime{};
    bool first = false, second = false;
    // The key flags come from the file's name, not from its content; with any other name they stay
    // 0 from Reset.
    if (ParseTrackKeyText(path.substr(tkkio::NameStart(path)), keyTime, first, second))
    {
        firstKeyFlag_ = first ? 1 : 0;
        secondKeyFlag_ = second ? 1 : 0;
    }

    std::vector<SAtomTagInfo> atoms;
    DecodeAtomTags(bytes.data(), bytes.size(), atoms);
    // Only atoms of the exact record size count. At least one header is needed and as many "Vnfo"
    // as "Vidx"; none of either is accepted and leaves variant_ as initialised. Equal counts say
    // nothing about order, so the second pass still checks that a "Vnfo" came before the "Vidx".
    int32_t headers = 0, variants = 0, indexes = 0;
    for (const SAtomTagInfo& a : atoms)
    {
        headers += a.name == "Ptkk" && a.payloadLength == kHeaderSize;
        variants += a.name == "Vnfo" && a.payloadLength == kVariantSize;
        indexes += a.name == "Vidx" && a.payloadLength == kIndexSize;
    }
    if (headers == 0 || variants != indexes)
    {
        LogMessage(klog::kTkk, klog::kError, {kFile, kRead}, L"Can't interpret file %s", path.c_str());
        return false;
    }

    std::string logoNameBytes;
    // Stays null when no "lgo" atom was taken, which an empty name alone could not tell from a
    // logo stored without one.
    const std::string* logoName = nullptr;
    for (const SAtomTagInfo& a : atoms)
    {
        const uint32_t n = a.payloadLength;
        if (a.name == "srfs" && n >= 4 && n % 4 == 0)
        {
            // Only the count's low 8 bits are honoured; the writer's single value is always read.
            const size_t count = (n / 4) % 256;
            // The last value read stays. 1024 bytes hold 256 values, which counts as 0 and leaves
            // surface_ alone.
            for (size_t i = 0; i < count; ++i)
                surface_ = ReadLE<int32_t>(a.payload + 4 * i);
        }
        else if (a.name == "plus" && !excluded_)
        {
            CXmlDatiPlusOK store;
            if (store.Load(std::string(reinterpret_cast<const char*>(a.payload), n)))
                store.GetAddressTexts(&address_);
        }
        else if (a.name == "pts" && n == 0)
        {
            // An empty route atom is logged but does not fail the read; the remaining atoms are
            // still taken.
            std::wstring key;
            GetKeyText(key);
            LogMessage(klog::kTkk, klog::kError, {kFile, kRead}, L"tag npunti malformed for file %s", key.c_str());
        }
        else if (a.name == "pts" && n % kItemSize == 0)
            Split(a.payload, n, points_);
        else if (a.name == "lgo" && !forcedNoLogo_)
        {
            ReadLogoAtom(a.payload, n, logoNameBytes);
            logoName = &logoNameBytes;
        }
        else if (a.name == "zots" && n >= kZotsHeaderSize + 1 && (n - kZotsHeaderSize) % kItemSize == 0)
        {
            // The payload is one fixed header followed by at least one 12-byte item: 24 bytes
            // after the header make two items.
            zotsHeaders_.assign(1, SZotsHeader{});
            std::memcpy(zotsHeaders_[0].bytes.data(), a.payload, kZotsHeaderSize);
            Split(a.payload + kZotsHeaderSize, n - kZotsHeaderSize, zotsItems_);
        }
        else if (a.name == "Dlne" && n == SDragLine::kSize)
            Split(a.payload, n, dragLines_);
    }

    // Each "Vidx" closes the variant of the records seen before it; the last variant stays.
    const uint8_t* pendingVariant = nullptr;
    const uint8_t* pendingName = nullptr;
    for (const SAtomTagInfo& a : atoms)
    {
        const uint32_t n = a.payloadLength;
        if (a.name == "Ptkk" && n == kHeaderSize)
            std::memcpy(header_.bytes.data(), a.payload, n);
        else if (a.name == "Vnfo" && n == kVariantSize)
            pendingVariant = a.payload;
        else if (a.name == "V_sw" && n == kLongNameSize)
            pendingName = a.payload;
        else if (a.name == "Vidx" && n == kIndexSize)
        {
            // Reached when a "Vidx" precedes the first "Vnfo" although the counts agree. The first
            // pass has already filled the route and other members, so a failed read leaves the
            // object partly filled.
            if (pendingVariant == nullptr)
            {
                LogMessage(klog::kTkk, klog::kError, {kFile, kRead}, L"Can't find STagInfoVarianteTKK_fw");
                return false;
            }
            std::memcpy(variant_.bytes.data(), pendingVariant, kVariantSize);
            // A variant without a "V_sw" before it is accepted, and longName_ then keeps what it
            // held.
            if (pendingName != nullptr)
                std::memcpy(longName_.bytes.data(), pendingName, kLongNameSize);
            std::memcpy(index_.bytes.data(), a.payload, kIndexSize);
            ++variantCount_;
        }
    }

    // The stamp comes from the variant's date, so this waits for the second pass. For
    // "dir/ABCDEFGH.tkk" and a stored name "x.png", the logo path is "dir/ABCDEFGH." followed by
    // the stamp and ".logo.png". BuildFileBytes renews the date, so these names follow each save.
    std::tm date{};
    UnpackDate(variant_.Get<uint32_t, STagInfoVarianteTKK_fw::kDate>(), date);
    std::wstring stamp;
    TmToTimeStamp(date, stamp);
    if (logoName != nullptr)
        logoPath_ = FolderAndStem(path) + L"." + stamp + L".logo" + SafeExtension(*logoName);
    iconPath_ = points_.empty() ? std::wstring() : FolderAndStem(path) + L"." + stamp + L".icon.png";
    // Last, because it needs both route and variant. When it recentres it may set modified_, so a
    // track can count as modified straight after reading.
    ComputeBoundingBox(recentre_ != 0);
    return true;
}

// The payload is the name, a zero byte and the image: 20 bytes starting with "a.png" and a zero
// give a 5-byte name and 14 image bytes. Without a zero everything is name and the logo is empty;
// the test on end avoids stepping past the payload.
void CFileTkk::ReadLogoAtom(const uint8_t* payload, size_t length, std::string& name)
{
    const uint8_t* end = payload + length;
    const uint8_t* zero = std::find(payload, end, uint8_t{0});
    name.assign(reinterpret_cast<const char*>(payload), static_cast<size_t>(zero - payload));
    logo_.assign(zero == end ? end : zero + 1, end);
}

// Not const: it puts the key text, the current UTC date and the index words into the members
// themselves, and they stay there even if the write fails afterwards. The atom order must match
// the offset methods, and GetModificationTime counts on "Vnfo" coming second.
std::vector<uint8_t> CFileTkk::BuildFileBytes(const std::wstring& keyText)
{
    const std::array<uint8_t, 8> key = KeyBytes(keyText);
    std::copy(key.begin(), key.end(), header_.At(STagHeaderTKK::kKeyText));
    std::tm now{};
    GetUtcTimeTm(now);
    PackedDate date = variant_.Get<uint32_t, STagInfoVarianteTKK_fw::kDate>();
    PackDate(date, now);
    variant_.Set<uint32_t, STagInfoVarianteTKK_fw::kDate>(date);
    index_.SetWord(0, 0);
    // 0xFFFF marks an absent part, 0 a present one. The bound of 10 bytes is the same test as
    // size() > 9 below; if the two drifted apart, the index could announce a logo that is not in
    // the file.
    index_.SetWord(1, points_.empty() ? 0xFFFF : 0);
    index_.SetWord(2, logo_.size() < 10 ? 0xFFFF : 0);
    index_.SetWord(3, 0);

    std::vector<uint8_t> out;
    Append(out, "Ptkk", header_);
    Append(out, "Vnfo", variant_);
    Append(out, "V_sw", longName_);
    Append(out, "Vidx", index_);
    // Left out when there is no route, because LeggiFile reports an empty "pts" as malformed.
    if (!points_.empty())
        AppendBinAtomTag(out, "pts", Join(points_), 0);
    if (!zotsHeaders_.empty())
    {
        std::vector<uint8_t> zots(zotsHeaders_[0].bytes.begin(), zotsHeaders_[0].bytes.end());
        const std::vector<uint8_t> items = Join(zotsItems_);
        zots.insert(zots.end(), items.begin(), items.end());
        AppendBinAtomTag(out, "zots", zots, 0);
    }
    if (!dragLines_.empty())
        Append(out, "Dlne", dragLines_[0]);
    uint8_t surface[4];
    WriteLE<int32_t>(surface, surface_);
    AppendBinAtomTag(out, "srfs", surface, sizeof surface, 0);
    if (!logoPath_.empty() && logo_.size() > 9)
    {
        // Only the name goes in, without its folder. The zero byte after it is where ReadLogoAtom
        // splits name from image.
        std::string payload = WStringToUtf8(logoPath_.substr(tkkio::NameStart(logoPath_)));
        payload.push_back('\0');
        payload.append(logo_.begin(), logo_.end());
        AppendBinAtomTag(out, "lgo", reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), 0);
    }
    CXmlDatiPlusOK store;
    std::string plus;
    store.SetAddressTexts(&address_);
    if (store.Save(plus) && !plus.empty())
        AppendBinAtomTag(out, "plus", reinterpret_cast<const uint8_t*>(plus.data()), plus.size(), 0);
    return out;
}

// Returns the key text used, or an empty text when nothing was written, whatever the cause. A
// caller's own key replaces an existing file of that name; a generated one must be unused.
std::wstring CFileTkk::SalvaFileInPath(const std::wstring& folder, const std::wstring& keyText)
{
    if (excluded_ || forcedNoLogo_)
    {
        LogMessage(klog::kTkk, klog::kAlert, {kFile, kSave}, L"Excluded, hence skipping!");
        return {};
    }
    if (!modified_)
    {
        LogMessage(klog::kTkk, klog::kNotice, {kFile, kSave}, L"Trask has not been modified, hence skipping!");
        return {};
    }
    std::wstring key = keyText;
    if (key.empty())
    {
        // A key text has only 8 random bits a second: another writer may have taken this one.
        for (int attempt = 0; attempt < kKeyTextAttempts && key.empty(); ++attempt)
        {
            // A taken key is cleared, which keeps the loop going. If all 64 attempts fail the key
            // is still empty and the save is given up.
            key = keyTextSource_ ? keyTextSource_(firstKeyFlag_, secondKeyFlag_)
                                 : NewTrackKeyText(firstKeyFlag_, secondKeyFlag_);
            if (IFileSystem::FileExists(folder + key + L".tkk"))
                key.clear();
        }
        if (key.empty())
            return {};
    }
    else if (!IsFileNameText(key))
    {
        LogMessage(klog::kTkk, klog::kError, {kFile, kSave},
                   L"Key text %s names no file of the folder, hence skipping!", key.c_str());
        return {};
    }
    else if (variantCount_ > 1 && (KeyBytes(key) == keyText_ || key == readStem_))
    {
        // Only the last variant is held; written back over its own file the others would be lost.
        LogMessage(klog::kTkk, klog::kError, {kFile, kSave}, L"File %s holds %d variants, hence not replaced",
                   key.c_str(), variantCount_);
        // After reading two variants from ABCDEFGH.tkk, saving as "ABCDEFGH" ends here, while
        // another key still writes a file with the last variant. The stem is compared too because
        // keyText_ is filled only from 8-character names.
        return {};
    }
    std::vector<uint8_t> bytes;
    try
    {
        bytes = BuildFileBytes(key);
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory while assembling happens before the target is touched, so an
        // existing file stays intact.
        return {};
    }
    if (!tkkio::ReplaceWholeFile(folder + key + L".tkk", bytes.data(), bytes.size()))
        return {};
    return key;
}

// Reads just the "Vnfo" atom at its fixed offset: kVariantSize bytes of payload plus 20 around it.
// A file with the atom elsewhere, or of another size, gives false. The time is blanked first, so a
// failure before the date is unpacked leaves no old value in it.
bool CFileTkk::GetModificationTime(const std::wstring& path, std::tm& time)
{
    time = std::tm{};
    platform::fs::File file;
    if (!file.Open(path, platform::fs::File::Mode::ReadRegular))
    {
        LogMessage(klog::kTkk, klog::kError, {kFile, "CFileTkk::GetModificationTime"}, L"Can't open file %s",
                   path.c_str());
        return false;
    }
    uint8_t bytes[kVariantSize + 20];
    const int64_t got = file.Seek(GetVnfoAtomOffset()) ? file.ReadFull(bytes, sizeof bytes) : -1;
    if (got <= 0)
        return false;
    SAtomTagInfo atom;
    if (FindAtomTag(bytes, static_cast<size_t>(got), {"Vnfo"}, atom, 0) == 0 || atom.payloadLength != kVariantSize)
        return false;
    UnpackDate(ReadLE<uint32_t>(atom.payload + STagInfoVarianteTKK_fw::kDate), time);
    return true;
}

// Fills the vector from the image file; nothing is written to disk. SetTrackLogo has already
// passed Guard, so the flag test here matters for direct callers.
bool CFileTkk::SaveTrackFileLogoBuffer(std::vector<uint8_t>& bytes, const std::wstring& path) const
{
    if (forcedNoLogo_)
    {
        LogMessage(klog::kTkk, klog::kNotice, {kFile, kLogoBuffer}, L"Forced no logo hence read only");
        return false;
    }
    return tkkio::ReadWholeFile(path, bytes, klog::kDebug, {kFile, kLogoBuffer});
}

// Needs 6 bytes, fewer than the 10 a save asks for, so a small logo read from a file can be
// written here yet be left out of the next save.
void CFileTkk::WriteLogoFile() const
{
    // A logo taken from an image file has a bare name until the track is saved and read again:
    // written as it stands it would land in the host's working folder.
    if (logo_.size() < 6 || tkkio::NameStart(logoPath_) == 0)
        return;
    // Made only where nothing is: an existing logo file is never replaced.
    platform::fs::File file;
    if (file.Open(logoPath_, platform::fs::File::Mode::CreateNew))
    {
        file.WriteAll(logo_.data(), logo_.size());
        file.Close();
    }
}
