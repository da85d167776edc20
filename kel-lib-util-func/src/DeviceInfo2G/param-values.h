#pragma once
// A device's parameter set: named groups of typed parameters, their values read and changed with
// each parameter's own check. The CSV and the XML form implement it alike.
#include "kel-lib-util-func/src/DeviceInfo2G/param-value.h"

#include <cstdint>
#include <string>
#include <vector>

class IParamValues
{
public:
    virtual ~IParamValues() = default;
    virtual bool Save(const std::wstring& path) = 0;
    // The compact text of the changed values (replaces `text`).
    virtual void GetChangedText(std::string& text) = 0;
    virtual void GetCsvText(std::string& text) = 0;
    // Appends the group names in order.
    virtual bool GetGroupNames(std::vector<std::wstring>& names) = 0;
    // Appends the group's parameters (with a filter, those whose selectable flag equals it); the
    // set keeps owning them. False when there is no such group.
    virtual bool GetGroupParams(const std::wstring& group, std::vector<IParamValue*>& params,
                                const uint8_t* selectable) = 0;
    // False (out untouched) when the group or the parameter is missing.
    virtual bool GetValue(const std::wstring& group, const std::wstring& name, std::wstring& value) = 0;
    // True only when the parameter was found and took the value.
    virtual bool SetValue(const std::wstring& group, const std::wstring& name, const std::wstring& value) = 0;
    virtual void ClearChanged() = 0;
};
