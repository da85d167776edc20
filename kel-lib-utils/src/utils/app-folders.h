/*
 * Puts the folder tree behind an interface, so that code such as IFilesLingue can be given a tree
 * with another root. The fixed folders are strings filled in by the constructor and returned by
 * reference, while the per-device getters fill caches on demand and are therefore not const.
 * SetDatabaseFolder is the one setter; the other fixed texts stay as built. GetInstance shares one
 * tree across the process, and the public constructor makes independent trees with their own root
 * and caches.
 */
#pragma once
// Names of the application's folder tree under one root (the base folder of CExePathName):
// relative names, absolute folders, per-device exchange folders and the manual's address.
// Every folder text uses '/' and ends with '/'. Nothing is created or looked up on disk.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

// A holder of a const reference can read the fixed folders and the manual's address, but cannot
// ask for per-device folders or move the database folder.
class IAppFolders
{
public:
    // Lets an implementation be deleted through a pointer to the interface.
    virtual ~IAppFolders() = default;
    virtual const std::wstring& GetRootFolder() const = 0;
    // The Rel forms leave out the root: "user/ini/" here against "C:/Apps/Tool/user/ini/" from
    // GetUserIniFolder.
    virtual const std::wstring& GetKelFolderRel() const = 0;
    virtual const std::wstring& GetOemFolderRel() const = 0;
    virtual const std::wstring& GetUserFolderRel() const = 0;
    virtual const std::wstring& GetUserIniFolderRel() const = 0;
    virtual const std::wstring& GetTempFolderRel() const = 0;
    // This folder and the receive, send, import and export folders below have no absolute getter;
    // a caller puts the root in front itself.
    virtual const std::wstring& GetExportToSupportFolderRel() const = 0;
    virtual const std::wstring& GetTempReceiveFolderRel() const = 0;
    virtual const std::wstring& GetTempSendFolderRel() const = 0;
    virtual const std::wstring& GetTempImportFolderRel() const = 0;
    virtual const std::wstring& GetTempExportFolderRel() const = 0;
    virtual const std::wstring& GetUserTracksFolderRel() const = 0;
    virtual const std::wstring& GetKelTracksFolderRel() const = 0;
    virtual const std::wstring& GetKelTracksToBeDeletedFolderRel() const = 0;
    // From here on the texts start with the root. When the root is empty they are relative too,
    // for example "temp/".
    virtual const std::wstring& GetKelFolder() const = 0;
    virtual const std::wstring& GetOemFolder() const = 0;
    virtual const std::wstring& GetServiceFolder() const = 0;
    virtual const std::wstring& GetUserFolder() const = 0;
    virtual const std::wstring& GetUserIniFolder() const = 0;
    virtual const std::wstring& GetDatabaseFolder() const = 0;
    // Changes what GetDatabaseFolder returns and nothing else; the user folder above it keeps its
    // text. The argument is kept as given, so "D:\db" comes back with its backslash and without a
    // final separator.
    virtual void SetDatabaseFolder(const std::wstring& folder) = 0;
    virtual const std::wstring& GetEtPredictionFolder() const = 0;
    virtual const std::wstring& GetProfilesFolder() const = 0;
    virtual const std::wstring& GetUserDataFolder() const = 0;
    virtual const std::wstring& GetDemoFolder() const = 0;
    virtual const std::wstring& GetPredictiveRefLapFolder() const = 0;
    virtual const std::wstring& GetCloudFolder() const = 0;
    virtual const std::wstring& GetCloudSettingsFolder() const = 0;
    virtual const std::wstring& GetSampleDataFolder() const = 0;
    virtual const std::wstring& GetTempFolder() const = 0;
    // Per-device folders under the temporary folder. Kinds: 0 plain, 1 tracks, 2 cfgs, 3 splash,
    // 4 settings, 5 pred-ref-lap (not for the named forms); other kinds give an empty text.
    // Separators in a device name become '_', so a name never leaves the temporary folder.
    virtual const std::wstring& GetDeviceFolder(uint32_t serial) = 0;
    // For serial 7 this is "7/zip-unzip/" under the temporary folder, beside that device's tx and
    // rx folders.
    virtual const std::wstring& GetDeviceZipFolder(uint32_t serial) = 0;
    // Serial 12 with kind 1 gives "12/tx/tracks/". Kind 0 gives "12/tx/", the parent of the
    // folders of the other kinds.
    virtual const std::wstring& GetDeviceTxFolder(uint32_t serial, uint32_t kind) = 0;
    virtual const std::wstring& GetDeviceRxFolder(uint32_t serial, uint32_t kind) = 0;
    // The name comes first in the arguments but second in the text: "XL" and 12 give "12-XL/".
    // This is a different folder from the plain "12/" of the same serial.
    virtual const std::wstring& GetNamedDeviceFolder(const std::wstring& name, uint32_t serial) = 0;
    virtual const std::wstring& GetNamedDeviceTxFolder(const std::wstring& name, uint32_t serial, uint32_t kind) = 0;
    virtual const std::wstring& GetNamedDeviceRxFolder(const std::wstring& name, uint32_t serial, uint32_t kind) = 0;
    // Shares the temporary folder with the per-device folders. Their names begin with the serial's
    // digits, so "uploads" cannot collide with one of them.
    virtual const std::wstring& GetTempUploadsFolder() const = 0;
    virtual const std::wstring& GetWebUpdatesFolder() const = 0;
    virtual const std::wstring& GetTracksUpdatesFolder() const = 0;
    virtual const std::wstring& GetDocsUpdatesFolder() const = 0;
    virtual const std::wstring& GetEcuProtsUpdatesFolder() const = 0;
    virtual const std::wstring& GetLanguageFolder() const = 0;
    virtual const std::wstring& GetUserTracksFolder() const = 0;
    virtual const std::wstring& GetKelTracksFolder() const = 0;
    virtual const std::wstring& GetKelTracksToBeDeletedFolder() const = 0;
    virtual const std::wstring& GetTrackLogosFolder() const = 0;
    virtual const std::wstring& GetDataForDbFolder() const = 0;
    // "file:///" + root + "Docs/Manual/html/" + page; "file://" + root ... for a root that begins
    // with '/'. Nothing is encoded.
    virtual std::wstring GetManualUrl(const wchar_t* page) const = 0;
};

// Keeps its own copy of the root and of the texts made from it, so a later change of the base
// folder in CExePathName does not alter a tree that already exists.
class CAppFolders : public IAppFolders
{
public:
    // The process-wide tree, rooted at the base folder CExePathName has at its first call.
    static CAppFolders& GetInstance();
    // A tree rooted at the base folder CExePathName has now.
    CAppFolders();

    // The getters for fixed folders return references to members, so a caller that may outlive
    // this object has to copy the text.
    const std::wstring& GetRootFolder() const override { return root_; }
    const std::wstring& GetKelFolderRel() const override { return kelRel_; }
    const std::wstring& GetOemFolderRel() const override { return oemRel_; }
    const std::wstring& GetUserFolderRel() const override { return userRel_; }
    const std::wstring& GetUserIniFolderRel() const override { return userIniRel_; }
    const std::wstring& GetTempFolderRel() const override { return tempRel_; }
    const std::wstring& GetExportToSupportFolderRel() const override { return exportToSupportRel_; }
    const std::wstring& GetTempReceiveFolderRel() const override { return tempReceiveRel_; }
    const std::wstring& GetTempSendFolderRel() const override { return tempSendRel_; }
    const std::wstring& GetTempImportFolderRel() const override { return tempImportRel_; }
    const std::wstring& GetTempExportFolderRel() const override { return tempExportRel_; }
    const std::wstring& GetUserTracksFolderRel() const override { return userTracksRel_; }
    const std::wstring& GetKelTracksFolderRel() const override { return kelTracksRel_; }
    const std::wstring& GetKelTracksToBeDeletedFolderRel() const override { return kelTracksToBeDeletedRel_; }
    const std::wstring& GetKelFolder() const override { return kel_; }
    const std::wstring& GetOemFolder() const override { return oem_; }
    const std::wstring& GetServiceFolder() const override { return service_; }
    const std::wstring& GetUserFolder() const override { return user_; }
    const std::wstring& GetUserIniFolder() const override { return userIni_; }
    const std::wstring& GetDatabaseFolder() const override { return database_; }
    // Assigns in place: a reference obtained earlier from GetDatabaseFolder shows the new text as
    // well.
    void SetDatabaseFolder(const std::wstring& folder) override { database_ = folder; }
    const std::wstring& GetEtPredictionFolder() const override { return etPrediction_; }
    const std::wstring& GetProfilesFolder() const override { return profiles_; }
    const std::wstring& GetUserDataFolder() const override { return userData_; }
    const std::wstring& GetDemoFolder() const override { return demo_; }
    const std::wstring& GetPredictiveRefLapFolder() const override { return predictiveRefLap_; }
    const std::wstring& GetCloudFolder() const override { return cloud_; }
    const std::wstring& GetCloudSettingsFolder() const override { return cloudSettings_; }
    const std::wstring& GetSampleDataFolder() const override { return sampleData_; }
    const std::wstring& GetTempFolder() const override { return temp_; }
    // The first request for a device adds a cache entry, later ones find it. Entries are not
    // removed, so the returned reference stays good as long as this object lives.
    const std::wstring& GetDeviceFolder(uint32_t serial) override;
    const std::wstring& GetDeviceZipFolder(uint32_t serial) override;
    const std::wstring& GetDeviceTxFolder(uint32_t serial, uint32_t kind) override;
    const std::wstring& GetDeviceRxFolder(uint32_t serial, uint32_t kind) override;
    const std::wstring& GetNamedDeviceFolder(const std::wstring& name, uint32_t serial) override;
    const std::wstring& GetNamedDeviceTxFolder(const std::wstring& name, uint32_t serial, uint32_t kind) override;
    const std::wstring& GetNamedDeviceRxFolder(const std::wstring& name, uint32_t serial, uint32_t kind) override;
    const std::wstring& GetTempUploadsFolder() const override { return tempUploads_; }
    const std::wstring& GetWebUpdatesFolder() const override { return webUpdates_; }
    const std::wstring& GetTracksUpdatesFolder() const override { return tracksUpdates_; }
    const std::wstring& GetDocsUpdatesFolder() const override { return docsUpdates_; }
    const std::wstring& GetEcuProtsUpdatesFolder() const override { return ecuProtsUpdates_; }
    const std::wstring& GetLanguageFolder() const override { return language_; }
    const std::wstring& GetUserTracksFolder() const override { return userTracks_; }
    const std::wstring& GetKelTracksFolder() const override { return kelTracks_; }
    const std::wstring& GetKelTracksToBeDeletedFolder() const override { return kelTracksToBeDeleted_; }
    const std::wstring& GetTrackLogosFolder() const override { return trackLogos_; }
    const std::wstring& GetDataForDbFolder() const override { return dataForDb_; }
    // Returns a value and not a reference, because the address is put together anew on each call
    // and not cached.
    std::wstring GetManualUrl(const wchar_t* page) const override;

    // These two numbers size the cache arrays below and the format tables in the source file.
    // Raising one calls for a new format in both the tx and the rx table, since an entry without
    // an initializer is a null pointer.
    static constexpr uint32_t kKinds = 6;      // send/receive kinds of the plain forms
    static constexpr uint32_t kNamedKinds = 5; // and of the named forms

private:
    using SerialCache = std::map<uint32_t, std::wstring>;
    using NamedCache = std::map<std::pair<uint32_t, std::wstring>, std::wstring>;
    // Returns the cached text for the serial, or makes it from temp_ and the formatted name. The
    // format must take exactly one unsigned number. It is not part of the key, so a cache has to
    // be used with one format throughout; otherwise a serial would return the text of whichever
    // format came first.
    const std::wstring& Cached(SerialCache& cache, uint32_t serial, const wchar_t* format);
    // Works like Cached, with serial and name together as the key. The format takes the serial
    // first and the name second.
    const std::wstring& CachedNamed(NamedCache& cache, const std::wstring& name, uint32_t serial,
                                    const wchar_t* format);

    // Set from CExePathName during construction and not changed afterwards.
    std::wstring root_;
    // Filled with literals in the initializer list, before the constructor body joins several of
    // them to root_.
    std::wstring kelRel_, oemRel_, userRel_, userIniRel_, tempRel_, exportToSupportRel_, tempReceiveRel_, tempSendRel_,
        tempImportRel_, tempExportRel_, userTracksRel_, kelTracksRel_, kelTracksToBeDeletedRel_;
    // temp_ is also read after construction, as the prefix of each newly cached device folder.
    // database_ is the one text here that can still change.
    std::wstring kel_, oem_, service_, user_, userIni_, database_, etPrediction_, profiles_, userData_, demo_,
        predictiveRefLap_, cloud_, cloudSettings_, sampleData_, temp_, tempUploads_, webUpdates_, tracksUpdates_,
        docsUpdates_, ecuProtsUpdates_, language_, userTracks_, kelTracks_, kelTracksToBeDeleted_, trackLogos_,
        dataForDb_;
    // One map per kind, which keeps the kind out of the key. A replacement container must also
    // leave its elements in place when it grows, because the getters hand out references to them.
    SerialCache device_, deviceZip_, deviceTx_[kKinds], deviceRx_[kKinds];
    // Filled on demand, one entry for each distinct pair of serial and name requested from that
    // map.
    NamedCache named_, namedTx_[kNamedKinds], namedRx_[kNamedKinds];
};
