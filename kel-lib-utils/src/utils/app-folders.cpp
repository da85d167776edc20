/*
 * Builds the application's folder texts by joining fixed names onto one root taken from
 * CExePathName. The fixed folders are put together once, in the constructor. The per-device ones
 * are formatted at their first request, placed under the temporary folder and kept in maps, so a
 * repeated request returns the same string object. The tx and rx getters check the kind, use it to
 * pick a format and a cache, and hand both to Cached or CachedNamed. A device name passes through
 * FolderSafeName before it becomes part of a path.
 */
#include "kel-lib-utils/src/utils/app-folders.h"

#include "kel-lib-progress-msgs/src/empty-wstring.h"
#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "platform/path-separators.h"

namespace
{
// Indexed by kind, so the order must match the kind numbers given in the header. The length is
// fixed by kKinds: an entry left out would still compile and leave a null format.
const wchar_t* const kTx[CAppFolders::kKinds] = {L"%u/tx/",        L"%u/tx/tracks/",   L"%u/tx/cfgs/",
                                                 L"%u/tx/splash/", L"%u/tx/settings/", L"%u/tx/pred-ref-lap/"};
const wchar_t* const kRx[CAppFolders::kKinds] = {L"%u/rx/",        L"%u/rx/tracks/",   L"%u/rx/cfgs/",
                                                 L"%u/rx/splash/", L"%u/rx/settings/", L"%u/rx/pred-ref-lap/"};
// One entry shorter than the plain tables, because kind 5 has no named form.
const wchar_t* const kNamedTx[CAppFolders::kNamedKinds] = {L"%u-%s/tx/", L"%u-%s/tx/tracks/", L"%u-%s/tx/cfgs/",
                                                           L"%u-%s/tx/splash/", L"%u-%s/tx/settings/"};
const wchar_t* const kNamedRx[CAppFolders::kNamedKinds] = {L"%u-%s/rx/", L"%u-%s/rx/tracks/", L"%u-%s/rx/cfgs/",
                                                           L"%u-%s/rx/splash/", L"%u-%s/rx/settings/"};

// A device name comes from the device: it names one folder and must not reach another.
std::wstring FolderSafeName(const std::wstring& name)
{
    std::wstring safe;
    safe.reserve(name.size());
    for (wchar_t c : name)
    {
        // The result is passed on through c_str(), where an embedded null would end the text
        // anyway.
        if (c == L'\0')
            break;
        // "a\..\b" becomes "a_.._b". The dots may stay, because the formats put the serial and '-'
        // in front, so ".." never stands alone as a path component.
        safe.push_back(platform::IsPathSeparator(c) ? L'_' : c);
    }
    return safe;
}
} // namespace

CAppFolders& CAppFolders::GetInstance()
{
    // Built on the first call, which is also when the root is read; later calls return the same
    // object.
    static CAppFolders instance;
    return instance;
}

CAppFolders::CAppFolders()
    : root_(CExePathName::GetInstance().GetBaseFolderW()), kelRel_(L"kel/"), oemRel_(L"oem/"), userRel_(L"user/"),
      userIniRel_(L"user/ini/"), tempRel_(L"temp/"), exportToSupportRel_(L"exportToSupportKel/"),
      tempReceiveRel_(L"temp/receive/"), tempSendRel_(L"temp/send/"), tempImportRel_(L"temp/import/"),
      tempExportRel_(L"temp/export/"), userTracksRel_(L"user/tracks/"), kelTracksRel_(L"kel_tracks/"),
      kelTracksToBeDeletedRel_(L"kel_tracks_to_be_deleted/")
{
    // No separator is added between the parts, so the root has to bring its own final '/'. An
    // empty root gives relative folders such as "kel/".
    kel_ = root_ + kelRel_;
    oem_ = root_ + oemRel_;
    service_ = root_ + L"service/";
    user_ = root_ + userRel_;
    userIni_ = root_ + userIniRel_;
    database_ = root_ + L"user/database/";
    etPrediction_ = root_ + L"user/et_prediction/";
    profiles_ = root_ + L"user/profiles/";
    userData_ = root_ + L"user/data/";
    demo_ = root_ + L"user/demo/";
    predictiveRefLap_ = root_ + L"user/predictive-reference-lap/";
    cloud_ = root_ + L"cloud/";
    cloudSettings_ = root_ + L"cloud/settings/";
    sampleData_ = root_ + L"kel/sample_data/";
    temp_ = root_ + tempRel_;
    tempUploads_ = root_ + L"temp/uploads/";
    webUpdates_ = root_ + L"web_updates/";
    tracksUpdates_ = root_ + L"tracks_updates/";
    docsUpdates_ = root_ + L"docs_updates/";
    ecuProtsUpdates_ = root_ + L"ecuprots_updates/";
    language_ = root_ + L"language/";
    userTracks_ = root_ + userTracksRel_;
    kelTracks_ = root_ + kelTracksRel_;
    kelTracksToBeDeleted_ = root_ + kelTracksToBeDeletedRel_;
    trackLogos_ = root_ + L"temp/track_logos/";
    dataForDb_ = root_ + L"user/data_for_db/";
}

const std::wstring& CAppFolders::Cached(SerialCache& cache, uint32_t serial, const wchar_t* format)
{
    auto it = cache.find(serial);
    if (it != cache.end())
        return it->second;
    std::wstring rel;
    FormatWString(rel, format, serial);
    // With serial 12 and "%u/tx/tracks/" this stores temp_ followed by "12/tx/tracks/". Inserting
    // into a std::map does not move its other elements, so references returned earlier stay valid.
    return cache.emplace(serial, temp_ + rel).first->second;
}

const std::wstring& CAppFolders::CachedNamed(NamedCache& cache, const std::wstring& name, uint32_t serial,
                                             const wchar_t* format)
{
    // The name belongs in the key: with the serial alone, a second name for serial 9 would get the
    // folder text of the first.
    auto key = std::make_pair(serial, name);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    std::wstring rel;
    // The name is an argument and not part of the format, so a name like "%s%n" comes out
    // literally.
    FormatWString(rel, format, serial, FolderSafeName(name).c_str());
    return cache.emplace(std::move(key), temp_ + rel).first->second;
}

const std::wstring& CAppFolders::GetDeviceFolder(uint32_t serial) { return Cached(device_, serial, L"%u/"); }

const std::wstring& CAppFolders::GetDeviceZipFolder(uint32_t serial)
{
    return Cached(deviceZip_, serial, L"%u/zip-unzip/");
}

const std::wstring& CAppFolders::GetDeviceTxFolder(uint32_t serial, uint32_t kind)
{
    // The conditional evaluates just the chosen operand, so neither the table nor the cache array
    // is indexed with a kind of 6 or more.
    return kind < kKinds ? Cached(deviceTx_[kind], serial, kTx[kind]) : EmptyWString();
}

const std::wstring& CAppFolders::GetDeviceRxFolder(uint32_t serial, uint32_t kind)
{
    return kind < kKinds ? Cached(deviceRx_[kind], serial, kRx[kind]) : EmptyWString();
}

const std::wstring& CAppFolders::GetNamedDeviceFolder(const std::wstring& name, uint32_t serial)
{
    return CachedNamed(named_, name, serial, L"%u-%s/");
}

const std::wstring& CAppFolders::GetNamedDeviceTxFolder(const std::wstring& name, uint32_t serial, uint32_t kind)
{
    return kind < kNamedKinds ? CachedNamed(namedTx_[kind], name, serial, kNamedTx[kind]) : EmptyWString();
}

const std::wstring& CAppFolders::GetNamedDeviceRxFolder(const std::wstring& name, uint32_t serial, uint32_t kind)
{
    return kind < kNamedKinds ? CachedNamed(namedRx_[kind], name, serial, kNamedRx[kind]) : EmptyWString();
}

std::wstring CAppFolders::GetManualUrl(const wchar_t* page) const
{
    // A root that begins with '/' brings the third slash of the URL itself.
    const wchar_t* scheme = !root_.empty() && root_.front() == L'/' ? L"file://" : L"file:///";
    // A null page leaves the address of the html folder itself.
    return scheme + root_ + L"Docs/Manual/html/" + (page ? page : L"");
}
