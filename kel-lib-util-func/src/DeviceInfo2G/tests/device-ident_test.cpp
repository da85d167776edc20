/*
 * Feeds ident buffers, built item by item with DeviceIdentBuilder, into CDeviceInfo2G and checks
 * what ends up in the object. Import passes a buffer to AssegnaDaIdentitissima, which walks the
 * tagged items, skips damaged ones and applies the rest in order. The return value speaks for the
 * buffer just read: it needs a valid master item and a hardware item and no other-network flag.
 * The object itself keeps earlier values that a later buffer does not replace, so several tests
 * import twice into one object.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"

#include "kel-lib-util-func/src/identity/nomi-devices.h"
#include "tests/support/device-ident/device-ident-builder.h"
#include "tests/support/log-capture.h"

#include <gtest/gtest.h>

using testsupport::DeviceIdentBuilder;
using testsupport::MakeDamagedIdentity;
using testsupport::MakeIdentity;
using testsupport::RecordBytes;

namespace
{
// Returns the result of the import and, on request, the other-network flag. The flag starts as
// true so that a call which forgets to write it is noticed.
bool Import(CDeviceInfo2G& d, const DeviceIdentBuilder& ident, bool* otherNetwork = nullptr)
{
    bool flag = true;
    const bool result = d.AssegnaDaIdentitissima(ident.Bytes().data(), ident.Length(), &flag);
    if (otherNetwork)
        *otherNetwork = flag;
    return result;
}

// Gives 0 on an object that has not taken a master yet, which the tests use as the sign that none
// was applied.
uint32_t Serial(const CDeviceInfo2G& d) { return GetIdentitySerialNumber(d.GetIdentity()); }
} // namespace

TEST(DeviceIdent, ResultNeedsMasterAndHardwareAndNoOtherNetwork)
{
    // A null nnw leaves the iSST item out altogether. The text "01" does not count as another
    // network, so the value is not read as a number: "1" sets the flag.
    const struct
    {
        bool master;
        bool hardware;
        const char* nnw;
        bool result;
    } cases[] = {
        {true, true, nullptr, true},   {true, true, "0", true},       {true, true, "1", false},
        {false, true, nullptr, false}, {true, false, nullptr, false}, {false, false, nullptr, false},
        {true, true, "01", true},
    };
    for (const auto& c : cases)
    {
        DeviceIdentBuilder ident;
        if (c.master)
            ident.Master(MakeIdentity(420, 4242));
        if (c.hardware)
            ident.Hardware("WiFi=none");
        if (c.nnw)
            ident.Cff("iSST", {{"sys_nnw", c.nnw}});
        CDeviceInfo2G d;
        bool otherNetwork = true;
        EXPECT_EQ(Import(d, ident, &otherNetwork), c.result) << c.master << c.hardware << (c.nnw ? c.nnw : "-");
        // The flag is independent of the result: a buffer without master or hardware must still
        // report false here, not the true it was preset to.
        EXPECT_EQ(otherNetwork, c.nnw && std::string(c.nnw) == "1");
        // Whatever the result, the items that could be applied are.
        EXPECT_EQ(Serial(d), c.master ? 4242u : 0u);
        EXPECT_EQ(d.GetHardwareInfo(), c.hardware ? L"WiFi=none" : L"");
    }
}

TEST(DeviceIdent, RejectedMasterItemsChangeNothing)
{
    // Records are 64 bytes, so the two make 128 and the cut to 100 leaves the first one whole. It
    // must still not be applied: a wrong length rejects the entire item.
    const SIdentityRecord good = MakeIdentity(420, 1);
    auto hundred = RecordBytes({good, MakeIdentity(2030, 2)});
    hundred.resize(100);
    const struct
    {
        const char* what;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"empty", {}},
        {"not a multiple of 64", hundred},
        {"63 bytes", std::vector<uint8_t>(hundred.begin(), hundred.begin() + 63)},
        {"version 2", RecordBytes({MakeIdentity(420, 2, 2)})},
        {"bad checksum", RecordBytes({MakeDamagedIdentity(420, 2)})},
    };
    for (const auto& c : cases)
    {
        CDeviceInfo2G d;
        // Fills the object with serial 7 and one attached record, so that a rejected item has
        // something it could wrongly change.
        ASSERT_TRUE(
            Import(d, DeviceIdentBuilder().Master(MakeIdentity(420, 7), {MakeIdentity(2030, 3)}).Hardware("h")));
        // Hardware is supplied, so false comes from the master item alone. It also shows that the
        // valid master of the previous import does not count for this one.
        EXPECT_FALSE(Import(d, DeviceIdentBuilder().Item("iMST", c.payload).Hardware("h"))) << c.what;
        EXPECT_EQ(Serial(d), 7u) << c.what;
        EXPECT_EQ(d.GetMasterSlaves().size(), 1u) << c.what;
    }
}

// The first record of an iMST item is the master and further ones are attached to it. Attached
// records are replaced only when the item brings some, even if none of those turns out valid.
TEST(DeviceIdent, RecordsAttachedToTheMaster)
{
    CDeviceInfo2G d;
    ASSERT_TRUE(Import(d, DeviceIdentBuilder().Master(MakeIdentity(420, 1), {MakeIdentity(2030, 5)}).Hardware("h")));
    ASSERT_EQ(d.GetMasterSlaves().size(), 1u);
    EXPECT_EQ(GetIdentitySerialNumber(d.GetMasterSlaves()[0]), 5u);

    EXPECT_TRUE(Import(d, DeviceIdentBuilder().Master(MakeIdentity(420, 2)).Hardware("h")));
    EXPECT_EQ(d.GetMasterSlaves().size(), 1u) << "a master alone keeps the attached records";

    // The damaged attached record does not reject the item: the master with serial 3 is taken, and
    // the old list is replaced by an empty one.
    EXPECT_TRUE(
        Import(d, DeviceIdentBuilder().Master(MakeIdentity(420, 3), {MakeDamagedIdentity(2030, 6)}).Hardware("h")));
    EXPECT_EQ(Serial(d), 3u);
    EXPECT_TRUE(d.GetMasterSlaves().empty()) << "an invalid attached record is dropped";
}

// These buffers carry no master or hardware, so the result of Import is left unchecked and only
// the slave list matters.
TEST(DeviceIdent, SlaveItem)
{
    CDeviceInfo2G d;
    Import(d,
           DeviceIdentBuilder().Slaves({MakeIdentity(2028, 1), MakeDamagedIdentity(2030, 2), MakeIdentity(2117, 3)}));
    // The damaged record in the middle is left out while its neighbours are kept in their order.
    ASSERT_EQ(d.GetSlaves().size(), 2u);
    EXPECT_EQ(GetIdentitySerialNumber(d.GetSlaves()[0]), 1u);
    EXPECT_EQ(GetIdentitySerialNumber(d.GetSlaves()[1]), 3u);

    // 64 + 1 = 65 bytes is no whole number of records, so the item is ignored although its first
    // record is valid.
    auto ragged = RecordBytes({MakeIdentity(2028, 9)});
    ragged.push_back(0);
    Import(d, DeviceIdentBuilder().Slaves({}).Item("iSLV", ragged));
    EXPECT_EQ(d.GetSlaves().size(), 2u) << "no records, or a ragged payload, leave the slaves";

    // A payload of the right length does replace the list, even when no record in it passes the
    // check; the two old slaves are gone.
    Import(d, DeviceIdentBuilder().Slaves({MakeDamagedIdentity(2028, 1)}));
    EXPECT_TRUE(d.GetSlaves().empty());

    std::vector<SIdentityRecord> records{MakeIdentity(1, 1)};
    // A null source is refused before the output vector is cleared, so the caller's record
    // survives.
    EXPECT_FALSE(ParseSlaveRecords(nullptr, 64, records));
    EXPECT_EQ(records.size(), 1u);
}

// The payload is turned into text by dropping NUL bytes wherever they stand and widening the
// others one by one. The explicit lengths are needed because a string built from a literal alone
// would end at its first NUL.
TEST(DeviceIdent, HardwareText)
{
    const struct
    {
        const char* what;
        std::string payload;
        std::wstring text;
    } cases[] = {
        {"trailing NULs", std::string("abcdef\0\0", 8), L"abcdef"},
        {"NULs anywhere", std::string("\0a\0b\0", 5), L"ab"},
        // Bytes from 0x80 count as signed bytes, in 16-bit units on every system.
        {"high bytes", "x\x80\xFF", std::wstring{L'x', static_cast<wchar_t>(0xFF80), static_cast<wchar_t>(0xFFFF)}},
    };
    for (const auto& c : cases)
    {
        CDeviceInfo2G d;
        EXPECT_TRUE(Import(d, DeviceIdentBuilder().Master(MakeIdentity(420, 1)).Hardware(c.payload))) << c.what;
        EXPECT_EQ(d.GetHardwareInfo(), c.text) << c.what;
        EXPECT_EQ(d.GetHardwareInfoRef(), c.text) << c.what;
    }
}

// Presence of the hardware item decides the result, not its text. The second item holds only NULs
// and replaces the 0x7F of the first, leaving an empty text and still true.
TEST(DeviceIdent, EmptyHardwareTextCountsAndIsLogged)
{
    // The capture has to exist before the import, and Finish comes before the searches because it
    // returns the collected text.
    testsupport::LogCapture capture;
    CDeviceInfo2G d;
    EXPECT_TRUE(Import(d, DeviceIdentBuilder()
                              .Master(MakeIdentity(420, 1))
                              .Hardware(std::string("\0\x7F\0", 3))
                              .Hardware(std::string("\0\0", 2))));
    EXPECT_TRUE(d.GetHardwareInfo().empty());
    const std::string log = capture.Finish();
    // Only the payload that yields no text is logged, with its length 2 and its bytes; the
    // three-byte one has a character left.
    EXPECT_NE(log.find("len hw info buffer 2"), std::string::npos) << log;
    EXPECT_NE(log.find("0x00"), std::string::npos);
    EXPECT_EQ(log.find("len hw info buffer 3"), std::string::npos) << "0x7F is a character";
}

// The hardware tag is "iHW " with a trailing space. A shorter name, another last character, lower
// case or a tab must not match, so the hardware counts as absent and the result is false.
TEST(DeviceIdent, OnlyExactFourCharacterNames)
{
    for (const char* name : {"iHW", "iHWx", "ihw ", "iHW\t"})
    {
        CDeviceInfo2G d;
        EXPECT_FALSE(Import(d, DeviceIdentBuilder().Master(MakeIdentity(420, 1)).Item(name, std::string("hw"))))
            << name;
        EXPECT_TRUE(d.GetHardwareInfo().empty()) << name;
    }
}

TEST(DeviceIdent, DamagedTagsAndStrayBytesAreSkipped)
{
    // Stray bytes stand before and between the items, including a '<' that starts no valid tag, so
    // the reader has to look for the next item instead of giving up.
    CDeviceInfo2G d;
    const auto ident = DeviceIdentBuilder()
                           .Raw({'<', 'h', 'x', 0, 0xFF})
                           .Master(MakeIdentity(420, 5))
                           .Damaged("iHW ", {'b', 'a', 'd'})
                           .Raw({0, 0, 0})
                           .Damaged("iMST", RecordBytes({MakeIdentity(420, 6)}));
    // The damaged second master is skipped too, which is why serial 5 and not 6 remains.
    EXPECT_FALSE(Import(d, ident)) << "the damaged hardware item is not there";
    EXPECT_EQ(Serial(d), 5u);
    EXPECT_TRUE(d.GetHardwareInfo().empty());

    // A truncated buffer: the last item is cut off and skipped.
    auto bytes = DeviceIdentBuilder().Master(MakeIdentity(420, 8)).Hardware("hw").Bytes();
    // One byte less is enough to lose the last item, while the master before it is still applied.
    // The null third argument shows that the flag is optional.
    bytes.resize(bytes.size() - 1);
    CDeviceInfo2G cut;
    EXPECT_FALSE(cut.AssegnaDaIdentitissima(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr));
    EXPECT_EQ(Serial(cut), 8u);

    CDeviceInfo2G none;
    bool flag = true;
    // Null data is refused whatever the length says, and the flag is still set to false. A
    // negative length is refused in the same way.
    EXPECT_FALSE(none.AssegnaDaIdentitissima(nullptr, 100, &flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(none.AssegnaDaIdentitissima(bytes.data(), -1, &flag));
}

// A later item of the same name replaces the earlier one, so serial 2, type 410 and "second" win.
TEST(DeviceIdent, RepeatedItemsApplyInOrder)
{
    CDeviceInfo2G d;
    EXPECT_TRUE(Import(d, DeviceIdentBuilder()
                              .Hardware("first")
                              .Master(MakeIdentity(420, 1))
                              .Master(MakeIdentity(410, 2))
                              .Hardware("second")
                              .Cff("iLCK", {{"lck_fw", "1"}})
                              .Cff("iLCK", {{"lck_mem", "1"}})));
    EXPECT_EQ(Serial(d), 2u);
    EXPECT_EQ(GetIdentityDeviceCode(d.GetIdentity()), 410u);
    EXPECT_EQ(d.GetHardwareInfo(), L"second");
    // The second lock item names lck_mem alone, and the firmware lock set by the first goes back
    // to 0: a missing key means its default, not the former value.
    EXPECT_EQ(d.IsFirmwareLocked(), 0) << "the second lock item is applied whole";
    EXPECT_EQ(d.IsMemoryLocked(), 1);
}

// For master types 611 to 615 the flag is 1 even though the item says "0". 610 and 616 lie just
// outside and keep what was sent.
TEST(DeviceIdent, TypesFrom611To615AlwaysReportLmsu)
{
    const struct
    {
        uint32_t type;
        uint8_t flag;
    } cases[] = {{610, 0}, {611, 1}, {613, 1}, {615, 1}, {616, 0}};
    for (const auto& c : cases)
    {
        CDeviceInfo2G d;
        Import(d, DeviceIdentBuilder().Master(MakeIdentity(c.type, 1)).Cff("iSST", {{"sys_lmsu_ok", "0"}}));
        EXPECT_EQ(d.GetLmsuOkFlag(), c.flag) << c.type;
    }
    // The rule holds after the walk, whatever order the items came in.
    CDeviceInfo2G late;
    // Here the "0" arrives before the type is known, so a check made while reading the item would
    // miss the rule.
    Import(late, DeviceIdentBuilder().Cff("iSST", {{"sys_lmsu_ok", "0"}}).Master(MakeIdentity(613, 1)));
    EXPECT_EQ(late.GetLmsuOkFlag(), 1);
    CDeviceInfo2G keeps;
    // Outside the range a sent "1" must stay; the rule only raises the flag and does not clear it
    // for other types.
    Import(keeps, DeviceIdentBuilder().Master(MakeIdentity(420, 1)).Cff("iSST", {{"sys_lmsu_ok", "1"}}));
    EXPECT_EQ(keeps.GetLmsuOkFlag(), 1);
}

// One buffer with many kinds of item, followed by a check that each reached its own getter, so
// that a mixed-up tag shows.
TEST(DeviceIdent, ItemsReachTheirMembers)
{
    testsupport::LogCapture capture;
    SDeviceUserInfo user;
    user.pilota = L"Ident driver";
    CDeviceInfo2G d;
    EXPECT_TRUE(Import(d, DeviceIdentBuilder()
                              .Master(MakeIdentity(420, 60061))
                              .Hardware("hw")
                              .Item("iWFi", std::string("ignored"))
                              .Item("iUSR", testsupport::UserInfoSection(user))
                              .Cff("iPTH", {{"tracks", "trk,ro"}})
                              .Cff("iSST", {{"sys_cer", "1"}, {"sys_nfc", "1"}})
                              .Item("iPRL", std::string("GRP,KEY,TXT,TYPE,VAL,DEF,VALS\nG,k,Text,s,v,\n"))));
    EXPECT_EQ(d.GetUserInfo().pilota, L"Ident driver");
    std::string folder;
    // The entry "trk,ro" is split at the comma, and the folder is the part before it.
    EXPECT_TRUE(d.GetPathEntry("tracks", "", folder));
    EXPECT_EQ(folder, "trk");
    EXPECT_EQ(d.HasBadConfiguration(), 1);
    EXPECT_EQ(d.GetNfcFlag(), 1);
    ASSERT_NE(d.GetParameters(), nullptr);
    // The lookup uses the group and the TXT column, "Text", not the KEY column, which holds "k".
    EXPECT_NE(d.FindParameter(L"G", L"Text"), nullptr);
    // The display name is built from the type and serial of the master: the instrument name for
    // 420, then " ID 60061".
    EXPECT_EQ(d.GetDisplayName(), INomiDevices::GetNomeStrumento(420, true) + L" ID 60061");
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("Obsolete TAG in ident -> update firmware!"), std::string::npos) << log;

    // An empty user item is no user info.
    Import(d, DeviceIdentBuilder().Item("iUSR", std::string()));
    EXPECT_EQ(d.GetUserInfo().pilota, L"Ident driver");
}

// Cuts a full buffer at every length from 0 to its end. The cuts fall inside tags, lengths and
// payloads of eight items, so the reader must check the remaining bytes before each read.
TEST(DeviceIdent, EveryTruncationIsReadWithinItsBytes)
{
    SDeviceUserInfo user;
    user.device = L"cut";
    const auto whole = DeviceIdentBuilder()
                           .Master(MakeIdentity(613, 930001), {MakeIdentity(2030, 1)})
                           .Hardware("hw")
                           .Slaves({MakeIdentity(2028, 2)})
                           .Item("iUSR", testsupport::UserInfoSection(user))
                           .Cff("iPTH", {{"media", "SD,rw"}})
                           .Cff("iLCK", {{"lck_fw", "1"}})
                           .Cff("iSST", {{"sys_CAN", "12"}, {"sys_disp_par", "2"}})
                           .Item("iPRL", std::string("GRP,KEY,TXT,TYPE,VAL,DEF,VALS\nG,k,t,s,v,\n"))
                           .Bytes();
    for (size_t size = 0; size <= whole.size(); ++size)
    {
        // A block of exactly the bytes given, so that a read past them is caught.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        CDeviceInfo2G d;
        const bool result = d.AssegnaDaIdentitissima(cut.data(), static_cast<int32_t>(cut.size()), nullptr);
        // A cut that still holds the complete hardware item also holds the master, and no item
        // sets the other-network flag. The result is therefore true exactly when the text "hw" has
        // arrived, and later items may be cut without changing it.
        EXPECT_EQ(result, !d.GetHardwareInfo().empty()) << size << ": the master stands before the hardware text";
    }
}
