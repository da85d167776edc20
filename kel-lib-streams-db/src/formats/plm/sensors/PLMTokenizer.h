#pragma once
// The lexical half of the math-channel language: token classes, the tokenizer with its constant
// and identifier tables, the token-sequence check, and the engine's message vocabulary.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Delimiter, operator and identifier codes carried by tokens.
enum PlmDelimiterCode : int32_t
{
    kPlmDelimEnd = 1,
    kPlmDelimComma = 2,
    kPlmDelimOpen = 3,
    kPlmDelimClose = 4,
    kPlmDelimBlank = 5,
};
enum PlmOperatorCode : int32_t
{
    kPlmOpPlus = 32,
    kPlmOpMinus = 33,
    kPlmOpTimes = 34,
    kPlmOpDivide = 35,
    kPlmOpPower = 36,
};
// Code 37 stands for no operator: it closes the operator table and no operator token carries it.
inline constexpr int32_t kNoMathOperator = 37;

// The operator table the tokenizer classifies characters by, after the delimiters.
struct SMathOperatorEntry
{
    int32_t code;
    char16_t character;
};
inline constexpr SMathOperatorEntry kMathOperatorTable[6] = {{kPlmOpPlus, u'+'},  {kPlmOpMinus, u'-'},
                                                             {kPlmOpTimes, u'*'}, {kPlmOpDivide, u'/'},
                                                             {kPlmOpPower, u'^'}, {kNoMathOperator, u' '}};

enum PlmIdentifierKind : int32_t
{
    kPlmIdentOther = 50,
    kPlmIdentRow = 51,
    kPlmIdentDefinition = 52,
};
// Result codes of the tokenizer and the compiler.
enum PlmMathCode : int32_t
{
    kPlmMathOk = 0,
    kPlmMathUnknownSymbol = 100,
    kPlmMathUnknownName = 102,
    kPlmMathBrackets = 103,
    kPlmMathArgCount = 105,
    kPlmMathNoOpenBracket = 106,
    kPlmMathNoCloseBracket = 107,
    kPlmMathBadElement = 108,
    kPlmMathNoComma = 109,
    kPlmMathEmpty = 110,
    kPlmMathFailed = 111,
};

enum PlmTokenType : int32_t
{
    kPlmTokDelimiter = 0,
    kPlmTokOperator = 1,
    kPlmTokIdentifier = 2,
    kPlmTokFunction = 3,
    kPlmTokNumber = 4,
    kPlmTokConstant = 5,
    kPlmTokUnknown = 6,
};

inline constexpr int32_t kPlmNoOpcode = 48;
inline constexpr int32_t kPlmFunctionOpcodeBase = 54;

class TOKEN
{
public:
    explicit TOKEN(int32_t typeCode) : type(typeCode) {}
    virtual ~TOKEN() = default;
    virtual bool IsFunction(int32_t) const { return false; }
    virtual bool IsIdentifier(int32_t) const { return false; }
    virtual bool IsOperator(int32_t) const { return false; }
    virtual bool IsDelimiter(int32_t) const { return false; }
    virtual bool IsNotFunction(int32_t) const { return true; }
    virtual bool IsNotIdentifier(int32_t) const { return true; }
    virtual bool IsNotOperator(int32_t) const { return true; }
    virtual bool IsNotDelimiter(int32_t) const { return true; }
    virtual int32_t GetOpcode() const { return kPlmNoOpcode; }

    int32_t type;
    uint64_t first = 0;
    uint64_t last = 0;
    int64_t index = 0;
    uint16_t argCount = 0;
    float number = 0.0f;
};

// A token class with a code field; Type selects which pair of tests it answers.
template <int32_t Type>
class CodedToken : public TOKEN
{
public:
    explicit CodedToken(int32_t c) : TOKEN(Type), code(c) {}
    bool IsFunction(int32_t c) const override { return Type == kPlmTokFunction ? c == code : false; }
    bool IsIdentifier(int32_t c) const override { return Type == kPlmTokIdentifier ? c == code : false; }
    bool IsOperator(int32_t c) const override { return Type == kPlmTokOperator ? c == code : false; }
    bool IsDelimiter(int32_t c) const override { return Type == kPlmTokDelimiter ? c == code : false; }
    bool IsNotFunction(int32_t c) const override { return !IsFunction(c); }
    bool IsNotIdentifier(int32_t c) const override { return !IsIdentifier(c); }
    bool IsNotOperator(int32_t c) const override { return !IsOperator(c); }
    bool IsNotDelimiter(int32_t c) const override { return !IsDelimiter(c); }
    int32_t GetOpcode() const override
    {
        return Type == kPlmTokFunction ? code - kPlmFunctionOpcodeBase : kPlmNoOpcode;
    }

    int32_t code;
};
using DelimiterToken = CodedToken<kPlmTokDelimiter>;
using OperatorToken = CodedToken<kPlmTokOperator>;
using IdentifierToken = CodedToken<kPlmTokIdentifier>;
using FunctionToken = CodedToken<kPlmTokFunction>;
class NumberToken : public TOKEN
{
public:
    NumberToken() : TOKEN(kPlmTokNumber) {}
};
class ConstantToken : public TOKEN
{
public:
    ConstantToken() : TOKEN(kPlmTokConstant) {}
};
class UnknownToken : public TOKEN
{
public:
    UnknownToken() : TOKEN(kPlmTokUnknown) {}
};

struct SPlmMathConstant
{
    std::wstring name;
    float value = 0.0f;
};

struct SPlmMathIdentifier
{
    int32_t kind = 0;
    std::wstring name;
    int32_t index = 0;
};

class CPLMTokenizer
{
public:
    // The three character sets: allowed punctuation, further name characters, name terminators.
    CPLMTokenizer(std::string allowed = "+-*/^(),. ", std::string nameChars = "_#", std::string nameEnds = "+-*/^(),");
    virtual ~CPLMTokenizer();
    CPLMTokenizer(const CPLMTokenizer&) = delete;
    CPLMTokenizer& operator=(const CPLMTokenizer&) = delete;

    // Appends the tokens of the expression. Code 100 positions are characters of the text; the
    // check's positions are indexes in the token list. Empty text: false, outs untouched.
    bool Tokenize(const std::wstring& expression, int32_t& code, uint16_t& position, int32_t& length);
    bool CheckTokens(int32_t& code, uint16_t& position) const;
    bool Validate(int32_t& code, uint16_t& position) const { return CheckTokens(code, position); }
    void ClearTokens() { tokens_.clear(); }

    int64_t FindConstant(std::wstring_view text) const;
    int64_t FindIdentifier(std::wstring_view text, int32_t& kind) const;
    void AddConstant(const std::wstring& name, float value) { constants_.push_back({name, value}); }
    void AddIdentifier(int32_t kind, const std::wstring& name, int32_t index)
    {
        identifiers_.push_back({kind, name, index});
    }
    void AddIdentifierRecord(const SPlmMathIdentifier& record) { identifiers_.push_back(record); }
    void ClearIdentifiers() { identifiers_.clear(); }
    void ClearConstants() { constants_.clear(); }
    size_t GetConstantCount() const { return constants_.size(); }
    bool GetConstant(uint16_t index, SPlmMathConstant& out) const;
    // The value of a constant-table entry; false when there is none.
    bool ConstantValue(size_t index, float& value) const
    {
        if (index >= constants_.size())
            return false;
        value = constants_[index].value;
        return true;
    }
    void GetConstants(std::vector<SPlmMathConstant>& out) const { out = constants_; }
    void SetConstants(const std::vector<SPlmMathConstant>& in) { constants_ = in; }

    size_t TokenCount() const { return tokens_.size(); }
    const TOKEN* Token(size_t i) const { return i < tokens_.size() ? tokens_[i].get() : nullptr; }
    const std::wstring& ExpressionText() const { return expression_; }

    // The operator table's entry at the position; any position of 6 or more gives the closing
    // entry. Both lookups read the constant table alone.
    static const SMathOperatorEntry& GetOperatorEntry(uint16_t position);
    // The code of an operator character; 37 for every other character, the blank included.
    static int32_t FindOperatorCode(char16_t c);

private:
    void AddName(const std::wstring& text, size_t start, size_t end);

    std::vector<std::unique_ptr<TOKEN>> tokens_;
    std::vector<SPlmMathConstant> constants_;
    std::vector<SPlmMathIdentifier> identifiers_;
    std::wstring expression_;
    std::string allowed_, nameChars_, nameEnds_;
};

// The code of a delimiter character (5 for any other character), and the delimiter character of
// a code index (0 to 4 name codes 1 to 5; larger indexes the blank).
int32_t GetDelimiterCode(wchar_t c);
wchar_t GetDelimiterByCode(uint32_t index);

// The engine's message table "MSG_TABLE_MATH": 244-byte entries of a code, a 20-character key and
// a 100-character text, the texts padded with blanks to 62 characters; the entry of code -1 ends
// the table and answers any code not found.
struct SMathChannelMessage
{
    int32_t code;
    std::array<char16_t, 20> key;
    std::array<char16_t, 100> text;
};
static_assert(sizeof(SMathChannelMessage) == 244);
inline constexpr const wchar_t* kMathMessageTableName = L"MSG_TABLE_MATH";
const SMathChannelMessage& GetMathChannelMessage(int32_t code);
void GetMathMessage(int32_t code, std::wstring& text, std::wstring& key, std::wstring& tableName);
