/*
 * Builds device objects from generated ident buffers and checks that their type-dependent answers
 * agree with the free set functions or with tables of expected values. A helper packs a master
 * identity, hardware text, optional slaves and optional settings into one buffer, a new object
 * reads it, and the test then queries that object through its interface. State that is not in the
 * buffer, such as a connection or a display parameter, is set after the read and before the query.
 * The slave list queries also write into a list the caller passes, so both the return value and
 * the list contents are checked.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-type-sets.h"
#include "tests/support/device-ident/device-ident-builder.h"
#include "tests/support/log-capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using testsupport::DeviceIdentBuilder;
using testsupport::MakeIdentity;

// Owns the object that CreateDeviceInfo2G hands out. Holding a unique_ptr makes it movable but not
// copyable, so MakeDevice hands ownership on to its caller.
struct Device
{
    std::unique_ptr<IDeviceInfo2GPlus> info{CreateDeviceInfo2G()};
    // Being const yet yielding a non-const pointer, it lets a const Device still take setters such
    // as SetSgsFlag or SetConnection.
    IDeviceInfo2GPlus* operator->() const { return info.get(); }
};

// A device of the type code as its ident buffer describes it.
Device MakeDevice(uint32_t code, const std::vector<SIdentityRecord>& slaves = {}, const std::string& hardware = "HW",
                  const testsupport::CffItems& settings = {})
{
    DeviceIdentBuilder ident;
    ident.Master(MakeIdentity(code, 7000 + code)).Hardware(hardware);
    // Slaves and settings go in only when given, so the default call covers a buffer that lacks
    // these items, not one that holds them empty.
    if (!slaves.empty())
        ident.Slaves(slaves);
    if (!settings.empty())
        ident.Cff("iSST", settings);
    Device device;
    device->AssegnaDaIdentitissima(ident.Bytes().data(), ident.Length(), nullptr);
    return device;
}

// A slave unit that asks to be left out of the slave lists.
SIdentityRecord PassedOverSlave(uint32_t code)
{
    SIdentityRecord record = MakeIdentity(code, 1);
    record.flags |= 0x01;
    // The flag changes the record after MakeIdentity built it, so the checksum is computed anew;
    // the record is then passed over for its mark and not for being damaged.
    SetIdentityChecksum(record, ComputeIdentityChecksum(record));
    return record;
}

// Reduces records to their type codes in list order, so one comparison checks both which records
// were taken and their order.
std::vector<uint32_t> Codes(const std::vector<SIdentityRecord>& records)
{
    std::vector<uint32_t> codes;
    for (const SIdentityRecord& r : records)
        codes.push_back(GetIdentityDeviceCode(r));
    return codes;
}

TEST(DeviceInfoTraits, EachQueryAnswersWithItsSetForTheMasterCode)
{
    using Query = std::function<bool(const IDeviceInfo2GPlus&)>;
    using Set = std::function<bool(uint32_t)>;
    struct Case
    {
        const char* name;
        Query query;
        Set set;
    };
    // Some queries share a set: T with "T again", AA with AI, AC with AD, and AF with AG. Set O
    // takes a list pointer, so a lambda passes null to ask for the plain answer. The type class is
    // a number, so two rows turn it into yes or no questions.
    const std::vector<Case> cases = {
        {"A", &IDeviceInfo2GPlus::IsInTypeSetA, TypeInSetA},
        {"B", &IDeviceInfo2GPlus::IsInTypeSetB, TypeInSetB},
        {"C", &IDeviceInfo2GPlus::IsInTypeSetC, TypeInSetC},
        {"D", &IDeviceInfo2GPlus::IsInTypeSetD, TypeInSetD},
        {"E", &IDeviceInfo2GPlus::IsInTypeSetE, TypeInSetE},
        {"F", &IDeviceInfo2GPlus::IsInTypeSetF, TypeInSetF},
        {"G", &IDeviceInfo2GPlus::IsInTypeSetG, TypeInSetG},
        {"H", &IDeviceInfo2GPlus::IsInTypeSetH, TypeInSetH},
        {"I", &IDeviceInfo2GPlus::IsInTypeSetI, TypeInSetI},
        {"J", &IDeviceInfo2GPlus::IsInTypeSetJ, TypeInSetJ},
        {"K", &IDeviceInfo2GPlus::IsInTypeSetK, TypeInSetK},
        {"L", &IDeviceInfo2GPlus::IsInTypeSetL, TypeInSetL},
        {"P", &IDeviceInfo2GPlus::IsInTypeSetP, TypeInSetP},
        {"Q", &IDeviceInfo2GPlus::IsInTypeSetQ, TypeInSetQ},
        {"R", &IDeviceInfo2GPlus::IsInTypeSetR, TypeInSetR},
        {"S", &IDeviceInfo2GPlus::IsInTypeSetS, TypeInSetS},
        {"T", &IDeviceInfo2GPlus::IsInTypeSetT, TypeInSetT},
        {"T again", &IDeviceInfo2GPlus::IsInTypeSetTAgain, TypeInSetT},
        {"U", &IDeviceInfo2GPlus::IsInTypeSetU, TypeInSetU},
        {"V", &IDeviceInfo2GPlus::IsInTypeSetV, TypeInSetV},
        {"W", &IDeviceInfo2GPlus::IsInTypeSetW, TypeInSetW},
        {"X", &IDeviceInfo2GPlus::IsInTypeSetX, TypeInSetX},
        {"Y", &IDeviceInfo2GPlus::IsInTypeSetY, TypeInSetY},
        {"AA", &IDeviceInfo2GPlus::IsInTypeSetAA, IsInTypeSetAAByCode},
        {"AI", &IDeviceInfo2GPlus::IsInTypeSetAI, IsInTypeSetAAByCode},
        {"AB", &IDeviceInfo2GPlus::IsInTypeSetAB, TypeInSetAB},
        {"AC", &IDeviceInfo2GPlus::IsInTypeSetAC, TypeInSetAC},
        {"AD", &IDeviceInfo2GPlus::IsInTypeSetAD, TypeInSetAC},
        {"AF", &IDeviceInfo2GPlus::IsInTypeSetAF, TypeInSetAF},
        {"AG", &IDeviceInfo2GPlus::IsInTypeSetAG, TypeInSetAF},
        {"AH", &IDeviceInfo2GPlus::IsInTypeSetAH, TypeInSetAH},
        {"AJ", &IDeviceInfo2GPlus::IsInTypeSetAJ, TypeInSetAJ},
        {"AK", &IDeviceInfo2GPlus::IsInTypeSetAK, TypeInSetAK},
        {"O", [](const IDeviceInfo2GPlus& d) { return d.IsInTypeSetO(nullptr); }, TypeInSetO},
        {"type class 2", [](const IDeviceInfo2GPlus& d) { return d.GetTypeClass() == 2; },
         [](uint32_t c) { return TypeClass(c) == 2; }},
        {"type class 1", [](const IDeviceInfo2GPlus& d) { return d.GetTypeClass() == 1; },
         [](uint32_t c) { return TypeClass(c) == 1; }},
    };
    // Codes on either side of the sets' differences.
    for (uint32_t code : {410u, 420u, 431u, 440u, 451u, 550u, 600u, 611u, 612u, 615u, 800u, 2023u, 2119u, 5002u, 5013u,
                          5014u, 5015u, 5019u, 999u})
    {
        // One device answers the whole table for its code, so the queries must not depend on the
        // order in which they are asked.
        const Device device = MakeDevice(code);
        for (const Case& c : cases)
            EXPECT_EQ(c.query(*device.info), c.set(code)) << c.name << " for " << code;
    }
    // An empty identity is code 0.
    const Device fresh;
    EXPECT_TRUE(fresh->IsInTypeSetAC());
    EXPECT_FALSE(fresh->IsInTypeSetA());
    // Class 3 is neither of the two classes that the table compares, so it is checked by its
    // number here.
    EXPECT_EQ(fresh->GetTypeClass(), 3);
}

TEST(DeviceInfoTraits, QueriesThatFollowTheDevicesSettings)
{
    // "sys_tkk" starts at 1, so the set that asks for it to be 0 starts empty.
    EXPECT_FALSE(MakeDevice(420)->IsInTypeSetAE());
    EXPECT_TRUE(MakeDevice(420, {}, "HW", {{"sys_tkk", "0"}})->IsInTypeSetAE());
    // The setting alone is not enough: code 421 stays outside with the same 0 that lets code 420
    // in.
    EXPECT_FALSE(MakeDevice(421, {}, "HW", {{"sys_tkk", "0"}})->IsInTypeSetAE());

    // Three kinds of type: 450 follows the setting, 452 answers 1 even when the setting is 0, and
    // 2023 answers 0 without a setting in its buffer.
    EXPECT_EQ(MakeDevice(450)->GetTkkSupport(), 1);
    EXPECT_EQ(MakeDevice(450, {}, "HW", {{"sys_tkk", "0"}})->GetTkkSupport(), 0);
    EXPECT_EQ(MakeDevice(452, {}, "HW", {{"sys_tkk", "0"}})->GetTkkSupport(), 1);
    EXPECT_EQ(MakeDevice(2023)->GetTkkSupport(), 0);

    for (const auto& [code, expected] : std::vector<std::pair<uint32_t, uint8_t>>{{410, 1}, {5003, 1}, {5002, 0}})
    {
        const Device device = MakeDevice(code);
        EXPECT_EQ(device->GetSgsFlag(), 0) << code;
        device->SetSgsFlag(1);
        // The same value is set on each device, but the answer depends on the type: 5002 still
        // gives 0 after SetSgsFlag(1).
        EXPECT_EQ(device->GetSgsFlag(), expected) << code;
    }

    const Device display = MakeDevice(800);
    std::vector<SIdentityRecord> list;
    // The order of the rows matters. SetDispParam refuses -1 and keeps the old value, so after the
    // row with 3 that row would still answer true.
    for (const auto& [setting, expected] : std::vector<std::pair<int32_t, bool>>{{-1, false}, {0, false}, {3, true}})
    {
        display->SetDispParam(setting);
        EXPECT_EQ(display->IsInTypeSetN(), expected) << setting;
        EXPECT_EQ(display->IsInTypeSetM(nullptr), expected) << setting;
        EXPECT_EQ(display->IsInTypeSetM(&list), expected) << setting;
    }
}

TEST(DeviceInfoTraits, SlaveListsPassOverMarkedRecords)
{
    const std::vector<SIdentityRecord> slaves = {MakeIdentity(2030, 1), MakeIdentity(2100, 2), PassedOverSlave(2117),
                                                 MakeIdentity(2028, 3), PassedOverSlave(2100)};
    const Device master = MakeDevice(440, slaves);
    // Marked records are still kept among the device's slaves; leaving them out is the work of the
    // list queries below, not of reading the buffer.
    ASSERT_EQ(master->GetSlaves().size(), slaves.size());

    // Only the display slaves, and the list is emptied first.
    std::vector<SIdentityRecord> list = {MakeIdentity(9, 9)};
    EXPECT_TRUE(master->IsInTypeSetM(&list));
    // Of the five slaves, 2030 and 2028 remain: 2100 is no display slave, and the other two
    // records are marked. The record 9 put in beforehand is gone.
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{2030, 2028}));
    // The same master answers false without a list, so the true above came from its slaves and not
    // from code 440.
    EXPECT_FALSE(master->IsInTypeSetM(nullptr));

    // Appended to, call after call, for every master code.
    std::vector<SIdentityRecord> listed;
    EXPECT_FALSE(master->IsInTypeSetO(&listed));
    EXPECT_FALSE(master->IsInTypeSetO(&listed));
    // Three unmarked slaves are added per call, so two calls give six entries with the order
    // repeated.
    EXPECT_EQ(Codes(listed), (std::vector<uint32_t>{2030, 2100, 2028, 2030, 2100, 2028}));
    std::vector<SIdentityRecord> fromOther;
    // The return value follows the master code, true for 410 and false for 440, whatever was
    // appended.
    EXPECT_TRUE(MakeDevice(410, slaves)->IsInTypeSetO(&fromOther));
    EXPECT_EQ(Codes(fromOther), (std::vector<uint32_t>{2030, 2100, 2028}));

    // Without display slaves that count, the master's own answer, with an empty list.
    const Device onlyMarked = MakeDevice(460, {PassedOverSlave(2030), MakeIdentity(2100, 4)});
    list = {MakeIdentity(9, 9)};
    EXPECT_FALSE(onlyMarked->IsInTypeSetM(&list));
    EXPECT_TRUE(list.empty());

    // Another master leaves the list alone.
    list = {MakeIdentity(9, 9)};
    // Code 410 answers true by itself, and the record 9 survives even though this master has
    // display slaves.
    EXPECT_TRUE(MakeDevice(410, slaves)->IsInTypeSetM(&list));
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{9}));
}

TEST(DeviceInfoTraits, WiFiFromConnectionHardwareOrCode)
{
    struct Case
    {
        uint32_t code;
        int32_t connectionKind; // -1: not connected
        const char* hardware;
        bool canManage;
        const char* logged; // expected in the log, or null
    };
    // Codes 410 and 420 can manage WiFi with connection kind 2 or 3, or when the hardware text
    // names a known module; the match is case-sensitive, so "wifi=wf121" fails. Codes 421 and 5027
    // need neither, while 451 and 611 are refused even where, as for 451, both are present. Code
    // 999 is refused and logged as unknown.
    for (const Case& c : std::vector<Case>{
             {410, 3, "", true, nullptr},
             {420, 2, "", true, nullptr},
             {410, 0, "CPU=7 WiFi=blugiga rev 2", true, "Hardware info: CPU=7 WiFi=blugiga rev 2"},
             {420, -1, "WiFi=WF121", true, nullptr},
             {410, 0, "", false, "Bad hardware info: "},
             {410, 4, "wifi=wf121", false, "Bad hardware info: wifi=wf121"},
             {421, -1, "", true, nullptr},
             {5027, -1, "", true, nullptr},
             {451, 3, "WiFi=WF121", false, nullptr},
             {611, -1, "", false, nullptr},
             {999, 3, "WiFi=WF121", false, "Bad logger code 999"},
         })
    {
        const Device device = MakeDevice(c.code, {}, c.hardware);
        if (c.connectionKind >= 0)
            device->SetConnection(c.connectionKind, L"port", L"name", L"192.168.1.2");
        // Capturing starts after the device is built and connected, so messages from the setup
        // can't satisfy or spoil the checks.
        testsupport::LogCapture capture;
        EXPECT_EQ(device->PuoGestireWiFi(), c.canManage) << c.code << " " << c.hardware;
        const std::string log = capture.Finish();
        // A null expectation is still a check: the query must then log no "Bad " message.
        if (c.logged != nullptr)
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.code << " logged:\n" << log;
        else
            EXPECT_EQ(log.find("Bad "), std::string::npos) << c.code << " logged:\n" << log;
    }
}

TEST(DeviceInfoTraits, FamilyStoragesAndTheFlagOfTheLatestCameras)
{
    struct Case
    {
        uint32_t device;
        int32_t asked;
        bool same;
    };
    // The relation runs one way, from a member to its family's base code: 604 counts as 600 but
    // not as 601, and 615 counts as 613 but not the reverse.
    for (const Case& c : std::vector<Case>{{600, 600, true},
                                           {601, 600, true},
                                           {604, 600, true},
                                           {604, 601, false},
                                           {613, 613, true},
                                           {615, 613, true},
                                           {613, 615, false}})
        EXPECT_EQ(MakeDevice(c.device)->IsDeviceType(c.asked), c.same) << c.device << " asked as " << c.asked;

    std::vector<SDeviceMediaStorage> storages = {{"kept", "kept", L"kept"}};
    MakeDevice(613)->GetMediaStorages(storages);
    EXPECT_EQ(storages.size(), 1u);
    const Device twoMemories = MakeDevice(615);
    twoMemories->GetMediaStorages(storages);
    twoMemories->GetMediaStorages(storages);
    // Code 613 adds nothing, and 615 appends two storages per call without clearing, so the count
    // is 1 + 2 + 2 = 5. The check is an assertion because the indexes below rely on it.
    ASSERT_EQ(storages.size(), 5u);
    EXPECT_EQ(storages[0].recordedFolder, "kept");
    EXPECT_EQ(storages[1].mediaFolder, "media");
    EXPECT_EQ(storages[2].recordedFolder, "recorded_emmc");
    EXPECT_EQ(storages[2].displayName, L"Internal Memory");
    // Index 3 is the first entry of the second call, so it shows the SD card again after the
    // internal memory at index 2.
    EXPECT_EQ(storages[3].displayName, L"SD Card");

    // The ident buffer sets the flag for these cameras after its items.
    for (const auto& [code, flag] :
         std::vector<std::pair<uint32_t, uint8_t>>{{610, 0}, {611, 1}, {613, 1}, {615, 1}, {616, 0}})
        EXPECT_EQ(MakeDevice(code)->GetLmsuOkFlag(), flag) << code;
}
} // namespace
