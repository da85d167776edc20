/*
 * Exercises the device object directly: its first values, clearing, identity checks, connections,
 * record lists and the user data shared between objects. For clearing, one helper turns the
 * visible state into a map of texts and another changes that state, so a fresh, a changed and a
 * cleared object can be compared member by member. Several setters report whether they changed or
 * accepted something, and the tests use those results along with the getters. User data belongs to
 * a record found by type code and serial number, so objects with equal identities see each other's
 * changes.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"

#include "tests/support/device-ident/device-ident-builder.h"
#include "tests/support/test-system.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using testsupport::DeviceIdentBuilder;
using testsupport::MakeIdentity;

namespace
{
// Narrows character by character, which suits the plain ASCII texts used here; wider characters
// would be cut.
std::string Text(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// What a caller can see of an object, member by member.
std::map<std::string, std::string> Observe(CDeviceInfo2G& d)
{
    std::map<std::string, std::string> seen;
    const auto put = [&](const char* name, auto value) { seen[name] = std::to_string(value); };
    put("type", GetIdentityDeviceCode(d.GetIdentity()));
    put("serial", GetIdentitySerialNumber(d.GetIdentity()));
    put("exclusive", d.GetExclusiveFlag());
    put("aux", d.GetAuxState());
    int32_t kind = 0;
    std::wstring path, name, address;
    uint64_t handle = 0;
    d.GetUsbConnection(kind, path, name, handle);
    // Both getters fill kind, path and name; the handle comes only from the first call and the
    // address only from this one.
    d.GetNetworkConnection(kind, path, name, address);
    put("kind", kind);
    put("handle", handle);
    seen["path"] = Text(path);
    seen["name"] = Text(name);
    seen["address"] = Text(address);
    put("masterSlaves", d.GetMasterSlaves().size());
    put("slaves", d.GetSlaves().size());
    seen["hardware"] = Text(d.GetHardwareInfo());
    put("badConfiguration", d.HasBadConfiguration());
    put("option1", d.GetOptionFlag1());
    put("option2", d.GetOptionFlag2());
    put("can", *d.GetCanSetting());
    put("rs232", *d.GetRs232Setting());
    put("kline", *d.GetKLineSetting());
    std::string folder;
    // Records whether the "media" entry exists, not its folder.
    put("pathMap", d.GetPathEntry("media", "", folder));
    put("firmwareLocked", d.IsFirmwareLocked());
    put("memoryLocked", d.IsMemoryLocked());
    put("logging", d.IsLoggingEnabled());
    put("nfc", d.GetNfcFlag());
    put("atp", d.GetAtpFlag());
    put("smv", d.GetSmvFlag());
    put("ftpa", d.GetFtpaFlag());
    put("lmsuOk", d.GetLmsuOkFlag());
    put("lmsuNow", d.GetLmsuNowFlag());
    put("dss", d.GetDssFlag());
    put("o3s", d.GetO3sFlag());
    put("stgaz", d.GetStgazFlag());
    put("swscal", d.GetSwscalFlag());
    put("cfgParam", d.GetCfgParam());
    put("dispParam", d.GetDispParam());
    put("odoTrigger", d.GetOdoTrigger());
    put("predRefLap", d.GetPredRefLap());
    // Only the presence of a parameter set is recorded, since its address would differ between
    // objects.
    put("parameters", d.GetParameters() != nullptr);
    put("userValue", d.GetUserValue());
    put("recordsA", d.GetRecordListA().size());
    put("recordsB", d.GetRecordListB().size());
    return seen;
}

// sys_tkk and sys_sgs are read through getters that depend on the type; the restore test checks
// them on a type that reports them.
void Dirty(CDeviceInfo2G& d)
{
    // The values are chosen to differ from a fresh object's and to pass the checks of the setters:
    // for instance 2 for the display parameter and 1 for the odometer trigger, both of which start
    // at -1. One slave comes with the master and another with the slave item, so both lists
    // change.
    const auto ident = DeviceIdentBuilder()
                           .Master(MakeIdentity(410, 77), {MakeIdentity(2030, 1)})
                           .Hardware("HW")
                           .Slaves({MakeIdentity(2028, 2)})
                           .Cff("iPTH", {{"media", "SD,rw"}})
                           .Cff("iLCK", {{"lck_fw", "1"}, {"lck_mem", "1"}})
                           .Cff("iSST", {{"sys_mem", "1"},
                                         {"sys_cer", "1"},
                                         {"sys_nfc", "1"},
                                         {"sys_atp", "1"},
                                         {"sys_smv", "1"},
                                         {"sys_lmsu_ok", "1"},
                                         {"sys_lmsu_now", "1"},
                                         {"sys_CAN", "5"},
                                         {"sys_RS232", "6"},
                                         {"sys_KLine", "7"},
                                         {"sys_dss", "1"},
                                         {"sys_o3s", "1"},
                                         {"sys_stgaz", "1"},
                                         {"sys_swscal", "1"},
                                         {"sys_cfg_par", "9"},
                                         {"sys_disp_par", "2"},
                                         {"sys_odotrg", "1"},
                                         {"sys_predreflap", "1"},
                                         {"sys_ftpa", "1"}})
                           .Item("iPRL", std::string("GRP,KEY,TXT,TYPE,VAL,DEF,VALS\nG,k,t,s,v,\n"));
    bool otherNetwork = true;
    d.AssegnaDaIdentitissima(ident.Bytes().data(), ident.Length(), &otherNetwork);
    d.SetExclusiveFlag(true);
    d.SetAuxState(3);
    // This one call changes kind, path, name and handle, and also the address, which reads "USB"
    // after it.
    d.SetUsbConnection(0, L"port", L"usb name", 99);
    d.SetOptionFlag1(1);
    d.SetOptionFlag2(1);
    d.SetUserValue(8);
    const SDeviceRecord36 record{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    // The braces build a span of one record from a pointer and a count.
    d.SetRecordListA({&record, 1});
    d.SetRecordListB({&record, 1});
}
} // namespace

TEST(DeviceInfo, FreshObject)
{
    CDeviceInfo2G d;
    EXPECT_TRUE(IsIdentityRecordValid(d.GetIdentity()));
    EXPECT_EQ(GetIdentityDeviceCode(d.GetIdentity()), 0u);
    // Starts at 5 to show that a refused query still writes -1 to the caller's variable.
    int32_t index = 5;
    EXPECT_FALSE(d.GetNetworkIndex(index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(d.IsWiFiConnection());
    EXPECT_EQ(d.GetCfgParam(), -1);
    EXPECT_EQ(d.GetDispParam(), -1);
    EXPECT_EQ(d.GetOdoTrigger(), -1);
    EXPECT_EQ(d.GetLmsuOkFlag(), 0);
    EXPECT_EQ(d.IsCleared(), 0);
    // The number is drawn rather than fixed, so only its range, 0 to 32767, can be checked.
    EXPECT_GE(d.GetInstanceNumber(), 0);
    EXPECT_LE(d.GetInstanceNumber(), 32767);
    EXPECT_EQ(d.GetParameters(), nullptr);
    // The three bus settings are handed out as neighbours.
    EXPECT_EQ(d.GetRs232Setting(), d.GetCanSetting() + 1);
    // Callers can therefore step from the CAN pointer to the other two settings, so the three
    // members must keep this order and stay adjacent.
    EXPECT_EQ(d.GetKLineSetting(), d.GetCanSetting() + 2);

    const std::unique_ptr<IDeviceInfo2GPlus> made(CreateDeviceInfo2G());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetOdoTrigger(), -1);
}

TEST(DeviceInfo, ClearRestoresEveryMember)
{
    CDeviceInfo2G fresh;
    const auto initial = Observe(fresh);

    CDeviceInfo2G d;
    Dirty(d);
    const auto dirty = Observe(d);
    // Guards the test itself: a member that Dirty left at its first value would pass the later
    // comparison without proving that the clear restores it.
    for (const auto& [name, value] : initial)
        EXPECT_NE(dirty.at(name), value) << name << " was not changed before the clear";

    d.SetCleared(0);
    EXPECT_EQ(d.IsCleared(), 0);
    EXPECT_EQ(Observe(d), dirty) << "clearing with 0 only stores the flag";

    d.SetCleared(1);
    EXPECT_EQ(d.IsCleared(), 1);
    const auto cleared = Observe(d);
    for (const auto& [name, value] : initial)
        EXPECT_EQ(cleared.at(name), value) << name;
    // The setter returns whether the value changed, so false for 0 means 0 was already stored.
    // GetNetworkIndex can't tell this, as it gives -1 without a network connection.
    EXPECT_FALSE(d.SetNetworkIndex(0)) << "the network index is back to 0";

    // The flags whose getters depend on the type: back to their first values.
    d.SetIdentity(MakeIdentity(420, 1));
    EXPECT_EQ(d.GetLmsuOkFlag(), 0);
    CDeviceInfo2G tkk;
    tkk.SetIdentity(MakeIdentity(410, 1));
    // Each flag is set away from its first value, which is 1 for this one and 0 for the next.
    tkk.SetTkkFlag(0);
    tkk.SetSgsFlag(1);
    tkk.SetCleared(1);
    // Clearing also drops the identity, and both getters answer by type, so the type must be set
    // again before they can be compared.
    tkk.SetIdentity(MakeIdentity(410, 1));
    // A new object with the same identity supplies the expected answers, so the test doesn't
    // repeat the default values.
    CDeviceInfo2G reference;
    reference.SetIdentity(MakeIdentity(410, 1));
    EXPECT_EQ(tkk.GetTkkSupport(), reference.GetTkkSupport());
    EXPECT_EQ(tkk.GetSgsFlag(), reference.GetSgsFlag());
}

TEST(DeviceInfo, ClearKeepsTheSharedRecordAndDrawsAnInstanceNumber)
{
    CDeviceInfo2G d;
    d.SetIdentity(MakeIdentity(420, 424242));
    SDeviceUserInfo info;
    info.device = L"kept";
    d.SetUserInfo(info);
    d.SetCleared(1);
    // The clear empties the identity, so the old type and serial must be set again before the
    // object finds the same shared record.
    d.SetIdentity(MakeIdentity(420, 424242));
    EXPECT_EQ(d.GetUserInfo().device, L"kept");
    EXPECT_GE(d.GetInstanceNumber(), 0);
    EXPECT_LE(d.GetInstanceNumber(), 32767);
}

TEST(DeviceInfo, ExclusiveFlagAndNetworkIndexReportChanges)
{
    CDeviceInfo2G d;
    // The result tells whether the flag changed, not its new value: a repeated true gives false,
    // and a switch back to false gives true.
    EXPECT_TRUE(d.SetExclusiveFlag(true));
    EXPECT_FALSE(d.SetExclusiveFlag(true));
    EXPECT_EQ(d.GetExclusiveFlag(), 1);
    EXPECT_TRUE(d.SetExclusiveFlag(false));
    EXPECT_EQ(d.GetExclusiveFlag(), 0);

    EXPECT_TRUE(d.SetNetworkIndex(5));
    EXPECT_FALSE(d.SetNetworkIndex(5));
    const struct
    {
        int32_t kind;
        bool reported;
    } kinds[] = {{-1, false}, {0, false}, {2, true}, {3, true}, {4, false}};
    // The index 5 is set once, before any connection. It stays stored while the kind changes and
    // is reported only for kinds 2 and 3; the others yield -1.
    for (const auto& k : kinds)
    {
        d.SetConnection(k.kind, L"p", L"n", L"10.0.0.2");
        int32_t index = 0;
        EXPECT_EQ(d.GetNetworkIndex(index), k.reported) << k.kind;
        EXPECT_EQ(index, k.reported ? 5 : -1) << k.kind;
        EXPECT_EQ(d.IsWiFiConnection(), k.kind == 2);
    }
}

TEST(DeviceInfo, Connections)
{
    CDeviceInfo2G d;
    d.SetConnection(3, L"path", L"net", L"10.1.1.1");
    // The handle needs more than 32 bits, so narrowing it anywhere on the way would show. The call
    // also replaces the kind, path and name of the network connection.
    d.SetUsbConnection(4, L"usb path", L"usb", 0x123456789ABCull);
    int32_t kind = 0;
    std::wstring path, name, address;
    uint64_t handle = 0;
    d.GetUsbConnection(kind, path, name, handle);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(path, L"usb path");
    EXPECT_EQ(name, L"usb");
    EXPECT_EQ(handle, 0x123456789ABCull);
    d.SetConnection(2, L"wifi path", L"wifi", L"192.168.0.9");
    d.GetNetworkConnection(kind, path, name, address);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(address, L"192.168.0.9");
    d.GetUsbConnection(kind, path, name, handle);
    EXPECT_EQ(handle, 0x123456789ABCull) << "a network connection keeps the handle";
    d.SetUsbConnection(0, L"p", L"n", 1);
    d.GetNetworkConnection(kind, path, name, address);
    // A USB connection has no network address, so the address getter gives a fixed text in its
    // place.
    EXPECT_EQ(address, L"USB");
}

TEST(DeviceInfo, IdentitySetters)
{
    const SIdentityRecord good = MakeIdentity(420, 9);
    const struct
    {
        const char* what;
        SIdentityRecord record;
        bool taken;
    } cases[] = {
        {"valid", good, true},
        {"version 2", MakeIdentity(420, 9, 2), false},
        {"bad checksum", testsupport::MakeDamagedIdentity(420, 9), false},
    };
    for (const auto& c : cases)
    {
        for (int setter = 0; setter < 3; ++setter)
        {
            // Each setter gets a new object, so a record taken by one can't hide a refusal by the
            // next.
            CDeviceInfo2G d;
            const auto bytes = testsupport::RecordBytes({c.record});
            const bool result = setter == 0   ? d.SetIdentity(c.record)
                                : setter == 1 ? d.SetIdentityCopy(c.record)
                                              : d.SetIdentityFromBytes(bytes);
            EXPECT_EQ(result, c.taken) << c.what << " setter " << setter;
            // A refused record leaves the empty identity in place, hence serial 0.
            EXPECT_EQ(GetIdentitySerialNumber(d.GetIdentityRef()), c.taken ? 9u : 0u) << c.what;
        }
    }
    CDeviceInfo2G d;
    auto bytes = testsupport::RecordBytes({good});
    bytes.push_back(0);
    EXPECT_TRUE(d.SetIdentityFromBytes(bytes)) << "bytes past the first 64 are not read";
    // One byte short of a 64-byte record, so nothing may be taken from it.
    bytes.resize(63);
    CDeviceInfo2G shortOne;
    EXPECT_FALSE(shortOne.SetIdentityFromBytes(bytes));
}

TEST(DeviceInfo, SameDeviceSlavesAndTypeLists)
{
    CDeviceInfo2G a, b, c;
    a.SetIdentity(MakeIdentity(420, 1));
    b.SetIdentity(MakeIdentity(420, 1));
    c.SetIdentity(MakeIdentity(420, 2));
    EXPECT_TRUE(a.IsSameDevice(&b));
    EXPECT_FALSE(a.IsSameDevice(&c));
    EXPECT_FALSE(a.IsSameDevice(nullptr));

    // Without slaves the search gives 0xFFFFFFFF, the same value as for a type code that is not
    // found.
    EXPECT_EQ(a.FindSlaveIndex(MakeIdentity(2028, 1)), 0xFFFFFFFFu);
    const auto ident =
        DeviceIdentBuilder().Slaves({MakeIdentity(2028, 1), MakeIdentity(2030, 2), MakeIdentity(2030, 3)});
    a.AssegnaDaIdentitissima(ident.Bytes().data(), ident.Length(), nullptr);
    // Only the type code is compared: serial 99 matches no slave, yet the first 2030 is found, at
    // position 2.
    EXPECT_EQ(a.FindSlaveIndex(MakeIdentity(2030, 99)), 2u) << "the first of the type code, counted from 1";
    EXPECT_EQ(a.FindSlaveIndex(MakeIdentity(2117, 1)), 0xFFFFFFFFu);

    // An empty list sets no restriction, so it accepts the type; otherwise the code must be
    // listed.
    EXPECT_TRUE(c.IsTypeInList({}));
    EXPECT_TRUE(c.IsTypeInList({410, 420}));
    EXPECT_FALSE(c.IsTypeInList({410, 421}));
}

TEST(DeviceInfo, RecordLists)
{
    CDeviceInfo2G d;
    const SDeviceRecord36 one{{1}}, two{{2}}, three{{3}};
    const SDeviceRecord36 list[] = {one, two};
    // Both lists must behave alike, so the lambdas pick list A or B and the same steps run for
    // each.
    for (bool b : {false, true})
    {
        // Taken once, while the list is empty, and expected to show later changes, so the getter
        // must hand out the object's own list.
        const auto& records = b ? d.GetRecordListB() : d.GetRecordListA();
        const auto set = [&](std::span<const SDeviceRecord36> r) { b ? d.SetRecordListB(r) : d.SetRecordListA(r); };
        const auto setOne = [&](uint32_t i, const SDeviceRecord36& r) { b ? d.SetRecordB(i, r) : d.SetRecordA(i, r); };
        set(list);
        setOne(1, three);
        // Index 2 is one past the end of a list of two. It and 0xFFFFFFFF are ignored: the list
        // neither grows nor changes.
        setOne(2, three);
        setOne(0xFFFFFFFFu, three);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].values[0], 1u);
        EXPECT_EQ(records[1].values[0], 3u);
        set({});
        EXPECT_TRUE(records.empty());
    }
    EXPECT_TRUE(IsRecordEmpty(SDeviceRecord36{}));
    // The last of the nine values alone makes a record count as filled, so all of them have to be
    // looked at.
    EXPECT_FALSE(IsRecordEmpty(SDeviceRecord36{{0, 0, 0, 0, 0, 0, 0, 0, 1}}));
}

TEST(DeviceInfo, SettersThatCheckTheirValue)
{
    CDeviceInfo2G d;
    const struct
    {
        int32_t value;
        int32_t disp;
        int32_t odo;
        uint8_t predRefLap;
    } cases[] = {
        {0, 0, 0, 0}, {1, 1, 1, 1}, {3, 3, 1, 0}, {4, 3, 1, 0}, {-1, 3, -1, 0}, {2, 2, -1, 0}, {-2, 2, -1, 0},
    };
    // One object runs through the rows in order, so a refused value shows what the row before
    // left. The display parameter takes 0 to 3: 4 leaves 3 in place, and -1 does too. The trigger
    // takes -1 to 1: 3 and 4 leave 1, then 2 leaves -1. The lap flag has no such memory; it is 1
    // for the value 1 and 0 otherwise.
    for (const auto& c : cases)
    {
        d.SetDispParam(c.value);
        d.SetOdoTrigger(c.value);
        d.SetPredRefLap(c.value);
        EXPECT_EQ(d.GetDispParam(), c.disp) << c.value;
        EXPECT_EQ(d.GetOdoTrigger(), c.odo) << c.value;
        EXPECT_EQ(d.GetPredRefLap(), c.predRefLap) << c.value;
    }
}

TEST(DeviceInfo, SharedRecordsByTypeAndSerial)
{
    // Type codes from 2^31 on must not reach the serial half of the key.
    EXPECT_EQ(DeviceSharedInfoKey(0x80000001u, 7), 0x8000000100000007ull);
    EXPECT_EQ(DeviceSharedInfoKey(1, 0xFFFFFFFFu), 0x00000001FFFFFFFFull);

    CDeviceInfo2G a, b, other;
    a.SetIdentity(MakeIdentity(0x80000001u, 31337));
    b.SetIdentity(MakeIdentity(0x80000001u, 31337));
    other.SetIdentity(MakeIdentity(0x80000001u, 31338));
    // Serial 31337 is 0x7A69, which forms the lower half.
    EXPECT_EQ(a.GetSharedInfoKey(), 0x8000000100007A69ull);
    // Equal keys lead to the very same record, not to equal copies, which is why a change made
    // through one object shows in the other.
    EXPECT_EQ(a.GetSharedInfo(), b.GetSharedInfo());
    EXPECT_NE(a.GetSharedInfo(), other.GetSharedInfo());

    SDeviceUserInfo info;
    info.device = L"Pit car";
    info.pilota = L"Driver";
    a.SetUserInfo(info);
    EXPECT_EQ(b.GetUserInfo().pilota, L"Driver");
    EXPECT_EQ(b.GetDisplayName(), L"Pit car");
    EXPECT_TRUE(other.GetUserInfo().pilota.empty());

    // The flag is part of the shared record too: set through b, it is seen through a, while the
    // other serial keeps its 1.
    b.SetSharedFlag(0);
    EXPECT_EQ(a.GetSharedFlag(), 0);
    EXPECT_EQ(other.GetSharedFlag(), 1);

    // A device whose identity changes moves to the record of its new key.
    b.SetIdentity(MakeIdentity(0x80000001u, 31338));
    EXPECT_TRUE(b.GetUserInfo().pilota.empty());
}

TEST(DeviceInfo, ParameterForwardingWithoutASet)
{
    CDeviceInfo2G d;
    EXPECT_FALSE(d.SaveParameters(L"unused.csv")) << "no set: nothing to save";
    // Without a parameter set this has nothing to clear and must simply return.
    d.ClearChangedParameters();
    // Starts with old text to show that the call empties the string rather than leaving it alone.
    std::string text = "old";
    d.GetChangedParametersText(text);
    EXPECT_TRUE(text.empty());
}

TEST(DeviceInfo, FormatTmText)
{
    const std::tm t = testsupport::UtcTime(1772694489); // 2026-03-05 07:08:09
    std::string text;
    // A tm counts months from 0 and years from 1900, so month 2 and year 126 must come out as 3
    // and 2026. The day comes first, and no number is padded with zeros.
    FormatTmText(t, text);
    EXPECT_EQ(text, "5-3-2026 7:8:9");
}
