/*
 * Checks the folder texts of CAppFolders against literal expectations for several roots: a drive
 * path, a path from the file system root, an empty root and a temporary folder. The Tree helper
 * sets the base folder of CExePathName for the moment of construction, so tests can use their own
 * roots without disturbing the process-wide instance. The later tests cover the caches, device
 * names that contain separators, and the absence of any effect on disk.
 */
#include "kel-lib-utils/src/utils/app-folders.h"

#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "tests/support/temp-dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{
// A tree rooted at a base folder set through the program folder's own setter.
struct Tree
{
    // Swaps the base folder, builds the tree and puts the old folder back. This works because
    // CAppFolders copies the root in its constructor and does not consult CExePathName again.
    explicit Tree(const std::wstring& root)
    {
        auto& exe = CExePathName::GetInstance();
        // Copied before the change, since CExePathName is shared by all tests in the process.
        saved = exe.GetBaseFolderW();
        exe.SetBaseFolderW(root);
        folders = std::make_unique<CAppFolders>();
        exe.SetBaseFolderW(saved);
    }
    std::wstring saved;
    std::unique_ptr<CAppFolders> folders;
};
} // namespace

TEST(AppFolders, FolderTexts)
{
    Tree t(L"C:/Apps/Tool/");
    const CAppFolders& f = *t.folders;
    using Get = const std::wstring& (CAppFolders::*)() const;
    // Pairs a getter with its expected text. The pointer type covers the const getters without
    // arguments, so the per-device ones need tests of their own.
    struct Case
    {
        Get get;
        const wchar_t* text;
    } cases[] = {
        {&CAppFolders::GetRootFolder, L"C:/Apps/Tool/"},
        {&CAppFolders::GetKelFolderRel, L"kel/"},
        {&CAppFolders::GetOemFolderRel, L"oem/"},
        {&CAppFolders::GetUserFolderRel, L"user/"},
        {&CAppFolders::GetUserIniFolderRel, L"user/ini/"},
        {&CAppFolders::GetTempFolderRel, L"temp/"},
        {&CAppFolders::GetExportToSupportFolderRel, L"exportToSupportKel/"},
        {&CAppFolders::GetTempReceiveFolderRel, L"temp/receive/"},
        {&CAppFolders::GetTempSendFolderRel, L"temp/send/"},
        {&CAppFolders::GetTempImportFolderRel, L"temp/import/"},
        {&CAppFolders::GetTempExportFolderRel, L"temp/export/"},
        {&CAppFolders::GetUserTracksFolderRel, L"user/tracks/"},
        {&CAppFolders::GetKelTracksFolderRel, L"kel_tracks/"},
        {&CAppFolders::GetKelTracksToBeDeletedFolderRel, L"kel_tracks_to_be_deleted/"},
        {&CAppFolders::GetKelFolder, L"C:/Apps/Tool/kel/"},
        {&CAppFolders::GetOemFolder, L"C:/Apps/Tool/oem/"},
        {&CAppFolders::GetServiceFolder, L"C:/Apps/Tool/service/"},
        {&CAppFolders::GetUserFolder, L"C:/Apps/Tool/user/"},
        {&CAppFolders::GetUserIniFolder, L"C:/Apps/Tool/user/ini/"},
        {&CAppFolders::GetDatabaseFolder, L"C:/Apps/Tool/user/database/"},
        {&CAppFolders::GetEtPredictionFolder, L"C:/Apps/Tool/user/et_prediction/"},
        {&CAppFolders::GetProfilesFolder, L"C:/Apps/Tool/user/profiles/"},
        {&CAppFolders::GetUserDataFolder, L"C:/Apps/Tool/user/data/"},
        {&CAppFolders::GetDemoFolder, L"C:/Apps/Tool/user/demo/"},
        {&CAppFolders::GetPredictiveRefLapFolder, L"C:/Apps/Tool/user/predictive-reference-lap/"},
        {&CAppFolders::GetCloudFolder, L"C:/Apps/Tool/cloud/"},
        {&CAppFolders::GetCloudSettingsFolder, L"C:/Apps/Tool/cloud/settings/"},
        {&CAppFolders::GetSampleDataFolder, L"C:/Apps/Tool/kel/sample_data/"},
        {&CAppFolders::GetTempFolder, L"C:/Apps/Tool/temp/"},
        {&CAppFolders::GetTempUploadsFolder, L"C:/Apps/Tool/temp/uploads/"},
        {&CAppFolders::GetWebUpdatesFolder, L"C:/Apps/Tool/web_updates/"},
        {&CAppFolders::GetTracksUpdatesFolder, L"C:/Apps/Tool/tracks_updates/"},
        {&CAppFolders::GetDocsUpdatesFolder, L"C:/Apps/Tool/docs_updates/"},
        {&CAppFolders::GetEcuProtsUpdatesFolder, L"C:/Apps/Tool/ecuprots_updates/"},
        {&CAppFolders::GetLanguageFolder, L"C:/Apps/Tool/language/"},
        {&CAppFolders::GetUserTracksFolder, L"C:/Apps/Tool/user/tracks/"},
        {&CAppFolders::GetKelTracksFolder, L"C:/Apps/Tool/kel_tracks/"},
        {&CAppFolders::GetKelTracksToBeDeletedFolder, L"C:/Apps/Tool/kel_tracks_to_be_deleted/"},
        {&CAppFolders::GetTrackLogosFolder, L"C:/Apps/Tool/temp/track_logos/"},
        {&CAppFolders::GetDataForDbFolder, L"C:/Apps/Tool/user/data_for_db/"},
    };
    // A mismatch prints both texts, which is enough to tell which row failed.
    for (auto& c : cases)
        EXPECT_EQ((f.*c.get)(), c.text);
    EXPECT_EQ(f.GetManualUrl(L"index.html"), L"file:///C:/Apps/Tool/Docs/Manual/html/index.html");
    // A null page must give the folder address and not be read as a string.
    EXPECT_EQ(f.GetManualUrl(nullptr), L"file:///C:/Apps/Tool/Docs/Manual/html/");
}

TEST(AppFolders, ManualUrlOfARootFromTheFileSystemRoot)
{
    Tree t(L"/opt/tool/");
    EXPECT_EQ(t.folders->GetManualUrl(L"index.html"), L"file:///opt/tool/Docs/Manual/html/index.html");
}

TEST(AppFolders, DatabaseFolderSetter)
{
    Tree t(L"C:/Apps/Tool/");
    // A backslash and a missing final separator show that the setter does not normalize its
    // argument.
    t.folders->SetDatabaseFolder(L"D:\\db");
    EXPECT_EQ(t.folders->GetDatabaseFolder(), L"D:\\db");
    // The other folders must not follow the database folder.
    EXPECT_EQ(t.folders->GetUserFolder(), L"C:/Apps/Tool/user/");
}

// Without a root nothing may be put in front, not even a '/', or the folders would turn absolute.
TEST(AppFolders, EmptyRootGivesRelativeFolders)
{
    Tree t(L"");
    EXPECT_EQ(t.folders->GetUserIniFolder(), L"user/ini/");
    EXPECT_EQ(t.folders->GetTempFolder(), L"temp/");
    EXPECT_EQ(t.folders->GetDeviceFolder(7), L"temp/7/");
    // An empty root has no first character to look at, so the address takes the form with three
    // slashes.
    EXPECT_EQ(t.folders->GetManualUrl(L"a.html"), L"file:///Docs/Manual/html/a.html");
}

TEST(AppFolders, DeviceFolders)
{
    Tree t(L"C:/Apps/Tool/");
    CAppFolders& f = *t.folders;
    const std::wstring T = L"C:/Apps/Tool/temp/";
    EXPECT_EQ(f.GetDeviceFolder(0), T + L"0/");
    // The largest 32-bit serial shows that the number is formatted as unsigned; a signed format
    // would print -1.
    EXPECT_EQ(f.GetDeviceZipFolder(4294967295u), T + L"4294967295/zip-unzip/");
    // Position equals kind. The empty first text stands for kind 0, the tx or rx folder itself.
    const wchar_t* kinds[] = {L"", L"tracks/", L"cfgs/", L"splash/", L"settings/", L"pred-ref-lap/"};
    for (uint32_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ(f.GetDeviceTxFolder(12, k), T + L"12/tx/" + kinds[k]);
        EXPECT_EQ(f.GetDeviceRxFolder(12, k), T + L"12/rx/" + kinds[k]);
    }
    // The named forms stop at kind 4, so the last suffix is not used here.
    for (uint32_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(f.GetNamedDeviceTxFolder(L"XL", 12, k), T + L"12-XL/tx/" + kinds[k]);
        EXPECT_EQ(f.GetNamedDeviceRxFolder(L"XL", 12, k), T + L"12-XL/rx/" + kinds[k]);
    }
    EXPECT_EQ(f.GetNamedDeviceRxFolder(L"XL", 1234, 1), L"C:/Apps/Tool/temp/1234-XL/rx/tracks/");
    // 5 is the first kind past the named tables, though still valid for the plain forms.
    EXPECT_EQ(f.GetNamedDeviceTxFolder(L"XL", 12, 5), L"");
    EXPECT_EQ(f.GetNamedDeviceRxFolder(L"XL", 12, 5), L"");
    // 6 is the first kind past the plain tables; the next line tries the largest possible value.
    EXPECT_EQ(f.GetDeviceTxFolder(12, 6), L"");
    EXPECT_EQ(f.GetDeviceRxFolder(12, 0xFFFFFFFFu), L"");
    EXPECT_EQ(f.GetNamedDeviceFolder(L"XL", 1), T + L"1-XL/");
}

// Callers may hold a returned reference while other devices are being looked up.
TEST(AppFolders, CachedTextsStayValid)
{
    Tree t(L"C:/Apps/Tool/");
    CAppFolders& f = *t.folders;
    const std::wstring& first = f.GetDeviceFolder(5);
    // A hundred more entries go into the same cache, enough to make a container that relocates its
    // elements do so.
    for (uint32_t s = 100; s < 200; ++s)
        f.GetDeviceFolder(s);
    // Comparing addresses proves that the second request found the cached string and did not build
    // an equal one.
    EXPECT_EQ(&first, &f.GetDeviceFolder(5));
    EXPECT_EQ(first, L"C:/Apps/Tool/temp/5/");
}

// Both names use serial 9, so a cache keyed by the serial alone would return the XL folder for MX.
TEST(AppFolders, TwoDeviceNamesNeverShareAFolder)
{
    Tree t(L"C:/Apps/Tool/");
    CAppFolders& f = *t.folders;
    EXPECT_EQ(f.GetNamedDeviceFolder(L"XL", 9), L"C:/Apps/Tool/temp/9-XL/");
    EXPECT_EQ(f.GetNamedDeviceFolder(L"MX", 9), L"C:/Apps/Tool/temp/9-MX/");
    // The tx caches are separate maps, so they are checked too, this time with MX asked for first.
    EXPECT_EQ(f.GetNamedDeviceTxFolder(L"MX", 9, 2), L"C:/Apps/Tool/temp/9-MX/tx/cfgs/");
    EXPECT_EQ(f.GetNamedDeviceTxFolder(L"XL", 9, 2), L"C:/Apps/Tool/temp/9-XL/tx/cfgs/");
}

TEST(AppFolders, DeviceNameCannotLeaveTheTempFolder)
{
    Tree t(L"C:/Apps/Tool/");
    CAppFolders& f = *t.folders;
    // The three slashes become '_' and the dots stay: "3-.._.._.._etc" is one folder name and no
    // longer a way upwards.
    EXPECT_EQ(f.GetNamedDeviceFolder(L"../../../etc", 3), L"C:/Apps/Tool/temp/3-.._.._.._etc/");
    // Backslashes are replaced as well, and the named rx path goes through the same cleaning.
    EXPECT_EQ(f.GetNamedDeviceRxFolder(L"a\\..\\b", 3, 0), L"C:/Apps/Tool/temp/3-a_.._b/rx/");
    // Percent signs in a name must not be taken as conversions by the formatting call.
    EXPECT_EQ(f.GetNamedDeviceFolder(L"%s%n", 3), L"C:/Apps/Tool/temp/3-%s%n/");
}

TEST(AppFolders, ConstructionTouchesNoDisk)
{
    testsupport::TempDir d;
    Tree t(d.wstr());
    // The results are ignored; the calls are there to run the formatting and caching code of both
    // forms.
    t.folders->GetDeviceTxFolder(1, 1);
    t.folders->GetNamedDeviceRxFolder(L"x", 1, 1);
    EXPECT_EQ(t.folders->GetUserIniFolder(), d.wstr() + L"user/ini/");
    // Not even the temporary folder may appear under the root.
    EXPECT_TRUE(std::filesystem::is_empty(d.path()));
}

TEST(AppFolders, ProcessWideInstanceKeepsItsRoot)
{
    auto& exe = CExePathName::GetInstance();
    CAppFolders& f = CAppFolders::GetInstance();
    // Copied as text, because the root depends on where the test program runs and on which test
    // asked for the instance first.
    const std::wstring root = f.GetRootFolder();
    const std::wstring saved = exe.GetBaseFolderW();
    // Moves the base folder after the instance exists, which must change neither its address nor
    // its root.
    exe.SetBaseFolderW(L"/elsewhere/");
    EXPECT_EQ(&CAppFolders::GetInstance(), &f);
    EXPECT_EQ(CAppFolders::GetInstance().GetRootFolder(), root);
    // Put back so that later tests see the original base folder.
    exe.SetBaseFolderW(saved);
}
