// Definition records, the default channels and constants, and the math-channel file paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kel-lib-streams-db/src/formats/plm/sensors/PLMGestMathChan.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/tests/math-test-support.h"

TEST(MathDefinitions, InitialValuesAndCopy)
{
    SPLMMathChannelDef d;
    // Filling with a non-zero pattern tells a byte the initialiser clears from one it never
    // writes.
    std::memset(&d, 0xAB, sizeof d);
    InitPLMMathChannelDef(d);
    EXPECT_EQ(MathDefText(d.name, sizeof d.name), "New Channel");
    EXPECT_EQ(MathDefText(d.unit, sizeof d.unit), "unit");
    EXPECT_EQ(d.channelKind, 1);
    EXPECT_EQ(d.rateCode, 2);
    EXPECT_EQ(d.decimals, 2);
    EXPECT_EQ(d.active, 0);
    // The last byte of the expression field must be cleared, not just its first, or the 0xAB
    // filling would show here.
    EXPECT_EQ(d.expression[255], 0);
    EXPECT_EQ(d.unused30[0], 0xAB); // not set by the initialiser

    // A copy carries only the first 10 bytes of the second text.
    std::memset(d.secondText, 'x', 200);
    SetMathDefText(d.expression, sizeof d.expression, "A * 2");
    SPLMMathChannelDef to;
    // With the target zeroed, the ten copied bytes are followed by a NUL, so the text read back
    // ends exactly where the copy stopped.
    std::memset(&to, 0, sizeof to);
    CopyMathChannelDef(d, to);
    EXPECT_EQ(MathDefText(to.secondText, sizeof to.secondText), std::string(10, 'x'));
    EXPECT_EQ(MathDefText(to.expression, sizeof to.expression), "A * 2");
    EXPECT_EQ(to.decimals, 2);

    // Texts are read within their field when no NUL ends them.
    std::memset(to.name, 'n', sizeof to.name);
    EXPECT_EQ(MathDefText(to.name, sizeof to.name), std::string(20, 'n'));
}

TEST(MathDefinitions, DefaultsTwiceAndTheirConstants)
{
    CPLMGestMathChan m(nullptr, L"/app");
    int32_t code = 0, length = 0;
    uint16_t pos = 0;
    // Before the defaults are built the constant is unknown, so the name fails with code 102.
    ASSERT_FALSE(m.Tokenizer().Tokenize(L"KMH2MS", code, pos, length));
    EXPECT_EQ(code, 102);
    // Tokenize appends to the list and a failed run can leave tokens behind; without this,
    // Token(0) further down would be the stale one.
    m.Tokenizer().ClearTokens();

    m.Ini().BuildDefaultMathChannels();
    // A second build must not double anything: still 12 definitions and 19 constants.
    m.Ini().BuildDefaultMathChannels();
    ASSERT_EQ(m.Definitions().size(), 12u);
    EXPECT_EQ(m.Tokenizer().GetConstantCount(), 19u);
    const SPLMMathChannelDef& first = *m.Definitions()[0];
    EXPECT_EQ(MathDefText(first.name, sizeof first.name), "KEL_Max_Speed");
    EXPECT_EQ(first.channelKind, 3);
    EXPECT_EQ(first.codeA, 19u);
    EXPECT_EQ(first.enabled, 1);
    EXPECT_EQ(first.active, 0);
    const SPLMMathChannelDef& acc = *m.Definitions()[1];
    EXPECT_EQ(MathDefText(acc.expression, sizeof acc.expression), "deriv(Speed #1 * KMH2MS) / 9.80665");
    EXPECT_EQ(acc.codeB, 11u);
    EXPECT_EQ(acc.displayMin, -2.0f);
    const SPLMMathChannelDef& last = *m.Definitions()[11];
    EXPECT_EQ(MathDefText(last.name, sizeof last.name), "KEL_Time");
    EXPECT_EQ(MathDefText(last.unit, sizeof last.unit), "s");

    ASSERT_TRUE(m.Tokenizer().Tokenize(L"KMH2MS", code, pos, length));
    const TOKEN* t = m.Tokenizer().Token(0);
    ASSERT_EQ(t->type, kPlmTokConstant);
    SPlmMathConstant c;
    // A constant token carries the constant's position in the table, not its value, so the value
    // is fetched through the index.
    ASSERT_TRUE(m.Tokenizer().GetConstant(static_cast<uint16_t>(t->index), c));
    EXPECT_EQ(c.value, 0.2777778f);
    EXPECT_EQ(m.Tokenizer().FindConstant(L"ZEROKELVIN"), 9);
    m.Tokenizer().ClearTokens();
}

TEST(MathDefinitions, DefinitionNamesResolveToTheirRows)
{
    // "KEL_Wheelpower" reads the math channel "KEL_Aeropower": both must be known to compile.
    CPLMGestMathChan m(nullptr, L"/app");
    m.Ini().BuildDefaultMathChannels();
    mathtest::Rows rows;
    rows.Add({"Speed #1", 100, {36, 72}, ""});
    rows.Add({"Linear Acc.", 100, {1, 1}, ""});
    // The lower-case name still has to match the definition "KEL_Aeropower", so row names are
    // matched to definitions without regard to case.
    const int aero = rows.Add({"kel_aeropower", 100, {5, 7}, ""});
    const int wheel = rows.Add(
        {"W", 100, {0, 0}, MathDefText(m.Definitions()[7]->expression, sizeof m.Definitions()[7]->expression)});
    ASSERT_EQ(m.ComputeMathChannel(&rows, wheel), 1);
    // Worked through: 36 * 0.2777778 is 10, times 480 and 9.80665 is 47071.92, over 1000 is about
    // 47.07, plus the 5 of the aero row gives about 52.07.
    EXPECT_FLOAT_EQ(rows.rows[wheel].values[0], 5 + 480 * (36 * 0.2777778f) * (1 * 9.80665f) / 1000);
    // The definition keeps its name but no row carries it any more, so the pass must answer 0 and
    // leave the samples, reset to 0 here, alone.
    rows.rows[aero].name = "Other";
    rows.rows[wheel].values = {0, 0};
    EXPECT_EQ(m.ComputeMathChannel(&rows, wheel), 0);
    EXPECT_EQ(rows.rows[wheel].values[0], 0.0f);
}

TEST(MathDefinitions, DefinitionListsAndFilePaths)
{
    CPLMGestMathChan m(nullptr, L"/opt/app");
    PlmMathDefs source;
    SPLMMathChannelDef d;
    InitPLMMathChannelDef(d);
    EXPECT_EQ(AddMathChannelDefCopy(source, d), 1);
    // The list now has a null between two real definitions. Taking it over skips the null, which
    // is why three entries become two definitions.
    source.push_back(nullptr);
    EXPECT_EQ(AddMathChannelDefCopy(source, d), 1);
    EXPECT_EQ(m.SetMathChannelDefs(&source), 1);
    EXPECT_EQ(m.Definitions().size(), 2u);
    EXPECT_EQ(m.SetMathChannelDefs(nullptr), 0);

    std::wstring path;
    // An empty file name gives the bare directory without a trailing separator.
    EXPECT_EQ(m.Ini().MakeMathFilePath(path, L""), L"/opt/app\\MATHCHANNELS");
    EXPECT_EQ(m.Ini().MakeMathFilePath(path, L"x.KMC"), L"/opt/app\\MATHCHANNELS\\x.KMC");
    EXPECT_EQ(GetMathChannelFilePath(&m.Ini()), L"/opt/app\\MATHCHANNELS\\KEL_TNMATH_DEF.KMC");
    EXPECT_EQ(GetMathChannelFilePath(nullptr), L"");
}
