#pragma once
// The parameter set of a device, in CSV or in XML, with the texts it was made from, and the WiFi
// settings and user texts that travel in it.
#include "kel-lib-util-func/src/DeviceInfo2G/device-shared-store.h"
#include "kel-lib-util-func/src/DeviceInfo2G/param-values.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CDeviceParameterList
{
public:
    // Still the object's; null when there is none.
    IParamValues* GetParameters() const { return parameters_.get(); }
    void DeleteParameters() { parameters_.reset(); }
    // The first selectable parameter of the group whose text is `text`.
    IParamValue* FindParameter(const std::wstring& group, const std::wstring& text) const;
    // False without a parameter set.
    bool SaveParameters(const std::wstring& path);
    // Rebuilds the set, of its kind, from a file; true when the new set holds a group.
    bool ReloadParameters(const std::wstring& path);
    // Empties the text; a CSV set fills it with its compact change text.
    void GetChangedParametersText(std::string& text);
    void ClearChangedParameters();

    // A new CSV set from its text, or an XML set from its definitions and settings.
    void ReplaceCsvParameters(std::string text);
    void ReplaceXmlParameters(std::span<const uint8_t> definitions, std::span<const uint8_t> settings);

    // The WiFi settings and the user texts of the set into a shared record, the user-facing
    // groups kept out of the selectable parameters. The CSV reading answers whether the set was
    // one of CSV, whose user texts were then taken.
    bool TakeCsvSettings(SDeviceSharedInfo& shared);
    void TakeXmlSettings(SDeviceSharedInfo& shared);
    // Into a CSV set; nothing for another.
    void WriteWiFiConfig(const SDeviceWiFiConfig& config, int32_t power);
    void WriteUserInfo(const SDeviceUserInfo& info);

private:
    std::unique_ptr<IParamValues> parameters_;
    std::vector<uint8_t> xmlParamDefinitionsText_;
    std::vector<uint8_t> xmlParamSettingsText_;
    std::string parameterListText_;
};
