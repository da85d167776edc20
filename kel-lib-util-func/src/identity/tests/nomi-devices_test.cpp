/*
 * Checks the table of device names against an independent list of codes, and the lookups built on
 * it. The first test compares codes, counts and the groups of codes that share a name; the others
 * cover the numbered processor names, the narrower lookup for remoted devices and the name taken
 * from an identity record. Unknown codes give an empty name and one log line each, which is why
 * those lookups run inside LoggedBy and the captured text is counted afterwards.
 */
#include "kel-lib-util-func/src/identity/nomi-devices.h"

#include "kel-lib-util-func/src/identity/tests/log-lines.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace
{
// Both ends are included, and a first code above the last gives an empty list. The last code must
// stay below the uint32_t maximum, or the counter would wrap to 0 and the loop would not end.
std::vector<uint32_t> Range(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> codes;
    for (uint32_t c = first; c <= last; ++c)
        codes.push_back(c);
    return codes;
}

// The codes of every family, joined.
std::set<uint32_t> ExpectedCodes()
{
    std::set<uint32_t> codes;
    const std::vector<std::vector<uint32_t>> parts = {Range(1, 7),
                                                      Range(9, 25),
                                                      Range(27, 29),
                                                      Range(33, 38),
                                                      Range(41, 46),
                                                      Range(48, 52),
                                                      {54},
                                                      Range(56, 65),
                                                      {70, 71},
                                                      Range(101, 108),
                                                      {111, 112},
                                                      {301, 302},
                                                      Range(311, 318),
                                                      {320, 321, 398, 399, 401},
                                                      {410},
                                                      Range(420, 422),
                                                      Range(430, 436),
                                                      {440, 441},
                                                      Range(450, 458),
                                                      {460},
                                                      Range(470, 474),
                                                      Range(480, 483),
                                                      Range(485, 487),
                                                      Range(490, 492),
                                                      {500},
                                                      Range(510, 513),
                                                      {520, 540, 550, 590},
                                                      {600, 601, 604},
                                                      Range(611, 615),
                                                      Range(700, 708),
                                                      Range(800, 803),
                                                      {1052},
                                                      {2002, 2003, 2006, 2008},
                                                      Range(2010, 2019),
                                                      Range(2021, 2032),
                                                      Range(2100, 2114),
                                                      Range(2116, 2131),
                                                      Range(5000, 5027),
                                                      Range(10001, 10010),
                                                      Range(10101, 10103),
                                                      Range(10201, 10233),
                                                      {10235, 10300, 10301},
                                                      {20001},
                                                      Range(20018, 20020),
                                                      {1000100, 1000200, 1000300, 1000400, 1500000, 1600000}};
    for (const auto& part : parts)
        codes.insert(part.begin(), part.end());
    return codes;
}
} // namespace

TEST(NomiDevices, TableHoldsExactlyTheFamiliesAndSharingGroups)
{
    const std::set<uint32_t> expected = ExpectedCodes();
    ASSERT_EQ(expected.size(), 295u);
    std::set<uint32_t> table;
    for (size_t i = 0; i < DeviceNameCount(); ++i)
        table.insert(DeviceNameCodeAt(i));
    // The count is checked besides the set because a code listed twice in the table would vanish
    // in the set but still raise the count.
    EXPECT_EQ(DeviceNameCount(), 295u);
    EXPECT_EQ(table, expected);

    std::map<std::wstring, std::vector<uint32_t>> byName;
    // Names are asked for without the processor variant, since codes 1, 2 and 3 share a name only
    // in that form.
    for (uint32_t code : expected)
    {
        const std::wstring name = INomiDevices::GetNomeStrumento(code, false);
        ASSERT_FALSE(name.empty()) << code;
        // Reports put device names into file names.
        EXPECT_EQ(name.find_first_of(L"/\\:*?\"<>|"), std::wstring::npos) << code;
        // Codes arrive in ascending order from the set, so each group is sorted and can be
        // compared with the literal groups below.
        byName[name].push_back(code);
    }
    // The twelve groups hold 33 codes under 12 names, which saves 21 names: 295 - 21 = 274.
    EXPECT_EQ(byName.size(), 274u);
    const std::vector<std::vector<uint32_t>> groups = {
        {1, 2, 3}, {4, 5, 6},  {9, 10, 11}, {18, 70},    {21, 33, 1052}, {27, 28, 29, 34, 35, 36, 54},
        {59, 60},  {101, 106}, {104, 107},  {600, 2023}, {2100, 2116},   {2107, 2114}};
    std::set<std::vector<uint32_t>> shared;
    for (const auto& [name, codes] : byName)
    {
        if (codes.size() > 1)
            shared.insert(codes);
    }
    // Compared as sets, so the order of the groups does not matter, but the codes inside each
    // group must be ascending.
    EXPECT_EQ(shared, std::set<std::vector<uint32_t>>(groups.begin(), groups.end()));
}

TEST(NomiDevices, ProcessorNamesAndUnknownCodes)
{
    EXPECT_EQ(INomiDevices::GetNomeStrumento(1, true), L"1st processor");
    EXPECT_EQ(INomiDevices::GetNomeStrumento(2, true), L"2nd processor");
    EXPECT_EQ(INomiDevices::GetNomeStrumento(3, true), L"3rd processor");
    // The flag selects between the numbered name and the shared one. It matters for codes 1 to 3;
    // code 4 also shares its name with two others but has no numbered form, so both settings
    // agree.
    EXPECT_EQ(INomiDevices::GetNomeStrumento(1, false), INomiDevices::GetNomeStrumento(3, false));
    EXPECT_NE(INomiDevices::GetNomeStrumento(1, false), L"1st processor");
    EXPECT_EQ(INomiDevices::GetNomeStrumento(4, true), INomiDevices::GetNomeStrumento(4, false));
    EXPECT_EQ(INomiDevices::GetNomeStrumento(27, true), INomiDevices::GetNomeStrumento(54, true));

    const std::string log = LoggedBy([] {
        // 8, 26 and 2115 are gaps between neighbouring ranges, while 0 and the largest value are
        // the ends of the type. The known code 410 is looked up in the same run and must add no
        // line, which keeps the count at five.
        for (uint32_t code : {0u, 8u, 26u, 2115u, 0xFFFFFFFFu})
            EXPECT_EQ(INomiDevices::GetNomeStrumento(code, true), L"") << code;
        EXPECT_NE(INomiDevices::GetNomeStrumento(410, true), L"");
    });
    EXPECT_EQ(CountOf(log, "[11:error] Unmanaged device code ("), 5u) << log;
    EXPECT_EQ(CountOf(log, "Unmanaged device code (2115) passed here!"), 1u) << log;
    EXPECT_EQ(CountOf(log, "Unmanaged device code (4294967295) passed here!"), 1u) << log;
}

TEST(NomiDevices, RemotedNamesOnlyForTheRemotedSet)
{
    for (uint32_t code : {2112u, 2119u, 2120u, 2124u, 2125u, 2128u, 2130u})
    {
        EXPECT_EQ(INomiDevices::GetNomeStrumentoRemotato(code), INomiDevices::GetNomeStrumento(code, true)) << code;
        EXPECT_NE(INomiDevices::GetNomeStrumentoRemotato(code), L"") << code;
    }
    const std::string log = LoggedBy([] {
        // 2129, 410 and 1 have ordinary names but are outside the remoted set, so having a name is
        // not enough to be accepted here.
        for (uint32_t code : {2129u, 410u, 1u, 0u})
            EXPECT_EQ(INomiDevices::GetNomeStrumentoRemotato(code), L"") << code;
    });
    // Asked after the log has been captured, this shows that the empty answer for 2129 came from
    // the remoted lookup and not from a gap in the name table.
    EXPECT_NE(INomiDevices::GetNomeStrumento(2129, true), L"");
    EXPECT_EQ(CountOf(log, "Unmanaged remoted device code ("), 4u) << log;
    EXPECT_EQ(CountOf(log, "Unmanaged remoted device code (2129) passed here!"), 1u) << log;
    // A refused code must not be passed on to the ordinary lookup: code 0 is unknown there too and
    // would leave this second message. The two texts differ before the bracket, so neither count
    // includes the other.
    EXPECT_EQ(CountOf(log, "Unmanaged device code"), 0u) << log;
}

TEST(NomiDevices, NameFromIdentityRecord)
{
    SIdentityRecord record;
    InitIdentityRecord(record);
    // The checksum is not updated after the change, so the record no longer passes the validity
    // check; the name depends on the device code alone. Code 2 giving the numbered name shows that
    // the processor variant is used.
    record.deviceCode = 2;
    EXPECT_EQ(GetDeviceNameFromIdentity(record), L"2nd processor");
    record.deviceCode = 2130;
    EXPECT_EQ(GetDeviceNameFromIdentity(record), INomiDevices::GetNomeStrumento(2130, true));
}
