/*
 * Writes track files through CFileTkk or assembles them from Atoms, reads them back, and checks
 * the bytes on disk, the values the object reports and the text it logs. SavedTrack yields a file
 * made by the writer itself, while Atoms builds layouts with missing, repeated or odd-sized parts.
 * Open reads such a file under the chosen flags, and SalvaFileInPath writes the object out and
 * returns the key text it used. Where a save must be refused, several tests also compare the disk
 * content with a copy taken beforehand. A LogCapture has to start before the call whose messages
 * it checks.
 */
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"

#include "kel-lib-tkk/src/tkk/tests/tkk-fixtures.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "tests/support/log-capture.h"
#include "tests/support/temp-dir.h"
#include "tests/support/test-system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace tkkfix;

namespace
{
// Fixed so that names built from it can be spelled out: it appears as 20200615_123456 in the
// expected logo and icon paths. Files made by SavedTrack do not keep it, because a save stamps its
// own time.
const std::tm kDate = Tm(2020, 6, 15, 12, 34, 56);

// A file that cannot be read does not make the constructor throw: the caller still gets an object
// and has to ask IsValid. With recentre set, merely opening a file can move the reference point
// and leave the track modified.
std::unique_ptr<CFileTkk> Open(const std::filesystem::path& path, bool excluded = false, bool noLogo = false,
                               bool recentre = false)
{
    return std::make_unique<CFileTkk>(path.wstring(), excluded, noLogo, recentre);
}

// A new track with a name, a route, texts and a logo of 12 bytes, saved once.
struct SavedTrack
{
    // Held as a member because the tests go on to read, reopen and save in this folder after the
    // constructor's own CFileTkk is gone.
    testsupport::TempDir dir;
    std::wstring key;

    // The default of 12 bytes is enough for the writer to emit an lgo atom; with 9 bytes it leaves
    // the atom out. Tests that expect a logo depend on that default.
    explicit SavedTrack(size_t logoBytes = 12)
    {
        // The 1 and 0 are the two key flags. They end up in the file's name, so reopening the file
        // gives a first flag of true and a second of false.
        CFileTkk tkk(1, 0, false);
        V v = Variant("Short", kDate);
        tkk.SetTagInfoVariante(L"Long name", L"Short", v);
        tkk.SetTagDatiPuntiTracciato(Square(450000000, 90000000, 10));
        tkk.SetCitta(L"Città");
        // The ampersand and angle brackets, like the accented letter in the city, are there to
        // show that such characters come back unchanged from the stored texts.
        tkk.SetTrackURL(L"https://example.org/?a=1&b=<2>");
        // The image must exist before SetTrackLogo, which reads the bytes at once. It also needs
        // the full path, since a bare name would keep the name but load nothing.
        dir.Write("logo.png", std::string(logoBytes, 'L'));
        tkk.SetTrackLogo(dir.wstr() + L"logo.png");
        key = tkk.SalvaFileInPath(dir.wstr(), L"");
    }
    std::filesystem::path path() const { return dir.path() / (key + L".tkk"); }
};
} // namespace

// Checks the layout twice: first on raw offsets, without help from the reader, then through the
// reader. A mistake shared by writer and reader would still fail the first half.
TEST(FileTkk, WriterLaysOutAtomsAtTheirOffsetsAndReadsBack)
{
    SavedTrack saved;
    ASSERT_EQ(saved.key.size(), 8u);
    const std::string file = saved.dir.Read(std::filesystem::path(saved.key + L".tkk").string());
    ASSERT_GT(file.size(), 1088u);
    // The name starts two bytes into a 20-byte atom header. The offsets add up from header and
    // payload: 784 + 20 + 256 = 1060 for Vidx, and 1060 + 20 + 8 = 1088 for the first atom after
    // it.
    EXPECT_EQ(file.compare(288 + 2, 4, "Vnfo"), 0);
    EXPECT_EQ(file.compare(784 + 2, 4, "V_sw"), 0);
    EXPECT_EQ(file.compare(1060 + 2, 4, "Vidx"), 0);
    EXPECT_EQ(file.compare(1088 + 2, 3, "pts"), 0);
    const auto atoms = Decode(file);
    std::vector<std::string> names;
    for (const auto& [name, payload] : atoms)
        names.push_back(name);
    // The order matters as well as the set. No zots or Dlne atom appears because SavedTrack sets
    // neither.
    EXPECT_EQ(names, (std::vector<std::string>{"Ptkk", "Vnfo", "V_sw", "Vidx", "pts", "srfs", "lgo", "plus"}));

    const auto tkk = Open(saved.path());
    ASSERT_TRUE(tkk->IsValid());
    EXPECT_EQ(tkk->GetVariantCount(), 1);
    EXPECT_EQ(tkk->GetNomeLungo(), L"Long name");
    EXPECT_EQ(tkk->GetNomeCorto(), L"Short");
    EXPECT_EQ(tkk->GetCitta(), L"Città");
    EXPECT_EQ(tkk->GetTrackURL(), L"https://example.org/?a=1&b=<2>");
    // Square was asked for 10 points a side, and its four sides give 40.
    EXPECT_EQ(tkk->GetTagDatiPuntiTracciato().size(), 40u);
    EXPECT_EQ(tkk->GetLogoBytes().size(), 12u);
    EXPECT_EQ(tkk->GetFileSize(), file.size());
    EXPECT_TRUE(tkk->GetKeyFirstFlag());
    EXPECT_FALSE(tkk->GetKeySecondFlag());
    EXPECT_FALSE(tkk->IsModified());
    std::wstring key;
    tkk->GetKeyText(key);
    EXPECT_EQ(key, saved.key);
    // The summary's offsets are those of the file.
    EXPECT_EQ(tkk->GetPtsAtomOffset(), 1088);
    // A 20-byte atom header plus 12 bytes for each of the 40 points: 500 bytes.
    EXPECT_EQ(tkk->GetPtsAtomSize(), 20 + 12 * 40);
    // An atom that the file lacks is reported at offset 0, which no real one of this kind can
    // have, as the Ptkk header comes first.
    EXPECT_EQ(tkk->GetZotsAtomOffset(), 0);
    EXPECT_EQ(tkk->GetDlneAtomOffset(), 0);
    std::tm onDisk{};
    ASSERT_TRUE(CFileTkk::GetModificationTime(saved.path().wstring(), onDisk));
    std::tm inMemory{};
    tkk->GetVariantDate(inMemory);
    // std::tm has no equality operator, so both dates are turned into seconds. One comes from the
    // static reader, which needs no open track, the other from the loaded variant.
    EXPECT_EQ(testsupport::UtcSeconds(onDisk), testsupport::UtcSeconds(inMemory));
}

// Decodes the file before and after the save and compares atom by atom. Parts that may differ are
// masked or checked separately; whatever remains must match byte for byte, so an unintended change
// in any other atom fails here.
TEST(FileTkk, SavingUnderTheSameKeyChangesOnlyTheChangedTextTheDateAndTheIndex)
{
    SavedTrack saved;
    const std::string before = saved.dir.Read(std::filesystem::path(saved.key + L".tkk").string());
    auto tkk = Open(saved.path());
    tkk->SetTrackTelephone(L"+39 02 1234");
    // Passing the key the track was read under replaces that file instead of drawing a new name,
    // and the same key comes back.
    ASSERT_EQ(tkk->SalvaFileInPath(saved.dir.wstr(), saved.key), saved.key);
    const auto a = Decode(before);
    const auto b = Decode(saved.dir.Read(std::filesystem::path(saved.key + L".tkk").string()));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE(a[i].first);
        EXPECT_EQ(a[i].first, b[i].first);
        // The texts share this one atom, so its bytes have to change. Only the presence of the new
        // telephone number is checked here, not the survival of the other texts.
        if (a[i].first == "plus")
        {
            EXPECT_NE(std::string(b[i].second.begin(), b[i].second.end()).find("+39 02 1234"), std::string::npos);
            continue;
        }
        std::vector<uint8_t> x = a[i].second, y = b[i].second;
        if (a[i].first == "Vnfo")
        {
            // The date is the time of the save.
            std::fill_n(x.begin() + V::kDate, 4, 0);
            std::fill_n(y.begin() + V::kDate, 4, 0);
        }
        if (a[i].first == "lgo")
        {
            // The stored name carries the date of the variant read.
            const auto zx = std::find(x.begin(), x.end(), 0), zy = std::find(y.begin(), y.end(), 0);
            // The payload is a zero-terminated name followed by the image. Comparing from the
            // first zero onward leaves out the name and still covers every image byte.
            EXPECT_EQ(std::vector<uint8_t>(zx, x.end()), std::vector<uint8_t>(zy, y.end()));
            continue;
        }
        EXPECT_EQ(x, y);
    }
}

TEST(FileTkk, VariantIndexWordsSayWhatIsMissing)
{
    // A logo of 9 bytes is not written, and the index says so.
    SavedTrack saved(9);
    const auto atoms = Decode(saved.dir.Read(std::filesystem::path(saved.key + L".tkk").string()));
    // Index 3 relies on the fixed order Ptkk, Vnfo, V_sw, Vidx. The ASSERT stops the test before
    // other bytes are read as index words.
    ASSERT_EQ(atoms[3].first, "Vidx");
    const uint8_t* index = atoms[3].second.data();
    EXPECT_EQ(ReadLE16(index), 0);
    EXPECT_EQ(ReadLE16(index + 2), 0);
    // Of the four little-endian 16-bit words, the third is the one that answers for the logo:
    // 0xFFFF means absent, while 0 in the others means nothing is missing.
    EXPECT_EQ(ReadLE16(index + 4), 0xFFFF);
    EXPECT_EQ(ReadLE16(index + 6), 0);
    for (const auto& [name, payload] : atoms)
        EXPECT_NE(name, "lgo");
}

// Each case is a hand-built file with one departure from the norm. Structural faults around the
// header or the variant make the file invalid; odd pts or zots sizes only cost their own data.
TEST(FileTkk, AtomRulesOnRead)
{
    testsupport::TempDir dir;
    const std::vector<uint8_t> variant = Bytes(Variant("One", kDate));
    SZotsHeader zh;
    InitZotsHeader(zh);
    SetZotsHeaderText(zh, 1, "zone");
    // Both start from the same 228-byte header. Growing one to 240 adds 12 bytes, exactly one
    // item. The bare header is ignored on reading, so that case expects neither a header nor
    // items.
    std::vector<uint8_t> zots240 = Bytes(zh), zots228 = Bytes(zh);
    zots240.resize(240, 3);
    const struct
    {
        const char* what;
        Atoms atoms;
        bool valid;
        const char* log;
        size_t points, zotsItems;
        bool zotsHeader;
    } cases[] = {
        {"header only", Atoms().Add("Ptkk", Bytes(Header())), true, nullptr, 0, 0, false},
        {"no header", Atoms().Add("Vnfo", variant).Add("Vidx", Index()), false, "Can't interpret file", 0, 0, false},
        {"header of a wrong length", Atoms().Add("Ptkk", std::vector<uint8_t>(267)), false, "Can't interpret file", 0,
         0, false},
        {"two Vnfo and one Vidx",
         Atoms().Add("Ptkk", Bytes(Header())).Add("Vnfo", variant).Add("Vnfo", variant).Add("Vidx", Index()), false,
         "Can't interpret file", 0, 0, false},
        {"Vidx before Vnfo", Atoms().Add("Ptkk", Bytes(Header())).Add("Vidx", Index()).Add("Vnfo", variant), false,
         "Can't find STagInfoVarianteTKK_fw", 0, 0, false},
        {"pts of 13 bytes", Atoms().Add("Ptkk", Bytes(Header())).Add("pts", std::vector<uint8_t>(13)), true, nullptr, 0,
         0, false},
        {"pts of 0 bytes", Atoms().Add("Ptkk", Bytes(Header())).Add("pts", {}), true,
         "tag npunti malformed for file 165e5qne", 0, 0, false},
        {"pts of 24 bytes", Atoms().Add("Ptkk", Bytes(Header())).Add("pts", std::vector<uint8_t>(24, 1)), true, nullptr,
         2, 0, false},
        {"zots of 228 bytes", Atoms().Add("Ptkk", Bytes(Header())).Add("zots", zots228), true, nullptr, 0, 0, false},
        {"zots of 240 bytes", Atoms().Add("Ptkk", Bytes(Header())).Add("zots", zots240), true, nullptr, 0, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The same name is reused for all cases, and it has to stay as it is: one expected message
        // quotes 165e5qne.
        const auto path = dir.Write("165e5qne.tkk", c.atoms.str());
        testsupport::LogCapture log;
        const auto tkk = Open(path);
        const std::string text = log.Finish();
        EXPECT_EQ(tkk->IsValid(), c.valid);
        // A null log means the case makes no claim about messages, not that reading must be
        // silent.
        if (c.log != nullptr)
        {
            EXPECT_NE(text.find(c.log), std::string::npos) << text;
        }
        EXPECT_EQ(tkk->GetTagDatiPuntiTracciato().size(), c.points);
        std::vector<SZotsItem> items;
        EXPECT_EQ(tkk->GetZotsItems(items), c.zotsItems > 0);
        EXPECT_EQ(items.size(), c.zotsItems);
        SZotsHeader header;
        EXPECT_EQ(tkk->GetZotsHeader(header), c.zotsHeader);
    }
    // A header alone leaves the variant at its initial values: type 1, kind 1.
    const auto path = dir.Write("165e5qne.tkk", Atoms().Add("Ptkk", Bytes(Header())).str());
    const auto tkk = Open(path);
    EXPECT_EQ(tkk->GetTrackType(), 1);
    EXPECT_EQ(tkk->GetCurrentGateGroupKind(), 1);
}

// The static date reader has to fail on the same inputs as the constructor, so both are tried on
// each path.
TEST(FileTkk, UnreadableFilesFailWithTheirReason)
{
    testsupport::TempDir dir;
    const struct
    {
        const char* what;
        std::filesystem::path path;
        const char* log;
    } cases[] = {
        {"missing", dir.path() / "missing.tkk", "Can't open file"},
        {"empty", dir.Write("empty.tkk", ""), "Zero length file"},
        {"folder", dir.path(), "Can't open file"},
        {"300 bytes of noise", dir.Write("noise.tkk", std::string(300, '<')), "Can't interpret file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        const auto tkk = Open(c.path);
        EXPECT_FALSE(tkk->IsValid());
        EXPECT_NE(log.Finish().find(c.log), std::string::npos);
        std::tm t{};
        EXPECT_FALSE(CFileTkk::GetModificationTime(c.path.wstring(), t));
    }
}

TEST(FileTkk, TwoVariantsYieldTheLastAndAreNotWrittenBackOverTheirFile)
{
    testsupport::TempDir dir;
    Atoms a;
    a.Add("Ptkk", Bytes(Header()));
    a.Add("Vnfo", Bytes(Variant("First", kDate))).Add("V_sw", LongName("First long")).Add("Vidx", Index());
    a.Add("Vnfo", Bytes(Variant("Second", kDate))).Add("V_sw", LongName("Second long")).Add("Vidx", Index());
    const auto path = dir.Write("165e5qne.tkk", a.str());
    auto tkk = Open(path);
    ASSERT_TRUE(tkk->IsValid());
    EXPECT_EQ(tkk->GetVariantCount(), 2);
    EXPECT_EQ(tkk->GetNomeCorto(), L"Second");
    const auto atoms = Decode(a.str());
    // Makes the track modified, so that the refusal below comes from the two variants and not from
    // the rule that skips unchanged tracks.
    tkk->SetCitta(L"Here");
    {
        testsupport::LogCapture log;
        EXPECT_EQ(tkk->SalvaFileInPath(dir.wstr(), L"165e5qne"), L"");
        EXPECT_NE(log.Finish().find("165e5qne"), std::string::npos);
    }
    EXPECT_EQ(dir.Read("165e5qne.tkk"), a.str());
    // Under a new key the last variant makes a file of its own.
    const std::wstring key = tkk->SalvaFileInPath(dir.wstr(), L"");
    ASSERT_EQ(key.size(), 8u);
    EXPECT_NE(key, L"165e5qne");
    const auto copy = Open(dir.path() / (key + L".tkk"));
    EXPECT_EQ(copy->GetNomeCorto(), L"Second");
    // The first variant does not travel along: only the one in memory is written.
    EXPECT_EQ(copy->GetVariantCount(), 1);

    // A file not named by a key text is its name all the same.
    const auto named = dir.Write("Monza.tkk", a.str());
    auto monza = Open(named);
    ASSERT_EQ(monza->GetVariantCount(), 2);
    monza->SetCitta(L"Here");
    EXPECT_EQ(monza->SalvaFileInPath(dir.wstr(), L"Monza"), L"");
    EXPECT_EQ(dir.Read("Monza.tkk"), a.str());
}

// Key texts with a separator of either kind or an embedded zero are refused before anything is
// written. The nested folder keeps the target of a climbing key inside the temporary folder, where
// the test can look for it.
TEST(FileTkk, AGivenKeyTextNamesAFileOfTheFolder)
{
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.path() / "tracks");
    const std::wstring folder = dir.wstr() + L"tracks/";
    CFileTkk tkk(1, 0, false);
    tkk.SetCitta(L"x");
    // The explicit length of 5 is needed for the last key: without it the string would end at the
    // zero and become plain "ab".
    for (const std::wstring& key :
         {std::wstring(L"../escape"), std::wstring(L"..\\escape"), std::wstring(L"ab\0cd", 5)})
    {
        SCOPED_TRACE(std::filesystem::path(key).string());
        testsupport::LogCapture log;
        EXPECT_EQ(tkk.SalvaFileInPath(folder, key), L"");
        EXPECT_NE(log.Finish().find("names no file of the folder"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.tkk"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "tracks"));
    // The same object saves under a proper key afterwards, so the refusals have left it usable and
    // still modified.
    EXPECT_EQ(tkk.SalvaFileInPath(folder, L"165e5qne"), L"165e5qne");
}

TEST(FileTkk, SaveRefusals)
{
    SavedTrack saved;
    const std::string before = saved.dir.Read(std::filesystem::path(saved.key + L".tkk").string());
    const struct
    {
        const char* what;
        bool excluded, noLogo, change;
        const char* log;
    } cases[] = {
        {"excluded", true, false, false, "Excluded, hence skipping!"},
        {"logos forced off", false, true, false, "Excluded, hence skipping!"},
        {"not modified", false, false, false, "Trask has not been modified, hence skipping!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        // No setter is called after opening. The first two cases nevertheless log the exclusion
        // message, so the flags are tested ahead of the modified state.
        auto tkk = Open(saved.path(), c.excluded, c.noLogo);
        EXPECT_EQ(tkk->SalvaFileInPath(saved.dir.wstr(), saved.key), L"");
        EXPECT_NE(log.Finish().find(c.log), std::string::npos);
    }
    EXPECT_EQ(saved.dir.Read(std::filesystem::path(saved.key + L".tkk").string()), before);
}

TEST(FileTkk, AFailedSaveLeavesTheOldFileWhole)
{
    SavedTrack saved;
    const std::string before = saved.dir.Read(std::filesystem::path(saved.key + L".tkk").string());
    auto tkk = Open(saved.path());
    // The long comment makes the new file larger than the old one, which the size limit below
    // needs in order to stop the write.
    tkk->SetTrackComment(std::wstring(4000, L'c'));
    std::wstring result = L"unset";
    // Each obstacle lives only inside its own block, so it is lifted before the old file is read
    // back for the comparison.
    if (testsupport::kNoResourceLimits)
    {
        // Windows: the old file held open without sharing cannot be replaced.
        testsupport::UnreadableFile held(saved.path());
        ASSERT_TRUE(held.ok());
        result = tkk->SalvaFileInPath(saved.dir.wstr(), saved.key);
    }
    else
    {
        // The new file cannot grow past the old one's size.
        testsupport::ScopedLimit limit(testsupport::Limit::kFileSize, before.size());
        ASSERT_TRUE(limit.ok());
        result = tkk->SalvaFileInPath(saved.dir.wstr(), saved.key);
    }
    EXPECT_EQ(result, L"");
    EXPECT_EQ(saved.dir.Read(std::filesystem::path(saved.key + L".tkk").string()), before);
    // With the obstacle gone, a folder that does not exist makes the save fail too.
    EXPECT_EQ(tkk->SalvaFileInPath((saved.dir.path() / "missing").wstring() + L"/", saved.key), L"");
}

TEST(FileTkk, ANewKeyTextNeverTakesAnExistingFile)
{
    // Another writer has taken the first names drawn: the save draws again rather than replace
    // its files, and gives up when every name it draws is taken.
    testsupport::TempDir dir;
    dir.Write("aaaaaaaa.tkk", "other a");
    dir.Write("bbbbbbbb.tkk", "other b");
    CFileTkk tkk(1, 0, false);
    tkk.SetCitta(L"x");
    std::vector<std::wstring> drawn = {L"aaaaaaaa", L"bbbbbbbb", L"cccccccc"};
    size_t next = 0;
    // Hands out the names in turn and then repeats the last one. Two taken names are drawn and
    // rejected, and the third is free. The flags received are those given to the constructor.
    tkk.SetKeyTextSource([&](uint8_t first, uint8_t second) {
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 0);
        return drawn[std::min(next++, drawn.size() - 1)];
    });
    EXPECT_EQ(tkk.SalvaFileInPath(dir.wstr(), L""), L"cccccccc");
    EXPECT_EQ(dir.Read("aaaaaaaa.tkk"), "other a");
    EXPECT_EQ(dir.Read("bbbbbbbb.tkk"), "other b");
    EXPECT_EQ(CFileTkk(dir.wstr() + L"cccccccc.tkk", false, false, false).GetCitta(), L"x");

    // This source never yields a free name, so the save can return only because the number of
    // draws is bounded.
    tkk.SetKeyTextSource([](uint8_t, uint8_t) { return std::wstring(L"aaaaaaaa"); });
    EXPECT_EQ(tkk.SalvaFileInPath(dir.wstr(), L""), L"");
    EXPECT_EQ(dir.Read("aaaaaaaa.tkk"), "other a");
    // A key text given by the caller is the caller's choice.
    EXPECT_EQ(tkk.SalvaFileInPath(dir.wstr(), L"aaaaaaaa"), L"aaaaaaaa");
}

TEST(FileTkk, KeyFlagsAndLogoPathsFollowTheLastSeparatorOfEitherKind)
{
    testsupport::TempDir dir;
    // An lgo payload is the stored name, a zero, then the image: 5 + 1 + 20 = 26 bytes here.
    std::vector<uint8_t> logo = Bytes(std::string("x.png"));
    logo.push_back(0);
    logo.resize(logo.size() + 20, 0xAB);
    Atoms a = OneVariant("S", kDate, Square(450000000, 90000000, 2));
    a.Add("lgo", logo);
    dir.Write("165e5qne.tkk", a.str());
    const std::wstring slash = dir.wstr() + L"165e5qne.tkk";
    std::wstring backslash = slash;
    // The file name has 12 characters, so the separator before it sits 13 from the end. Only that
    // one is swapped, leaving a path with mixed separators.
    backslash[backslash.size() - 13] = L'\\';
    for (const std::wstring& path : {slash, backslash})
    {
        SCOPED_TRACE(std::filesystem::path(path).string());
        CFileTkk tkk(path, false, false, false);
        ASSERT_TRUE(tkk.IsValid());
        EXPECT_TRUE(tkk.GetKeyFirstFlag());
        EXPECT_FALSE(tkk.GetKeySecondFlag());
        const std::wstring folder = path.substr(0, path.size() - 12);
        std::wstring logoPath, icon;
        tkk.GetTrackLogo(logoPath);
        // Only the extension of the stored "x.png" survives. The rest is folder, key text and
        // variant date, and the folder keeps the separator it was given.
        EXPECT_EQ(logoPath, folder + L"165e5qne.20200615_123456.logo.png");
        EXPECT_EQ(tkk.GetIconFilePath(), folder + L"165e5qne.20200615_123456.icon.png");
        tkk.GetLogoFileNames(icon, 64, 64);
        EXPECT_EQ(icon, folder + L"165e5qne.20200615_123456.64x64.icon.png");
    }
    CFileTkk tkk(slash, false, false, false);
    tkk.WriteLogoFile();
    EXPECT_EQ(dir.Read("165e5qne.20200615_123456.logo.png"), std::string(20, '\xAB'));
    // An existing logo file is kept.
    dir.Write("165e5qne.20200615_123456.logo.png", "mine");
    tkk.WriteLogoFile();
    EXPECT_EQ(dir.Read("165e5qne.20200615_123456.logo.png"), "mine");

    CFileTkk noLogo(slash, false, true, false);
    std::wstring none;
    noLogo.GetTrackLogo(none);
    EXPECT_EQ(none, L"");
    EXPECT_TRUE(noLogo.GetLogoBytes().empty());
}

// The logo path is built from the track's own name and date, and the stored name contributes at
// most its extension. An extension that is too long or holds a character such as a dash or slash
// is dropped altogether.
TEST(FileTkk, AStoredLogoNameCannotLeadOutOfTheTrackFolder)
{
    testsupport::TempDir dir;
    const struct
    {
        const char* name;
        const wchar_t* suffix;
    } cases[] = {
        {"../../escape.png", L".png"},
        {"x.png/../../../../tmp/evil", L""},
        {"..\\..\\win.ini", L".ini"},
        {"a.toolongextension", L""},
        {"a.p-g", L""},
        {"noextension", L""},
        {"", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> logo = Bytes(std::string(c.name));
        logo.push_back(0);
        logo.resize(logo.size() + 10, 1);
        dir.Write("165e5qne.tkk", OneVariant("S", kDate).Add("lgo", logo).str());
        CFileTkk tkk(dir.wstr() + L"165e5qne.tkk", false, false, false);
        std::wstring path;
        tkk.GetTrackLogo(path);
        EXPECT_EQ(path, dir.wstr() + L"165e5qne.20200615_123456.logo" + c.suffix);
    }
}

// An excluded track is valid and can be queried, but its setters leave it unchanged and log the
// refusal.
TEST(FileTkk, ExcludedFilesKeepTheirTextsOutAndRefuseChanges)
{
    SavedTrack saved;
    auto tkk = Open(saved.path(), true, false);
    ASSERT_TRUE(tkk->IsValid());
    EXPECT_EQ(tkk->GetCitta(), L"");
    // Started after Open, so that messages from reading cannot enter the count of refusals below.
    testsupport::LogCapture log;
    const STagInfoVarianteTKK_fw v = tkk->GetTagInfoVariante();
    EXPECT_FALSE(tkk->SetNomeLungo(L"n"));
    EXPECT_FALSE(tkk->SetTagInfoVariante(L"l", L"s", v));
    tkk->SetCitta(L"c");
    tkk->SetTrackAddress(L"a");
    tkk->SetTrackPostalCode(L"p");
    tkk->SetTrackTelephone(L"t");
    tkk->SetTrackURL(L"u");
    tkk->SetTrackComment(L"m");
    tkk->SetTagDatiPlus(STrackAddressTexts());
    tkk->SetDatiFondoStradale(2);
    tkk->SetTagDatiPuntiTracciato(Square(1, 1, 2));
    tkk->SetNationAndSubNationCode(L"IT", L"");
    tkk->SetTrackLogo(saved.dir.wstr() + L"logo.png");
    const int32_t code = 0;
    tkk->SetTrackLength(&code, nullptr);
    tkk->SetLarghezzaPista(3);
    tkk->SetTrackAnglePlot(1);
    tkk->SetTrackLengthValue(1);
    tkk->SetTrackTypeCircuitKey(2);
    const std::string text = log.Finish();
    EXPECT_FALSE(tkk->IsModified());
    // Still 1 although 2 was passed above, so the setter was refused before it stored anything.
    EXPECT_EQ(tkk->GetDatiFondoStradale(), 1);
    EXPECT_NE(text.find("CFileTkk::SetCitta"), std::string::npos);
    size_t refusals = 0;
    for (size_t at = text.find("Excluded, hence skipping!"); at != std::string::npos;
         at = text.find("Excluded, hence skipping!", at + 1))
        ++refusals;
    // One message for each of the 18 setter calls above. A new guarded call added to the list must
    // raise this number.
    EXPECT_EQ(refusals, 18u);
    // The zots setters are not guarded.
    SZotsItem item;
    item.Set<int32_t, SZotsItem::kValue>(5);
    EXPECT_TRUE(tkk->SetZotsItems({item}));
    std::vector<SZotsItem> items;
    EXPECT_TRUE(tkk->GetZotsItems(items));
}

// Coordinates are in units of 1e-7 degree. The far point is 10000 units, or 0.001 degree, from the
// centre on both axes, about 111 m in latitude alone; 45 units are about half a metre and count as
// close enough.
TEST(FileTkk, RecentringMovesAReferencePointFarFromTheRouteCentre)
{
    testsupport::TempDir dir;
    const struct
    {
        const char* what;
        int32_t latitude, longitude;
        bool recentre, moved;
    } cases[] = {
        {"far, recentred", 450010000, 90010000, true, true},
        {"far, kept", 450010000, 90010000, false, false},
        {"0.5 m off", 450000045, 90000000, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Atoms a;
        a.Add("Ptkk", Bytes(Header())).Add("Vnfo", Bytes(Variant("S", kDate, c.latitude, c.longitude)));
        a.Add("V_sw", LongName("L")).Add("Vidx", Index()).Add("pts", Points(Square(450000000, 90000000, 5)));
        const auto tkk = Open(dir.Write("165e5qne.tkk", a.str()), false, false, c.recentre);
        // A move marks the track modified, so it can then be saved; a point left alone does not.
        EXPECT_EQ(tkk->IsModified(), c.moved);
        const auto& v = tkk->GetTagInfoVariante();
        EXPECT_EQ((v.Get<int32_t, V::kLatitude>()), c.moved ? 450000000 : c.latitude);
        EXPECT_EQ((v.Get<int32_t, V::kLongitude>()), c.moved ? 90000000 : c.longitude);
    }
}
