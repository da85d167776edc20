// CPLMTokenizer: the character check, the three-state scan and the token-sequence check.
#include "kel-lib-streams-db/src/formats/plm/sensors/PLMTokenizer.h"

#include <charconv>
#include <cwctype>

#include "kel-lib-streams-db/src/formats/MathFunctions.h"

namespace
{
// Only the low byte of the character is compared, so U+0128, whose low byte is 0x28, counts as "("
// here. A low byte of zero never matches, which keeps characters such as U+0100 out of each set.
bool InSet(const std::string& set, wchar_t c)
{
    const char low = static_cast<char>(static_cast<uint32_t>(c) & 0xFFu);
    return low != '\0' && set.find(low) != std::string::npos;
}
// Tests bit 7 alone, not whether the character lies beyond ASCII: U+00B0 passes, U+0128 does not.
bool HighByte(wchar_t c) { return (static_cast<uint32_t>(c) & 0x80u) != 0; }
bool LowDigit(wchar_t c)
{
    const uint32_t low = static_cast<uint32_t>(c) & 0xFFu;
    return low >= '0' && low <= '9';
}

// Compares the whole character, unlike InSet, so U+0128 is no bracket here. 0 means no delimiter
// and lets the scan go on to the operators.
int32_t DelimiterOf(wchar_t c)
{
    switch (c)
    {
    case L'\0': return kPlmDelimEnd;
    case L',': return kPlmDelimComma;
    case L'(': return kPlmDelimOpen;
    case L')': return kPlmDelimClose;
    default: return 0;
    }
}
// 0 for a character that is no operator; one beyond 16 bits (where wchar_t has them) never is one.
int32_t OperatorOf(wchar_t c)
{
    if ((static_cast<uint32_t>(c) >> 16) != 0)
        return 0;
    const int32_t code = CPLMTokenizer::FindOperatorCode(static_cast<char16_t>(c));
    // The table's closing code 37 becomes 0, so that Tokenize can test delimiters and operators
    // the same way.
    return code == kNoMathOperator ? 0 : code;
}

// Blanks inside the text go too, not just those at its ends: "my speed" and "myspeed" are the same
// name to both lookups.
std::wstring WithoutBlanks(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
        if (!std::iswspace(static_cast<wint_t>(c)))
            out.push_back(c);
    return out;
}
} // namespace

// The sets are used on low bytes through InSet. nameEnds has to hold each operator and delimiter
// that may follow a name; one left out would be swallowed into the name before it.
CPLMTokenizer::CPLMTokenizer(std::string allowed, std::string nameChars, std::string nameEnds)
    : allowed_(std::move(allowed)), nameChars_(std::move(nameChars)), nameEnds_(std::move(nameEnds))
{
}

CPLMTokenizer::~CPLMTokenizer() = default;

int64_t CPLMTokenizer::FindConstant(std::wstring_view text) const
{
    const std::wstring key = WithoutBlanks(text);
    int64_t found = -1;
    // The search runs on after a match, so of several constants with the same name the one added
    // last wins. The result is a position in constants_, as GetConstant and ConstantValue take it.
    for (size_t i = 0; i < constants_.size(); ++i)
        if (WithoutBlanks(constants_[i].name) == key)
            found = static_cast<int64_t>(i);
    return found;
}

int64_t CPLMTokenizer::FindIdentifier(std::wstring_view text, int32_t& kind) const
{
    const std::wstring key = WithoutBlanks(text);
    int64_t found = -1;
    for (const SPlmMathIdentifier& id : identifiers_)
        if (WithoutBlanks(id.name) == key)
        {
            // The result is the index given to AddIdentifier, not the position in identifiers_.
            // The last entry of a name wins here too, and kind keeps its value when nothing
            // matches.
            found = id.index;
            kind = id.kind;
        }
    return found;
}

bool CPLMTokenizer::GetConstant(uint16_t index, SPlmMathConstant& out) const
{
    if (index >= constants_.size())
        return false;
    out = constants_[index];
    return true;
}

// Resolves the characters from start up to, but not including, end. The order decides what a
// shared name means: a constant hides an identifier, and an identifier hides a function. A name
// found nowhere still gets a token, which CheckTokens later reports with code 102.
void CPLMTokenizer::AddName(const std::wstring& text, size_t start, size_t end)
{
    const std::wstring key = WithoutBlanks(std::wstring_view(text).substr(start, end - start));
    std::unique_ptr<TOKEN> token;
    int32_t kind = 0;
    uint16_t args = 0;
    if (const int64_t c = FindConstant(key); c >= 0)
    {
        token = std::make_unique<ConstantToken>();
        token->index = c;
    }
    else if (const int64_t id = FindIdentifier(key, kind); id >= 0)
    {
        token = std::make_unique<IdentifierToken>(kind);
        token->index = id;
    }
    else if (const int32_t f = FindMathFunction(key, args); f != kMathFunctionEndCode)
    {
        token = std::make_unique<FunctionToken>(f);
        // CheckTokens compares this count with the arguments it finds between the function's
        // brackets.
        token->argCount = args;
    }
    else
        token = std::make_unique<UnknownToken>();
    token->first = start;
    // Counted from the key without blanks, so trailing blanks do not belong to the token: in "rpm
    // +1" the name runs up to the "+" at 4, yet last is 2.
    token->last = start + key.size() - 1;
    tokens_.push_back(std::move(token));
}

// Checks the characters first, then scans, then checks the token sequence. Tokens from an earlier
// call stay in the list and are checked again with the new ones, so call ClearTokens before an
// unrelated expression. For "2*(a+1)" with a known, an empty list receives seven tokens and the
// end delimiter, and position returns as 8.
bool CPLMTokenizer::Tokenize(const std::wstring& expression, int32_t& code, uint16_t& position, int32_t& length)
{
    if (expression.empty())
        return false;
    // The text ends at its first NUL, as the zero-terminated text it stands for.
    expression_ = expression.substr(0, expression.find(L'\0'));
    // One character is the length for a bad symbol; only an unreadable number replaces it with the
    // length of its run.
    length = 1;
    const std::wstring& text = expression_;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        // This pass comes before the scan, so a refused character leaves the token list as it was.
        // Blanks get through by way of allowed_.
        if (!std::iswalnum(static_cast<wint_t>(c)) && !HighByte(c) && !InSet(allowed_, c) && !InSet(nameChars_, c))
        {
            code = kPlmMathUnknownSymbol;
            position = static_cast<uint16_t>(i);
            return false;
        }
    }
    code = kPlmMathOk;
    position = 0;
    enum class State
    {
        Start,
        Number,
        Name
    } state = State::Start;
    size_t start = 0;
    // Reading at the end of the text gives NUL, which DelimiterOf turns into the end delimiter.
    auto at = [&](size_t p) { return p < text.size() ? text[p] : L'\0'; };
    // The loop includes the position just past the text; without that step no end token would be
    // added. A change of state does not move p, so the same character is read again in the new
    // state.
    for (size_t p = 0; p <= text.size();)
    {
        const wchar_t c = at(p);
        if (state == State::Start)
        {
            start = p;
            if (const int32_t d = DelimiterOf(c); d != 0)
            {
                auto token = std::make_unique<DelimiterToken>(d);
                token->first = token->last = p;
                tokens_.push_back(std::move(token));
                if (d == kPlmDelimEnd)
                    break;
            }
            else if (const int32_t o = OperatorOf(c); o != 0)
            {
                auto token = std::make_unique<OperatorToken>(o);
                token->first = token->last = p;
                tokens_.push_back(std::move(token));
            }
            else if (LowDigit(c) || c == L'.')
            {
                // A sign is never part of a number: "-5" becomes an operator token and a number
                // token.
                state = State::Number;
                continue;
            }
            else if (std::iswalpha(static_cast<wint_t>(c)) || HighByte(c) || InSet(nameChars_, c))
            {
                state = State::Name;
                continue;
            }
            // Whatever fits none of the cases, such as a blank between two tokens, is passed over
            // without a token.
            ++p;
            continue;
        }
        if (state == State::Number)
        {
            size_t q = p;
            // Takes the whole run of digits and points, though the value may use only its
            // beginning: "1.2.3" reads as 1.2 and the token still covers all five characters. An
            // exponent is not part of the run, so "1e5" gives the number 1 and the name "e5".
            while (q < text.size() && (LowDigit(text[q]) || text[q] == L'.'))
                ++q;
            // A character beyond ASCII is no digit in the narrow text: the number stops before it.
            std::string narrow;
            for (size_t i = start; i < q && static_cast<uint32_t>(text[i]) < 0x80u; ++i)
                narrow.push_back(static_cast<char>(text[i]));
            float value = 0.0f;
            // The longest prefix that reads as a fixed-form number, as "%f" reads it.
            const auto [end, ec] =
                std::from_chars(narrow.data(), narrow.data() + narrow.size(), value, std::chars_format::fixed);
            // A run without a readable number at its start, such as a lone ".", ends the scan. The
            // tokens added before it stay in the list.
            if (ec != std::errc() || end == narrow.data())
            {
                code = kPlmMathUnknownSymbol;
                position = static_cast<uint16_t>(start);
                length = static_cast<int32_t>(q - start);
                return false;
            }
            auto token = std::make_unique<NumberToken>();
            token->number = value;
            token->first = start;
            token->last = q - 1;
            tokens_.push_back(std::move(token));
            p = q;
            state = State::Start;
            continue;
        }
        // The character that began the name is its first, whatever its low byte: a letter such as
        // U+0128, whose low byte is "(", would otherwise give an empty name at the same place forever.
        size_t q = p + 1;
        // With the default sets neither a blank nor a point ends a name, so "my speed+1" gives the
        // name "my speed". q stops on the ending character, which the Start state then reads as
        // its own token.
        while (q < text.size() && !InSet(nameEnds_, text[q]) && (static_cast<uint32_t>(text[q]) & 0xFFu) != 0)
            ++q;
        AddName(text, start, q);
        p = q;
        state = State::Start;
    }
    return CheckTokens(code, position);
}

// Makes three checks in a fixed order: unknown names, bracket balance, argument counts. The first
// failure is the one reported, so an unknown name hides a bracket error. The token list is not
// changed, and Validate can repeat the check at no cost to it.
bool CPLMTokenizer::CheckTokens(int32_t& code, uint16_t& position) const
{
    int depth = 0;
    for (size_t i = 0; i < tokens_.size(); ++i)
    {
        const TOKEN& t = *tokens_[i];
        if (t.type == kPlmTokUnknown)
        {
            code = kPlmMathUnknownName;
            position = static_cast<uint16_t>(i);
            return false;
        }
        depth += t.IsDelimiter(kPlmDelimOpen) ? 1 : t.IsDelimiter(kPlmDelimClose) ? -1 : 0;
    }
    if (depth != 0)
    {
        code = kPlmMathBrackets;
        // A bracket error has no single place, so it points at the last token, which after a full
        // scan is the end delimiter.
        position = static_cast<uint16_t>(tokens_.empty() ? 0 : tokens_.size() - 1);
        return false;
    }
    for (size_t i = 0; i < tokens_.size(); ++i)
    {
        const TOKEN& f = *tokens_[i];
        if (f.type != kPlmTokFunction)
            continue;
        int d = 0, commas = 0, others = 0;
        // Walks from the function to the bracket that closes its list. Only commas at depth 1
        // separate its own arguments: in "f(a,g(b,c))" the comma between b and c lies at depth 2,
        // so f has one comma and two arguments. The inner function gets its own turn in the outer
        // loop.
        for (size_t j = i + 1; j < tokens_.size(); ++j)
        {
            const TOKEN& t = *tokens_[j];
            if (t.IsDelimiter(kPlmDelimOpen))
                ++d;
            else if (t.IsDelimiter(kPlmDelimClose))
                --d;
            else if (t.IsDelimiter(kPlmDelimComma))
                commas += d == 1 ? 1 : 0;
            else
                ++others;
            if (d == 0)
                break;
        }
        const int n = f.argCount;
        // n arguments need n - 1 commas, and others > 0 refuses brackets that hold nothing else,
        // such as "f(,)". A function without arguments needs its brackets empty.
        const bool fits = n > 0 ? commas + 1 == n && others > 0 : commas == 0 && others == 0;
        if (!fits)
        {
            code = kPlmMathArgCount;
            position = static_cast<uint16_t>(i);
            return false;
        }
    }
    code = kPlmMathOk;
    position = static_cast<uint16_t>(tokens_.size());
    return true;
}

const SMathOperatorEntry& CPLMTokenizer::GetOperatorEntry(uint16_t position)
{
    return kMathOperatorTable[position < 6 ? position : 5];
}

int32_t CPLMTokenizer::FindOperatorCode(char16_t c)
{
    // The closing entry ends the search before its blank is compared.
    for (const SMathOperatorEntry& e : kMathOperatorTable)
    {
        if (e.code == kNoMathOperator)
            return kNoMathOperator;
        if (e.character == c)
            return e.code;
    }
    return kNoMathOperator;
}

int32_t GetDelimiterCode(wchar_t c)
{
    const int32_t d = DelimiterOf(c);
    // The scan needs 0 for "no delimiter"; callers of this function get the blank's code instead.
    return d != 0 ? d : kPlmDelimBlank;
}

wchar_t GetDelimiterByCode(uint32_t index)
{
    // Ordered by delimiter code less one: index 2 gives "(", whose code is 3.
    static constexpr wchar_t kDelimiters[] = {L'\0', L',', L'(', L')', L' '};
    return kDelimiters[index < 4 ? index : 4];
}

namespace
{
// Copies the text and fills with blanks up to padTo. Both loops stop at N - 1, so at least one NUL
// remains, and Wide depends on it to stop. "Error: unknown symbol" has 21 characters and gets 41
// blanks to reach 62.
template <size_t N>
constexpr std::array<char16_t, N> Padded(std::u16string_view text, size_t padTo)
{
    std::array<char16_t, N> out{};
    size_t i = 0;
    for (; i < text.size() && i < N - 1; ++i)
        out[i] = text[i];
    for (; i < padTo && i < N - 1; ++i)
        out[i] = u' ';
    return out;
}
constexpr SMathChannelMessage Entry(int32_t code, std::u16string_view key, std::u16string_view text)
{
    return {code, Padded<20>(key, 0), Padded<100>(text, 62)};
}
// The entry of code -1 must stay last, because the lookup accepts it for whatever code is asked
// and would never get to an entry behind it. Code 111 has no entry and so gets the general error.
constexpr std::array<SMathChannelMessage, 13> kMathMessages = {
    Entry(0, u"ID_MSGAPP_252", u"Ok, the formule has been correctly interpreted"),
    Entry(100, u"ID_MSGAPP_253", u"Error: unknown symbol"),
    Entry(101, u"ID_MSGAPP_254", u"Error: the memory is not enough to interpret the formule"),
    Entry(102, u"ID_MSGAPP_255", u"Error: an identifier, a constant or a symbol is unknown"),
    Entry(103, u"ID_MSGAPP_256", u"Error: the open and closed brackets don't match"),
    Entry(104, u"ID_MSGAPP_257", u"Error: there is a closed bracket without an opened one"),
    Entry(105, u"ID_MSGAPP_258", u"Error: the number of parameters of the function is not correct"),
    Entry(106, u"ID_MSGAPP_259", u"Error: a closed bracket is needed"),
    Entry(107, u"ID_MSGAPP_260", u"Error: expression closing brackets not found"),
    Entry(108, u"ID_MSGAPP_261", u"Error: the element is not correct"),
    Entry(109, u"ID_MSGAPP_262", u"Error: a separation comma is needed"),
    Entry(110, u"ID_MSGAPP_263", u"Error: the formule string is empty"),
    Entry(-1, u"ID_MSGAPP_264", u"General error: it is not possible to interpretate the formula"),
};

std::wstring Wide(const char16_t* text)
{
    std::wstring out;
    for (; *text; ++text)
        out.push_back(static_cast<wchar_t>(*text));
    return out;
}
} // namespace

const SMathChannelMessage& GetMathChannelMessage(int32_t code)
{
    for (const SMathChannelMessage& m : kMathMessages)
        if (m.code == code || m.code == -1)
            return m;
    return kMathMessages.back();
}

void GetMathMessage(int32_t code, std::wstring& text, std::wstring& key, std::wstring& tableName)
{
    const SMathChannelMessage& m = GetMathChannelMessage(code);
    // The padding blanks come along in the text; the key was built without padding.
    text = Wide(m.text.data());
    key = Wide(m.key.data());
    tableName = kMathMessageTableName;
}
