/*
 * Turns CSV text into typed parameters kept in groups, and writes them back as CSV or as a list of
 * changes. ParseCsvText checks the header and passes each line to ParseCsvRow, which lets
 * MakeParam choose the parameter type and then files the result under its group. Groups and their
 * parameters keep the order in which they were first read. Reads and writes of a value go through
 * Find or FindByKey, and the checking of a new value is left to the parameter itself. The enabled
 * flag decides what reaches the output texts.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/csv-param-values.h"

#include "kel-lib-util-func/src/files/filesystem.h"

#include <new>

namespace
{
constexpr std::string_view kHeader = "GRP,KEY,TXT,TYPE,VAL,DEF,VALS";

// The comma-ended fields of `row` from `from` on; the text after the last comma is not one.
std::vector<std::string> CommaEndedFields(const std::string& row, size_t from)
{
    // For "a,b,c" this gives a and b; c needs a comma after it to count. An empty row gives no
    // fields.
    std::vector<std::string> fields;
    for (size_t comma = row.find(',', from); comma != std::string::npos; comma = row.find(',', from))
    {
        fields.push_back(row.substr(from, comma - from));
        from = comma + 1;
    }
    return fields;
}

// Minimum, maximum and optionally step; false when minimum or maximum is not comma-ended. A blank
// field keeps the field's initial value.
template <typename Param, typename Reader>
bool FillRange(Param& param, const std::string& value, const std::string& def, const std::vector<std::string>& vals,
               Reader reader)
{
    // The default must be present although its content may be blank to the reader; an empty one
    // rejects the whole parameter.
    if (def.empty() || vals.size() < 2)
        return false;
    reader(value, param.number);
    reader(def, param.defaultValue);
    reader(vals[0], param.minimum);
    reader(vals[1], param.maximum);
    if (vals.size() > 2)
        reader(vals[2], param.step);
    return true;
}

// Blank or unreadable text counts as false, just like 0.
bool ReadsNonZero(const std::string& text)
{
    int32_t number = 0;
    return paramtext::ReadInt(text, number) == paramtext::Read::Number && number != 0;
}

// Null means that the row is to be skipped: the type is unknown, or a number type lacks its
// default or its range.
std::unique_ptr<SParametroCsv> MakeParam(const std::string& type, const std::string& value, const std::string& def,
                                         bool hasVals, const std::vector<std::string>& vals)
{
    if (type == "e")
    {
        auto param = std::make_unique<SParametroLista>();
        for (const std::string& allowed : vals)
            param->allowed.push_back(paramtext::Widen(allowed));
        return param;
    }
    if (type == "i")
    {
        auto param = std::make_unique<SParametroRangeIntero>();
        // For the row "G,K,T,i,5,3,0,10," value is 5, default 3 and the range 0 to 10. Without the
        // final comma the 10 is no field, the range is incomplete and the result is null.
        return hasVals && FillRange(*param, value, def, vals, paramtext::ReadInt) ? std::move(param) : nullptr;
    }
    if (type == "f")
    {
        auto param = std::make_unique<SParametroRangeFloat>();
        return hasVals && FillRange(*param, value, def, vals, paramtext::ReadFloat) ? std::move(param) : nullptr;
    }
    if (type == "s")
        return std::make_unique<SParametroStringa>();
    if (type == "b")
    {
        auto param = std::make_unique<SParametroBool>();
        param->on = ReadsNonZero(value);
        // Without a default, the value that was read serves as the default too.
        param->defaultOn = def.empty() ? param->on : ReadsNonZero(def);
        return param;
    }
    return nullptr;
}
} // namespace

CCsvParamValues::CCsvParamValues(const std::string& csv) { ParseCsvText(csv); }

bool CCsvParamValues::ParseCsvText(const std::string& csv)
{
    const size_t firstEnd = csv.find('\n');
    // The comparison is exact, so a carriage return before the line feed makes the header fail.
    // With no line feed at all, the whole text is compared.
    if (std::string_view(csv).substr(0, firstEnd) != kHeader)
        return false;
    // A header alone is valid and adds no rows.
    if (firstEnd == std::string::npos)
        return true;
    for (size_t from = firstEnd + 1; from < csv.size();)
    {
        size_t end = csv.find('\n', from);
        if (end == std::string::npos)
            end = csv.size();
        ParseCsvRow(csv.substr(from, end - from));
        // After a last line without a line feed this lies past the end and stops the loop.
        from = end + 1;
    }
    return true;
}

void CCsvParamValues::ParseCsvRow(const std::string& row)
{
    std::vector<std::string> fields = CommaEndedFields(row, 0);
    // Rows that are too short, blank lines among them, are dropped without making the parse fail.
    if (fields.size() < 5)
        return;
    const bool hasDef = fields.size() > 5;
    const std::string def = hasDef ? fields[5] : std::string();
    // With exactly five fields there is no default, and the range starts at the end iterator,
    // which gives an empty list.
    const std::vector<std::string> vals(fields.begin() + (hasDef ? 6 : 5), fields.end());
    std::unique_ptr<SParametroCsv> param = MakeParam(fields[3], fields[4], def, hasDef, vals);
    if (param == nullptr)
        return;
    param->groupText = fields[0];
    param->group = paramtext::Widen(fields[0]);
    param->key = fields[1];
    param->text = fields[2];
    param->wideText = paramtext::Widen(fields[2]);
    param->typeText = fields[3];
    param->valueText = fields[4];
    param->value = paramtext::Widen(fields[4]);
    param->defaultText = def;

    Group* group = FindGroup(param->group);
    // The pointer into groups_ is used at once, because a later emplace_back may move the groups.
    if (group == nullptr)
        group = &groups_.emplace_back(Group{param->group, {}});
    // Braced initialisers are evaluated left to right, so the name is copied before param is moved
    // from. The parameter sits on the heap, so pointers to it survive growth of either vector, but
    // not Clear or the end of the set.
    group->params.push_back(Entry{param->wideText, std::move(param)});
}

CCsvParamValues::Group* CCsvParamValues::FindGroup(const std::wstring& name)
{
    for (Group& group : groups_)
        if (group.name == name)
            return &group;
    return nullptr;
}

// Names are compared exactly, and the first match wins. A later row with the same group and name
// stays in the set and in the output but cannot be reached here.
SParametroCsv* CCsvParamValues::Find(const std::wstring& group, const std::wstring& name)
{
    Group* found = FindGroup(group);
    if (found != nullptr)
        for (const Entry& entry : found->params)
            if (entry.name == name)
                return entry.param.get();
    return nullptr;
}

SParametroCsv* CCsvParamValues::FindByKey(const std::wstring& group, const std::string& key)
{
    Group* found = FindGroup(group);
    if (found != nullptr)
        for (const Entry& entry : found->params)
            if (entry.param->key == key)
                return entry.param.get();
    return nullptr;
}

void CCsvParamValues::GetCsvText(std::string& text)
{
    text.assign(kHeader);
    text += '\n';
    for (const Group& group : groups_)
        for (const Entry& entry : group.params)
        {
            const SParametroCsv& p = *entry.param;
            // Disabled parameters are left out, so a set that is saved and read again no longer
            // has them.
            if (p.enabled)
                text += p.groupText + ',' + p.key + ',' + p.text + ',' + p.typeText + ',' + p.valueText + ',' +
                        p.defaultText + ',' + p.ValsText() + '\n';
        }
}

void CCsvParamValues::GetChangedText(std::string& text)
{
    text.clear();
    // Each change becomes one line such as "K=5|", built from the narrow key and value text.
    for (const Group& group : groups_)
        for (const Entry& entry : group.params)
            if (entry.param->enabled && entry.param->changed)
                text += entry.param->key + '=' + entry.param->valueText + "|\n";
}

bool CCsvParamValues::Save(const std::wstring& path)
{
    std::string text;
    GetCsvText(text);
    return IFileSystem::WriteFileAsBinary(path, text.data(), static_cast<uint32_t>(text.size()));
}

bool CCsvParamValues::GetGroupNames(std::vector<std::wstring>& names)
{
    // Names are appended; what the caller's vector already holds stays.
    for (const Group& group : groups_)
        names.push_back(group.name);
    return true;
}

bool CCsvParamValues::GetGroupParams(const std::wstring& group, std::vector<IParamValue*>& params,
                                     const uint8_t* selectable)
{
    const Group* found = FindGroup(group);
    if (found == nullptr)
        return false;
    // Null selects all parameters; otherwise zero picks those not selectable and non-zero the
    // selectable ones. The pointers appended still belong to the set.
    for (const Entry& entry : found->params)
        if (selectable == nullptr || entry.param->selectable == (*selectable != 0))
            params.push_back(entry.param.get());
    return true;
}

bool CCsvParamValues::GetValue(const std::wstring& group, const std::wstring& name, std::wstring& value)
{
    int32_t type = 0;
    // The type is read and thrown away, so both getters share one lookup.
    return GetValueAndType(group, name, type, value);
}

bool CCsvParamValues::GetValueAndType(const std::wstring& group, const std::wstring& name, int32_t& type,
                                      std::wstring& value)
{
    const SParametroCsv* param = Find(group, name);
    if (param == nullptr)
        return false;
    type = param->typeCode;
    value = param->value;
    return true;
}

bool CCsvParamValues::GetValueByKey(const std::wstring& group, const std::string& key, std::wstring& value)
{
    const SParametroCsv* param = FindByKey(group, key);
    if (param == nullptr)
        return false;
    value = param->value;
    return true;
}

bool CCsvParamValues::SetValue(const std::wstring& group, const std::wstring& name, const std::wstring& value)
{
    SParametroCsv* param = Find(group, name);
    // False means either an unknown parameter or a value that the parameter refused.
    return param != nullptr && param->SetValue(value);
}

bool CCsvParamValues::SetValueByKey(const std::wstring& group, const std::string& key, const std::wstring& value)
{
    SParametroCsv* param = FindByKey(group, key);
    return param != nullptr && param->SetValue(value);
}

void CCsvParamValues::ClearChanged()
{
    // A disabled parameter keeps its mark, so GetChangedText lists it once it is enabled again.
    for (Group& group : groups_)
        for (Entry& entry : group.params)
            if (entry.param->enabled)
                entry.param->changed = false;
}

void CCsvParamValues::Clear() { groups_.clear(); }

std::unique_ptr<ICsvParamValues> CreateCsvParamValuesFromText(const std::string& csv)
{
    // The result of the parse is not reported: text without the header still gives an object, with
    // no groups.
    return std::unique_ptr<ICsvParamValues>(new (std::nothrow) CCsvParamValues(csv));
}

std::unique_ptr<ICsvParamValues> CreateCsvParamValuesFromFile(const std::wstring& path)
{
    std::string csv;
    if (!IFileSystem::LeggiFileAsBinary(path, csv))
        return nullptr;
    return CreateCsvParamValuesFromText(csv);
}
