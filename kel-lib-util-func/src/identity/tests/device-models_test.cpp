/*
 * Checks the model text, icon and grid-cell lookups for device codes through their public
 * functions alone. A fixed list of codes goes through the text, icon-by-code and icon-by-name
 * lookups, and the answers are gathered in sets so that counts, shared texts and gaps can be
 * compared. Texts and stems are taken from the lookups themselves; the literals here are counts,
 * codes and path shapes. The grid checks build codes with MakeFid and compare the row and column
 * that come from wheel position and list order.
 */
#include "kel-lib-util-func/src/identity/device-models.h"

#include "kel-lib-util-func/src/identity/nomi-devices.h"

#include <cwctype>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace
{
// Joins 19 single codes with ten inclusive ranges that add 71 more, giving the 90 codes asserted
// below. The result is not sorted.
std::vector<uint32_t> ModelCodes()
{
    std::vector<uint32_t> codes = {410, 440, 441,  460,  520,  540,  550,  600,  601, 604,
                                   800, 801, 2112, 2119, 2120, 2124, 2125, 2128, 2130};
    const std::pair<uint32_t, uint32_t> ranges[] = {{420, 422}, {430, 436}, {450, 458}, {470, 474}, {480, 483},
                                                    {485, 487}, {490, 492}, {510, 513}, {611, 615}, {5000, 5027}};
    for (const auto& [first, last] : ranges)
    {
        for (uint32_t c = first; c <= last; ++c)
            codes.push_back(c);
    }
    return codes;
}
} // namespace

// The counts and sharing rules of the three tables, checked through the lookups alone.
TEST(DeviceModels, TablesKeepTheirCodesCountsAndSharing)
{
    const std::vector<uint32_t> codes = ModelCodes();
    ASSERT_EQ(codes.size(), 90u);
    std::map<std::wstring, std::set<uint32_t>> byText;
    std::set<std::wstring> stems;
    std::set<std::wstring> stemsByName;
    size_t namesWithoutKey = 0;
    for (uint32_t code : codes)
    {
        const std::wstring text = ModelTextFromDeviceCode(code);
        ASSERT_FALSE(text.empty()) << code;
        byText[text].insert(code);
        const std::wstring stem = IconStemFromDeviceCode(code);
        ASSERT_FALSE(stem.empty()) << code;
        stems.insert(stem);
        // The name route knows fewer devices than the code route, so an empty stem is counted
        // rather than failed; where both answer, they must agree.
        const std::wstring byName = IconStemFromDeviceName(INomiDevices::GetNomeStrumento(code, true));
        if (byName.empty())
            ++namesWithoutKey;
        else
        {
            EXPECT_EQ(byName, stem) << code;
            stemsByName.insert(byName);
        }
    }
    // 90 codes, less two for the group of three and one for the pair, leave 87 texts.
    EXPECT_EQ(byText.size(), 87u);
    std::set<std::set<uint32_t>> shared;
    for (const auto& [text, group] : byText)
    {
        // A shared text leads back to its lowest code, which is the first element of the ordered
        // set: 600 for 600, 601 and 604.
        EXPECT_EQ(DeviceCodeFromModelText(text), *group.begin()) << text.size();
        if (group.size() > 1)
            shared.insert(group);
    }
    EXPECT_EQ(shared, (std::set<std::set<uint32_t>>{{600, 601, 604}, {613, 615}}));
    EXPECT_EQ(stems.size(), 46u);
    EXPECT_EQ(namesWithoutKey, 12u);
    // Two model texts are name keys too; with them the name route still misses two stems.
    size_t modelKeys = 0;
    for (const auto& [text, group] : byText)
    {
        const std::wstring stem = IconStemFromDeviceName(text);
        if (!stem.empty())
        {
            ++modelKeys;
            EXPECT_EQ(stem, IconStemFromDeviceCode(*group.begin()));
            stemsByName.insert(stem);
        }
    }
    EXPECT_EQ(modelKeys, 2u);
    // Stems found by name were checked equal to stems found by code, so they form a subset and the
    // unsigned subtraction cannot wrap.
    EXPECT_EQ(stems.size() - stemsByName.size(), 2u);
}

TEST(DeviceModels, LookupsAreExact)
{
    const std::wstring shared = ModelTextFromDeviceCode(600);
    EXPECT_EQ(ModelTextFromDeviceCode(601), shared);
    EXPECT_EQ(ModelTextFromDeviceCode(604), shared);
    EXPECT_EQ(DeviceCodeFromModelText(shared), 600u);
    EXPECT_EQ(DeviceCodeFromModelText(ModelTextFromDeviceCode(615)), 613u);

    std::wstring lower = ModelTextFromDeviceCode(410);
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(c));
    std::wstring padded = ModelTextFromDeviceCode(410) + L" ";
    const std::wstring notFound[] = {L"", lower, padded};
    for (const std::wstring& text : notFound)
        EXPECT_EQ(DeviceCodeFromModelText(text), 0u);
    // 409 and 5028 lie just outside the lowest and highest listed codes; 500, 590 and 2023 have
    // device names but neither model text nor icon.
    for (uint32_t code : {0u, 409u, 500u, 590u, 2023u, 5028u})
    {
        EXPECT_EQ(ModelTextFromDeviceCode(code), L"") << code;
        EXPECT_EQ(IconStemFromDeviceCode(code), L"") << code;
    }
    EXPECT_EQ(IconStemFromDeviceName(L""), L"");
    std::wstring name = INomiDevices::GetNomeStrumento(410, true);
    // An empty name gives an empty stem, so passing this assertion also means that name.back()
    // below has a character to replace.
    ASSERT_NE(IconStemFromDeviceName(name), L"");
    name.back() = L'9';
    EXPECT_EQ(IconStemFromDeviceName(name), L"");
}

TEST(DeviceModels, IconPaths)
{
    const std::wstring name = INomiDevices::GetNomeStrumento(410, true);
    const std::wstring s = IconStemFromDeviceName(name);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(GetDeviceIconPath(name), L"kel/icons/devices/" + s + L"/" + s + L".png");
    EXPECT_EQ(GetDeviceIconPreviewPath(name), L"kel/icons/devices/" + s + L"/" + s + L"_prw.png");
    EXPECT_EQ(GetDeviceVariantIconPath(name, L"v", L"x"), s + L"/dev_v_" + s + L"x.png");
    EXPECT_EQ(GetDeviceVariantIconPathByCode(410, L"v", L"x"), s + L"/dev_v_" + s + L"x.png");

    // An unknown device has an empty stem, yet the path is still built around it, so the result is
    // never an empty string here.
    EXPECT_EQ(GetDeviceIconPath(L"no such device"), L"kel/icons/devices//.png");
    EXPECT_EQ(GetDeviceIconPreviewPath(L"no such device"), L"kel/icons/devices//_prw.png");
    EXPECT_EQ(GetDeviceVariantIconPathByCode(5028, L"red", L"_big"), L"/dev_red__big.png");
}

TEST(DeviceModels, GridCellsFromWheelPositionAndList)
{
    auto code = [](uint32_t phi, uint32_t obj, uint32_t leftRight, uint32_t frontRear) {
        return MakeFid(phi, obj, 0, 0, leftRight, frontRear);
    };
    struct Case
    {
        uint32_t leftRight, frontRear;
        SGridCell cell;
    };
    // Rows follow frontRear and columns follow leftRight by one mapping: 0 and 2 give 0, 3 gives
    // 1, 1 gives 2. So leftRight 2 with frontRear 1 is row 2, column 0.
    const Case cases[] = {{2, 1, {2, 0}}, {0, 0, {0, 0}}, {1, 2, {0, 2}},
                          {3, 3, {1, 1}}, {1, 1, {2, 2}}, {2, 3, {1, 0}}};
    for (const Case& c : cases)
    {
        const SGridCell cell = CellFromWheelPosition(nullptr, code(16, 0, c.leftRight, c.frontRear), {});
        EXPECT_EQ(cell.row, c.cell.row) << c.leftRight << "/" << c.frontRear;
        EXPECT_EQ(cell.column, c.cell.column) << c.leftRight << "/" << c.frontRear;
    }

    // Entries match on the first two MakeFid arguments, whatever their wheel position. The row is
    // the list index plus the list size times the wheel row: index 1, size 3 and wheel row 2 give
    // 7.
    const std::vector<FID> list = {code(16, 1, 0, 0), code(16, 2, 1, 1), code(17, 2, 0, 0)};
    const FID rearRightOf2 = code(16, 2, 1, 1);
    const FID frontLeftOf2 = code(16, 2, 2, 2);
    const FID missing = code(18, 2, 3, 3);
    SGridCell cell = CellFromListAndPosition(nullptr, rearRightOf2, list);
    EXPECT_EQ(cell.row, 1 + 3 * 2);
    EXPECT_EQ(cell.column, 2);
    cell = CellFromListAndPosition(nullptr, frontLeftOf2, list);
    EXPECT_EQ(cell.row, 1);
    EXPECT_EQ(cell.column, 0);
    // A code without a match counts as index 3, one past the end, so wheel row 1 gives row 6.
    cell = CellFromListAndPosition(nullptr, missing, list);
    EXPECT_EQ(cell.row, 3 + 3 * 1);
    EXPECT_EQ(cell.column, 1);
    // With an empty list both index and size are 0, so the wheel row adds nothing, while the
    // column still follows leftRight.
    cell = CellFromListAndPosition(nullptr, rearRightOf2, {});
    EXPECT_EQ(cell.row, 0);
    EXPECT_EQ(cell.column, 2);
    cell = CellFromList(nullptr, code(17, 2, 1, 1), list);
    EXPECT_EQ(cell.row, 2);
    EXPECT_EQ(cell.column, 0);

    // The fixed pair holds the column first and the row second, and it replaces the row 7, column
    // 2 that the list would give.
    const int32_t fixed[2] = {5, 9};
    cell = GetFixedCell(fixed, rearRightOf2, list);
    EXPECT_EQ(cell.row, 9);
    EXPECT_EQ(cell.column, 5);
}
