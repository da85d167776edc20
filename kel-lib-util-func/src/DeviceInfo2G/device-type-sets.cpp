/*
 * Answers questions about a device from its numeric type code alone: membership in named sets,
 * WiFi capability, display size and bitmap format, and storage areas. Almost every answer is a
 * lookup through In over constant tables of code ranges, so supporting a new code mostly means
 * adding it to the right tables. The image converters take the bitmap family from DisplayOf and
 * hand the work to the matching bitmap function. Nothing here keeps state; where an answer also
 * depends on a device's reported flag or display parameter, the caller passes it in.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-type-sets.h"

#include "kel-lib-util-func/src/DeviceInfo2G/device-bitmaps.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

#include <algorithm>

namespace
{
// Both ends included.
struct CodeRange
{
    // A single code is written as a range with equal ends. With first above last the range would
    // match nothing.
    uint32_t first;
    uint32_t last;
};
using CodeSet = std::span<const CodeRange>;

bool In(CodeSet set, uint32_t code)
{
    // Each range is tried in turn, so the ascending order helps the reader but is not needed for
    // the result.
    return std::ranges::any_of(set, [code](const CodeRange& r) { return code >= r.first && code <= r.last; });
}

// Each table is one set as the devices define it, in ascending order; sets that are the same list
// of codes share a table.
constexpr CodeRange kSetA[] = {{600, 601}, {604, 604}, {611, 615}, {2023, 2023}};
// Serves two questions: TypeInSetB asks for these codes and TypeInSetP for all the others, so an
// edit changes both.
constexpr CodeRange kSetB[] = {{611, 615}};
constexpr CodeRange kSetC[] = {{2118, 2120}, {2124, 2126}, {2128, 2128}, {2130, 2130}};
// The kNotSet tables list the codes that are left out. A code found in no table is therefore a
// member of such a set, while it is outside a set listed directly: 9999 is in TypeInSetE but not
// in TypeInSetF.
constexpr CodeRange kNotSetE[] = {{451, 451},   {454, 455},   {457, 458},   {481, 481},   {483, 483},   {486, 487},
                                  {492, 492},   {550, 550},   {2112, 2112}, {2119, 2120}, {2124, 2125}, {2128, 2128},
                                  {2130, 2130}, {5000, 5001}, {5003, 5003}, {5005, 5007}, {5010, 5010}, {5014, 5014},
                                  {5019, 5020}, {5023, 5023}, {5026, 5027}};
// The gaps between ranges are meant as exclusions: of 5010 to 5027, codes 5015 and 5026 are
// outside.
constexpr CodeRange kSetF[] = {{421, 422}, {432, 436},   {452, 458},   {470, 471},  {473, 474},
                               {480, 483}, {485, 487},   {490, 491},   {510, 513},  {540, 540},
                               {800, 801}, {5010, 5014}, {5016, 5025}, {5027, 5027}};
constexpr CodeRange kNotSetG[] = {{550, 550},   {600, 601},   {604, 604},   {611, 615},  {2112, 2112},
                                  {2119, 2120}, {2123, 2125}, {2127, 2128}, {2130, 2130}};
// The same codes as kSetR except 611.
constexpr CodeRange kSetH[] = {{600, 601}, {604, 604}, {612, 615}};
constexpr CodeRange kSetI[] = {{5015, 5015}};
// Of the codes from 5000 to 5027 only 5003 is missing.
constexpr CodeRange kSetJ[] = {{410, 410}, {420, 422}, {430, 436}, {440, 441},   {450, 458},  {460, 460}, {470, 474},
                               {480, 483}, {485, 487}, {490, 492}, {510, 513},   {520, 520},  {540, 540}, {600, 601},
                               {604, 604}, {611, 615}, {800, 801}, {5000, 5002}, {5004, 5027}};
// Of the codes from 5000 to 5027, 5002, 5008 and 5009 are missing, and for them SgsFlagOf gives 0.
constexpr CodeRange kSgsSet[] = {{410, 410}, {420, 422}, {430, 436},   {440, 441},   {450, 458},  {460, 460},
                                 {470, 474}, {480, 483}, {485, 487},   {490, 492},   {510, 513},  {520, 520},
                                 {540, 540}, {800, 801}, {5000, 5001}, {5003, 5007}, {5010, 5027}};
constexpr CodeRange kSetK[] = {{410, 410},   {420, 422},   {440, 441},   {450, 458},   {460, 460},   {470, 470},
                               {473, 473},   {480, 483},   {485, 487},   {490, 492},   {511, 511},   {513, 513},
                               {540, 540},   {550, 550},   {600, 601},   {604, 604},   {611, 615},   {800, 801},
                               {2112, 2112}, {2119, 2120}, {2124, 2125}, {2128, 2128}, {2130, 2130}, {5002, 5002},
                               {5004, 5014}, {5016, 5025}, {5027, 5027}};
constexpr CodeRange kSetL[] = {{421, 422}, {432, 436},   {452, 458},   {470, 470},  {473, 473}, {480, 483},
                               {485, 487}, {490, 492},   {510, 513},   {520, 520},  {540, 540}, {550, 550},
                               {800, 801}, {5002, 5002}, {5004, 5025}, {5027, 5027}};
// For these codes, 410, 420, 450 and 451, the flag of the device itself decides. None of them may
// stand in kTkkAlways as well, since TkkSupportOf looks here first and the other entry would have
// no effect.
constexpr CodeRange kTkkFollows[] = {{410, 410}, {420, 420}, {450, 451}};
constexpr CodeRange kTkkAlways[] = {{421, 422}, {430, 436},   {440, 441},   {452, 458},  {460, 460},
                                    {470, 474}, {480, 483},   {485, 487},   {490, 492},  {510, 513},
                                    {520, 520}, {540, 540},   {600, 601},   {604, 604},  {611, 615},
                                    {800, 801}, {5001, 5002}, {5004, 5004}, {5006, 5027}};
constexpr CodeRange kSetN[] = {{410, 410}, {420, 422}, {430, 436}, {450, 458}, {470, 471},   {473, 474},  {480, 483},
                               {485, 487}, {490, 492}, {510, 513}, {540, 540}, {5000, 5002}, {5004, 5027}};
// Kept apart from kSetN because these two codes belong to the set only with a suitable display
// parameter.
constexpr CodeRange kSetNWithDisplay[] = {{800, 801}};
constexpr CodeRange kNotSetO[] = {{440, 441}, {460, 460}, {600, 601}, {604, 604}, {611, 615}};
constexpr CodeRange kSetQ[] = {{600, 601}, {604, 604}};
// Used directly by TypeInSetR and TypeInSetAF and negated by TypeInSetS and TypeInSetAC, so one
// change here moves four answers.
constexpr CodeRange kSetR[] = {{600, 601}, {604, 604}, {611, 615}};
// Together with 600, 601, 604 and 611 to 615 these codes make up kSetX; a code added here may
// belong there too.
constexpr CodeRange kSetT[] = {{410, 410}, {420, 422}, {430, 436}, {440, 441}, {450, 458},
                               {460, 460}, {470, 474}, {480, 483}, {485, 487}, {490, 492},
                               {510, 513}, {520, 520}, {540, 540}, {800, 801}, {5000, 5027}};
constexpr CodeRange kSetU[] = {{410, 410}, {420, 422},   {430, 436},   {440, 441},  {450, 458}, {460, 460},
                               {470, 474}, {480, 483},   {485, 487},   {490, 492},  {510, 513}, {540, 540},
                               {800, 801}, {5002, 5002}, {5008, 5009}, {5011, 5025}};
constexpr CodeRange kSetV[] = {{410, 410},   {420, 422},   {430, 436},   {440, 441},   {450, 450},
                               {452, 453},   {456, 456},   {460, 460},   {470, 474},   {480, 480},
                               {482, 482},   {485, 485},   {490, 491},   {510, 513},   {520, 520},
                               {540, 540},   {611, 615},   {800, 801},   {5002, 5002}, {5004, 5004},
                               {5008, 5009}, {5011, 5013}, {5015, 5018}, {5021, 5022}, {5024, 5025}};
// Here 511 and 513 are members while 510 and 512 are not, so the two entries cannot be joined into
// one range.
constexpr CodeRange kSetW[] = {{410, 410}, {420, 422}, {430, 436},   {440, 441},  {450, 458}, {460, 460},
                               {470, 474}, {480, 483}, {485, 487},   {490, 492},  {511, 511}, {513, 513},
                               {520, 520}, {800, 801}, {5000, 5014}, {5016, 5027}};
constexpr CodeRange kSetX[] = {{410, 410}, {420, 422}, {430, 436}, {440, 441}, {450, 458}, {460, 460},
                               {470, 474}, {480, 483}, {485, 487}, {490, 492}, {510, 513}, {520, 520},
                               {540, 540}, {600, 601}, {604, 604}, {611, 615}, {800, 801}, {5000, 5027}};
constexpr CodeRange kSetY[] = {{615, 615}};

// This table and kSetAB divide the codes 430 to 436 between them: 431, 433 and 436 here, 430, 432,
// 434 and 435 there.
constexpr CodeRange kSetAA[] = {{431, 431}, {433, 433}, {436, 436}};
constexpr CodeRange kSetAB[] = {{430, 430}, {432, 432},   {434, 435},   {471, 472},  {474, 474},
                                {480, 480}, {482, 482},   {485, 485},   {490, 490},  {510, 513},
                                {540, 540}, {5013, 5013}, {5021, 5022}, {5024, 5025}};
// All the codes of kSetT, with 550 and several codes from 2112 to 2130 added.
constexpr CodeRange kSetAH[] = {{410, 410},   {420, 422},   {430, 436},  {440, 441},   {450, 458},   {460, 460},
                                {470, 474},   {480, 483},   {485, 487},  {490, 492},   {510, 513},   {520, 520},
                                {540, 540},   {550, 550},   {800, 801},  {2112, 2112}, {2119, 2120}, {2124, 2125},
                                {2128, 2128}, {2130, 2130}, {5000, 5027}};
constexpr CodeRange kNotSetAJ[] = {{5002, 5002}, {5015, 5015}};
// Of the codes from 5000 to 5027, 5000, 5007 and 5015 are missing.
constexpr CodeRange kSetAK[] = {{452, 458}, {480, 480}, {482, 482},   {485, 485},   {487, 487},
                                {490, 490}, {800, 801}, {5001, 5006}, {5008, 5014}, {5016, 5027}};
// Close to kSetU but not the same: 520 is added, and 431, 433, 434 and 436 are left out.
constexpr CodeRange kSetAL[] = {{410, 410}, {420, 422}, {430, 430},   {432, 432},   {435, 435},  {440, 441}, {450, 458},
                                {460, 460}, {470, 474}, {480, 483},   {485, 487},   {490, 492},  {510, 513}, {520, 520},
                                {540, 540}, {800, 801}, {5002, 5002}, {5008, 5009}, {5011, 5025}};
// Shares no code with kTypeClass2, so the order of the two tests in TypeClass does not matter. A
// code in neither falls into class 3.
constexpr CodeRange kTypeClass1[] = {{490, 490},   {5000, 5001}, {5004, 5010}, {5013, 5013},
                                     {5015, 5015}, {5021, 5022}, {5024, 5027}};
constexpr CodeRange kTypeClass2[] = {{5002, 5002}, {5014, 5014}, {5018, 5020}, {5023, 5023}};

constexpr CodeRange kDisplaySlaveMasters[] = {{440, 441}, {460, 460}};
// A subset of kListedSlaves, which adds 2100 and 2116.
constexpr CodeRange kDisplaySlaves[] = {{2028, 2028}, {2030, 2030}, {2117, 2117}};
constexpr CodeRange kListedSlaves[] = {{2028, 2028}, {2030, 2030}, {2100, 2100}, {2116, 2117}};

// The three WiFi tables share no code, and between them the last two place each code from 5000 to
// 5027 exactly once. A code added to none of them is answered with UnknownCode, not with No.
constexpr CodeRange kWiFiFromHardware[] = {{410, 410}, {420, 420}};
constexpr CodeRange kWiFiYes[] = {{421, 422},   {430, 436},   {440, 441},   {450, 450},   {452, 453},   {456, 456},
                                  {470, 474},   {480, 480},   {482, 482},   {485, 485},   {487, 487},   {490, 491},
                                  {510, 513},   {520, 520},   {540, 540},   {5001, 5002}, {5004, 5004}, {5008, 5010},
                                  {5013, 5013}, {5015, 5015}, {5018, 5018}, {5021, 5022}, {5024, 5027}};
constexpr CodeRange kWiFiNo[] = {{451, 451},   {454, 455},   {457, 458},   {460, 460},   {481, 481},
                                 {483, 483},   {486, 486},   {492, 492},   {600, 601},   {604, 604},
                                 {611, 615},   {800, 801},   {5000, 5000}, {5003, 5003}, {5005, 5007},
                                 {5011, 5012}, {5014, 5014}, {5016, 5017}, {5019, 5020}, {5023, 5023}};

// A group of codes and the display they have in common. The span only refers to its table, which
// must therefore have static storage, as the constants below do.
struct DisplayRow
{
    CodeSet codes;
    DeviceDisplay display;
};
constexpr CodeRange kDisplay128x64[] = {{410, 410}};
// The codes of kDisplaySlaves are listed here too, so they get the same size and bitmap format as
// 430 to 436.
constexpr CodeRange kDisplay268x128[] = {{430, 436}, {470, 474}, {2028, 2028}, {2030, 2030}, {2117, 2117}};
constexpr CodeRange kDisplay238x99[] = {{510, 513}};
constexpr CodeRange kDisplay800x480Rgb565[] = {{420, 420}, {450, 451}};
// Takes 487 but not 485 and 486, which have the wider display of the next table.
constexpr CodeRange kDisplay800x480Rgb1555[] = {{421, 422}, {452, 458}, {480, 483},  {487, 487},
                                                {490, 492}, {800, 801}, {5000, 5027}};
constexpr CodeRange kDisplay1280x480[] = {{485, 486}};
constexpr CodeRange kDisplay1280x720[] = {{600, 601}, {604, 604}};
constexpr CodeRange kDisplay1920x1080[] = {{611, 615}};
// DisplayOf stops at the first row that matches. The code tables do not overlap at present, so the
// row order has no effect; a code entered twice would take the earlier row. The last two rows have
// a size but no bitmap family, so pictures cannot be converted for them.
constexpr DisplayRow kDisplays[] = {
    {kDisplay128x64, {128, 64, DeviceBitmapFamily::TwoColour}},
    {kDisplay268x128, {268, 128, DeviceBitmapFamily::TwoColour}},
    {kDisplay238x99, {238, 99, DeviceBitmapFamily::TwoColour}},
    {kDisplay800x480Rgb565, {800, 480, DeviceBitmapFamily::Rgb565}},
    {kDisplay800x480Rgb1555, {800, 480, DeviceBitmapFamily::Rgb1555}},
    {kDisplay1280x480, {1280, 480, DeviceBitmapFamily::Rgb1555}},
    {kDisplay1280x720, {1280, 720, DeviceBitmapFamily::None}},
    {kDisplay1920x1080, {1920, 1080, DeviceBitmapFamily::None}},
};
// Follows no single display size: 485 and 486 are here with their 1280 by 480 display, while 5013
// is not although it shares 800 by 480 with its neighbours.
constexpr CodeRange kDisplayAuxValue4[] = {{420, 422}, {450, 458},   {480, 483},   {485, 487},   {490, 492},
                                           {800, 801}, {5000, 5012}, {5014, 5020}, {5023, 5023}, {5026, 5027}};

constexpr DeviceStorageArea kTwoMemoryAreas[] = {
    {"recorded", "media", L"SD Card"},
    {"recorded_emmc", "media_emmc", L"Internal Memory"},
};
} // namespace

uint32_t DeviceFamilyCode(uint32_t code)
{
    // Variants are reduced to the code of their family: 601 and 604 become 600, and 615 becomes
    // 613. Any other code is its own family.
    if (code == 601 || code == 604)
        return 600;
    return code == 615 ? 613 : code;
}

bool IsDeviceTypeCode(uint32_t deviceCode, uint32_t asked)
{
    // Works in one direction only: a device 601 answers to 601 and to 600, but a device 600 does
    // not answer to 601, nor does 601 answer to 604.
    return asked == deviceCode || asked == DeviceFamilyCode(deviceCode);
}

// The set tests look up the code as given, without reducing it through DeviceFamilyCode. A variant
// such as 615 must therefore be listed itself, and kSetY can tell it from 613.
bool TypeInSetA(uint32_t code) { return In(kSetA, code); }
bool TypeInSetB(uint32_t code) { return In(kSetB, code); }
bool TypeInSetC(uint32_t code) { return In(kSetC, code); }
// Holds for every code, unknown ones included.
bool TypeInSetD(uint32_t) { return true; }
bool TypeInSetE(uint32_t code) { return !In(kNotSetE, code); }
bool TypeInSetF(uint32_t code) { return In(kSetF, code); }
bool TypeInSetG(uint32_t code) { return !In(kNotSetG, code); }
bool TypeInSetH(uint32_t code) { return In(kSetH, code); }
bool TypeInSetI(uint32_t code) { return In(kSetI, code); }
bool TypeInSetJ(uint32_t code) { return In(kSetJ, code); }
bool TypeInSetK(uint32_t code) { return In(kSetK, code); }
bool TypeInSetL(uint32_t code) { return In(kSetL, code); }
bool TypeInSetN(uint32_t code, int32_t dispParam)
{
    // For 800 and 801 the display parameter must be 1, 2 or 3: code 800 is in with 2 but out with
    // 0 or with the unset value -1. For the codes of kSetN the parameter is not looked at.
    return In(kSetN, code) || (In(kSetNWithDisplay, code) && dispParam >= 1 && dispParam <= 3);
}
bool TypeInSetO(uint32_t code) { return !In(kNotSetO, code); }
bool TypeInSetP(uint32_t code) { return !In(kSetB, code); }
bool TypeInSetQ(uint32_t code) { return In(kSetQ, code); }
bool TypeInSetR(uint32_t code) { return In(kSetR, code); }
bool TypeInSetS(uint32_t code) { return !In(kSetR, code); }
bool TypeInSetT(uint32_t code) { return In(kSetT, code); }
bool TypeInSetU(uint32_t code) { return In(kSetU, code); }
bool TypeInSetV(uint32_t code) { return In(kSetV, code); }
bool TypeInSetW(uint32_t code) { return In(kSetW, code); }
bool TypeInSetX(uint32_t code) { return In(kSetX, code); }
bool TypeInSetY(uint32_t code) { return In(kSetY, code); }

bool IsInTypeSetAAByCode(uint32_t code) { return In(kSetAA, code); }
bool TypeInSetAB(uint32_t code) { return In(kSetAB, code); }
bool TypeInSetAC(uint32_t code) { return !In(kSetR, code); }
// True for a code whose support follows its flag while that flag is 0, which is when TkkSupportOf
// gives 0 for it. Code 410 with flag 0 is in; 421 is out whatever its flag.
bool TypeInSetAE(uint32_t code, uint8_t tkkFlag) { return tkkFlag == 0 && In(kTkkFollows, code); }
bool TypeInSetAF(uint32_t code) { return In(kSetR, code); }
bool TypeInSetAH(uint32_t code) { return In(kSetAH, code); }
bool TypeInSetAJ(uint32_t code) { return !In(kNotSetAJ, code); }
bool TypeInSetAK(uint32_t code) { return In(kSetAK, code); }
bool IsInTypeSetAL(uint32_t code) { return In(kSetAL, code); }

int32_t TypeClass(uint32_t code)
{
    // For example 5004 gives 1, 5002 gives 2 and 5003, which is in neither table, gives 3. An
    // unknown code gives 3 as well.
    if (In(kTypeClass1, code))
        return 1;
    return In(kTypeClass2, code) ? 2 : 3;
}

// The reported flag is passed on unchanged for codes of the set; for others it is overruled with
// 0.
uint8_t SgsFlagOf(uint32_t code, uint8_t sgsFlag) { return In(kSgsSet, code) ? sgsFlag : 0; }

uint8_t TkkSupportOf(uint32_t code, uint8_t tkkFlag)
{
    // Three cases: 410 returns the flag it was given, 421 returns 1 even with flag 0, and 5000,
    // found in neither table, returns 0 even with flag 1.
    if (In(kTkkFollows, code))
        return tkkFlag;
    return In(kTkkAlways, code) ? 1 : 0;
}

bool CollectsDisplaySlaves(uint32_t masterCode) { return In(kDisplaySlaveMasters, masterCode); }
bool IsDisplaySlaveCode(uint32_t slaveCode) { return In(kDisplaySlaves, slaveCode); }
bool IsListedSlaveCode(uint32_t slaveCode) { return In(kListedSlaves, slaveCode); }

WiFiCapability WiFiCapabilityOf(uint32_t code)
{
    // FromHardware means that the code alone does not settle the question, so a caller has to look
    // further for 410 and 420.
    if (In(kWiFiFromHardware, code))
        return WiFiCapability::FromHardware;
    if (In(kWiFiYes, code))
        return WiFiCapability::Yes;
    return In(kWiFiNo, code) ? WiFiCapability::No : WiFiCapability::UnknownCode;
}

DeviceDisplay DisplayOf(uint32_t code)
{
    for (const DisplayRow& row : kDisplays)
        if (In(row.codes, code))
            return row.display;
    // An unknown code gets a size of 0 by 0, so a caller that divides by the width or height must
    // test for it first.
    return {0, 0, DeviceBitmapFamily::None};
}

void DisplayResolution(uint32_t code, int32_t& width, int32_t& height)
{
    const DeviceDisplay display = DisplayOf(code);
    width = display.width;
    height = display.height;
}

// The display kinds follow the bitmap families: 1-bit pictures for the two-colour displays,
// 16-bit ones for the colour displays.
int32_t DisplayKind(uint32_t code)
{
    switch (DisplayOf(code).family)
    {
    case DeviceBitmapFamily::TwoColour: return 1;
    case DeviceBitmapFamily::Rgb565:
    case DeviceBitmapFamily::Rgb1555: return 2;
    // Gives 0 for two cases that a caller cannot tell apart here: a known display without a bitmap
    // format, such as that of 613, and an unknown code.
    case DeviceBitmapFamily::None: break;
    }
    return 0;
}

// The value is written in either case, so nothing the caller left in it survives.
void DisplayAuxValue(uint32_t code, int32_t& value) { value = In(kDisplayAuxValue4, code) ? 4 : 0; }

bool HasDeviceBitmapFormat(uint32_t code) { return DisplayOf(code).family != DeviceBitmapFamily::None; }

bool ConvertImageFileForDevice(uint32_t code, const std::wstring& source, const std::wstring& target, int32_t level)
{
    // The target size comes from the display of the code: a picture for 510 is converted with 238
    // by 99.
    const DeviceDisplay display = DisplayOf(code);
    const std::string from = WStringToUtf8(source);
    const std::string to = WStringToUtf8(target);
    switch (display.family)
    {
    case DeviceBitmapFamily::TwoColour:
        // Only the two-colour conversion uses the level, and it takes it as a byte: the cast keeps
        // the low eight bits, so 300 would arrive as 44.
        return ConvertBmpFileTo2Col(display.width, display.height, from, to, static_cast<uint8_t>(level));
    case DeviceBitmapFamily::Rgb565: return ConvertBmpFileToRGB565(display.width, display.height, from, to);
    case DeviceBitmapFamily::Rgb1555: return ConvertBmpFileToRGB1555(display.width, display.height, from, to);
    case DeviceBitmapFamily::None: break;
    }
    // Reached for a display without a bitmap format and for an unknown code; no converter is
    // called then.
    return false;
}

bool ConvertPixelsForDevice(uint32_t code, int32_t width, int32_t height, const uint32_t* pixels,
                            const std::wstring& target, uint8_t level)
{
    const std::string to = WStringToUtf8(target);
    // Unlike the file conversion, only the family is taken from the code here. Width and height
    // are the caller's and describe its pixels; they are not compared with the display size.
    switch (DisplayOf(code).family)
    {
    case DeviceBitmapFamily::TwoColour: return ConvertPixelsTo2Col(width, height, pixels, to, level);
    case DeviceBitmapFamily::Rgb565: return ConvertPixelsToRGB565(width, height, pixels, to);
    case DeviceBitmapFamily::Rgb1555: return ConvertPixelsToRGB1555(width, height, pixels, to);
    case DeviceBitmapFamily::None: break;
    }
    return false;
}

std::span<const DeviceStorageArea> StorageAreasOf(uint32_t code)
{
    // Tests the exact code, so 613 gets an empty list although it is the family code of 615. The
    // span refers to a constant table and stays valid after the call.
    if (code == 615)
        return kTwoMemoryAreas;
    return {};
}

// Only the whole text "system" is changed, and CapitalToSystem turns it back. Other texts, such as
// "SYSTEM" or "system 2", pass through both unchanged.
std::wstring SystemToCapital(const std::wstring& text) { return text == L"system" ? L"System" : text; }
std::wstring CapitalToSystem(const std::wstring& text) { return text == L"System" ? L"system" : text; }
