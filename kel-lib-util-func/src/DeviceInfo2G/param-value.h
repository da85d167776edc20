#pragma once
// One parameter of a device's parameter set: its names, its kind, its value and, for the kinds
// that have them, its allowed values or range. Each kind checks a new value in its own way.
#include <cstdint>
#include <string>
#include <vector>

struct _xmlNode;

namespace paramtype
{
constexpr int32_t kUndefined = -1;
constexpr int32_t kList = 0;
constexpr int32_t kIntRange = 1;
constexpr int32_t kFloatRange = 2;
constexpr int32_t kText = 3;
constexpr int32_t kOnOff = 4;
} // namespace paramtype

class IParamValue
{
public:
    virtual ~IParamValue() = default;
    virtual std::wstring GetGroup() const = 0;
    virtual std::wstring GetText() const = 0;
    virtual int32_t GetType() const = 0;
    // Valid until the next value change or the parameter's end.
    virtual const std::wstring& GetValue() const = 0;
    // The kinds without such a range or list leave the outputs as they were.
    virtual void GetFloatRange(float& minimum, float& maximum, float& step) const = 0;
    virtual void GetIntRange(int32_t& minimum, int32_t& maximum, int32_t& step) const = 0;
    virtual void GetValueList(std::vector<std::wstring>& values) const = 0;
    // True when the value was accepted; a rejected value changes nothing.
    virtual bool SetValue(const std::wstring& value) = 0;
    virtual void Disable() = 0;
    virtual void Enable() = 0;
    virtual bool IsSelectable() const = 0;
};

// A parameter read from a CSV row; the row reader fills the texts, each kind its typed fields.
struct SParametroCsv : IParamValue
{
    std::string groupText;
    std::wstring group;
    std::string key;
    std::string text;
    std::wstring wideText;
    std::string typeText;
    std::string valueText;
    std::wstring value;
    std::string defaultText;
    bool enabled = true;
    bool changed = false;
    bool selectable = true;
    int32_t typeCode = paramtype::kUndefined;

    std::wstring GetGroup() const override { return group; }
    std::wstring GetText() const override { return wideText; }
    int32_t GetType() const override { return typeCode; }
    const std::wstring& GetValue() const override { return value; }
    void GetFloatRange(float&, float&, float&) const override {}
    void GetIntRange(int32_t&, int32_t&, int32_t&) const override {}
    void GetValueList(std::vector<std::wstring>&) const override {}
    void Disable() override { enabled = false; }
    void Enable() override { enabled = true; }
    bool IsSelectable() const override { return selectable; }

    // The fields a CSV row carries after DEF, each ended by a comma, as the row reader takes them.
    virtual std::string ValsText() const { return std::string(); }

protected:
    SParametroCsv() = default;
    // Takes the text as the new value as it was passed.
    bool Accept(const std::wstring& newValue);
};

struct SParametroBool : SParametroCsv
{
    bool defaultOn = false;
    bool on = false;

    SParametroBool() { typeCode = paramtype::kOnOff; }
    // Only "1" is on; the value texts become "1" or "0".
    bool SetValue(const std::wstring& newValue) override;
};

struct SParametroLista : SParametroCsv
{
    std::vector<std::wstring> allowed;

    SParametroLista() { typeCode = paramtype::kList; }
    void GetValueList(std::vector<std::wstring>& values) const override { values = allowed; }
    bool SetValue(const std::wstring& newValue) override;
    std::string ValsText() const override;
};

// A number range; unset (minimum above maximum, as constructed) it takes no value.
template <typename T>
struct SParametroRange : SParametroCsv
{
    T defaultValue{};
    T number{};
    T minimum;
    T maximum;
    T step;

    bool SetValue(const std::wstring& newValue) override;
    std::string ValsText() const override;

protected:
    SParametroRange(int32_t code, T min, T max, T inc) : minimum(min), maximum(max), step(inc) { typeCode = code; }
};
extern template struct SParametroRange<int32_t>;
extern template struct SParametroRange<float>;

struct SParametroRangeIntero : SParametroRange<int32_t>
{
    SParametroRangeIntero() : SParametroRange(paramtype::kIntRange, INT32_MAX, INT32_MIN, 1) {}
    void GetIntRange(int32_t& min, int32_t& max, int32_t& inc) const override
    {
        min = minimum;
        max = maximum;
        inc = step;
    }
};

struct SParametroRangeFloat : SParametroRange<float>
{
    SParametroRangeFloat() : SParametroRange(paramtype::kFloatRange, 3.4028235e38f, -3.4028235e38f, 0.0f) {}
    void GetFloatRange(float& min, float& max, float& inc) const override
    {
        min = minimum;
        max = maximum;
        inc = step;
    }
};

struct SParametroStringa : SParametroCsv
{
    SParametroStringa() { typeCode = paramtype::kText; }
    bool SetValue(const std::wstring& newValue) override { return Accept(newValue); }
};

// A parameter of an XML settings document; its definition, when one was applied, only describes
// it: any value is taken.
struct SParametroXml : IParamValue
{
    std::wstring section;
    std::wstring name;
    std::wstring value;
    int32_t typeCode = paramtype::kUndefined;
    std::vector<std::wstring> allowed;
    int32_t minimum = INT32_MAX;
    int32_t maximum = INT32_MIN;
    int32_t step = 1;
    bool defined = false;
    bool enabled = true;
    _xmlNode* element = nullptr; // in the set's settings document, not owned

    std::wstring GetGroup() const override { return section; }
    std::wstring GetText() const override { return name; }
    int32_t GetType() const override { return typeCode; }
    const std::wstring& GetValue() const override { return value; }
    void GetFloatRange(float& min, float& max, float& inc) const override;
    void GetIntRange(int32_t& min, int32_t& max, int32_t& inc) const override;
    void GetValueList(std::vector<std::wstring>& values) const override { values = allowed; }
    bool SetValue(const std::wstring& newValue) override;
    void Disable() override { enabled = false; }
    void Enable() override { enabled = true; }
    bool IsSelectable() const override { return true; }
};

namespace paramtext
{
// How a number field of a parameter set reads, as formatted stream input in the classic locale:
// blanks skipped, an optional sign, up to the first character that cannot continue the number.
enum class Read
{
    Blank,      // empty or blank: the number is left as it was
    NotANumber, // the number becomes 0
    Number,
};
Read ReadInt(const std::string& text, int32_t& number);
Read ReadFloat(const std::string& text, float& number);

// Each byte one unit, read as a signed 8-bit value (0x80-0xFF become 0xFF80-0xFFFF).
std::wstring Widen(const std::string& bytes);
// The bytes Widen made the units from.
std::string Narrow(const std::wstring& units);
// Minimum, maximum and step, each ended by a comma, in the form they read back.
std::string RangeText(int32_t minimum, int32_t maximum, int32_t step);
std::string RangeText(float minimum, float maximum, float step);
} // namespace paramtext
