// The math-channel tokenizer and compiler: token lists, codes and positions, and the byte code
// of the language's examples.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/plm/sensors/PLMMathParser.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PLMTokenizer.h"

namespace
{
// One text per token: D<code>, O<code>, I<kind>:<index>, F<code>/<args>, N<value>, C<index>, U.
std::string Describe(const CPLMTokenizer& t)
{
    // The kind tag of each token decides the cast below, so a tag must agree with the class of its
    // token. In the delimiter codes 1 is the end of the text, 2 a comma, 3 and 4 the round
    // brackets.
    std::string out;
    for (size_t i = 0; i < t.TokenCount(); ++i)
    {
        const TOKEN& k = *t.Token(i);
        if (!out.empty())
            out += ' ';
        switch (k.type)
        {
        case kPlmTokDelimiter: out += "D" + std::to_string(static_cast<const DelimiterToken&>(k).code); break;
        case kPlmTokOperator: out += "O" + std::to_string(static_cast<const OperatorToken&>(k).code); break;
        case kPlmTokIdentifier:
            out += "I" + std::to_string(static_cast<const IdentifierToken&>(k).code) + ":" + std::to_string(k.index);
            break;
        case kPlmTokFunction:
            out += "F" + std::to_string(static_cast<const FunctionToken&>(k).code) + "/" + std::to_string(k.argCount);
            break;
        // Thousandths cut to a whole number avoid float formatting: 1.5 prints as N1500.
        case kPlmTokNumber: out += "N" + std::to_string(static_cast<int>(k.number * 1000)); break;
        case kPlmTokConstant: out += "C" + std::to_string(k.index); break;
        default: out += "U"; break;
        }
    }
    return out;
}

struct Tokenizer
{
    CPLMTokenizer tok;
    // Start values that no case expects from a run, so outputs Tokenize leaves untouched can be
    // recognised.
    int32_t code = -7, length = -7;
    uint16_t position = 999;
    Tokenizer()
    {
        // The last argument is the row index. It comes back in the token lists as I51:4 and in the
        // byte code as the operand 4, 0.
        tok.AddIdentifier(kPlmIdentRow, L"Speed #1", 4);
        tok.AddIdentifier(kPlmIdentRow, L"Speed #2", 5);
        tok.AddIdentifier(kPlmIdentRow, L"a", 0);
        tok.AddIdentifier(kPlmIdentRow, L"b", 1);
    }
    bool Run(const std::wstring& text) { return tok.Tokenize(text, code, position, length); }
};

std::vector<uint8_t> Bytes(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }
// A literal takes six bytes: the opcode, a 1, and the float's four bytes in memory order. On a
// little-endian host -1.0f ends in 0, 0, 0x80, 0xBF, as written out in one of the compiler cases.
std::vector<uint8_t> Float(uint8_t op, float v)
{
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return {op, 1, b[0], b[1], b[2], b[3]};
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
} // namespace

TEST(MathTokenizer, TokenListsCodesAndPositions)
{
    struct Case
    {
        const wchar_t* text;
        bool ok;
        int32_t code;
        // What the position means depends on the result. On success it is the number of tokens,
        // the end token included: "time()" gives 4. Codes 102, 103 and 105 give a token index: in
        // "1.5.7+x_y" the unknown name is token 2. Code 100 gives a character index: the "." in "2
        // * ." is character 4.
        uint16_t position;
        const char* tokens;
    } cases[] = {
        {L"max(Speed #1,Speed #2)", true, 0, 7, "F80/2 D3 I51:4 D2 I51:5 D4 D1"},
        {L"max( Speed#1 , Speed  # 2 )", true, 0, 7, "F80/2 D3 I51:4 D2 I51:5 D4 D1"},
        {L"2 * .", false, 100, 4, "N2000 O34"},
        {L"MAX(a,b)", false, 102, 0, "U D3 I51:0 D2 I51:1 D4 D1"},
        {L"time", false, 105, 0, "F88/0 D1"},
        {L"time()", true, 0, 4, "F88/0 D3 D4 D1"},
        {L"time(1)", false, 105, 0, "F88/0 D3 N1000 D4 D1"},
        {L"max(Speed #1)", false, 105, 0, "F80/2 D3 I51:4 D4 D1"},
        {L"max((a),b)", true, 0, 9, "F80/2 D3 D3 I51:0 D4 D2 I51:1 D4 D1"},
        {L"sqrt(a", false, 103, 3, "F64/1 D3 I51:0 D1"},
        {L"   ", true, 0, 1, "D1"},
        {L"1.5.7+x_y", false, 102, 2, "N1500 O32 U D1"},
        {L"-2^b/a", true, 0, 7, "O33 N2000 O36 I51:1 O35 I51:0 D1"},
    };
    for (const Case& c : cases)
    {
        // Tokenize appends, so each case needs a tokenizer of its own for its list and position to
        // start from nothing.
        Tokenizer t;
        EXPECT_EQ(t.Run(c.text), c.ok) << std::string(c.text, c.text + wcslen(c.text));
        EXPECT_EQ(t.code, c.code) << std::string(c.text, c.text + wcslen(c.text));
        EXPECT_EQ(t.position, c.position) << std::string(c.text, c.text + wcslen(c.text));
        EXPECT_EQ(Describe(t.tok), c.tokens) << std::string(c.text, c.text + wcslen(c.text));
    }
}

TEST(MathTokenizer, CharacterErrorsNameCharactersAndNumbers)
{
    Tokenizer tab;
    EXPECT_FALSE(tab.Run(L"a +\tb"));
    EXPECT_EQ(tab.code, 100);
    EXPECT_EQ(tab.position, 3);
    // The tab leaves no tokens at all, though "a" and "+" stand before it. A lone "." behaves
    // differently: in the list test above, "2 * ." keeps the two tokens before it.
    EXPECT_EQ(tab.tok.TokenCount(), 0u);

    // A lone "." as the last operand: code 100 at its character, length 1.
    Tokenizer dot;
    EXPECT_FALSE(dot.Run(L"2*."));
    EXPECT_EQ(dot.code, 100);
    EXPECT_EQ(dot.position, 2);
    EXPECT_EQ(dot.length, 1);

    // Empty text: false with the outputs untouched.
    Tokenizer empty;
    EXPECT_FALSE(empty.Run(L""));
    EXPECT_EQ(empty.code, -7);
    EXPECT_EQ(empty.position, 999);
    EXPECT_EQ(empty.length, -7);

    // Name positions: first at the name's start, last = start + key length - 1.
    Tokenizer names;
    ASSERT_TRUE(names.Run(L"Speed  #1+2.25"));
    EXPECT_EQ(names.tok.Token(0)->first, 0u);
    // The key is the name without blanks, "Speed#1", 7 characters long, so last is 6 although the
    // name ends at character 8 of the text. The number has no blanks and spans its true
    // characters, 10 to 13.
    EXPECT_EQ(names.tok.Token(0)->last, 6u);
    EXPECT_EQ(names.tok.Token(2)->first, 10u);
    EXPECT_EQ(names.tok.Token(2)->last, 13u);
    EXPECT_FLOAT_EQ(names.tok.Token(2)->number, 2.25f);
}

TEST(MathTokenizer, LettersWhoseLowByteEndsANameStillEndTheScan)
{
    // Under a host's UTF-8 locale these are letters, and their low bytes are "(", "+" and NUL.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, "C.UTF-8") && !std::setlocale(LC_CTYPE, "C.utf8"))
        GTEST_SKIP() << "no UTF-8 locale";
    struct Case
    {
        const wchar_t* text;
        const char* tokens;
    } cases[] = {
        {L"\u0128", "U D1"},
        {L"a*\u012B", "I51:0 O34 U D1"},
        {L"\u0100b", "U D1"},
    };
    for (const Case& c : cases)
    {
        Tokenizer t;
        EXPECT_FALSE(t.Run(c.text));
        EXPECT_EQ(t.code, 102);
        EXPECT_EQ(Describe(t.tok), c.tokens);
    }
    // The locale belongs to the whole process and would otherwise stay changed for later tests.
    // The checks in the loop are non-fatal, so this line is reached even when one fails.
    std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(MathTokenizer, LookupOrderLastMatchAndAppend)
{
    CPLMTokenizer t;
    int32_t code = 0, length = 0;
    uint16_t pos = 0;
    // A channel named "max" hides the function; the last entry of a name wins; a constant of the
    // same name hides both.
    t.AddIdentifier(kPlmIdentRow, L"max", 3);
    t.AddIdentifier(kPlmIdentRow, L"ch", 1);
    // Blanks do not count in names, so "c h" is a second entry for "ch" and, being the later one,
    // wins with kind 52.
    t.AddIdentifier(kPlmIdentDefinition, L"c h", 2);
    ASSERT_TRUE(t.Tokenize(L"max+ch", code, pos, length));
    EXPECT_EQ(Describe(t), "I51:3 O32 I52:2 D1");
    t.AddConstant(L"ch", 1.0f);
    t.AddConstant(L"ch", 2.0f);
    // Tokenize appends: the position counts every token in the list.
    ASSERT_TRUE(t.Tokenize(L"ch", code, pos, length));
    EXPECT_EQ(Describe(t), "I51:3 O32 I52:2 D1 C1 D1");
    // Four tokens from the first run and two from this one.
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(t.FindConstant(L" c h "), 1);
    SPlmMathConstant c;
    EXPECT_TRUE(t.GetConstant(1, c));
    EXPECT_EQ(c.value, 2.0f);
    EXPECT_FALSE(t.GetConstant(2, c));
    t.ClearTokens();
    EXPECT_EQ(t.TokenCount(), 0u);
}

TEST(MathTokenizer, TokenClassTests)
{
    FunctionToken f(80);
    DelimiterToken d(4);
    NumberToken n;
    EXPECT_TRUE(f.IsFunction(80));
    EXPECT_FALSE(f.IsNotFunction(80));
    EXPECT_TRUE(f.IsNotDelimiter(4));
    // Function code 80 is max, and 26 is the opcode the compiler writes for it. Tokens that are
    // not functions answer 48, as the delimiter and the number below show.
    EXPECT_EQ(f.GetOpcode(), 26);
    EXPECT_FALSE(d.IsNotDelimiter(4));
    EXPECT_TRUE(d.IsNotDelimiter(3));
    EXPECT_EQ(d.GetOpcode(), 48);
    // A number is no delimiter at all, so the test is true whichever code is asked for.
    EXPECT_TRUE(n.IsNotDelimiter(4));
    EXPECT_FALSE(n.IsFunction(80));
    EXPECT_EQ(n.GetOpcode(), 48);
}

namespace
{
struct Compiled
{
    bool ok;
    int32_t code;
    std::vector<uint8_t> bytes;
};
Compiled Compile(const std::wstring& text)
{
    // The parser keeps a pointer to this tokenizer, so the tokenizer has to outlive it. The result
    // of Run is not looked at: the compiler works on whatever tokens the list holds.
    Tokenizer t;
    t.tok.AddConstant(L"K", 3.0f);
    t.Run(text);
    CPLMMathParser p(&t.tok);
    int32_t code = -1;
    uint16_t pos = 0;
    const bool ok = p.Compile(code, pos);
    // The bytes are copied out because the parser that owns them ends with this function.
    return {ok, code, std::vector<uint8_t>(p.Code(), p.Code() + p.CodeLength())};
}
} // namespace

TEST(MathCompiler, ByteCodeOfTheExamples)
{
    struct Case
    {
        const wchar_t* text;
        // Operands come before their operator, as for a stack. Opcode 0 pushes a literal, 1 a
        // constant and 3 a row, the last two with a two-byte index, low byte first; 5, 6, 7 and 9
        // are +, -, * and ^. A function is its opcode followed by its argument count, as in 26, 2
        // for max. Powers group from the left, so "2^3^2" is (2^3)^2, or 64. "(2 3)" compiles to
        // its first number alone.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {L"max(Speed #1,Speed #2)", Bytes({3, 1, 4, 0, 3, 1, 5, 0, 26, 2})},
        {L"-5", Cat({Float(0, 5.0f), Float(0, -1.0f), Bytes({7})})},
        {L"2^3^2", Cat({Float(0, 2), Float(0, 3), Bytes({9}), Float(0, 2), Bytes({9})})},
        {L"time()", Bytes({34, 0})},
        {L"(2 3)", Float(0, 2)},
        {L"K*a", Bytes({1, 1, 0, 0, 3, 1, 0, 0, 7})},
        // Unary minus negates the whole term; after a binary minus it is allowed again.
        {L"-a*b", Bytes({3, 1, 0, 0, 3, 1, 1, 0, 7, 0, 1, 0, 0, 0x80, 0xBF, 7})},
        {L"a- -b", Cat({Bytes({3, 1, 0, 0, 3, 1, 1, 0}), Float(0, -1.0f), Bytes({7, 6})})},
        {L"a-b*2+1", Cat({Bytes({3, 1, 0, 0, 3, 1, 1, 0}), Float(0, 2), Bytes({7, 6}), Float(0, 1), Bytes({5})})},
        // The right factor of a product carrying a minus: 108 noted, the "-" then read as a binary
        // minus, so the product lacks an operand.
        {L"a*-b", Bytes({3, 1, 0, 0, 7, 3, 1, 1, 0, 6})},
        {L"IF(a,b,2)", Cat({Bytes({3, 1, 0, 0, 3, 1, 1, 0}), Float(0, 2), Bytes({46, 3})})},
    };
    for (const Case& c : cases)
    {
        const Compiled r = Compile(c.text);
        EXPECT_TRUE(r.ok) << std::string(c.text, c.text + wcslen(c.text));
        EXPECT_EQ(r.code, 0) << std::string(c.text, c.text + wcslen(c.text));
        EXPECT_EQ(r.bytes, c.bytes) << std::string(c.text, c.text + wcslen(c.text));
    }
}

TEST(MathCompiler, EmptyTooLongAndTooManyStates)
{
    // Blank text tokenizes well, to the end token alone, but leaves nothing to compile: code 110.
    const Compiled empty = Compile(L"  ");
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.code, 110);

    // 342 literals of 6 bytes and their additions pass 2,048 bytes: a hard failure, no write past.
    std::wstring longSum = L"1";
    // The literals alone take 342 * 6 = 2,052 bytes, already four too many before any of the 341
    // additions.
    for (int i = 0; i < 341; ++i)
        longSum += L"+1";
    const Compiled tooLong = Compile(longSum);
    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(tooLong.code, 111);

    std::wstring derivs = L"deriv(a)";
    // Fifty derivatives in all. At 4 bytes for the row, 2 for the call and 1 for each addition
    // this is about 350 bytes, so the failure with one more comes from the limit on states, not
    // from code length.
    for (int i = 0; i < 49; ++i)
        derivs += L"+deriv(a)";
    EXPECT_TRUE(Compile(derivs).ok);
    EXPECT_EQ(Compile(derivs + L"+deriv(a)").code, 111);
    // Integrals do not draw on the same fifty: one more state of another kind still compiles.
    EXPECT_TRUE(Compile(derivs + L"+integ(a)").ok);
}

TEST(MathCompiler, SmoothingTestAndMessages)
{
    const Compiled plain = Compile(L"max(a,b)");
    const Compiled gear = Compile(L"a+gear(a,b,1,6)");
    EXPECT_FALSE(CodeNeedsSmoothedInputs(plain.bytes.data(), static_cast<int32_t>(plain.bytes.size())));
    EXPECT_TRUE(CodeNeedsSmoothedInputs(gear.bytes.data(), static_cast<int32_t>(gear.bytes.size())));
    // The length bounds the search: with 0 even the gear code answers false, and a null code does
    // so whatever its length.
    EXPECT_FALSE(CodeNeedsSmoothedInputs(gear.bytes.data(), 0));
    EXPECT_FALSE(CodeNeedsSmoothedInputs(nullptr, 10));

    std::wstring text, key, table;
    GetMathMessage(105, text, key, table);
    EXPECT_EQ(key, L"ID_MSGAPP_258");
    EXPECT_EQ(text, L"Error: the number of parameters of the function is not correct");
    EXPECT_EQ(table, L"MSG_TABLE_MATH");
    GetMathMessage(100, text, key, table);
    // The message is 21 characters long and padded with blanks to 62.
    EXPECT_EQ(text, std::wstring(L"Error: unknown symbol") + std::wstring(62 - 21, L' '));
    // A code without a message of its own falls back to a general entry.
    GetMathMessage(999, text, key, table);
    EXPECT_EQ(key, L"ID_MSGAPP_264");
    EXPECT_EQ(GetMathChannelMessage(111).code, -1);

    EXPECT_EQ(GetDelimiterCode(L')'), 4);
    // Code 5 stands for a character that is no delimiter.
    EXPECT_EQ(GetDelimiterCode(L'x'), 5);
    EXPECT_EQ(GetDelimiterByCode(0), L'\0');
    // The two lookups are not inverses: "(" is 2 here, while the token lists above show it as
    // delimiter 3.
    EXPECT_EQ(GetDelimiterByCode(2), L'(');
    EXPECT_EQ(GetDelimiterByCode(9), L' ');
}
