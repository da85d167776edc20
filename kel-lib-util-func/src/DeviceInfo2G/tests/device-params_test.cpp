/*
 * Checks how a device's parameter set, read from a CSV list or from XML settings, feeds the WiFi
 * configuration and user texts kept for that device, and how changes travel back. Loading a set
 * fills the shared record; SetWiFiConfig writes to the record and to a CSV set, while SetUserInfo
 * leaves a loaded XML set as it was. The record goes with the identity rather than the object, so
 * the tests use separate serials and call Device before they load or store. Reloading replaces the
 * set but does not take the user texts again.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/csv-param-values.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"
#include "kel-lib-util-func/src/DeviceInfo2G/xml-param-settings.h"

#include "kel-lib-util-func/src/identity/nomi-devices.h"
#include "tests/support/device-ident/device-ident-builder.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <span>

using testsupport::MakeIdentity;

namespace
{
const std::string kHeader = "GRP,KEY,TXT,TYPE,VAL,DEF,VALS\n";

// Rows follow the header's column order, so the fifth field is the value. The passwords pw;1 and
// ap=2 hold punctuation that has to come through unchanged. Contrast is the one row outside the
// three groups that turn out not selectable; its last three fields, 0,10,1, fill VALS across
// further commas.
const std::string kFullList = kHeader + "Configuration,wifi_pwr,WiFi power,s,AUTO,,\n"
                                        "WiFi,wf_mode,Mode,s,in,,\n"
                                        "WiFi,wf_ssid,Network,s,Pit lane,,\n"
                                        "WiFi,wf_pwd,Password,s,pw;1,,\n"
                                        "WiFi,wf_apw,AP password,s,ap=2,,\n"
                                        "User,campionato,Championship,s,Winter cup,,\n"
                                        "User,pilota,Driver,s,Ann,,\n"
                                        "User,venue_type,Venue,s,Oval,,\n"
                                        "User,veicolo,Vehicle,s,Kart 7,,\n"
                                        "User,desired_racem,Race mode,s,Sprint,,\n"
                                        "User,vehicle_type,Vehicle type,s,Kart,,\n"
                                        "User,device,Device,s,Blue box,,\n"
                                        "Display,contrast,Contrast,i,5,3,0,10,1,\n";

// Each test its own device, so that the shared records do not meet.
CDeviceInfo2G& Device(CDeviceInfo2G& d, uint32_t serial)
{
    // The identity has to be set before a list is loaded, as it picks the shared record; returning
    // d lets the load follow in one expression.
    d.SetIdentity(MakeIdentity(420, serial));
    return d;
}

std::span<const uint8_t> Bytes(const std::string& text)
{
    // The span borrows the string's memory, so the string has to outlive its use; a temporary
    // lasts just to the end of the full call expression.
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

int32_t Power(CDeviceInfo2G& d)
{
    int32_t power = 0;
    d.GetWiFiConfig(power);
    return power;
}
} // namespace

TEST(DeviceParameters, CsvListFillsWiFiAndUserTexts)
{
    CDeviceInfo2G d;
    Device(d, 910001).SetParameterListText(kFullList);
    int32_t power = 0;
    const SDeviceWiFiConfig& wifi = d.GetWiFiConfig(power);
    EXPECT_EQ(power, 3);
    EXPECT_EQ(wifi.mode, 1);
    EXPECT_EQ(wifi.ssid, L"Pit lane");
    EXPECT_EQ(wifi.password, L"pw;1");
    EXPECT_EQ(wifi.apPassword, L"ap=2");
    const SDeviceUserInfo& user = d.GetUserInfo();
    EXPECT_EQ(user.campionato, L"Winter cup");
    EXPECT_EQ(user.pilota, L"Ann");
    EXPECT_EQ(user.venue_type, L"Oval");
    EXPECT_EQ(user.veicolo, L"Kart 7");
    EXPECT_EQ(user.desired_racem, L"Sprint");
    EXPECT_EQ(user.vehicle_type, L"Kart");
    EXPECT_EQ(user.device, L"Blue box");
    EXPECT_EQ(d.GetDisplayName(), L"Blue box");

    // The same from bytes, as the ident buffer hands it over.
    CDeviceInfo2G fromBytes;
    Device(fromBytes, 910002).SetParameterListBytes(Bytes(kFullList).data(), static_cast<uint32_t>(kFullList.size()));
    EXPECT_EQ(fromBytes.GetUserInfo().device, L"Blue box");
}

TEST(DeviceParameters, WiFiPowerTexts)
{
    // Only the exact upper-case ON and AUTO count; lower-case on and x both read as 2, the same as
    // OFF. A list without the key gives -1 instead.
    const struct
    {
        const char* value;
        int32_t power;
    } cases[] = {{"ON", 1}, {"OFF", 2}, {"on", 2}, {"AUTO", 3}, {"x", 2}, {nullptr, -1}};
    uint32_t serial = 910100;
    for (const auto& c : cases)
    {
        CDeviceInfo2G d;
        // Power 1 is stored first, so a 2, 3 or -1 afterwards can only come from the loaded list.
        Device(d, ++serial).SetWiFiConfig(SDeviceWiFiConfig{}, 1);
        d.SetParameterListText(kHeader +
                               (c.value ? std::string("Configuration,wifi_pwr,P,s,") + c.value + ",,\n" : ""));
        EXPECT_EQ(Power(d), c.power) << (c.value ? c.value : "(absent)");
    }
}

TEST(DeviceParameters, WiFiConfigurationIsTakenOnlyWhole)
{
    CDeviceInfo2G d;
    // The text ap is mode 0, the same number a reset configuration has, so apPassword is what
    // shows that this list was taken.
    Device(d, 910201).SetParameterListText(kHeader + "WiFi,wf_mode,M,s,ap,,\nWiFi,wf_ssid,S,s,n,,\n"
                                                     "WiFi,wf_pwd,P,s,p,,\nWiFi,wf_apw,A,s,a,,\n");
    int32_t power = 0;
    EXPECT_EQ(d.GetWiFiConfig(power).mode, 0);
    EXPECT_EQ(d.GetWiFiConfig(power).apPassword, L"a");

    // This list says in, which would be mode 1, but it lacks wf_apw. Neither its own values nor
    // those of the first list remain: ssid n was in both and still comes back empty.
    d.SetParameterListText(kHeader + "WiFi,wf_mode,M,s,in,,\nWiFi,wf_ssid,S,s,n,,\nWiFi,wf_pwd,P,s,p,,\n");
    const SDeviceWiFiConfig& wifi = d.GetWiFiConfig(power);
    EXPECT_EQ(wifi.mode, 0) << "without wf_apw the configuration stays reset";
    EXPECT_TRUE(wifi.ssid.empty());
    EXPECT_TRUE(wifi.password.empty());
}

TEST(DeviceParameters, UserKeysChangeOnlyTheirTexts)
{
    CDeviceInfo2G d;
    Device(d, 910301);
    SDeviceUserInfo info;
    info.veicolo = L"old vehicle";
    d.SetUserInfo(info);
    // The list has just one User row; texts without a row keep their value, here the vehicle
    // stored beforehand.
    d.SetParameterListText(kHeader + "User,pilota,Driver,s,Bea,,\n");
    EXPECT_EQ(d.GetUserInfo().pilota, L"Bea");
    EXPECT_EQ(d.GetUserInfo().veicolo, L"old vehicle");
    EXPECT_EQ(d.GetDisplayName(), INomiDevices::GetNomeStrumento(420, true) + L" ID 910301");
    d.SetParameterListText(kHeader + "User,device,Device,s,Named,,\n");
    EXPECT_EQ(d.GetDisplayName(), L"Named");
}

TEST(DeviceParameters, UserFacingGroupsAreNotSelectable)
{
    CDeviceInfo2G d;
    Device(d, 910401).SetParameterListText(kFullList);
    IParamValues* set = d.GetParameters();
    ASSERT_NE(set, nullptr);
    for (const wchar_t* group : {L"WiFi", L"User", L"Configuration"})
    {
        std::vector<IParamValue*> params;
        ASSERT_TRUE(set->GetGroupParams(group, params, nullptr));
        for (IParamValue* p : params)
            EXPECT_FALSE(p->IsSelectable()) << p->GetText().size();
    }
    // The Driver row was loaded with the User group, but FindParameter passes over parameters that
    // are not selectable.
    EXPECT_EQ(d.FindParameter(L"User", L"Driver"), nullptr);
    IParamValue* contrast = d.FindParameter(L"Display", L"Contrast");
    ASSERT_NE(contrast, nullptr);
    EXPECT_TRUE(contrast->IsSelectable());
    EXPECT_EQ(d.FindParameter(L"Display", L"contrast"), nullptr) << "texts compare exactly";

    CDeviceInfo2G none;
    EXPECT_EQ(none.FindParameter(L"Display", L"Contrast"), nullptr);
}

TEST(DeviceParameters, WiFiConfigurationWrittenBack)
{
    CDeviceInfo2G d;
    Device(d, 910501).SetParameterListText(kFullList);
    SDeviceWiFiConfig wifi;
    wifi.mode = 1;
    wifi.ssid = L"Garage";
    wifi.password = L"p;w=1";
    wifi.apPassword = L"ap";
    // Powers 0 and 7, outside the range 1 to 3, are written to the set as AUTO while the record
    // keeps the number itself: 7 is read back as 7.
    const struct
    {
        int32_t power;
        const wchar_t* written;
    } cases[] = {{1, L"ON"}, {2, L"OFF"}, {3, L"AUTO"}, {0, L"AUTO"}, {7, L"AUTO"}};
    auto* csv = dynamic_cast<ICsvParamValues*>(d.GetParameters());
    ASSERT_NE(csv, nullptr);
    for (const auto& c : cases)
    {
        const SDeviceWiFiConfig& stored = d.SetWiFiConfig(wifi, c.power);
        EXPECT_EQ(stored.ssid, L"Garage");
        EXPECT_EQ(Power(d), c.power) << "any power is stored as given";
        std::wstring value;
        ASSERT_TRUE(csv->GetValueByKey(L"Configuration", "wifi_pwr", value));
        EXPECT_EQ(value, c.written) << c.power;
    }
    std::wstring value;
    csv->GetValueByKey(L"WiFi", "wf_mode", value);
    EXPECT_EQ(value, L"in");
    csv->GetValueByKey(L"WiFi", "wf_pwd", value);
    EXPECT_EQ(value, L"p;w=1") << "kept as the device writes it";
    wifi.mode = 0;
    d.SetWiFiConfig(wifi, 1);
    csv->GetValueByKey(L"WiFi", "wf_mode", value);
    EXPECT_EQ(value, L"ap");
    // The network name went from Pit lane to Garage, so its key appears among the changes until
    // ClearChangedParameters drops it.
    std::string changed;
    d.GetChangedParametersText(changed);
    EXPECT_NE(changed.find("wf_ssid"), std::string::npos) << changed;
    d.ClearChangedParameters();
    d.GetChangedParametersText(changed);
    EXPECT_EQ(changed.find("wf_ssid"), std::string::npos) << changed;

    // Without a CSV set only the shared record changes.
    CDeviceInfo2G bare;
    Device(bare, 910502).SetWiFiConfig(wifi, 2);
    EXPECT_EQ(Power(bare), 2);
    EXPECT_EQ(bare.GetParameters(), nullptr);
}

TEST(DeviceParameters, XmlSettingsFillUserTexts)
{
    // The XML names differ from the user fields: friendly_name becomes device, racer_name pilota,
    // vehicle_name veicolo and championship campionato. The other three keep their names.
    const std::string settings = R"(<systemsettings><software>
      <parameter name="friendly_name" value="Red box"/>
      <parameter name="racer_name" value="Cleo"/>
      <parameter name="vehicle_name" value="Car 3"/>
      <parameter name="championship" value="Summer"/>
      <parameter name="venue_type" value="Road"/>
      <parameter name="desired_racem" value="Endurance"/>
      <parameter name="vehicle_type" value="Car"/>
    </software><display><parameter name="contrast" value="4"/></display></systemsettings>)";
    const std::string definitions = "<paramsval><software/></paramsval>";
    CDeviceInfo2G d;
    // Filling the WiFi record beforehand shows that loading XML settings resets it: the ssid is
    // empty and the power -1 below.
    Device(d, 910601).SetWiFiConfig(SDeviceWiFiConfig{1, L"s", L"p", L"a"}, 1);
    d.SetXmlParameters(Bytes(definitions), Bytes(settings));
    ASSERT_NE(dynamic_cast<IXmlParamSettings*>(d.GetParameters()), nullptr);
    const SDeviceUserInfo& user = d.GetUserInfo();
    EXPECT_EQ(user.device, L"Red box");
    EXPECT_EQ(user.pilota, L"Cleo");
    EXPECT_EQ(user.veicolo, L"Car 3");
    EXPECT_EQ(user.campionato, L"Summer");
    EXPECT_EQ(user.venue_type, L"Road");
    EXPECT_EQ(user.desired_racem, L"Endurance");
    EXPECT_EQ(user.vehicle_type, L"Car");
    EXPECT_EQ(d.GetDisplayName(), L"Red box");
    int32_t power = 0;
    EXPECT_TRUE(d.GetWiFiConfig(power).ssid.empty());
    EXPECT_EQ(power, -1);

    // User texts set later reach the shared record only.
    SDeviceUserInfo info = user;
    // info is a copy, so changing the driver leaves the record untouched until SetUserInfo stores
    // it. Afterwards the record says Dan while the set still says Cleo.
    info.pilota = L"Dan";
    d.SetUserInfo(info);
    std::wstring value;
    d.GetParameters()->GetValue(L"software", L"racer_name", value);
    EXPECT_EQ(value, L"Cleo");
    EXPECT_EQ(d.GetUserInfo().pilota, L"Dan");
}

TEST(DeviceParameters, ReloadAnswersWhetherASetWasRead)
{
    testsupport::TempDir dir;
    const std::wstring csvPath = dir.Write("list.csv", kHeader + "Display,contrast,Contrast,i,6,3,0,10,1,\n").wstring();
    const std::wstring xmlPath =
        dir.Write("settings.xml", R"(<systemsettings><display><parameter name="contrast" value="9"/></display>
                                     </systemsettings>)")
            .wstring();
    // wstr() ends in a separator, so a file name can be appended directly.
    const std::wstring missing = dir.wstr() + L"missing.file";

    CDeviceInfo2G d;
    // list.csv exists, yet a device without a set does not read it: the kind of set already
    // present settles how a file is read.
    EXPECT_FALSE(Device(d, 910701).ReloadParameters(csvPath)) << "no set: nothing to reload";

    d.SetParameterListText(kFullList);
    EXPECT_TRUE(d.ReloadParameters(csvPath));
    std::wstring value;
    ASSERT_NE(d.GetParameters(), nullptr);
    EXPECT_TRUE(d.GetParameters()->GetValue(L"Display", L"Contrast", value));
    EXPECT_EQ(value, L"6");
    EXPECT_EQ(d.GetUserInfo().device, L"Blue box") << "the user texts are not taken again";
    // A failed reload does not fall back on the old values; the set is dropped and GetParameters
    // gives null afterwards.
    EXPECT_FALSE(d.ReloadParameters(missing));
    EXPECT_EQ(d.GetParameters(), nullptr);

    const std::string definitions = "<paramsval><display/></paramsval>";
    // The failed reload left no set, so a new one has to be loaded before the XML reload can work.
    d.SetXmlParameters(Bytes(definitions), Bytes("<systemsettings><display/></systemsettings>"));
    EXPECT_TRUE(d.ReloadParameters(xmlPath));
    ASSERT_NE(dynamic_cast<IXmlParamSettings*>(d.GetParameters()), nullptr);
    EXPECT_TRUE(d.GetParameters()->GetValue(L"display", L"contrast", value));
    EXPECT_EQ(value, L"9");
    EXPECT_FALSE(d.ReloadParameters(missing));
}

TEST(DeviceParameters, SaveForwardsToTheSet)
{
    testsupport::TempDir dir;
    CDeviceInfo2G d;
    Device(d, 910801).SetParameterListText(kFullList);
    const std::wstring path = dir.wstr() + L"out.csv";
    ASSERT_TRUE(d.SaveParameters(path));
    // Group and key stand side by side in a row, so this text shows that the contrast row was
    // written.
    EXPECT_NE(dir.Read("out.csv").find("Display,contrast"), std::string::npos);
}
