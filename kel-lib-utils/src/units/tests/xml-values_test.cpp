/*
 * Checks the helpers that write typed values below a libxml2 node, as child elements or
 * attributes, and the readers that turn text back into values. Each writing test gets its own
 * document from Doc and reads the result through libxml2 itself, so writers are judged apart from
 * the readers. The round trips then join both sides, and the last test covers colour distance and
 * packing.
 */
#include "kel-lib-utils/src/units/UnitProfile/xml-values.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
struct Doc
{
    Doc()
    {
        doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>("Root"), nullptr);
        // Attaching the root hands it to the document, so the one xmlFreeDoc call releases it with
        // everything written below it.
        xmlDocSetRootElement(doc, root);
    }
    ~Doc() { xmlFreeDoc(doc); }
    std::string Attribute(const char* name) const
    {
        // libxml2 returns an allocated copy that the caller must free. The "(none)" text keeps a
        // missing attribute apart from an empty one.
        xmlChar* value = xmlGetProp(root, reinterpret_cast<const xmlChar*>(name));
        std::string text = value ? reinterpret_cast<const char*>(value) : "(none)";
        xmlFree(value);
        return text;
    }
    static std::string Text(xmlNodePtr node)
    {
        xmlChar* value = xmlNodeGetContent(node);
        std::string text = value ? reinterpret_cast<const char*>(value) : "(none)";
        xmlFree(value);
        return text;
    }
    xmlDocPtr doc;
    xmlNodePtr root;
};
} // namespace

TEST(XmlValues, WrittenTexts)
{
    Doc d;
    // Lambdas without captures convert to plain function pointers, which gives all writers one
    // signature for the table. Doubles keep six significant digits, so 1234567 becomes
    // 1.23457e+06, whereas floats get six decimals. The degree text is split in two literals
    // because C is a hex digit and would extend the escape before it.
    struct Case
    {
        xmlNodePtr (*write)(int, xmlNodePtr, const char*, Doc&);
        const char* text;
    } cases[] = {
        {[](int p, xmlNodePtr n, const char* k, Doc&) { return XmlWriteBool(p, n, k, true); }, "true"},
        {[](int p, xmlNodePtr n, const char* k, Doc&) { return XmlWriteBool(p, n, k, false); }, "false"},
        {[](int p, xmlNodePtr n, const char* k, Doc&) { return XmlWriteText(p, n, k, "a<b&c"); }, "a<b&c"},
        {[](int p, xmlNodePtr n, const char* k, Doc&) { return XmlWriteColor(p, n, k, SColor(255, 0, 0)); },
         "#FFFF0000"},
        {[](int p, xmlNodePtr n, const char* k, Doc&) { return XmlWriteDouble(p, n, k, 0.1); }, "0.1"},
        {[](int p, xmlNodePtr n, const char* k, Doc&) { return XmlWriteDouble(p, n, k, 1234567.0); }, "1.23457e+06"},
        {[](int p, xmlNodePtr n, const char* k, Doc&) { return XmlWriteFloat(p, n, k, 1.5f); }, "1.500000"},
        {[](int p, xmlNodePtr n, const char* k, Doc&) { return XmlWriteInt(p, n, k, -42); }, "-42"},
        {[](int p, xmlNodePtr n, const char* k, Doc&) { return XmlWriteWText(p, n, k, L"\u00b0C"); }, "\xc2\xb0"
                                                                                                      "C"},
        {[](int p, xmlNodePtr n, const char* k, Doc&) { return XmlWriteUInt(p, n, k, 4294967295u); }, "4294967295"},
        {[](int p, xmlNodePtr n, const char* k, Doc&) { return XmlWriteUInt64(p, n, k, 18446744073709551615ull); },
         "18446744073709551615"},
        {[](int p, xmlNodePtr n, const char* k, Doc&) { return XmlWriteByte(p, n, k, 255); }, "255"},
    };
    int i = 0;
    for (const Case& c : cases)
    {
        // A fresh name for each case keeps an attribute from an earlier row from satisfying the
        // check.
        const std::string name = "v" + std::to_string(i++);
        xmlNodePtr child = c.write(kXmlValueAsChild, d.root, name.c_str(), d);
        ASSERT_NE(child, nullptr) << name;
        EXPECT_EQ(Doc::Text(child), c.text) << name;
        // An attribute write returns null even on success, so null alone does not signal a
        // failure.
        EXPECT_EQ(c.write(kXmlValueAsAttribute, d.root, name.c_str(), d), nullptr) << name;
        EXPECT_EQ(d.Attribute(name.c_str()), c.text) << name;
        // A mode that is neither child nor attribute writes nothing, as the check after the loop
        // confirms.
        EXPECT_EQ(c.write(3, d.root, "other", d), nullptr) << name;
    }
    EXPECT_EQ(d.Attribute("other"), "(none)");
}

TEST(XmlValues, AttributeIsReplaced)
{
    Doc d;
    XmlWriteBool(kXmlValueAsAttribute, d.root, "flag", true);
    // Writing the same attribute again must overwrite it, as an XML element cannot hold two
    // attributes of one name.
    XmlWriteBool(kXmlValueAsAttribute, d.root, "flag", false);
    EXPECT_EQ(d.Attribute("flag"), "false");
    // A null parent is tolerated and yields null.
    EXPECT_EQ(XmlWriteInt(kXmlValueAsChild, nullptr, "x", 1), nullptr);
}

TEST(XmlValues, Readers)
{
    EXPECT_TRUE(XmlReadBool("true"));
    // Matching the first four characters is enough; what follows is ignored, but case matters.
    EXPECT_TRUE(XmlReadBool("trueish"));
    for (const char* t : {"True", "TRUE", "1", "", "tru"})
        EXPECT_FALSE(XmlReadBool(t)) << t;
    EXPECT_FALSE(XmlReadBool(nullptr));

    // Null, empty and "red" give opaque black, while "#" alone or with no valid digits gives 0.
    // Six digits leave the alpha byte 0, so "#FF0000" is fully transparent red. A leading A is
    // accepted in place of the hash.
    struct Colour
    {
        const char* text;
        uint32_t argb;
    } colours[] = {
        {"#FF0000FF", 0xFF0000FF},
        {"#FF0000", 0x00FF0000},
        {"", 0xFF000000},
        {"red", 0xFF000000},
        {"#", 0},
        {"#zz", 0},
        {"AFF00FF00", 0xFF00FF00},
        {"#ff00ff00", 0xFF00FF00},
        {"#1FFFFFFFF", 0xFFFFFFFF},
        {nullptr, 0xFF000000},
    };
    for (const Colour& c : colours)
        EXPECT_EQ(XmlReadColor(c.text).argb, c.argb) << (c.text ? c.text : "(null)");

    EXPECT_EQ(XmlReadDouble("3.14159"), 3.14159);
    // Text that is not a number reads as 0, the same as null.
    EXPECT_EQ(XmlReadDouble("x"), 0);
    EXPECT_EQ(XmlReadDouble(nullptr), 0);
    EXPECT_EQ(XmlReadFloat("1.5"), 1.5f);
    EXPECT_EQ(XmlReadLong("-7"), -7);
    // Parsing stops at the first character that does not fit, so 12 is kept.
    EXPECT_EQ(XmlReadInt("12abc"), 12);
    EXPECT_EQ(XmlReadUInt64("18446744073709551615"), 18446744073709551615ull);
    // Values wrap to the low byte and are not clamped: 300 - 256 = 44, and -1 becomes 255.
    struct Byte
    {
        const char* text;
        uint8_t value;
    } bytes[] = {{"255", 255}, {"256", 0}, {"300", 44}, {"-1", 255}, {"", 0}};
    for (const Byte& b : bytes)
        EXPECT_EQ(XmlReadByte(b.text), b.value) << b.text;
    EXPECT_EQ(XmlReadWText("\xc2\xb0"
                           "C"),
              L"\u00b0C");
}

TEST(XmlValues, RoundTrips)
{
    Doc d;
    // With four arguments the alpha comes first, so the packed value is 0x80112233.
    const SColor colour(0x80, 0x11, 0x22, 0x33);
    XmlWriteColor(kXmlValueAsAttribute, d.root, "c", colour);
    EXPECT_EQ(XmlReadColor(d.Attribute("c").c_str()), colour);
    XmlWriteDouble(kXmlValueAsAttribute, d.root, "d", 3.14159265);
    // The trip is lossy for doubles: only six significant digits are written, so 3.14159265
    // returns as 3.14159.
    EXPECT_EQ(XmlReadDouble(d.Attribute("d").c_str()), 3.14159);
}

TEST(Colour, DistanceAndColorRef)
{
    // Alpha does not count, and each channel is scaled to the range 0 to 1. Black to white differs
    // by 1 in three channels, hence the square root of 3.
    EXPECT_DOUBLE_EQ(SColor(0x10, 0, 0, 0).DistanceTo(SColor(0xFF, 255, 255, 255)), std::sqrt(3.0));
    EXPECT_EQ(SColor().argb, 0xFF000000u);
    EXPECT_EQ(SColor(1, 2, 3).argb, 0xFF010203u);
    // The Windows order has red in the lowest byte and blue in the third, with the alpha dropped.
    EXPECT_EQ(SColor(0x80, 0x11, 0x22, 0x33).ToColorRef(), 0x00332211u);
}
