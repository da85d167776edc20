#pragma once
// A parameter set held as an XML settings document (root "systemsettings": one element per
// section, "parameter" elements with "name" and "value") and, optionally, a definitions document
// (root "paramsval": per section "p" elements of type "list", with "v" children, or "step", with
// "min", "max" and "inc") that describes the parameters. Changes are written into the settings
// tree, which Save writes out indented.
#include "kel-lib-util-func/src/DeviceInfo2G/param-values.h"
#include "kel-lib-xml-wrapper/src/xml-handles.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IXmlParamSettings : public IParamValues
{
};

struct SParamDefinition
{
    int32_t typeCode = paramtype::kUndefined;
    std::vector<std::wstring> allowed;
    int32_t minimum = INT32_MAX;
    int32_t maximum = INT32_MIN;
    int32_t step = 1;
};

class CXmlParamSettings : public IXmlParamSettings
{
public:
    // A document that does not parse or has another root leaves the set empty.
    explicit CXmlParamSettings(const std::wstring& path);
    CXmlParamSettings(const std::wstring& path, std::string_view definitions);
    CXmlParamSettings(std::string_view settings, std::string_view definitions);
    explicit CXmlParamSettings(std::string_view settings);
    ~CXmlParamSettings() override;

    // A non-empty path replaces the stored one first.
    bool Save(const std::wstring& path) override;
    void GetChangedText(std::string&) override {}
    void GetCsvText(std::string&) override {}
    bool GetGroupNames(std::vector<std::wstring>& names) override;
    bool GetGroupParams(const std::wstring& section, std::vector<IParamValue*>& params,
                        const uint8_t* selectable) override;
    bool GetValue(const std::wstring& section, const std::wstring& name, std::wstring& value) override;
    // Any value is taken; a missing section or parameter is added to the document.
    bool SetValue(const std::wstring& section, const std::wstring& name, const std::wstring& value) override;
    void ClearChanged() override {}

    bool GetValueAndType(const std::wstring& section, const std::wstring& name, int32_t& type, std::wstring& value);

private:
    struct Param
    {
        std::wstring name;
        std::unique_ptr<SParametroXml> param;
    };
    struct Section
    {
        std::wstring name;
        xmlNodePtr element;
        std::vector<Param> params;
    };
    struct Definition
    {
        std::wstring name;
        SParamDefinition definition;
    };
    struct DefinitionSection
    {
        std::wstring name;
        std::vector<Definition> definitions;
    };

    void Load(xml::Doc settings, xml::Doc definitions);
    bool ReadSettings();
    bool ReadDefinitions();
    void ApplyDefinitions();
    Section* FindSection(const std::wstring& name);
    Section* FindOrAddSection(const std::wstring& name);
    SParametroXml* FindParam(const std::wstring& section, const std::wstring& name);

    std::wstring path_;
    xml::Doc definitionsDoc_;
    std::vector<DefinitionSection> definitions_;
    xml::Doc settingsDoc_;
    xmlNodePtr settingsRoot_ = nullptr;
    std::vector<Section> sections_;
};

std::unique_ptr<IXmlParamSettings> CreateXmlParamSettingsFromFile(const std::wstring& path);
std::unique_ptr<IXmlParamSettings> CreateXmlParamSettingsFromFileAndDefinitions(const std::wstring& path,
                                                                                std::string_view definitions);
std::unique_ptr<IXmlParamSettings> CreateXmlParamSettingsFromMemoryPair(std::string_view settings,
                                                                        std::string_view definitions);
std::unique_ptr<IXmlParamSettings> CreateXmlParamSettingsFromMemory(std::string_view settings);
