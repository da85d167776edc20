/*
 * Checks the text items that sit inside tag payloads, each written as key, '=', value and the
 * terminator "|" CR LF. The Add methods of the formatter append such items to a byte vector,
 * FindItem takes one out by key, and ParseItems splits a whole text into a map. The searching and
 * parsing cases dwell on the edges: keys that end like other keys, a last item without terminator,
 * and a length that stops inside the text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"

namespace
{
using Bytes = std::vector<uint8_t>;
Bytes Raw(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
} // namespace

// Float and double both keep at most nine significant digits: 0.1f shows its rounding as
// 0.100000001, while the double 0.1 prints short and 123456789012 loses its last three digits. Hex
// values are padded to eight digits, and the 8 bit types print as numbers, not as characters.
TEST(AtomTagItems, ValueTexts)
{
    std::unique_ptr<IAtomTagDataFormatter> f(IAtomTagDataFormatter::createMe());
    struct Case
    {
        std::function<void(Bytes&)> add;
        std::string text;
    } cases[] = {
        {[&](Bytes& b) { f->AddInt32(b, "n", -5); }, "n=-5|\r\n"},
        {[&](Bytes& b) { f->AddHex(b, "id", 48879); }, "id=0x0000beef|\r\n"},
        {[&](Bytes& b) { f->AddFloat(b, "f", 0.1f); }, "f=0.100000001|\r\n"},
        {[&](Bytes& b) { f->AddDouble(b, "d", 0.1); }, "d=0.1|\r\n"},
        {[&](Bytes& b) { f->AddDouble(b, "d", 1.5); }, "d=1.5|\r\n"},
        {[&](Bytes& b) { f->AddDouble(b, "d", 1e20); }, "d=1e+20|\r\n"},
        {[&](Bytes& b) { f->AddDouble(b, "d", 123456789012.0); }, "d=1.23456789e+11|\r\n"},
        {[&](Bytes& b) { f->AddUInt64(b, "u", UINT64_MAX); }, "u=18446744073709551615|\r\n"},
        {[&](Bytes& b) { f->AddInt64(b, "i", INT64_MIN); }, "i=-9223372036854775808|\r\n"},
        {[&](Bytes& b) { f->AddUInt32(b, "u", 4000000000u); }, "u=4000000000|\r\n"},
        {[&](Bytes& b) { f->AddInt16(b, "s", -2); }, "s=-2|\r\n"},
        {[&](Bytes& b) { f->AddUInt16(b, "s", 65535); }, "s=65535|\r\n"},
        {[&](Bytes& b) { f->AddInt8(b, "c", -128); }, "c=-128|\r\n"},
        {[&](Bytes& b) { f->AddUInt8(b, "c", 255); }, "c=255|\r\n"},
        {[&](Bytes& b) { f->AddText(b, "t", "hello world"); }, "t=hello world|\r\n"},
    };
    for (const Case& c : cases)
    {
        // The leading "x" shows that the Add methods append to the vector and do not replace it.
        Bytes b = Raw("x");
        c.add(b);
        EXPECT_EQ(Str(b), "x" + c.text);
    }
}

// A key counts only at the start of an item. In "cab=1" and "x=ab=3" the text "ab=" does occur,
// but in the middle of an item, so the search has to pass over it and go on.
TEST(AtomTagItems, FindItemMatchesWholeKeysOnly)
{
    CAtomTagDataFormatter f;
    std::string out;
    struct Case
    {
        std::string text, key;
        bool found;
        // The result is the whole item, key and '=' included, without the terminator.
        std::string item;
    } cases[] = {
        {"a=1|\r\nb=2|\r\n", "b", true, "b=2"},
        {"a=1|\r\nb=2|\r\n", "a", true, "a=1"},
        {"cab=1|\r\nab=2|\r\n", "ab", true, "ab=2"}, // not inside "cab"
        {"cab=1|\r\n", "ab", false, ""},
        {"x=ab=3|\r\n", "ab", false, ""},
        {"\r\nk=v|\r\n", "k", true, "k=v"},           // a counted part begins with CR LF
        {"a=1|\r\nlast=12", "last", true, "last=12"}, // no terminator: read whole
        {"a=1|\r\nlast=", "last", true, "last="},
        {"a=1|\r\nlast=1|", "last", true, "last=1"},
        {"", "a", false, ""},
    };
    for (const Case& c : cases)
    {
        // The old text shows that a failed search empties the output and does not leave it alone.
        out = "junk";
        EXPECT_EQ(f.FindItem(Raw(c.text), c.key, out), c.found) << c.text << " / " << c.key;
        EXPECT_EQ(out, c.item) << c.text << " / " << c.key;
    }
}

TEST(AtomTagItems, ParseItems)
{
    CAtomTagDataFormatter f;
    // A null text is accepted and leaves the map as it is, unlike the empty text in the table
    // below, which empties it.
    std::map<std::string, std::string> items = {{"keep", "me"}};
    EXPECT_TRUE(f.ParseItems(nullptr, 10, items));
    EXPECT_EQ(items.size(), 1u);

    // A repeated key keeps its last value, a piece without '=' becomes a key with an empty value,
    // and a leading '=' belongs to the key.
    struct Case
    {
        std::string text;
        std::map<std::string, std::string> items;
    } cases[] = {
        {"a=1|\r\na=2|\r\n", {{"a", "2"}}},
        {"a=1|\r\nb=|\r\nc=xyz|\r\n", {{"a", "1"}, {"b", ""}, {"c", "xyz"}}},
        {"a=1|\r\nlast=1234", {{"a", "1"}, {"last", "1234"}}}, // the last item whole
        {"a=1|\r\nrest", {{"a", "1"}, {"rest", ""}}},
        {"=x=1|\r\n", {{"=x", "1"}}},
        {"", {}},
    };
    // One map serves all the cases, so each comparison also proves that the items of the case
    // before are gone.
    for (const Case& c : cases)
    {
        EXPECT_TRUE(f.ParseItems(c.text.data(), c.text.size(), items));
        EXPECT_EQ(items, c.items) << c.text;
    }
    // Never past the given length.
    const std::string text = "a=1|\r\nb=2|\r\n";
    // Nine bytes are the six of "a=1|" CR LF and the three of "b=2", so the second item ends at
    // the length and not at its terminator.
    EXPECT_TRUE(f.ParseItems(text.data(), 9, items));
    EXPECT_EQ(items, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
}
