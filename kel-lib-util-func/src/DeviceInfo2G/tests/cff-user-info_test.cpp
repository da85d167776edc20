/*
 * Checks that the seven user texts of a device survive the ways they travel: as a section of
 * bytes, in a CSV parameter set, in the record that devices of equal identity share, and in a
 * file. Sample supplies the texts, ReadBack turns bytes into a record again, and ExpectSame
 * compares the two. What one device sets is seen by a later device with the same identity, so the
 * tests here take different identity numbers to stay independent.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/cff-user-info.h"

#include "kel-lib-util-func/src/DeviceInfo2G/csv-param-values.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"
#include "tests/support/device-ident/device-ident-builder.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <memory>

using testsupport::MakeIdentity;

namespace
{
SDeviceUserInfo Sample()
{
    // Beyond ASCII, and beyond 16 bits in one text.
    return {L"Gerät Nº1", L"Zoë", L"Äpfel 車", L"Coppa d'Italia", L"Circuito", L"Gara", L"Kart \U0001F3CE"};
}

// Compares field by field, so that a failure names the text that differs and the remaining fields
// are still checked.
void ExpectSame(const SDeviceUserInfo& a, const SDeviceUserInfo& b)
{
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.pilota, b.pilota);
    EXPECT_EQ(a.veicolo, b.veicolo);
    EXPECT_EQ(a.campionato, b.campionato);
    EXPECT_EQ(a.venue_type, b.venue_type);
    EXPECT_EQ(a.desired_racem, b.desired_racem);
    EXPECT_EQ(a.vehicle_type, b.vehicle_type);
}

// The reader is given a pointer into bytes, which must therefore outlive it. It does: the reader
// is destroyed on return, while the caller still holds the vector.
SDeviceUserInfo ReadBack(const std::vector<uint8_t>& bytes)
{
    const std::unique_ptr<ICffUserInfoReader> reader(CreateCffUserInfoReader(bytes.data(), bytes.size()));
    return ReadUserInfo(*reader);
}
} // namespace

TEST(UserInfoSection, WrittenAndReadBack)
{
    const std::vector<uint8_t> section = testsupport::UserInfoSection(Sample());
    const std::string text(section.begin(), section.end());
    EXPECT_EQ(text.rfind("<hUSR ", 0), 0u) << "a text atom named USR ";
    // The items stand in their order.
    size_t at = 0;
    for (const char* key :
         {"device=", "pilota=", "veicolo=", "campionato=", "venue_type=", "desired_racem=", "vehicle_type="})
    {
        // The search resumes where the previous key was found, so a key that stands too early
        // gives npos even though it is in the section.
        const size_t next = text.find(key, at);
        ASSERT_NE(next, std::string::npos) << key;
        at = next;
    }
    ExpectSame(ReadBack(section), Sample());
}

TEST(UserInfoSection, MissingKeysReadEmpty)
{
    const auto onlyVehicle = testsupport::CffText({{"veicolo", "Kart"}});
    const SDeviceUserInfo info = ReadBack(onlyVehicle);
    EXPECT_EQ(info.veicolo, L"Kart");
    ExpectSame(info, SDeviceUserInfo{L"", L"", L"Kart", L"", L"", L"", L""});

    const std::unique_ptr<ICffUserInfoReader> empty(CreateCffUserInfoReader(nullptr, 0));
    // Starts filled, to show that a getter on a reader without data succeeds and also clears the
    // text, rather than leaving the old one.
    std::wstring text = L"stale";
    EXPECT_TRUE(empty->GetDevice(text));
    EXPECT_TRUE(text.empty());
}

TEST(UserInfoSection, SetUserInfoFillsACsvSetAndTheSharedRecord)
{
    CDeviceInfo2G d;
    d.SetIdentity(MakeIdentity(420, 920001));
    // The rows start with the value "a", which differs from the texts of Sample, so a match below
    // can only come from SetUserInfo.
    d.SetParameterListText("GRP,KEY,TXT,TYPE,VAL,DEF,VALS\n"
                           "User,device,D,s,a,,\nUser,pilota,P,s,a,,\nUser,veicolo,V,s,a,,\n"
                           "User,campionato,C,s,a,,\nUser,venue_type,VT,s,a,,\nUser,desired_racem,R,s,a,,\n"
                           "User,vehicle_type,T,s,a,,\n");
    d.SetUserInfo(Sample());
    auto* csv = dynamic_cast<ICsvParamValues*>(d.GetParameters());
    ASSERT_NE(csv, nullptr);
    SDeviceUserInfo stored;
    csv->GetValueByKey(L"User", "device", stored.device);
    csv->GetValueByKey(L"User", "pilota", stored.pilota);
    csv->GetValueByKey(L"User", "veicolo", stored.veicolo);
    csv->GetValueByKey(L"User", "campionato", stored.campionato);
    csv->GetValueByKey(L"User", "venue_type", stored.venue_type);
    csv->GetValueByKey(L"User", "desired_racem", stored.desired_racem);
    csv->GetValueByKey(L"User", "vehicle_type", stored.vehicle_type);
    ExpectSame(stored, Sample());

    // The twin gets neither a parameter list nor user info. What it returns can only have come
    // through the identity it shares with d.
    CDeviceInfo2G twin;
    twin.SetIdentity(MakeIdentity(420, 920001));
    ExpectSame(twin.GetUserInfo(), Sample());
    EXPECT_EQ(twin.GetDisplayName(), Sample().device);
}

TEST(UserInfoSection, UserInfoFileRoundTrip)
{
    testsupport::TempDir dir;
    CDeviceInfo2G d;
    d.SetIdentity(MakeIdentity(420, 920101));
    d.SetUserInfo(Sample());
    const std::wstring path = dir.wstr() + L"user-info.cff";
    // The old file is far longer than a section, so writing over its start without cutting it
    // would leave a tail of x and a size of 100000.
    dir.Write("user-info.cff", std::string(100000, 'x'));
    d.WriteUserInfoFile(path);
    const std::string written = dir.Read("user-info.cff");
    ASSERT_LT(written.size(), 100000u) << "an existing file is replaced";
    ExpectSame(ReadBack(std::vector<uint8_t>(written.begin(), written.end())), Sample());

    // A buffer from a file reaches the device as the ident item does.
    CDeviceInfo2G other;
    // The identity differs from that of d; with the same one the texts would already be there
    // before the buffer is read.
    other.SetIdentity(MakeIdentity(420, 920102));
    ReadUserInfoBuffer(other, reinterpret_cast<const uint8_t*>(written.data()), written.size());
    ExpectSame(other.GetUserInfo(), Sample());

    // A path that cannot be written is passed over without an exception, and the folder is not
    // created for it.
    d.WriteUserInfoFile(dir.wstr() + L"no-such-folder/user-info.cff");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no-such-folder"));
}

TEST(UserInfoSection, WriterTextsStayAfterBuilding)
{
    const std::unique_ptr<ICffUserInfoWriter> writer(CreateCffUserInfoWriter());
    writer->SetPilota(L"first");
    uint64_t length = 0;
    ASSERT_NE(writer->BuildBuffer(length), nullptr);
    writer->SetDevice(L"second");
    // The second build must hold the text set before the first build as well as the one set after
    // it. length is read only after this call, as the size belongs to the newest buffer.
    const uint8_t* again = writer->BuildBuffer(length);
    ASSERT_NE(again, nullptr);
    const SDeviceUserInfo info = ReadBack(std::vector<uint8_t>(again, again + length));
    EXPECT_EQ(info.pilota, L"first");
    EXPECT_EQ(info.device, L"second");
}
