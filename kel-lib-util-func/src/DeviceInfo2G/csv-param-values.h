#pragma once
// A parameter set read from CSV text. The first line is exactly "GRP,KEY,TXT,TYPE,VAL,DEF,VALS";
// every further LF-ended line is one row, its fields split at commas without quoting. A row
// counts when GRP, KEY, TXT, TYPE and VAL are each ended by a comma; DEF is the field after them
// and VALS the comma-ended fields after DEF (allowed values, or minimum, maximum and step).
#include "kel-lib-util-func/src/DeviceInfo2G/param-values.h"

#include <memory>
#include <string>
#include <vector>

class ICsvParamValues : public IParamValues
{
public:
    virtual bool GetValueByKey(const std::wstring& group, const std::string& key, std::wstring& value) = 0;
    virtual bool SetValueByKey(const std::wstring& group, const std::string& key, const std::wstring& value) = 0;
};

class CCsvParamValues : public ICsvParamValues
{
public:
    // A text without the header gives an empty set.
    explicit CCsvParamValues(const std::string& csv);

    bool Save(const std::wstring& path) override;
    void GetChangedText(std::string& text) override;
    void GetCsvText(std::string& text) override;
    bool GetGroupNames(std::vector<std::wstring>& names) override;
    bool GetGroupParams(const std::wstring& group, std::vector<IParamValue*>& params,
                        const uint8_t* selectable) override;
    bool GetValue(const std::wstring& group, const std::wstring& name, std::wstring& value) override;
    bool SetValue(const std::wstring& group, const std::wstring& name, const std::wstring& value) override;
    void ClearChanged() override;
    bool GetValueByKey(const std::wstring& group, const std::string& key, std::wstring& value) override;
    bool SetValueByKey(const std::wstring& group, const std::string& key, const std::wstring& value) override;

    void Clear();
    bool GetValueAndType(const std::wstring& group, const std::wstring& name, int32_t& type, std::wstring& value);
    // Adds the rows of a text with the header; false, the set unchanged, without it.
    bool ParseCsvText(const std::string& csv);

private:
    struct Entry
    {
        std::wstring name;
        std::unique_ptr<SParametroCsv> param;
    };
    struct Group
    {
        std::wstring name;
        std::vector<Entry> params;
    };

    void ParseCsvRow(const std::string& row);
    Group* FindGroup(const std::wstring& name);
    SParametroCsv* Find(const std::wstring& group, const std::wstring& name);
    SParametroCsv* FindByKey(const std::wstring& group, const std::string& key);

    std::vector<Group> groups_;
};

std::unique_ptr<ICsvParamValues> CreateCsvParamValuesFromText(const std::string& csv);
// Null when the file cannot be read or is empty.
std::unique_ptr<ICsvParamValues> CreateCsvParamValuesFromFile(const std::wstring& path);
