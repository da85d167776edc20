/*
 * Keeps one parameter set at a time, CSV or XML, and moves WiFi settings and user texts between it
 * and plain records. The set is held through its common interface, so methods that need one kind
 * find it out with a dynamic_cast, which also gives null when there is no set. A set comes from a
 * Replace method, the Take methods then copy its values out, and the Write methods put values back
 * into a CSV set. Replacing, reloading or deleting destroys the old set, so a pointer got from
 * GetParameters must not be kept across those calls.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-parameter-list.h"

#include "kel-lib-util-func/src/DeviceInfo2G/csv-param-values.h"
#include "kel-lib-util-func/src/DeviceInfo2G/xml-param-settings.h"
#include "kel-lib-util-func/src/files/filesystem.h"

#include <string_view>

namespace
{
// A user text, its key in the CSV "User" group and its parameter in the XML "software" section.
struct UserField
{
    // A pointer to member lets one loop fill a different text on each row. A row carries the name
    // its own table is read with and null for the other.
    std::wstring SDeviceUserInfo::*field;
    const char* csvKey;
    const wchar_t* xmlName;
};

// In the order the CSV list is read.
constexpr UserField kCsvUserFields[] = {
    {&SDeviceUserInfo::campionato, "campionato", nullptr},
    {&SDeviceUserInfo::pilota, "pilota", nullptr},
    {&SDeviceUserInfo::venue_type, "venue_type", nullptr},
    {&SDeviceUserInfo::veicolo, "veicolo", nullptr},
    {&SDeviceUserInfo::desired_racem, "desired_racem", nullptr},
    {&SDeviceUserInfo::vehicle_type, "vehicle_type", nullptr},
    {&SDeviceUserInfo::device, "device", nullptr},
};

// The XML names differ from the fields more than the CSV keys do: pilota is read from "racer_name"
// and device from "friendly_name".
constexpr UserField kXmlUserFields[] = {
    {&SDeviceUserInfo::device, nullptr, L"friendly_name"},
    {&SDeviceUserInfo::pilota, nullptr, L"racer_name"},
    {&SDeviceUserInfo::veicolo, nullptr, L"vehicle_name"},
    {&SDeviceUserInfo::campionato, nullptr, L"championship"},
    {&SDeviceUserInfo::venue_type, nullptr, L"venue_type"},
    {&SDeviceUserInfo::desired_racem, nullptr, L"desired_racem"},
    {&SDeviceUserInfo::vehicle_type, nullptr, L"vehicle_type"},
};

const std::wstring kConfigurationGroup = L"Configuration";
const std::wstring kWiFiGroup = L"WiFi";
const std::wstring kUserGroup = L"User";

// These groups are edited through their own dialogs, never as plain parameters.
void HideUserFacingGroups(IParamValues& set)
{
    std::vector<std::wstring> groups;
    set.GetGroupNames(groups);
    for (const std::wstring& group : groups)
    {
        if (group != kWiFiGroup && group != kUserGroup && group != kConfigurationGroup)
            continue;
        std::vector<IParamValue*> params;
        set.GetGroupParams(group, params, nullptr);
        // Only CSV parameters carry the selectable mark written here; for others the cast gives
        // null and they stay as they are. FindParameter asks for selectable ones, so the mark
        // decides what it is offered.
        for (IParamValue* param : params)
            if (auto* csv = dynamic_cast<SParametroCsv*>(param))
                csv->selectable = false;
    }
}

void ReadCsvWiFi(ICsvParamValues& csv, SDeviceSharedInfo& shared)
{
    std::wstring value;
    // ON gives 1, AUTO gives 3 and any other text, OFF included, gives 2. Without the key the -1
    // set by TakeCsvSettings stays, meaning unknown.
    if (csv.GetValueByKey(kConfigurationGroup, "wifi_pwr", value))
        shared.wifiPower = value == L"ON" ? 1 : value == L"AUTO" ? 3 : 2;

    // Taken only whole: a configuration without one of its texts would connect nowhere.
    SDeviceWiFiConfig wifi;
    if (!csv.GetValueByKey(kWiFiGroup, "wf_mode", value))
        return;
    // Only the exact text "ap" selects the access point; everything else counts as client.
    wifi.mode = value == L"ap" ? 0 : 1;
    // The texts go into a local record first, so when one is missing shared.wifi keeps its reset
    // state instead of a mixture.
    if (csv.GetValueByKey(kWiFiGroup, "wf_ssid", wifi.ssid) && csv.GetValueByKey(kWiFiGroup, "wf_pwd", wifi.password) &&
        csv.GetValueByKey(kWiFiGroup, "wf_apw", wifi.apPassword))
        shared.wifi = wifi;
}
} // namespace

bool CDeviceParameterList::TakeCsvSettings(SDeviceSharedInfo& shared)
{
    // The reset comes before the checks, so WiFi values of an earlier set do not survive when
    // there is no set now or it is not CSV. The user texts are not reset.
    shared.wifiPower = -1;
    shared.wifi.Reset();
    if (parameters_ == nullptr)
        return false;
    // Done before the kind is known; an XML set passes through unchanged.
    HideUserFacingGroups(*parameters_);
    auto* csv = dynamic_cast<ICsvParamValues*>(parameters_.get());
    if (csv == nullptr)
        return false;
    ReadCsvWiFi(*csv, shared);
    for (const UserField& user : kCsvUserFields)
        csv->GetValueByKey(kUserGroup, user.csvKey, shared.userInfo.*user.field);
    return true;
}

void CDeviceParameterList::TakeXmlSettings(SDeviceSharedInfo& shared)
{
    // WiFi is only reset here, never read from XML, so after this call the power is unknown (-1).
    shared.wifiPower = -1;
    shared.wifi.Reset();
    if (parameters_)
        for (const UserField& user : kXmlUserFields)
            parameters_->GetValue(L"software", user.xmlName, shared.userInfo.*user.field);
}

void CDeviceParameterList::ReplaceCsvParameters(std::string text)
{
    // The text is stored before parsing and the set is built from the stored copy, not from the
    // argument.
    parameterListText_ = std::move(text);
    DeleteParameters();
    parameters_ = CreateCsvParamValuesFromText(parameterListText_);
}

void CDeviceParameterList::ReplaceXmlParameters(std::span<const uint8_t> definitions, std::span<const uint8_t> settings)
{
    // The definitions are kept because ReloadParameters needs them again: its file replaces only
    // the settings.
    xmlParamDefinitionsText_.assign(definitions.begin(), definitions.end());
    xmlParamSettingsText_.assign(settings.begin(), settings.end());
    DeleteParameters();
    // The bytes carry no terminating zero, so each view takes its length from the vector.
    const auto text = [](const std::vector<uint8_t>& bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    parameters_ = CreateXmlParamSettingsFromMemoryPair(text(xmlParamSettingsText_), text(xmlParamDefinitionsText_));
}

bool CDeviceParameterList::ReloadParameters(const std::wstring& path)
{
    // The kind of the present set decides how the file is read, so it must be tested before the
    // set is deleted. Without a set there is nothing to go by and the answer is false.
    if (dynamic_cast<IXmlParamSettings*>(parameters_.get()))
    {
        DeleteParameters();
        const std::string_view definitions(reinterpret_cast<const char*>(xmlParamDefinitionsText_.data()),
                                           xmlParamDefinitionsText_.size());
        parameters_ = CreateXmlParamSettingsFromFileAndDefinitions(path, definitions);
    }
    else if (dynamic_cast<ICsvParamValues*>(parameters_.get()))
    {
        DeleteParameters();
        std::string text;
        // The old set is already gone here, so an unreadable file leaves the object with no set at
        // all, not with the previous one.
        if (IFileSystem::LeggiFileAsBinary(path, text))
            parameters_ = CreateCsvParamValuesFromText(text);
    }
    else
        return false;
    // A file that cannot be read or parsed gives no set, or an empty one: nothing was reloaded.
    std::vector<std::wstring> groups;
    return parameters_ != nullptr && parameters_->GetGroupNames(groups) && !groups.empty();
}

IParamValue* CDeviceParameterList::FindParameter(const std::wstring& group, const std::wstring& text) const
{
    if (!parameters_)
        return nullptr;
    std::vector<IParamValue*> params;
    const uint8_t selectable = 1;
    parameters_->GetGroupParams(group, params, &selectable);
    for (IParamValue* param : params)
        if (param->GetText() == text)
            return param;
    return nullptr;
}

bool CDeviceParameterList::SaveParameters(const std::wstring& path)
{
    return parameters_ != nullptr && parameters_->Save(path);
}

void CDeviceParameterList::ClearChangedParameters()
{
    if (auto* csv = dynamic_cast<ICsvParamValues*>(parameters_.get()))
        csv->ClearChanged();
}

void CDeviceParameterList::GetChangedParametersText(std::string& text)
{
    // Cleared first, so a caller gets an empty text, not its old contents, when the set is not
    // CSV.
    text.clear();
    if (auto* csv = dynamic_cast<ICsvParamValues*>(parameters_.get()))
        csv->GetChangedText(text);
}

void CDeviceParameterList::WriteWiFiConfig(const SDeviceWiFiConfig& config, int32_t power)
{
    if (auto* csv = dynamic_cast<ICsvParamValues*>(parameters_.get()))
    {
        static const wchar_t* const kPowerTexts[] = {L"ON", L"OFF", L"AUTO"};
        // Power counts from 1 and the table from 0: 3 takes element 2, "AUTO". The unknown value
        // -1 fails the test and leaves the set's own entry alone.
        if (power >= 1 && power <= 3)
            csv->SetValueByKey(kConfigurationGroup, "wifi_pwr", kPowerTexts[power - 1]);
        // The reverse of ReadCsvWiFi: 1 is written as "in", which reads back as 1, and any other
        // mode as "ap", which reads back as 0.
        csv->SetValueByKey(kWiFiGroup, "wf_mode", config.mode == 1 ? L"in" : L"ap");
        csv->SetValueByKey(kWiFiGroup, "wf_ssid", config.ssid);
        csv->SetValueByKey(kWiFiGroup, "wf_pwd", config.password);
        csv->SetValueByKey(kWiFiGroup, "wf_apw", config.apPassword);
    }
}

void CDeviceParameterList::WriteUserInfo(const SDeviceUserInfo& info)
{
    if (auto* csv = dynamic_cast<ICsvParamValues*>(parameters_.get()))
    {
        // These are the same seven keys as in kCsvUserFields; a text added to one place must be
        // added to the other to survive a round trip.
        csv->SetValueByKey(kUserGroup, "device", info.device);
        csv->SetValueByKey(kUserGroup, "pilota", info.pilota);
        csv->SetValueByKey(kUserGroup, "veicolo", info.veicolo);
        csv->SetValueByKey(kUserGroup, "campionato", info.campionato);
        csv->SetValueByKey(kUserGroup, "venue_type", info.venue_type);
        csv->SetValueByKey(kUserGroup, "desired_racem", info.desired_racem);
        csv->SetValueByKey(kUserGroup, "vehicle_type", info.vehicle_type);
    }
}
