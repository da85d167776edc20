/*
 * Checks the texts and addresses derived from a device's identity, user info and connection:
 * display names with their suffixes, the connection description and key, network names and video
 * stream URLs. Each case sets the inputs on a CDeviceInfo2G and compares the text handed back.
 * Expected model names come from INomiDevices, so the cases follow its table rather than spelling
 * the names out. After SetIdentity the display name is read only once RefreshDisplayName has run,
 * whereas SetUserInfo is followed by no such call.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"

#include "kel-lib-util-func/src/identity/nomi-devices.h"
#include "tests/support/device-ident/device-ident-builder.h"

#include <gtest/gtest.h>

#include <cwchar>

using testsupport::DeviceIdentBuilder;
using testsupport::MakeIdentity;

namespace
{
std::wstring Model(uint32_t code) { return INomiDevices::GetNomeStrumento(code, true); }

void Connect(CDeviceInfo2G& d, int32_t kind) { d.SetConnection(kind, L"path", L"Link", L"10.0.0.7"); }
} // namespace

TEST(DeviceNames, DisplayNameFromUserNameOrModel)
{
    CDeviceInfo2G d;
    d.SetIdentity(MakeIdentity(420, 1234));
    d.RefreshDisplayName();
    EXPECT_EQ(d.GetDisplayName(), Model(420) + L" ID 1234");
    SDeviceUserInfo info;
    info.device = L"Pit car";
    d.SetUserInfo(info);
    EXPECT_EQ(d.GetDisplayName(), L"Pit car");
    info.device.clear();
    d.SetUserInfo(info);
    EXPECT_EQ(d.GetDisplayName(), Model(420) + L" ID 1234");
}

TEST(DeviceNames, RemoteUnitsJoinTheNameOfTheirCarrier)
{
    // 2112 and 2119 are reached through another device; 2030 is not and adds nothing.
    ASSERT_FALSE(INomiDevices::GetNomeStrumentoRemotato(2112).empty());
    ASSERT_TRUE(INomiDevices::GetNomeStrumentoRemotato(2030).empty());
    // 2030 sits between the two that count, so the expected name also shows that a skipped slave
    // leaves no stray plus sign and that the order is kept.
    const std::vector<SIdentityRecord> slaves{MakeIdentity(2112, 1), MakeIdentity(2030, 2), MakeIdentity(2119, 3)};
    const std::wstring remotes =
        L"+" + INomiDevices::GetNomeStrumentoRemotato(2112) + L"+" + INomiDevices::GetNomeStrumentoRemotato(2119);

    const auto ident = DeviceIdentBuilder().Master(MakeIdentity(550, 77001)).Hardware("h").Slaves(slaves);
    CDeviceInfo2G carrier;
    carrier.AssegnaDaIdentitissima(ident.Bytes().data(), ident.Length(), nullptr);
    EXPECT_EQ(carrier.GetDisplayName(), Model(550) + remotes + L" ID 77001");

    // The same slaves under a 420 master leave the name bare: the master's code decides whether
    // they are added.
    const auto other = DeviceIdentBuilder().Master(MakeIdentity(420, 77002)).Hardware("h").Slaves(slaves);
    CDeviceInfo2G notCarrier;
    notCarrier.AssegnaDaIdentitissima(other.Bytes().data(), other.Length(), nullptr);
    EXPECT_EQ(notCarrier.GetDisplayName(), Model(420) + L" ID 77002");
}

TEST(DeviceNames, StatusAndConnectionSuffixes)
{
    CDeviceInfo2G d;
    d.SetIdentity(MakeIdentity(420, 55));
    d.RefreshDisplayName();
    const std::wstring base = Model(420) + L" ID 55";
    const struct
    {
        int32_t kind;
        const wchar_t* suffix;
    } kinds[] = {{-1, L""}, {0, L" (USB)"}, {1, L""}, {2, L" (WiFi)"}, {3, L" (Eth)"}, {4, L" (USB)"}, {5, L""}};
    // With bad set, kind 2 gives the base name, then [Bad CFG], then (WiFi): the status comes
    // before the connection. Kinds -1, 1 and 5 add nothing.
    for (uint8_t bad : {0, 1})
    {
        d.SetBadConfiguration(bad);
        const std::wstring status = base + (bad ? L" [Bad CFG]" : L"");
        std::wstring text;
        d.GetDisplayNameWithStatus(text);
        EXPECT_EQ(text, status);
        for (const auto& k : kinds)
        {
            Connect(d, k.kind);
            d.GetDisplayNameWithConnection(text);
            EXPECT_EQ(text, status + k.suffix) << k.kind;
        }
    }
}

TEST(DeviceNames, ConnectionDescriptionAndKey)
{
    CDeviceInfo2G d;
    d.SetIdentity(MakeIdentity(420, 9876));
    const std::wstring firmware = FormatIdentityFirmwareVersion(d.GetIdentity());
    ASSERT_FALSE(firmware.empty());
    std::wstring text;
    Connect(d, 2);
    d.GetConnectionDescription(text);
    EXPECT_EQ(text, L"Connected via Link at IP 10.0.0.7\nFirmware release " + firmware);
    // The address is still set, but kind 0 leaves it out of the description.
    Connect(d, 0);
    d.GetConnectionDescription(text);
    EXPECT_EQ(text, L"Connected via Link\nFirmware release " + firmware);
    d.SetBadConfiguration(1);
    d.GetConnectionDescription(text);
    EXPECT_EQ(text, L"Connected via Link\nFirmware release " + firmware +
                        L"\nThe device is running a bad configuration.\n"
                        L"Please send configuration again or try with a new one.");
    // The key joins link name, address, type code and serial. The bad configuration has no part in
    // it, and kind 0 does not drop the address here.
    d.GetConnectionKey(text);
    EXPECT_EQ(text, L"Link_10.0.0.7_420_9876");
}

TEST(DeviceNames, DeviceNetworkNames)
{
    // The serial is zero-padded to, or cut to its last, five or six digits depending on the type:
    // 421 turns 1234567 into 234567, while 590 turns 100000 into 00000. 615 borrows the T611
    // prefix, and 5005, 999 and 0 have no network name.
    const struct
    {
        uint32_t type;
        uint32_t serial;
        const wchar_t* name;
    } cases[] = {
        {410, 42, L"Kel-T410-00042"},
        {421, 1234567, L"Kel-T421-234567"},
        {436, 7, L"Kel-T436-000007"},
        {440, 4294967295u, L"Kel-T440-67295"},
        {590, 100000, L"Kel-T590-00000"},
        {611, 5, L"Kel-T611-000005"},
        {615, 5, L"Kel-T611-000005"},
        {5027, 999999, L"Kel-T5027-999999"},
        {5005, 1, L""},
        {999, 1, L""},
        {0, 1, L""},
    };
    for (const auto& c : cases)
    {
        CDeviceInfo2G d;
        d.SetIdentity(MakeIdentity(c.type, c.serial));
        std::wstring name = L"stale";
        d.GetDeviceNetworkName(name);
        EXPECT_EQ(name, c.name) << c.type;
        if (!name.empty())
        {
            EXPECT_TRUE(IsDeviceNetworkName(name)) << c.type;
        }
    }
}

TEST(DeviceNames, NetworkNameTest)
{
    // After Kel-ABC- there must be five or six characters, not necessarily digits: 12345x passes,
    // 1234 and 1234567 do not. After an accepted T code fewer will do, as in Kel-T5013-ab. A V may
    // follow the code 420, but an X may not.
    const struct
    {
        const wchar_t* name;
        bool device;
    } cases[] = {
        {L"Kel-ABC-12345", true},   {L"Kel-ABC-123456", true}, {L"Kel-ABC-1234", false},  {L"Kel-ABC-1234567", false},
        {L"XKel-ABC-12345", false}, {L"Kel-12345", false},     {L"Kel", false},           {L"", false},
        {L"Kel-T420-1234", true},   {L"Kel-T420V-abc", true},  {L"Kel-T999-abcd", false}, {L"Kel-ABC-12345x", true},
        {L"kel-ABC-12345", false},  {L"Kel-T5013-ab", true},   {L"Home network", false},  {L"Kel-T420X-abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDeviceNetworkName(c.name), c.device) << std::string(c.name, c.name + wcslen(c.name));

    CDeviceInfo2G d;
    d.SetConnection(2, L"", L"Kel-ABC-12345", L"");
    EXPECT_TRUE(d.IsConnectedToDeviceNetwork());
    d.SetConnection(2, L"", L"Office", L"");
    EXPECT_FALSE(d.IsConnectedToDeviceNetwork());
}

TEST(DeviceNames, VideoStreamAddresses)
{
    // 600 and 604 use a fixed address on port 8080 for the kinds tried, -1 and 0. 611 and 615 take
    // the connection's own address on port 9099 over kinds 2 and 3, and 613 gives nothing on kinds
    // 0 and 4.
    const struct
    {
        uint32_t type;
        int32_t kind;
        const char* url;
    } cases[] = {
        {600, -1, "rtsp://169.254.10.1:8080/h264"},
        {604, 0, "rtsp://169.254.10.1:8080/h264"},
        {602, 2, ""},
        {611, 2, "rtsp://10.0.0.7:9099/stream"},
        {615, 3, "rtsp://10.0.0.7:9099/stream"},
        {613, 0, ""},
        {613, 4, ""},
        {616, 2, ""},
        {420, 2, ""},
    };
    for (const auto& c : cases)
    {
        CDeviceInfo2G d;
        d.SetIdentity(MakeIdentity(c.type, 1));
        Connect(d, c.kind);
        std::string url = "stale";
        d.GetVideoStreamUrl(url);
        EXPECT_EQ(url, c.url) << c.type << " " << c.kind;
    }
    // The camera address is shared by all devices in the process; left changed, it would break the
    // 600 and 604 rows above on a repeated run.
    const std::string saved = FixedCameraAddress();
    SetFixedCameraAddress("169.254.3.4");
    CDeviceInfo2G camera;
    camera.SetIdentity(MakeIdentity(601, 1));
    std::string url;
    camera.GetVideoStreamUrl(url);
    EXPECT_EQ(url, "rtsp://169.254.3.4:8080/h264");
    SetFixedCameraAddress(saved);
}
