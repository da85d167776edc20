/*
 * Compares the functions that sort device type codes into sets with code lists written out as
 * text, and checks the families, storage areas and bitmap conversion chosen by the same codes.
 * CodeList parses a list, CodesToProbe supplies the codes, and ExpectSets asks both sides about
 * each code and reports where they differ. Questions about sets are thus tables of SetCase rows,
 * with small lambdas turning a numeric answer into a yes or no. The conversion cases write BMP
 * files into a temporary folder and read header fields and pixel bytes back.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-type-sets.h"

#include "kel-lib-util-func/src/DeviceInfo2G/tests/bmp32-fixture.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

namespace
{
// A code list as the devices' documents write it ("410, 420-422, 5000"), parsed here so that each
// set is checked against a second, independently written form of it.
class CodeList
{
public:
    // Splits at commas, so 420-422 becomes the range {420, 422} and 410 becomes {410, 410}. stoul
    // skips the blank after a comma but throws on an item without a number, so a typo of that sort
    // fails the test. Empty text yields no item and hence no ranges.
    explicit CodeList(const std::string& text)
    {
        std::istringstream in(text);
        std::string item;
        while (std::getline(in, item, ','))
        {
            const size_t dash = item.find('-');
            const uint32_t first = static_cast<uint32_t>(std::stoul(item.substr(0, dash)));
            const uint32_t last =
                dash == std::string::npos ? first : static_cast<uint32_t>(std::stoul(item.substr(dash + 1)));
            ranges_.push_back({first, last});
        }
    }
    // Both ends belong to the range. Ranges may overlap or stand out of order, which lets a test
    // append further codes to a list, as the tkk one does.
    bool Holds(uint32_t code) const
    {
        for (const auto& [first, last] : ranges_)
            if (code >= first && code <= last)
                return true;
        return false;
    }

private:
    std::vector<std::pair<uint32_t, uint32_t>> ranges_;
};

// Every code up to past the highest one used, and the far ends of the unsigned range.
std::vector<uint32_t> CodesToProbe()
{
    std::vector<uint32_t> codes;
    for (uint32_t code = 0; code <= 6000; ++code)
        codes.push_back(code);
    // These lie around the sign bit, where a comparison on signed integers would go wrong:
    // 0xFFFFFFFF would count as -1 and pass a test such as at most 600.
    codes.insert(codes.end(), {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu});
    return codes;
}

// One row of a table. Empty codes mean that no probed code is accepted, or with others set that
// all of them are.
struct SetCase
{
    const char* name;
    std::function<bool(uint32_t)> inSet;
    // A plain pointer, so a string joined at run time has to stay alive until ExpectSets returns;
    // the tests keep such strings in local variables.
    const char* codes; // the codes that answer true, or with `others` the ones that answer false; "" for none
    bool others = false;
};

void ExpectSets(const std::vector<SetCase>& cases)
{
    const std::vector<uint32_t> probe = CodesToProbe();
    for (const SetCase& c : cases)
    {
        const CodeList list(c.codes);
        std::string wrong;
        int count = 0;
        // The expected answer is Holds, turned round when others is set: for set P, 615 is held
        // and others is true, so false is expected. The count goes up only on a mismatch, as &&
        // checks that first, and it runs on past 12 while the message stops at 12 codes.
        for (uint32_t code : probe)
            if (c.inSet(code) != (list.Holds(code) != c.others) && ++count <= 12)
                wrong += " " + std::to_string(code);
        EXPECT_EQ(count, 0) << c.name << " answers wrongly for" << wrong << (count > 12 ? " ..." : "");
    }
}

TEST(DeviceTypeSets, PlainSets)
{
    // Row D, empty with others set, accepts all probed codes. Class 3 is the rest: its exceptions
    // are the codes of classes 1 and 2 together, so a code moving between 1 and 2 leaves that row
    // alone, while one moving to class 3 has to come off its old row and off this one.
    ExpectSets({
        {"A", TypeInSetA, "600, 601, 604, 611-615, 2023"},
        {"B", TypeInSetB, "611-615"},
        {"C", TypeInSetC, "2118-2120, 2124-2126, 2128, 2130"},
        {"D", TypeInSetD, "", true},
        {"E", TypeInSetE,
         "451, 454, 455, 457, 458, 481, 483, 486, 487, 492, 550, 2112, 2119, 2120, 2124, 2125, 2128, 2130, 5000, "
         "5001, 5003, 5005-5007, 5010, 5014, 5019, 5020, 5023, 5026, 5027",
         true},
        {"F", TypeInSetF,
         "421, 422, 432-436, 452-458, 470, 471, 473, 474, 480-483, 485-487, 490, 491, 510-513, 540, 800, 801, "
         "5010-5014, 5016-5025, 5027"},
        {"G", TypeInSetG, "550, 600, 601, 604, 611-615, 2112, 2119, 2120, 2123-2125, 2127, 2128, 2130", true},
        {"H", TypeInSetH, "600, 601, 604, 612-615"},
        {"I", TypeInSetI, "5015"},
        {"J", TypeInSetJ,
         "410, 420-422, 430-436, 440, 441, 450-458, 460, 470-474, 480-483, 485-487, 490-492, 510-513, 520, 540, "
         "600, 601, 604, 611-615, 800, 801, 5000-5002, 5004-5027"},
        {"K", TypeInSetK,
         "410, 420-422, 440, 441, 450-458, 460, 470, 473, 480-483, 485-487, 490-492, 511, 513, 540, 550, 600, 601, "
         "604, 611-615, 800, 801, 2112, 2119, 2120, 2124, 2125, 2128, 2130, 5002, 5004-5014, 5016-5025, 5027"},
        {"L", TypeInSetL,
         "421, 422, 432-436, 452-458, 470, 473, 480-483, 485-487, 490-492, 510-513, 520, 540, 550, 800, 801, 5002, "
         "5004-5025, 5027"},
        {"O", TypeInSetO, "440, 441, 460, 600, 601, 604, 611-615", true},
        {"P", TypeInSetP, "611-615", true},
        {"Q", TypeInSetQ, "600, 601, 604"},
        {"R", TypeInSetR, "600, 601, 604, 611-615"},
        {"S", TypeInSetS, "600, 601, 604, 611-615", true},
        {"T", TypeInSetT,
         "410, 420-422, 430-436, 440, 441, 450-458, 460, 470-474, 480-483, 485-487, 490-492, 510-513, 520, 540, "
         "800, 801, 5000-5027"},
        {"U", TypeInSetU,
         "410, 420-422, 430-436, 440, 441, 450-458, 460, 470-474, 480-483, 485-487, 490-492, 510-513, 540, 800, "
         "801, 5002, 5008, 5009, 5011-5025"},
        {"V", TypeInSetV,
         "410, 420-422, 430-436, 440, 441, 450, 452, 453, 456, 460, 470-474, 480, 482, 485, 490, 491, 510-513, 520, "
         "540, 611-615, 800, 801, 5002, 5004, 5008, 5009, 5011-5013, 5015-5018, 5021, 5022, 5024, 5025"},
        {"W", TypeInSetW,
         "410, 420-422, 430-436, 440, 441, 450-458, 460, 470-474, 480-483, 485-487, 490-492, 511, 513, 520, 800, "
         "801, 5000-5014, 5016-5027"},
        {"X", TypeInSetX,
         "410, 420-422, 430-436, 440, 441, 450-458, 460, 470-474, 480-483, 485-487, 490-492, 510-513, 520, 540, "
         "600, 601, 604, 611-615, 800, 801, 5000-5027"},
        {"Y", TypeInSetY, "615"},
        {"AA", IsInTypeSetAAByCode, "431, 433, 436"},
        {"AB", TypeInSetAB,
         "430, 432, 434, 435, 471, 472, 474, 480, 482, 485, 490, 510-513, 540, 5013, 5021, 5022, 5024, 5025"},
        {"AC", TypeInSetAC, "600, 601, 604, 611-615", true},
        {"AF", TypeInSetAF, "600, 601, 604, 611-615"},
        {"AH", TypeInSetAH,
         "410, 420-422, 430-436, 440, 441, 450-458, 460, 470-474, 480-483, 485-487, 490-492, 510-513, 520, 540, "
         "550, 800, 801, 2112, 2119, 2120, 2124, 2125, 2128, 2130, 5000-5027"},
        {"AJ", TypeInSetAJ, "5002, 5015", true},
        {"AK", TypeInSetAK, "452-458, 480, 482, 485, 487, 490, 800, 801, 5001-5006, 5008-5014, 5016-5027"},
        {"AL", IsInTypeSetAL,
         "410, 420-422, 430, 432, 435, 440, 441, 450-458, 460, 470-474, 480-483, 485-487, 490-492, 510-513, 520, "
         "540, 800, 801, 5002, 5008, 5009, 5011-5025"},
        {"type class 1", [](uint32_t c) { return TypeClass(c) == 1; },
         "490, 5000, 5001, 5004-5010, 5013, 5015, 5021, 5022, 5024-5027"},
        {"type class 2", [](uint32_t c) { return TypeClass(c) == 2; }, "5002, 5014, 5018-5020, 5023"},
        {"type class 3", [](uint32_t c) { return TypeClass(c) == 3; },
         "490, 5000-5002, 5004-5010, 5013-5015, 5018-5027", true},
        {"masters with display slaves", CollectsDisplaySlaves, "440, 441, 460"},
        {"display slaves", IsDisplaySlaveCode, "2028, 2030, 2117"},
        {"listed slaves", IsListedSlaveCode, "2028, 2030, 2100, 2116, 2117"},
    });
}

TEST(DeviceTypeSets, SetsThatFollowASetting)
{
    const char* setN = "410, 420-422, 430-436, 450-458, 470, 471, 473, 474, 480-483, 485-487, 490-492, 510-513, 540, "
                       "5000-5002, 5004-5027";
    // 800 and 801 join set N for display settings 1 and 3; with -1, 0 and 4 they stay out.
    const std::string setNWithDisplay = std::string(setN) + ", 800, 801";
    const char* sgs = "410, 420-422, 430-436, 440, 441, 450-458, 460, 470-474, 480-483, 485-487, 490-492, 510-513, "
                      "520, 540, 800, 801, 5000, 5001, 5003-5007, 5010-5027";
    const char* tkkAlways = "421, 422, 430-436, 440, 441, 452-458, 460, 470-474, 480-483, 485-487, 490-492, 510-513, "
                            "520, 540, 600, 601, 604, 611-615, 800, 801, 5001, 5002, 5004, 5006-5027";
    // The four appended codes are just those set AE holds for tkk 0: they gain tkk support only
    // through the flag.
    const std::string tkkWithFlag = std::string(tkkAlways) + ", 410, 420, 450, 451";
    ExpectSets({
        {"N, display setting -1", [](uint32_t c) { return TypeInSetN(c, -1); }, setN},
        {"N, display setting 0", [](uint32_t c) { return TypeInSetN(c, 0); }, setN},
        {"N, display setting 1", [](uint32_t c) { return TypeInSetN(c, 1); }, setNWithDisplay.c_str()},
        {"N, display setting 3", [](uint32_t c) { return TypeInSetN(c, 3); }, setNWithDisplay.c_str()},
        {"N, display setting 4", [](uint32_t c) { return TypeInSetN(c, 4); }, setN},
        {"AE, tkk 0", [](uint32_t c) { return TypeInSetAE(c, 0); }, "410, 420, 450, 451"},
        {"AE, tkk 1", [](uint32_t c) { return TypeInSetAE(c, 1); }, ""},
        {"sgs flag set", [](uint32_t c) { return SgsFlagOf(c, 1) == 1; }, sgs},
        {"sgs flag clear", [](uint32_t c) { return SgsFlagOf(c, 0) == 0; }, "", true},
        {"tkk support, flag 0", [](uint32_t c) { return TkkSupportOf(c, 0) == 1; }, tkkAlways},
        {"tkk support, flag 1", [](uint32_t c) { return TkkSupportOf(c, 1) == 1; }, tkkWithFlag.c_str()},
        {"tkk support is 0 or 1", [](uint32_t c) { return TkkSupportOf(c, 1) > 1; }, ""},
    });
}

TEST(DeviceTypeSets, WiFiCapability)
{
    // Makes a predicate for one answer. kind is captured by value, since the inner lambda outlives
    // the call that made it.
    auto is = [](WiFiCapability kind) { return [kind](uint32_t c) { return WiFiCapabilityOf(c) == kind; }; };
    ExpectSets({
        {"from hardware", is(WiFiCapability::FromHardware), "410, 420"},
        {"yes", is(WiFiCapability::Yes),
         "421, 422, 430-436, 440, 441, 450, 452, 453, 456, 470-474, 480, 482, 485, 487, 490, 491, 510-513, 520, "
         "540, 5001, 5002, 5004, 5008-5010, 5013, 5015, 5018, 5021, 5022, 5024-5027"},
        {"no", is(WiFiCapability::No),
         "451, 454, 455, 457, 458, 460, 481, 483, 486, 492, 600, 601, 604, 611-615, 800, 801, 5000, 5003, "
         "5005-5007, 5011, 5012, 5014, 5016, 5017, 5019, 5020, 5023"},
    });
    // 999 is in none of the three lists and has an answer of its own, which tells an unknown code
    // from a device without WiFi.
    EXPECT_EQ(WiFiCapabilityOf(999), WiFiCapability::UnknownCode);
}

TEST(DeviceTypeSets, DisplaysAndBitmapFamilies)
{
    // The predicate holds when DisplayOf and DisplayResolution both give this size, so one row
    // checks the two against each other. w and h start at -1, so a function that left them alone
    // for an unknown code would fail the row that expects 0 by 0.
    auto display = [](int32_t width, int32_t height, DeviceBitmapFamily family) {
        return [=](uint32_t c) {
            const DeviceDisplay d = DisplayOf(c);
            int32_t w = -1, h = -1;
            DisplayResolution(c, w, h);
            return d.width == width && d.height == height && d.family == family && w == width && h == height;
        };
    };
    using F = DeviceBitmapFamily;
    // The codes of all the size rows below taken together, used with others set: the rest must
    // report 0 x 0. A code added to one of those rows belongs here as well.
    const char* none = "410, 430-436, 470-474, 2028, 2030, 2117, 510-513, 420, 450, 451, 421, 422, 452-458, 480-483, "
                       "487, 490-492, 800, 801, 5000-5027, 485, 486, 600, 601, 604, 611-615";
    ExpectSets({
        {"128 x 64", display(128, 64, F::TwoColour), "410"},
        {"268 x 128", display(268, 128, F::TwoColour), "430-436, 470-474, 2028, 2030, 2117"},
        {"238 x 99", display(238, 99, F::TwoColour), "510-513"},
        {"800 x 480 in 5-6-5", display(800, 480, F::Rgb565), "420, 450, 451"},
        {"800 x 480 in 1-5-5-5", display(800, 480, F::Rgb1555),
         "421, 422, 452-458, 480-483, 487, 490-492, 800, 801, 5000-5027"},
        {"1280 x 480", display(1280, 480, F::Rgb1555), "485, 486"},
        {"1280 x 720", display(1280, 720, F::None), "600, 601, 604"},
        {"1920 x 1080", display(1920, 1080, F::None), "611-615"},
        {"no display", display(0, 0, F::None), none, true},
        {"bitmap format", HasDeviceBitmapFormat,
         "410, 420-422, 430-436, 450-458, 470-474, 480-483, 485-487, 490-492, 510-513, 800, 801, 2028, 2030, 2117, "
         "5000-5027"},
        {"display kind 1", [](uint32_t c) { return DisplayKind(c) == 1; },
         "410, 430-436, 470-474, 510-513, 2028, 2030, 2117"},
        {"display kind 2", [](uint32_t c) { return DisplayKind(c) == 2; },
         "420-422, 450-458, 480-483, 485-487, 490-492, 800, 801, 5000-5027"},
        {"display kind 0", [](uint32_t c) { return DisplayKind(c) == 0; },
         "410, 430-436, 470-474, 510-513, 2028, 2030, 2117, 420-422, 450-458, 480-483, 485-487, 490-492, 800, 801, "
         "5000-5027",
         true},
        {"display value 4",
         [](uint32_t c) {
             // Starting at -1 tells a written 0 from a value never set. The value does not simply
             // follow the display kind: 5013, 5021, 5022, 5024 and 5025 have kind 2 but give 0
             // here.
             int32_t v = -1;
             DisplayAuxValue(c, v);
             return v == 4;
         },
         "420-422, 450-458, 480-483, 485-487, 490-492, 800, 801, 5000-5012, 5014-5020, 5023, 5026, 5027"},
        {"display value 0",
         [](uint32_t c) {
             int32_t v = -1;
             DisplayAuxValue(c, v);
             return v == 0;
         },
         "420-422, 450-458, 480-483, 485-487, 490-492, 800, 801, 5000-5012, 5014-5020, 5023, 5026, 5027", true},
    });
}

TEST(DeviceTypeSets, FamiliesAndTypeNames)
{
    struct Case
    {
        uint32_t device;
        uint32_t asked;
        bool same;
    };
    // The question has a direction: 601 counts when asked as 600, but 600 does not count as 601,
    // and the same goes for 615 and 613. Codes in between are not swept in: 602 does not pass as
    // 600, nor 614 as 613.
    for (const Case& c : std::vector<Case>{{600, 600, true},
                                           {601, 600, true},
                                           {604, 600, true},
                                           {601, 601, true},
                                           {602, 600, false},
                                           {600, 601, false},
                                           {613, 613, true},
                                           {615, 613, true},
                                           {613, 615, false},
                                           {614, 613, false},
                                           {0, 0, true}})
        EXPECT_EQ(IsDeviceTypeCode(c.device, c.asked), c.same) << c.device << " asked as " << c.asked;
    EXPECT_EQ(DeviceFamilyCode(605), 605u);
    EXPECT_EQ(DeviceFamilyCode(0xFFFFFFFFu), 0xFFFFFFFFu);

    // Only the whole word in its exact case is changed; other text passes through, so systems and
    // SYSTEM stay as they are.
    EXPECT_EQ(SystemToCapital(L"system"), L"System");
    EXPECT_EQ(SystemToCapital(L"System"), L"System");
    EXPECT_EQ(SystemToCapital(L"systems"), L"systems");
    EXPECT_EQ(CapitalToSystem(L"System"), L"system");
    EXPECT_EQ(CapitalToSystem(L"SYSTEM"), L"SYSTEM");
    EXPECT_EQ(CapitalToSystem(L""), L"");
}

TEST(DeviceTypeSets, StorageAreasOnlyForTheDeviceWithTwoMemories)
{
    const auto areas = StorageAreasOf(615);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_STREQ(areas[0].recordedFolder, "recorded");
    EXPECT_STREQ(areas[0].mediaFolder, "media");
    EXPECT_STREQ(areas[0].displayName, L"SD Card");
    EXPECT_STREQ(areas[1].recordedFolder, "recorded_emmc");
    EXPECT_STREQ(areas[1].mediaFolder, "media_emmc");
    EXPECT_STREQ(areas[1].displayName, L"Internal Memory");
    for (uint32_t code : {0u, 613u, 614u, 616u})
        EXPECT_TRUE(StorageAreasOf(code).empty()) << code;
}

// Reads n bytes at an offset as a little-endian number, starting with the last byte: 00 F8 00 00
// gives 0xF800. The cast to uint8_t keeps a char of 0x80 or above from spreading its sign over the
// upper bits, and at() throws past the end instead of reading on.
uint32_t Le(const std::string& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(b.at(at + static_cast<size_t>(i)));
    return v;
}

// A bottom-up 32-bit BMP of one colour.
std::string OneColourBmp32(int32_t width, int32_t height, uint32_t pixel)
{
    return Bmp32(std::vector<uint32_t>(static_cast<size_t>(width * height), pixel), width, height, false);
}

TEST(DeviceTypeSets, ImageFilesConvertInTheDevicesFormatAndSize)
{
    struct Case
    {
        uint32_t code;
        int32_t width;
        int32_t height;
        uint32_t bitsPerPixel;
        uint32_t headerWidth; // 16-bit files name their padded row length
        uint32_t redMask;     // 0: no masks in a 1-bit file
    };
    const testsupport::TempDir dir;
    for (const Case& c : std::vector<Case>{{410, 128, 64, 1, 128, 0},
                                           {512, 238, 99, 1, 238, 0},
                                           {450, 800, 480, 16, 800, 0xF800},
                                           {5027, 800, 480, 16, 800, 0x7C00},
                                           {485, 1280, 480, 16, 1280, 0x7C00}})
    {
        const std::string name = "out-" + std::to_string(c.code) + ".bmp";
        const std::filesystem::path source =
            dir.Write("in-" + std::to_string(c.code) + ".bmp", OneColourBmp32(c.width, c.height, 0xFF000000));
        ASSERT_TRUE(
            ConvertImageFileForDevice(c.code, source.wstring(), dir.wstr() + std::wstring(name.begin(), name.end()), 0))
            << c.code;
        const std::string out = dir.Read(name);
        // A 16-bit file has 70 bytes before its pixels: 14 for the file header, 40 for the info
        // header and 16 for the masks. Asserting the size first keeps the reads below within the
        // file.
        ASSERT_GE(out.size(), 70u) << c.code;
        // These are fixed BMP offsets: 28 holds the bits per pixel, 18 the width and 22 the
        // height. The red mask at 54 follows the two headers and tells 5-6-5 (0xF800) from 1-5-5-5
        // (0x7C00).
        EXPECT_EQ(Le(out, 28, 2), c.bitsPerPixel) << c.code;
        EXPECT_EQ(Le(out, 18, 4), c.headerWidth) << c.code;
        EXPECT_EQ(Le(out, 22, 4), static_cast<uint32_t>(c.height)) << c.code;
        if (c.redMask != 0)
        {
            EXPECT_EQ(Le(out, 54, 4), c.redMask) << c.code;
        }
    }
}

TEST(DeviceTypeSets, ConversionWithoutABitmapFamilyOrOfTheWrongSizeWritesNothing)
{
    const testsupport::TempDir dir;
    // The picture fits code 410, so in the loop the refusal comes from the code: 604 and 611 have
    // a display but no bitmap family, 999 and 0 have neither.
    const std::wstring fits410 = dir.Write("128x64.bmp", OneColourBmp32(128, 64, 0xFFFFFFFF)).wstring();
    const std::wstring target = dir.wstr() + L"out.bmp";
    for (uint32_t code : {604u, 611u, 999u, 0u})
        EXPECT_FALSE(ConvertImageFileForDevice(code, fits410, target, 0)) << code;
    // The picture has the size of code 410's display, not that of 430's.
    EXPECT_FALSE(ConvertImageFileForDevice(430, fits410, target, 0));
    const uint32_t pixels[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_FALSE(ConvertPixelsForDevice(600, 2, 2, pixels, target, 0));
    // 420 does have a bitmap family, so here it is the null pixel pointer that is refused.
    EXPECT_FALSE(ConvertPixelsForDevice(420, 2, 2, nullptr, target, 0));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.bmp"));
}

TEST(DeviceTypeSets, PixelsConvertWithTheGivenSizeLevelAndNonAsciiPaths)
{
    const testsupport::TempDir dir;
    // Brightness 128: dark below threshold 255 (level 0), light above threshold 1 (level 255).
    const uint32_t grey[2] = {0xFF808080, 0xFF808080};
    const char8_t* name = u8"\u00e9cran-\u753b\u50cf.bmp";
    const std::filesystem::path written = dir.path() / name;
    // Both names come from the same UTF-8 bytes: path reads char8_t as UTF-8, while the converter
    // takes a wide string. The file turning up at written shows that the two agree.
    const std::wstring target = dir.wstr() + Utf8ToWString(reinterpret_cast<const char*>(name));
    // Dark pixels are set bits: two of them fill the top of the first byte, 1100 0000 or 0xC0, and
    // the padding bits stay 0. With level 255 both pixels are light and the byte is 0x00.
    for (const auto& [level, firstByte] : std::vector<std::pair<uint8_t, uint8_t>>{{0, 0xC0}, {255, 0x00}})
    {
        ASSERT_TRUE(ConvertPixelsForDevice(410, 2, 1, grey, target, level)) << int(level);
        ASSERT_TRUE(std::filesystem::exists(written));
        // A 2 x 1 picture pads to 32 x 32 bits after the 62-byte header.
        ASSERT_EQ(std::filesystem::file_size(written), 62u + 128u);
        // Pixel rows begin at 62, after 14 and 40 header bytes and two palette entries of 4 bytes.
        // The 128 bytes from there are 32 rows of 4 bytes each.
        const std::string bytes = testsupport::ReadFileBytes(written);
        EXPECT_EQ(static_cast<uint8_t>(bytes.at(62)), firstByte) << int(level);
    }
    // A 16-bit picture is not padded to 32 pixels: 70 header bytes are followed by two pixels of 2
    // bytes, which already fill a 4-byte row. The target still holds the file from the loop, so
    // the smaller size also shows that it was replaced.
    ASSERT_TRUE(ConvertPixelsForDevice(421, 2, 1, grey, target, 0));
    EXPECT_EQ(std::filesystem::file_size(written), 70u + 4u);
}
} // namespace
