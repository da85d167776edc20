/*
 * Translates between device codes, model texts, device names and icon paths, and works out grid
 * cells from FID codes. The lookups scan constant tables from the top and give 0 or an empty
 * string when no row matches. Icon paths take two steps: a name or code is first turned into a
 * stem, which several devices may share, and the stem is then built into a path. The cell
 * functions have one common parameter list, of which each reads only a part, and they return the
 * row first and the column second.
 */
#include "kel-lib-util-func/src/identity/device-models.h"

#include <cstring>
#include <iterator>

namespace
{
// One model text with up to three device codes. Codes left out of an initialiser become 0, so
// {410} is stored as {410, 0, 0}. The order matters, because the first code is the one returned
// for the text.
struct SModelTextRow
{
    const wchar_t* text;
    uint32_t codes[3]; // lowest first; 0 ends a shorter list
};

// Several codes may carry the same stem, and so share one set of icon files.
struct SCodeStemRow
{
    uint32_t code;
    const wchar_t* stem;
};

// The name is the complete key: a device whose name differs in any character needs a row of its
// own.
struct SNameStemRow
{
    const wchar_t* name;
    const wchar_t* stem;
};

// clang-format off
const SModelTextRow kModelTexts[] = {
    {L"L410", {410}},
    {L"L420", {420}},
    {L"L421", {421}},
    {L"L422", {422}},
    {L"L430", {430}},
    {L"L431", {431}},
    {L"L432", {432}},
    {L"L433", {433}},
    {L"L434", {434}},
    {L"L435", {435}},
    {L"L436", {436}},
    {L"L440", {440}},
    {L"L441", {441}},
    {L"L450", {450}},
    {L"L451", {451}},
    {L"L452", {452}},
    {L"L453", {453}},
    {L"L454", {454}},
    {L"L455", {455}},
    {L"L456", {456}},
    {L"L457", {457}},
    {L"L458", {458}},
    {L"L460", {460}},
    {L"L470", {470}},
    {L"L471", {471}},
    {L"L472", {472}},
    {L"L473", {473}},
    {L"L474", {474}},
    {L"L480", {480}},
    {L"L481", {481}},
    {L"L482", {482}},
    {L"L483", {483}},
    {L"L485", {485}},
    {L"L486", {486}},
    {L"L487", {487}},
    {L"L490", {490}},
    {L"L491", {491}},
    {L"L492", {492}},
    {L"L510", {510}},
    {L"L511", {511}},
    {L"L512", {512}},
    {L"L513", {513}},
    {L"L520", {520}},
    {L"L540", {540}},
    {L"L550", {550}},
    {L"C600", {600, 601, 604}},
    {L"C611", {611}},
    {L"C612", {612}},
    {L"C613", {613, 615}},
    {L"C614", {614}},
    {L"P800", {800}},
    {L"P801", {801}},
    {L"X2112", {2112}},
    {L"X2119", {2119}},
    {L"X2120", {2120}},
    {L"X2124", {2124}},
    {L"X2125", {2125}},
    {L"X2128", {2128}},
    {L"X2130", {2130}},
    {L"E5000", {5000}},
    {L"E5001", {5001}},
    {L"E5002", {5002}},
    {L"E5003", {5003}},
    {L"E5004", {5004}},
    {L"E5005", {5005}},
    {L"E5006", {5006}},
    {L"E5007", {5007}},
    {L"E5008", {5008}},
    {L"E5009", {5009}},
    {L"E5010", {5010}},
    {L"E5011", {5011}},
    {L"E5012", {5012}},
    {L"E5013", {5013}},
    {L"E5014", {5014}},
    {L"E5015", {5015}},
    {L"E5016", {5016}},
    {L"E5017", {5017}},
    {L"E5018", {5018}},
    {L"E5019", {5019}},
    {L"E5020", {5020}},
    {L"E5021", {5021}},
    {L"E5022", {5022}},
    {L"E5023", {5023}},
    {L"E5024", {5024}},
    {L"E5025", {5025}},
    {L"E5026", {5026}},
    {L"E5027", {5027}},
};

// Holds the same codes as kModelTexts, so a new code belongs in both tables. No code occurs twice,
// so the order of the rows does not affect the result.
const SCodeStemRow kStemsByCode[] = {
    {410, L"logger_410"},
    {420, L"logger_420"},
    {421, L"logger_420"},
    {422, L"logger_420"},
    {430, L"logger_430"},
    {431, L"logger_430"},
    {432, L"logger_430"},
    {433, L"logger_430"},
    {434, L"logger_430"},
    {435, L"logger_430"},
    {436, L"logger_430"},
    {440, L"logger_440"},
    {441, L"logger_440"},
    {450, L"logger_450"},
    {451, L"logger_450"},
    {452, L"logger_450"},
    {453, L"logger_450"},
    {454, L"logger_450"},
    {455, L"logger_450"},
    {456, L"logger_450"},
    {457, L"logger_450"},
    {458, L"logger_450"},
    {460, L"logger_460"},
    {470, L"logger_470"},
    {471, L"logger_470"},
    {472, L"logger_470"},
    {473, L"logger_470"},
    {474, L"logger_470"},
    {480, L"logger_480"},
    {481, L"logger_480"},
    {482, L"logger_480"},
    {483, L"logger_480"},
    {485, L"logger_485"},
    {486, L"logger_485"},
    {487, L"logger_485"},
    {490, L"logger_490"},
    {491, L"logger_490"},
    {492, L"logger_490"},
    {510, L"logger_510"},
    {511, L"logger_510"},
    {512, L"logger_510"},
    {513, L"logger_510"},
    {520, L"logger_520"},
    {540, L"logger_540"},
    {550, L"dongle_550"},
    {600, L"camera_600"},
    {601, L"camera_600"},
    {604, L"camera_600"},
    {611, L"camera_611"},
    {612, L"camera_611"},
    {613, L"camera_613"},
    {614, L"camera_614"},
    {615, L"camera_613"},
    {800, L"power_800"},
    {801, L"power_801"},
    {2112, L"expansion_2112"},
    {2119, L"expansion_2119"},
    {2120, L"expansion_2120"},
    {2124, L"expansion_2124"},
    {2125, L"expansion_2125"},
    {2128, L"expansion_2128"},
    {2130, L"expansion_2130"},
    {5000, L"edition_5000"},
    {5001, L"edition_5001"},
    {5002, L"edition_5002"},
    {5003, L"edition_5003"},
    {5004, L"edition_5004"},
    {5005, L"edition_5005"},
    {5006, L"edition_5006"},
    {5007, L"edition_5007"},
    {5008, L"edition_5008"},
    {5009, L"edition_5009"},
    {5010, L"edition_5010"},
    {5011, L"edition_5010"},
    {5012, L"edition_5012"},
    {5013, L"edition_5012"},
    {5014, L"edition_5014"},
    {5015, L"edition_5014"},
    {5016, L"edition_5016"},
    {5017, L"edition_5016"},
    {5018, L"edition_5018"},
    {5019, L"edition_5018"},
    {5020, L"edition_5020"},
    {5021, L"edition_5020"},
    {5022, L"edition_5022"},
    {5023, L"edition_5022"},
    {5024, L"edition_5024"},
    {5025, L"edition_5024"},
    {5026, L"edition_5026"},
    {5027, L"edition_5026"},
};

// Kept apart from kStemsByCode and not derived from it, so the two can differ in coverage: code
// 421 has a stem there, while the name "Logger 421" has no row here. The last two rows accept a
// bare model text as a name.
const SNameStemRow kStemsByName[] = {
    {L"Logger 410", L"logger_410"},
    {L"Logger 420", L"logger_420"},
    {L"Logger 430", L"logger_430"},
    {L"Logger 433", L"logger_430"},
    {L"Logger 434", L"logger_430"},
    {L"Logger 435", L"logger_430"},
    {L"Logger 436", L"logger_430"},
    {L"Logger 440", L"logger_440"},
    {L"Logger 441", L"logger_440"},
    {L"Logger 450", L"logger_450"},
    {L"Logger 453", L"logger_450"},
    {L"Logger 454", L"logger_450"},
    {L"Logger 455", L"logger_450"},
    {L"Logger 456", L"logger_450"},
    {L"Logger 457", L"logger_450"},
    {L"Logger 458", L"logger_450"},
    {L"Logger 460", L"logger_460"},
    {L"Logger 470", L"logger_470"},
    {L"Logger 472", L"logger_470"},
    {L"Logger 473", L"logger_470"},
    {L"Logger 474", L"logger_470"},
    {L"Logger 480", L"logger_480"},
    {L"Logger 482", L"logger_480"},
    {L"Logger 483", L"logger_480"},
    {L"Logger 485", L"logger_485"},
    {L"Logger 486", L"logger_485"},
    {L"Logger 487", L"logger_485"},
    {L"Logger 490", L"logger_490"},
    {L"Logger 491", L"logger_490"},
    {L"Logger 492", L"logger_490"},
    {L"Logger 510", L"logger_510"},
    {L"Logger 511", L"logger_510"},
    {L"Logger 512", L"logger_510"},
    {L"Logger 513", L"logger_510"},
    {L"Logger 520", L"logger_520"},
    {L"Logger 540", L"logger_540"},
    {L"Dongle 550", L"dongle_550"},
    {L"Camera 600", L"camera_600"},
    {L"Camera 601", L"camera_600"},
    {L"Camera 604", L"camera_600"},
    {L"Camera 611", L"camera_611"},
    {L"Camera 612", L"camera_611"},
    {L"Camera 613", L"camera_613"},
    {L"Camera 615", L"camera_613"},
    {L"Power module 800", L"power_800"},
    {L"Expansion 2112", L"expansion_2112"},
    {L"Expansion 2119", L"expansion_2119"},
    {L"Expansion 2120", L"expansion_2120"},
    {L"Expansion 2124", L"expansion_2124"},
    {L"Expansion 2125", L"expansion_2125"},
    {L"Expansion 2128", L"expansion_2128"},
    {L"Expansion 2130", L"expansion_2130"},
    {L"Maker edition 5000", L"edition_5000"},
    {L"Maker edition 5001", L"edition_5001"},
    {L"Maker edition 5002", L"edition_5002"},
    {L"Maker edition 5003", L"edition_5003"},
    {L"Maker edition 5004", L"edition_5004"},
    {L"Maker edition 5005", L"edition_5005"},
    {L"Maker edition 5006", L"edition_5006"},
    {L"Maker edition 5007", L"edition_5007"},
    {L"Maker edition 5008", L"edition_5008"},
    {L"Maker edition 5009", L"edition_5009"},
    {L"Maker edition 5010", L"edition_5010"},
    {L"Maker edition 5012", L"edition_5012"},
    {L"Maker edition 5014", L"edition_5014"},
    {L"Maker edition 5015", L"edition_5014"},
    {L"Maker edition 5016", L"edition_5016"},
    {L"Maker edition 5017", L"edition_5016"},
    {L"Maker edition 5018", L"edition_5018"},
    {L"Maker edition 5019", L"edition_5018"},
    {L"Maker edition 5020", L"edition_5020"},
    {L"Maker edition 5021", L"edition_5020"},
    {L"Maker edition 5022", L"edition_5022"},
    {L"Maker edition 5023", L"edition_5022"},
    {L"Maker edition 5024", L"edition_5024"},
    {L"Maker edition 5025", L"edition_5024"},
    {L"Maker edition 5026", L"edition_5026"},
    {L"Maker edition 5027", L"edition_5026"},
    {L"C600", L"camera_600"},
    {L"X2112", L"expansion_2112"},
};
// clang-format on

const wchar_t kIconFolder[] = L"kel/icons/devices/";

// The comparison is exact: case and spaces count, and nothing is trimmed. The key must not be
// null.
bool Equals(const std::wstring& text, const wchar_t* key) { return text == key; }

// The stem names both the folder and the file: logger_430 with the tail ".png" gives
// kel/icons/devices/logger_430/logger_430.png. An empty stem still yields a non-empty path,
// kel/icons/devices//.png.
std::wstring IconPath(const std::wstring& stem, const wchar_t* tail) { return kIconFolder + stem + L"/" + stem + tail; }

// Unlike IconPath, this does not prepend kIconFolder, so the result starts at the stem's folder.
// The suffix is attached without a separator and must bring its own: stem camera_600, variant "a"
// and suffix "_b" give camera_600/dev_a_camera_600_b.png.
std::wstring VariantPath(const std::wstring& stem, const std::wstring& variant, const std::wstring& suffix)
{
    return stem + L"/dev_" + variant + L"_" + stem + suffix + L".png";
}

// Reorders the position value for the grid, where centre comes between front and rear: 3 becomes
// row 1 and 1 becomes row 2. Values other than these two land in row 0.
int32_t FrontRearRow(FID code)
{
    switch (FidFrontRear(code))
    {
    case 1: return 2; // rear
    case 3: return 1; // centre
    default: return 0;
    }
}

// Same reordering as FrontRearRow, for columns: centre (3) goes to column 1, right (1) to column
// 2, and other values to column 0.
int32_t LeftRightColumn(FID code)
{
    switch (FidLeftRight(code))
    {
    case 1: return 2; // right
    case 3: return 1; // centre
    default: return 0;
    }
}

// Gives the index of the first entry that matches, or list.size() when none does, so the result
// can lie one past the last entry. An empty list gives 0.
int32_t IndexInList(FID code, const std::vector<FID>& list)
{
    // Declared outside the loop because its value after the loop is the result, with or without a
    // match.
    size_t i = 0;
    for (; i < list.size(); ++i)
    {
        // Only these two parts are compared, so one list entry stands for all codes that agree in
        // them, whatever their other parts hold.
        if (FidPhi(list[i]) == FidPhi(code) && FidObj(list[i]) == FidObj(code))
            break;
    }
    return static_cast<int32_t>(i);
}
} // namespace

// A text with several codes gives the first of its row: "C600" gives 600, never 601 or 604. The 0
// for an unknown text cannot be mistaken for a device, since no row starts with 0.
uint32_t DeviceCodeFromModelText(const std::wstring& modelText)
{
    for (const SModelTextRow& row : kModelTexts)
    {
        if (Equals(modelText, row.text))
            return row.codes[0];
    }
    return 0;
}

// Searches all codes of a row, so 601 and 604 both give "C600". The way back through
// DeviceCodeFromModelText then ends at 600, which means a round trip does not preserve every code.
std::wstring ModelTextFromDeviceCode(uint32_t deviceCode)
{
    for (const SModelTextRow& row : kModelTexts)
    {
        for (uint32_t code : row.codes)
        {
            // The test against 0 skips the unused places. Without it, device code 0 would match
            // the padding of the first row and come out as "L410".
            if (code != 0 && code == deviceCode)
                return row.text;
        }
    }
    return std::wstring();
}

// Returns the stem alone, without folder or extension; "Logger 433" gives logger_430. An unknown
// name gives an empty string, which the path functions below use without checking it.
std::wstring IconStemFromDeviceName(const std::wstring& deviceName)
{
    for (const SNameStemRow& row : kStemsByName)
    {
        if (Equals(deviceName, row.name))
            return row.stem;
    }
    return std::wstring();
}

// Counterpart of IconStemFromDeviceName for callers that hold a code: 615 gives camera_613, and an
// unlisted code gives an empty string.
std::wstring IconStemFromDeviceCode(uint32_t deviceCode)
{
    for (const SCodeStemRow& row : kStemsByCode)
    {
        if (row.code == deviceCode)
            return row.stem;
    }
    return std::wstring();
}

// Only builds the path and does not look whether the file exists.
std::wstring GetDeviceIconPath(const std::wstring& deviceName)
{
    return IconPath(IconStemFromDeviceName(deviceName), L".png");
}

// The preview lies in the same folder as the main icon and differs only in its tail:
// logger_410/logger_410_prw.png.
std::wstring GetDeviceIconPreviewPath(const std::wstring& deviceName)
{
    return IconPath(IconStemFromDeviceName(deviceName), L"_prw.png");
}

// The variant and suffix go into the file name unchanged. The path lacks the icon folder that
// GetDeviceIconPath includes, so the two results are not interchangeable.
std::wstring GetDeviceVariantIconPath(const std::wstring& deviceName, const std::wstring& variant,
                                      const std::wstring& suffix)
{
    return VariantPath(IconStemFromDeviceName(deviceName), variant, suffix);
}

// Gives the same path as the version by name whenever both lookups reach the same stem, as for 433
// and "Logger 433".
std::wstring GetDeviceVariantIconPathByCode(uint32_t deviceCode, const std::wstring& variant,
                                            const std::wstring& suffix)
{
    return VariantPath(IconStemFromDeviceCode(deviceCode), variant, suffix);
}

// Takes the cell from the object itself and ignores the code and the list. A non-null object must
// begin with two int32_t values, column first and row second; its type is not checked.
SGridCell GetFixedCell(const void* object, FID, const std::vector<FID>&)
{
    if (object == nullptr)
        return SGridCell{0, 0};
    int32_t fields[2];
    // Copying the bytes avoids reading through a cast pointer, so the object needs neither a
    // particular type nor int32_t alignment.
    std::memcpy(fields, object, sizeof fields);
    // The two values swap places because SGridCell takes the row first: an object that begins with
    // 3, 7 gives row 7, column 3.
    return SGridCell{fields[1], fields[0]};
}

// Uses only the position parts of the code, which gives a grid of three by three: rear right is
// row 2, column 2.
SGridCell CellFromWheelPosition(const void*, FID code, const std::vector<FID>&)
{
    return SGridCell{FrontRearRow(code), LeftRightColumn(code)};
}

// Stacks three blocks of rows, one per front, centre and rear, each as tall as the list; left,
// centre and right choose the column.
SGridCell CellFromListAndPosition(const void*, FID code, const std::vector<FID>& list)
{
    const int32_t n = static_cast<int32_t>(list.size());
    // With a list of 4, the entry at index 1 in the rear position gets row 1 + 4 * 2 = 9. A code
    // that is not listed has index n, which is the row just after its own block.
    return SGridCell{IndexInList(code, list) + n * FrontRearRow(code), LeftRightColumn(code)};
}

// One row per list entry in a single column, with the position ignored; a code that is not listed
// gets the row after the last entry.
SGridCell CellFromList(const void*, FID code, const std::vector<FID>& list)
{
    return SGridCell{IndexInList(code, list), 0};
}
