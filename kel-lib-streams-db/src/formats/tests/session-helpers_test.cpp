/*
 * Checks the free helper functions on small tables of inputs: reading a fixed-size name field,
 * validating characters, scanning for erased flash words, scaling units and resetting buffers, and
 * also the assignment of two record types. The tests share no state, and just the name field test
 * uses the Block builder. Several inputs sit right at a limit, such as 40 bytes of name, 255 equal
 * words or an index above 65535. Output values are preset where a call must overwrite them.
 */
#include "kel-lib-streams-db/src/formats/SessionHelpers.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
// A 360-byte block whose name field holds `name`, the rest of the block filled with 'x' so a read
// past the field would show.
std::array<uint8_t, kPlmBlockSize> Block(const std::string& name)
{
    // The order matters: filler everywhere, then zeros in the field, then the name. A name of 40
    // bytes overwrites all the zeros and leaves the field without a terminator.
    std::array<uint8_t, kPlmBlockSize> block{};
    block.fill('x');
    std::memset(block.data() + kNameFieldOffset, 0, kNameFieldSize);
    std::memcpy(block.data() + kNameFieldOffset, name.data(), std::min(name.size(), kNameFieldSize));
    return block;
}
} // namespace

// The same field is read with two limits. Forty bytes of 'a' give 39 characters from GetNameField
// but 40 in both paths. Lengths are counted in bytes before decoding: the UTF-8 "gr\xc3\xbcn" has
// 5 bytes and becomes 4 wide characters.
TEST(SessionHelpersTest, NameFieldIsReadUpToItsZeroAndNeverPastItsBytes)
{
    struct Case
    {
        std::string stored;
        std::wstring field;    // GetNameField: cut to 39 bytes
        std::wstring fullText; // the paths: not cut
    };
    const std::string forty(40, 'a');
    const Case cases[] = {
        {"", L"", L""},
        {"session 1", L"session 1", L"session 1"},
        {"gr\xc3\xbcn", L"gr\u00fcn", L"gr\u00fcn"},
        {std::string(39, 'b'), std::wstring(39, L'b'), std::wstring(39, L'b')},
        // No zero byte: the field ends at its 40 bytes, not in the bytes that follow it.
        {forty, std::wstring(39, L'a'), std::wstring(40, L'a')},
    };
    for (const Case& c : cases)
    {
        const auto block = Block(c.stored);
        const NameField field = NameFieldOf(block);
        EXPECT_EQ(GetNameFieldText(field).size(), std::min<size_t>(c.stored.size(), 40));
        EXPECT_EQ(GetNameField(field), c.field) << c.stored;
        // This one puts a backslash between folder and name; the next joins the two as they are,
        // so its folder must already end with a separator.
        EXPECT_EQ(GetNameFieldPath(field, L"/data/run"), L"/data/run\\" + c.fullText);
        EXPECT_EQ(GetNameFieldPathInFolder(field, L"/data/run/"), L"/data/run/" + c.fullText);
    }
}

// Letters and digits pass without being listed; other characters must be in one of the two lists,
// and a null list counts as empty. In "ab9 c" the space is refused, so the position is 3 and the
// error 100. On success both outputs are set to 0, not left alone.
TEST(SessionHelpersTest, ValidateNameCharactersReportsTheFirstRefusedCharacter)
{
    struct Case
    {
        std::wstring text;
        const char* allowed1;
        const char* allowed2;
        bool ok;
        uint16_t position;
    };
    const Case cases[] = {
        {L"", "", "", true, 0},
        {L"a-b", "-", "", true, 0},
        {L"a-b", "_", "-", true, 0},
        {L"a-b", "_", nullptr, false, 1},
        {L"ab9 c", "", "", false, 3},
        {L"\u00e9t\u00e9", "", "", true, 0},          // bit 7 of the low byte
        {L"a\u0100b", "", "", false, 1},              // low byte 0 is in no set
        {std::wstring(L"ab\0-", 4), "", "", true, 0}, // stops at the first zero
    };
    for (const Case& c : cases)
    {
        int32_t error = -1;
        uint16_t position = 77;
        EXPECT_EQ(ValidateNameCharacters(c.text, c.allowed1, c.allowed2, error, position), c.ok);
        EXPECT_EQ(error, c.ok ? 0 : 100);
        EXPECT_EQ(position, c.position);
    }
}

// The position has 16 bits but the text may be longer. A 16-bit loop counter would wrap before
// 70000 and run forever, and a refusal at 66000 is reported as 65535 instead of the wrapped 464.
TEST(SessionHelpersTest, ValidateNameCharactersEndsOnTextsPastSixteenBits)
{
    std::wstring text(70000, L'a');
    int32_t error = -1;
    uint16_t position = 77;
    EXPECT_TRUE(ValidateNameCharacters(text, "", "", error, position));
    EXPECT_EQ(position, 0);
    text[66000] = L'!';
    EXPECT_FALSE(ValidateNameCharacters(text, "", "", error, position));
    EXPECT_EQ(error, 100);
    EXPECT_EQ(position, 65535);
}

// On success the index is that of the last word of the run: 3000 + 255 = 3255. On failure it is
// the number of words scanned, at most 4096 even for a buffer of 5000. Both bytes of a word must
// be 0xFF, so 0xFF00 and 0x00FF do not count.
TEST(SessionHelpersTest, FindErasedBlockNeedsARunOf256Words)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> words;
        int result;
        uint32_t index;
    };
    std::vector<uint16_t> short255(4096, 0x1234);
    // Words 10 to 264, which is one short of the 256 needed.
    std::fill(short255.begin() + 10, short255.begin() + 265, 0xFFFF);
    std::vector<uint16_t> late(4096, 0x00FF);
    std::fill(late.begin() + 3000, late.begin() + 3300, 0xFFFF);
    const Case cases[] = {
        {"all erased", std::vector<uint16_t>(4096, 0xFFFF), 1, 255},
        {"run of 255", short255, 0, 4096},
        {"run from 3000", late, 1, 3255},
        {"short buffer", std::vector<uint16_t>(100, 0xFFFF), 0, 100},
        {"empty", {}, 0, 0},
        {"longer buffer", std::vector<uint16_t>(5000, 0xFF00), 0, 4096},
    };
    for (const Case& c : cases)
    {
        std::vector<uint16_t> words = c.words;
        SErasedBlockScan scan;
        EXPECT_EQ(FindErasedBlock(scan, words, false), c.result) << c.name;
        EXPECT_EQ(scan.wordIndex, c.index) << c.name;
        EXPECT_EQ(words, c.words) << c.name;
    }
}

// Word 1 breaks the first run, so counting restarts at word 2 and reaches 256 at word 257. Erased
// words are zeroed as they are passed, even in a run that comes to nothing; the scan then stops
// and word 258 keeps its value.
TEST(SessionHelpersTest, FindErasedBlockZeroesTheWordsItPassesOver)
{
    std::vector<uint16_t> words(4096, 0xFFFF);
    words[1] = 0xFFFE;
    SErasedBlockScan scan;
    EXPECT_EQ(FindErasedBlock(scan, words, true), 1);
    EXPECT_EQ(scan.wordIndex, 257u);
    EXPECT_EQ(scan.lowByte, 0xFF);
    EXPECT_EQ(scan.highByte, 0xFF);
    EXPECT_EQ(words[0], 0); // a run of one, zeroed all the same
    EXPECT_EQ(words[1], 0xFFFE);
    for (size_t i = 2; i <= 257; ++i)
        EXPECT_EQ(words[i], 0) << i;
    EXPECT_EQ(words[258], 0xFFFF);
    EXPECT_EQ(words[4095], 0xFFFF);
}

TEST(SessionHelpersTest, UnitLetterScaleAndResets)
{
    struct Case
    {
        std::u16string unit;
        float scale;
    };
    // The second letter sets the factor and its case matters; an unknown letter or a text too
    // short to have one gives 0.
    const Case cases[] = {{u"kd", 1.0f}, {u"mg", 0.001f}, {u"uj", 0.000001f}, {u"kD", 0.0f}, {u"k", 0.0f}, {u"", 0.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(UnitLetterScale(c.unit), c.scale);

    // Two words are asked to become three, so the array has to be replaced; clearing it in place
    // would leave the third word out of bounds.
    std::unique_ptr<uint32_t[]> words(new uint32_t[2]{7, 8});
    EXPECT_TRUE(ResetWordArray(words, 3));
    EXPECT_EQ(words[0] + words[1] + words[2], 0u);

    // Starts with two samples that are not zero: growing the vector to four alone would keep them,
    // so the loop below checks that old entries are reset too.
    std::vector<DataStreamSample<float>> samples(2, DataStreamSample<float>(5, 1.5f));
    uint32_t count = 0;
    EXPECT_EQ(ResetSampleVector(samples, 4u, count), 1);
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(samples.size(), 4u);
    for (const auto& s : samples)
    {
        // Packed records: the fields are copied out before a check binds a reference to them.
        const uint64_t time = s.time;
        const float value = s.value;
        EXPECT_EQ(time, 0u);
        EXPECT_EQ(value, 0.0f);
    }
    EXPECT_EQ(ResetSampleVector(samples, size_t{0}), 1);
    EXPECT_TRUE(samples.empty());
}

// Assigning a six-word record copies the values but not lead, so the target keeps its 4 rather
// than taking 9. The wide record copies its members in full, checked at the far end of each array.
TEST(SessionHelpersTest, SixWordAssignmentKeepsTheLeadingMember)
{
    SSixWordRecord source;
    source.lead = 9;
    for (uint32_t i = 0; i < 6; ++i)
        source.values[i] = i + 1;
    SSixWordRecord target;
    target.lead = 4;
    target = source;
    EXPECT_EQ(target.lead, 4u);
    EXPECT_EQ(target.values[5], 6u);

    CWideValueRecord wide;
    wide.words[9] = 10;
    wide.blocks[4][15] = 0xAB;
    wide.value = 2.5;
    CWideValueRecord copy;
    copy = wide;
    EXPECT_EQ(copy.words[9], 10u);
    EXPECT_EQ(copy.blocks[4][15], 0xAB);
    EXPECT_EQ(copy.value, 2.5);
}
