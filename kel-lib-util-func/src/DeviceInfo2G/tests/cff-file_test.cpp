/*
 * Checks both directions of the CFF text format: CCffFileWriter puts key=value items into nested
 * atoms, and CCffFileReader finds the values again by key. The writer's bytes are compared with
 * literals, with figures computed from the layout, and with what the reader or DecodeAtomTags
 * makes of them. Text takes the finished bytes out of a writer, closing whatever atoms are still
 * open. The reader works on a pointer and a length, so its tests also watch the ends: a cut text,
 * a NUL, and limits on the length of a value.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/cff-file.h"

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// CloseAll ends the atoms still open before it hands out the bytes, so a test may leave them open.
// The bytes are copied with their length, as they need not be free of NULs.
std::string Text(CCffFileWriter& w)
{
    uint64_t length = 0;
    const uint8_t* b = w.CloseAll(length);
    return std::string(reinterpret_cast<const char*>(b), static_cast<size_t>(length));
}

// A copy of exactly the given bytes on the heap, so that a read past them is caught.
std::unique_ptr<char[]> Exact(const std::string& text)
{
    // There is no room for a terminating NUL, so code that relies on one leaves the allocation.
    std::unique_ptr<char[]> copy(new char[text.size()]);
    std::memcpy(copy.get(), text.data(), text.size());
    return copy;
}

// The header's figure is the payload length, 16 bytes for "device=Kart 1|" with its CR LF; the CR
// LF after the header is not counted. The trailer's 001315 is the sum of those 16 byte values.
TEST(CffWriter, OneAtomTextIsByteExact)
{
    CCffFileWriter w(false);
    ASSERT_TRUE(w.OpenAtom("USR "));
    EXPECT_EQ(w.WriteString("device", "Kart 1"), 16u);
    EXPECT_EQ(Text(w), "<hUSR 0000000016a>\r\ndevice=Kart 1|\r\n<USR 001315>");
}

// Items may be written with no atom open and then stand alone. Hex values get capital digits and
// no padding, wide text becomes UTF-8.
TEST(CffWriter, ItemForms)
{
    CCffFileWriter w(false);
    EXPECT_EQ(w.WriteString("device", "Kart 1"), 16u);
    w.WriteInt("i", -42);
    w.WriteUInt("u", 4000000000u);
    w.WriteHex("h", 0x1f);
    w.WriteHex("z", 0);
    w.WriteWString("w", L"Gr\u00fc\u00dfe");
    // The literal is split before its last letter because a hex escape takes in all hex digits
    // that follow, and "e" is one.
    EXPECT_EQ(Text(w), "device=Kart 1|\r\ni=-42|\r\nu=4000000000|\r\nh=0x1F|\r\nz=0x0|\r\nw=Gr\xc3\xbc\xc3\x9f"
                       "e|\r\n");
}

// Finite values are printed with six decimals up to at least 2147483520, the largest float below
// 2^31, while 3e9 already takes the exponent form. A value as small as 1e-7 therefore ends as
// zero.
TEST(CffWriter, FloatTexts)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        {2.5f, "2.500000"}, {-0.25f, "-0.250000"},  {-2.5f, "-2.500000"},  {0.0f, "0.000000"},
        {inf, "+INF"},      {-inf, "-INF"},         {NAN, "NAN"},          {2147483520.0f, "2147483520.000000"},
        {3.0e9f, "3e+09"},  {-1.5e38f, "-1.5e+38"}, {1.0e-7f, "0.000000"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CffFloatText(c.value), c.text) << c.text;
        char item[64];
        // The item adds five characters to the number: "f=" before it, "|" and CR LF after it.
        EXPECT_EQ(FormatCffFloat(item, sizeof item, "f", c.value), std::strlen(c.text) + 5);
    }
}

TEST(CffWriter, EveryValueTypeReadsBack)
{
    CCffFileWriter w(false);
    w.OpenAtom("ALL ");
    w.WriteInt("i", INT32_MIN);
    w.WriteUInt("u", UINT32_MAX);
    w.WriteHex("h", 0xDEADBEEF);
    w.WriteString("s", "a b=c");
    w.WriteWString("w", L"\u00e9t\u00e9 \u65e5\u672c");
    // A writer per value lets the same key be used again, since a lookup returns the first match.
    for (float f : {2.5f, -0.25f, 3.0e9f, -3.4028235e38f, std::numeric_limits<float>::infinity(), NAN})
    {
        CCffFileWriter one(false);
        one.WriteFloat("f", f);
        const std::string t = Text(one);
        CCffFileReader r(t.data(), t.size());
        float back = 0;
        ASSERT_TRUE(r.GetFloat("f", back, 0));
        // NaN differs from itself, so it needs its own test.
        EXPECT_TRUE(back == f || (std::isnan(f) && std::isnan(back))) << t;
    }
    const std::string t = Text(w);
    CCffFileReader r(t.data(), t.size());
    int32_t i = 0;
    uint32_t u = 0, h = 0;
    std::string s;
    std::wstring ws;
    EXPECT_TRUE(r.GetInt32("i", i, 0));
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_TRUE(r.GetUInt32("u", u, 0));
    EXPECT_EQ(u, UINT32_MAX);
    EXPECT_TRUE(r.GetUInt32("h", h, 0));
    EXPECT_EQ(h, 0xDEADBEEFu);
    EXPECT_TRUE(r.GetString("s", s, ""));
    // A blank and a second "=" belong to the value; it runs on to the "|".
    EXPECT_EQ(s, "a b=c");
    EXPECT_TRUE(r.GetWString("w", ws, L""));
    EXPECT_EQ(ws, L"\u00e9t\u00e9 \u65e5\u672c");
}

// Eight atoms may be open at once; the ninth is refused and leaves the others as they were. The
// tags double as item keys, so each level has one 9-byte item such as "AAA1=1|" with CR LF.
TEST(CffWriter, NestedTextAtomsAndTheirLimit)
{
    CCffFileWriter w(false);
    const char* tags[] = {"AAA1", "AAA2", "AAA3", "AAA4", "AAA5", "AAA6", "AAA7", "AAA8"};
    for (const char* tag : tags)
    {
        ASSERT_TRUE(w.OpenAtom(tag));
        w.WriteInt(tag, 1);
    }
    EXPECT_FALSE(w.OpenAtom("NINE"));
    EXPECT_EQ(w.OpenAtoms(), 8);
    const std::string t = Text(w);
    EXPECT_EQ(w.OpenAtoms(), 0);
    // Every header with its CR LF, the item, and every trailer.
    EXPECT_EQ(t.size(), 8u * (18 + 2 + 9 + 12));
    // With no atom open, closing writes nothing and returns 0.
    EXPECT_EQ(w.CloseAtom(), 0u);

    CCffFileReader r(t.data(), t.size());
    std::list<std::string> names;
    r.ListAtoms(names);
    EXPECT_EQ(names, std::list<std::string>(std::begin(tags), std::end(tags)));
    // Each atom's payload runs from its CR LF to its trailer and sums to the trailer's figure.
    const auto* b = reinterpret_cast<const uint8_t*>(t.data());
    for (size_t depth = 0; depth < 8; ++depth)
    {
        // A level adds 18 + 2 + 9 = 29 bytes before the next header, while the trailers gather at
        // the end in reverse order, 12 bytes each. For depth 0 of the 328 bytes the payload is 328
        // - 12 - 20 = 296, for depth 7 it is the 9 bytes of the item.
        const size_t header = depth * 29;
        const size_t payload = t.size() - depth * 12 - 12 - (header + 20);
        // The length stands at offset 6, after "<h" and the four-letter tag, padded with zeros to
        // ten digits.
        EXPECT_EQ(t.substr(header + 6, 10),
                  std::string(10 - std::to_string(payload).size(), '0') + std::to_string(payload));
        const size_t trailer = header + 20 + payload;
        EXPECT_EQ(t.substr(trailer, 5), std::string("<") + tags[depth]);
        EXPECT_EQ(std::stoul(t.substr(trailer + 5, 6)), AtomTagChecksum(b + header + 20, payload));
    }
}

TEST(CffWriter, BinaryAtomsDecode)
{
    CCffFileWriter w(true);
    ASSERT_TRUE(w.OpenAtom("OUT "));
    w.WriteInt("a", 1);
    ASSERT_TRUE(w.OpenAtom("IN  "));
    w.WriteString("b", "two");
    EXPECT_GT(w.CloseAtom(), 0u);
    const std::string t = Text(w);
    // A binary header is 12 bytes with no CR LF after it, so the first one found follows the four
    // characters "a=1|".
    EXPECT_EQ(t.find("\r\n"), 12u + 4); // only inside the items
    std::vector<SAtomTagInfo> tags;
    DecodeAtomTags(reinterpret_cast<const uint8_t*>(t.data()), t.size(), tags);
    ASSERT_GE(tags.size(), 1u);
    EXPECT_EQ(tags[0].name, "OUT ");
    EXPECT_EQ(tags[0].version, 97);
    // The outer payload is its own item of 6 bytes, the inner atom's 20 bytes of framing and the
    // inner item of 8.
    EXPECT_EQ(tags[0].payloadLength, 6u + 20 + 8);
    std::vector<SAtomTagInfo> inner;
    DecodeAtomTags(tags[0].payload, tags[0].payloadLength, inner);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].name, "IN  ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inner[0].payload), inner[0].payloadLength), "b=two|\r\n");
}

// The block doubles once half of it is in use, which moves it while an atom is still open. Header
// and trailer must come out right all the same, so nothing about the open atom may depend on the
// old address.
TEST(CffWriter, BufferDoublesAtHalfAndKeepsItsText)
{
    CCffFileWriter w(false);
    ASSERT_EQ(w.Capacity(), 262144u);
    ASSERT_TRUE(w.OpenAtom("BIG "));
    const std::string chunk(995, 'v'); // an item of exactly 1000 bytes
    uint32_t items = 0;
    // Stops when one more item would reach 131072, half the block, so that the next write is the
    // one that doubles it.
    while (w.Used() + 1000 < 131072)
        ASSERT_EQ(w.WriteString("k", chunk.c_str()), 1000u) << ++items;
    EXPECT_EQ(w.Capacity(), 262144u);
    w.WriteString("k", chunk.c_str());
    EXPECT_EQ(w.Capacity(), 524288u);
    while (w.Used() < 600000)
        w.WriteString("k", chunk.c_str());
    // Passing 262144 and then 524288 bytes in use doubles the block twice more, to 2097152.
    EXPECT_EQ(w.Capacity(), 2097152u);
    const std::string t = Text(w);
    EXPECT_EQ(t.size(), w.Used());
    // The atom still checks out after three moves of its block.
    CCffFileReader r(t.data(), t.size());
    std::list<std::string> names;
    r.ListAtoms(names);
    EXPECT_EQ(names, std::list<std::string>{"BIG "});
    const size_t payload = t.size() - 18 - 2 - 12;
    EXPECT_EQ(std::stoul(t.substr(6, 10)), payload);
    EXPECT_EQ(std::stoul(t.substr(t.size() - 7, 6)),
              AtomTagChecksum(reinterpret_cast<const uint8_t*>(t.data()) + 20, payload));
    EXPECT_EQ(t.substr(20, 12), "k=vvvvvvvvvv");
}

// One doubling is not enough here: with 700017 bytes in use even 1048576 is less than twice that,
// so a single write has to keep doubling until the item fits and half the block is free.
TEST(CffWriter, AnItemLargerThanTheSpaceLeftIsStoredWhole)
{
    CCffFileWriter w(false);
    w.WriteString("first", "1");
    const std::string big(700000, 'x');
    EXPECT_EQ(w.WriteString("big", big.c_str()), 700000u + 7);
    EXPECT_EQ(w.WriteInt("after", 2), 10u);
    EXPECT_GE(w.Capacity(), w.Used() * 2);
    const std::string t = Text(w);
    EXPECT_EQ(t.size(), 10u + 700007 + 10);
    EXPECT_EQ(t.substr(t.size() - 10), "after=2|\r\n");
    EXPECT_EQ(t.substr(10, 4), "big=");
}

// An item needs its length plus a NUL: 16 characters fit in 17 bytes. With one byte less the
// result is 0 and an empty string, not a shortened item that would lack its "|".
TEST(CffFormatters, NeverCutAnItem)
{
    char room[17];
    EXPECT_EQ(FormatCffString(room, sizeof room, "device", "Kart 1"), 16u);
    EXPECT_STREQ(room, "device=Kart 1|\r\n");
    EXPECT_EQ(FormatCffString(room, 16, "device", "Kart 1"), 0u);
    EXPECT_STREQ(room, "");
    EXPECT_EQ(FormatCffHex(room, sizeof room, "h", 255), 9u);
    EXPECT_EQ(FormatCffInt(room, sizeof room, "i", -1), 7u);
    EXPECT_EQ(FormatCffUInt(room, sizeof room, "u", 7), 6u);
    // The 18-byte text header follows the same rule, whole or not at all.
    EXPECT_EQ(CffHeaderRoom(18), 18u);
    EXPECT_EQ(CffHeaderRoom(17), 0u);
}

// A hit counts when "=" follows the key directly and the character before it cannot belong to a
// longer key; digits, letters, "_" and "=" rule it out, a blank, "|" or line feed do not. After a
// rejected hit the search goes on. The value ends at "|", CR, NUL or the end of the text.
TEST(CffReader, KeyLookup)
{
    using namespace std::string_literals;
    const struct
    {
        std::string text;
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {"sys_mem=1|"s, "mem", false, ""},                // "_" precedes the hit
        {"xsys_mem=1|sys_mem=0|"s, "sys_mem", true, "0"}, // the first hit is part of a longer key
        {"sys_lmsu_ok=1|\r\n"s, "sys_lmsu", false, ""},   // a prefix of a key is not the key
        {"media_emmc=3|\r\nmedia=2|\r\n"s, "media", true, "2"},
        {"a=1|\r\nb=2|"s, "b", true, "2"},
        {"9a=1|a=2|"s, "a", true, "2"}, // a digit before the key
        {"=a=1|a=2|"s, "a", true, "2"},
        {" a=1|"s, "a", true, "1"},
        {"a="s, "a", true, ""},
        {"a"s, "a", false, ""},
        {"a=x\ry|"s, "a", true, "x"},
        {"a=x\0y|"s, "a", true, "x"},
        {"b=1\0a=2|"s, "a", false, ""}, // nothing after a NUL is read
        {"a=\xc3\xa9t\xc3\xa9|"s, "a", true, "\xc3\xa9t\xc3\xa9"},
        {"a=12345"s, "a", true, "12345"},
    };
    for (const auto& c : cases)
    {
        const auto exact = Exact(c.text);
        const char* v = nullptr;
        size_t n = 0;
        // The value comes back as a pointer and length into the text itself, with no NUL behind
        // it; 127 is the most it may be long.
        EXPECT_EQ(FindCffKey(exact.get(), c.text.size(), c.key, 127, v, n), c.found) << c.text;
        if (c.found)
        {
            EXPECT_EQ(std::string(v, n), c.value) << c.text;
        }
    }
}

// The buffer holds the full text and just the stated length shrinks, so a read too far shows as a
// wrong number: length 5 must give 123, not 1234.
TEST(CffReader, NeverReadsPastTheLength)
{
    const std::string text = "a=123456";
    for (size_t length = 0; length <= text.size(); ++length)
    {
        const auto exact = Exact(text);
        CCffFileReader r(exact.get(), length);
        int32_t v = -1;
        const bool found = r.GetInt32("a", v, -1);
        EXPECT_EQ(found, length >= 2) << length;
        // Below 2 the "=" is missing and the default comes back; at 2 the key is found with an
        // empty value, which reads as 0.
        EXPECT_EQ(v, length <= 2 ? (length == 2 ? 0 : -1) : std::stoi(text.substr(2, length - 2))) << length;
    }
}

// The result tells whether the key exists, not whether its value is a number. An "x" in the value
// makes the digits after it hexadecimal, whatever stands before, so "12x34" is 0x34; without one,
// decimal digits are read up to the first other character.
TEST(CffReader, IntegerRule)
{
    const struct
    {
        const char* value;
        bool found;
        int64_t expected;
    } cases[] = {
        {"0x1F", true, 31},
        {"abc", true, 0},
        {"x", true, -7}, // no digit: the default, but found
        {" -12", true, -12},
        {"+5z", true, 5},
        {"12x34", true, 0x34},
        {"0xffffffff", true, -1},
        {"0x123456789", true, 0x12345678}, // eight digits at most
        {"4294967295", true, -1},
        {"000000000000000000000000000001"
         "7",
         true, 1}, // 31 digits: cut to 30
    };
    for (const auto& c : cases)
    {
        const std::string text = std::string("lck=") + c.value + "|";
        CCffFileReader r(text.data(), text.size());
        int32_t v = 0;
        EXPECT_EQ(r.GetInt32("lck", v, -7), c.found) << c.value;
        EXPECT_EQ(v, static_cast<int32_t>(c.expected)) << c.value;
    }
    // The 64-bit getter takes sixteen hex digits, so the seventeenth is dropped. Narrower getters
    // keep the low bits: 0x1FF becomes 0xFF and 70000 becomes 4464.
    const std::string text = "a=0x123456789ABCDEF01|b=-3|c=0x1FF|d=70000|";
    CCffFileReader r(text.data(), text.size());
    int64_t v64 = 0;
    EXPECT_TRUE(r.GetInt64("a", v64, 0));
    EXPECT_EQ(v64, 0x123456789ABCDEF0);
    EXPECT_FALSE(r.GetInt64("none", v64, -2));
    EXPECT_EQ(v64, -2);
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    EXPECT_TRUE(r.GetInt8("b", i8, 0));
    EXPECT_EQ(i8, -3);
    EXPECT_TRUE(r.GetUInt8("c", u8, 0));
    EXPECT_EQ(u8, 0xFF);
    EXPECT_TRUE(r.GetUInt16("d", u16, 0));
    EXPECT_EQ(u16, 70000 & 0xFFFF);
    EXPECT_FALSE(r.GetInt16("e", i16, -9));
    EXPECT_EQ(i16, -9);
}

// Values are limited to 127 bytes, not characters. The wide case has 126 letters and a two-byte
// character; the cut leaves half of that, and the half is dropped instead of decoded.
TEST(CffReader, TextLimitsAndDefaults)
{
    const std::string long128(128, 'q');
    const std::string text = "s=" + long128 + "|w=" + std::string(126, 'a') + "\xc3\xa9|";
    CCffFileReader r(text.data(), text.size());
    std::string s;
    EXPECT_TRUE(r.GetString("s", s, ""));
    EXPECT_EQ(s, std::string(127, 'q'));
    std::wstring w;
    EXPECT_TRUE(r.GetWString("w", w, L""));
    EXPECT_EQ(w, std::wstring(126, L'a')); // the limit falls inside the last character
    // The default is cut to the same 127 bytes as a value that was found.
    EXPECT_FALSE(r.GetString("none", s, long128));
    EXPECT_EQ(s, std::string(127, 'q'));
    EXPECT_FALSE(r.GetWString("none", w, L"d\u00e9faut"));
    EXPECT_EQ(w, L"d\u00e9faut");
    float f = 0;
    EXPECT_FALSE(r.GetFloat("none", f, 1.5f));
    EXPECT_EQ(f, 1.5f);
    // A null text counts as empty whatever length comes with it, and replaces the earlier text.
    r.Init(nullptr, 100);
    EXPECT_FALSE(r.GetString("s", s, "x"));
}
} // namespace
