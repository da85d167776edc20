// Identity records ("SRC" for the logger, "iSLV" for its devices) and ECU identification texts
// ("ENF") of TLM sessions, turned into parser data after the walk.
#include <gtest/gtest.h>

#include <cstring>

#include "kel-lib-streams-db/src/formats/tlm/parser/TlmTagRecords.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"
#include "kel-lib-util-func/src/identity/identity-record.h"

using namespace testsupport;
using namespace tlmtest;

namespace
{
// Returns one record as raw bytes, ready to be joined with others into a tag payload. The checksum
// is computed last, once code, serial number and firmware version are in place; a field changed
// after that would no longer match it.
TlmBytes Identity(uint32_t deviceCode, uint32_t serial, const wchar_t* firmware = L"01.02.03")
{
    SIdentityRecord record;
    InitIdentityRecord(record);
    record.deviceCode = deviceCode;
    record.serialNumber = serial;
    SVersionBytes version{};
    ParseVersionText(firmware, version);
    SetIdentityFirmwareVersion(record, version);
    SetIdentityChecksum(record, ComputeIdentityChecksum(record));
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return TlmBytes(p, p + sizeof(record));
}

// Copies the bytes into a real record instead of casting the pointer, so neither alignment nor
// aliasing matters.
SIdentityRecord AsRecord(const SLmIdentRecord& bytes)
{
    SIdentityRecord record;
    std::memcpy(&record, bytes.data(), sizeof(record));
    return record;
}

// The keys come in the map's own order, which the expected vectors in the tests follow.
std::vector<uint32_t> Keys(const LmIdentMap& map)
{
    std::vector<uint32_t> keys;
    for (const auto& [key, list] : map)
        keys.push_back(key);
    return keys;
}
} // namespace

// Each tag becomes one list, stored under the serial number of its first record. The tag with 2001
// and 2002 gives a single key, 2001, with two records, and 2002 is found only inside that list.
TEST(TlmIdents, LoggerAndDeviceRecords)
{
    TlmSessionWriter w;
    w.Src({Identity(0x51, 1001, L"02.10.07b")});
    w.Islv({Identity(0x60, 2001), Identity(0x61, 2002)});
    w.Islv({Identity(0x62, 3001)});
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);

    const LmIdentMap& loggers = s.parser->GetLoggerIdents();
    ASSERT_EQ(Keys(loggers), (std::vector<uint32_t>{1001}));
    ASSERT_EQ(loggers.at(1001).size(), 1u);
    const SIdentityRecord logger = AsRecord(loggers.at(1001)[0]);
    EXPECT_TRUE(IsIdentityRecordValid(logger)) << "records are kept byte for byte";
    EXPECT_EQ(GetIdentityDeviceCode(logger), 0x51u);
    EXPECT_EQ(FormatIdentityFirmwareVersion(logger), L"02.10.07b");

    const LmIdentMap& devices = s.parser->GetDevices();
    ASSERT_EQ(Keys(devices), (std::vector<uint32_t>{2001, 3001}));
    ASSERT_EQ(devices.at(2001).size(), 2u);
    EXPECT_EQ(GetIdentSerialNumber(devices.at(2001)[1]), 2002u);
    EXPECT_EQ(GetIdentDeviceCode(devices.at(3001)[0]), 0x62u);
}

// The key is the first serial number in the list that is not 0xFFFFFFFF; if there is none,
// 0xFFFFFFFF itself is the key. Skipped records still stay in the list, so {unset, 42} is stored
// under 42 with size 2. An empty payload still makes an entry, with no records in it.
TEST(TlmIdents, ListKeys)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<TlmBytes>> tags;
        std::vector<uint32_t> keys;
        std::vector<size_t> sizes;
    };
    // In the first case the sizes tell which list won: the first tag has two records and the
    // second only one, both under key 7.
    const Case cases[] = {
        {"same serial twice: the first list stays", {{Identity(1, 7), Identity(2, 8)}, {Identity(3, 7)}}, {7}, {2}},
        {"unset serial skipped for the key", {{Identity(1, 0xFFFFFFFF), Identity(2, 42)}}, {42}, {2}},
        {"no serial at all", {{Identity(1, 0xFFFFFFFF)}}, {0xFFFFFFFF}, {1}},
        {"empty payload", {{}}, {0xFFFFFFFF}, {0}},
    };
    for (const Case& c : cases)
    {
        TlmSessionWriter w;
        for (const auto& records : c.tags)
            w.Src(records);
        ParsedSession s;
        ASSERT_TRUE(s.Parse(w.Bytes()).ok) << c.what;
        const LmIdentMap& map = s.parser->GetLoggerIdents();
        EXPECT_EQ(Keys(map), c.keys) << c.what;
        std::vector<size_t> sizes;
        for (const auto& [key, list] : map)
            sizes.push_back(list.size());
        EXPECT_EQ(sizes, c.sizes) << c.what;
    }
}

// One byte too few or too many drops the whole tag. The longer payload does contain a complete
// record with serial 6, yet it is not taken, and the walk goes on to read the tag with serial 9.
TEST(TlmIdents, PayloadNotAWholeNumberOfRecordsIsSkipped)
{
    TlmBytes cut = Identity(1, 5);
    cut.pop_back();
    TlmBytes longer = Identity(1, 6);
    longer.push_back(0);
    TlmSessionWriter w;
    w.Tag("SRC", cut).Tag("SRC", longer).Src({Identity(1, 9)});
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    EXPECT_EQ(Keys(s.parser->GetLoggerIdents()), (std::vector<uint32_t>{9}));
}

// Every "ENF" tag gives one entry, in file order, even when it holds no inner tags. Short and long
// inner names share a slot: "MAN" and "MANL" both fill the manufacturer, "MOD" and "MODL" both
// fill the model.
TEST(TlmIdents, EcuIdentTexts)
{
    TlmSessionWriter w;
    w.Enf({{"MAN", "Acme"}, {"MOD", "X1"}});
    // The "MODI" literal is split because \07 would be read as one octal escape, and it needs the
    // explicit length 3 because a plain C string would end at the NUL. The two "MODL" texts, "X"
    // and "2", are joined to "X2", and the unknown "ZZZ" leaves no text.
    w.Enf({{"MANL", "Acme Ltd"},
           {"MODI", std::string("7\0"
                                "7",
                                3)},
           {"DBUN", "2"},
           {"DBUT", "CAN"},
           {"DVER", "1.4"},
           {"MANI", "99"},
           {"MODL", "X"},
           {"MODL", "2"},
           {"ZZZ", "ignored"}});
    w.Enf({});
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    const std::vector<SLmDeviceInfo>& info = s.parser->GetDeviceInfo();
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0].flag, 0u);
    EXPECT_EQ(info[0].texts[kEcuManufacturer], "Acme");
    EXPECT_EQ(info[0].texts[kEcuModel], "X1");
    EXPECT_EQ(info[1].flag, 1u);
    EXPECT_EQ(info[1].texts[kEcuManufacturer], "Acme Ltd");
    EXPECT_EQ(info[1].texts[kEcuModelId], "77") << "NUL bytes are left out";
    EXPECT_EQ(info[1].texts[kEcuBusNumber], "2");
    EXPECT_EQ(info[1].texts[kEcuBusType], "CAN");
    EXPECT_EQ(info[1].texts[kEcuDriverVersion], "1.4");
    EXPECT_EQ(info[1].texts[kEcuManufacturerId], "99");
    EXPECT_EQ(info[1].texts[kEcuModel], "X2") << "a repeated tag adds to its text";
    // An empty tag decodes to flag 0 and blank texts, so the flag alone does not tell it from a
    // tag with only "MAN" or "MOD".
    EXPECT_EQ(info[2].flag, 0u);
    for (const std::string& text : info[2].texts)
        EXPECT_TRUE(text.empty());
}

// Calls the decoder directly with one inner tag at a time, so each flag can come from that tag
// alone. "MAN", "MOD" and unknown names leave it 0, the others set it to 1.
TEST(TlmIdents, EcuIdentFlagByInnerTag)
{
    struct Case
    {
        const char* tag;
        uint32_t flag;
    };
    const Case cases[] = {{"MAN", 0},  {"MOD", 0},  {"DBUN", 1}, {"DBUT", 1}, {"DVER", 1},
                          {"MANL", 1}, {"MANI", 1}, {"MODL", 1}, {"MODI", 1}, {"OTHER", 0}};
    for (const Case& c : cases)
    {
        TlmBytes payload;
        AppendBinAtomTag(payload, c.tag, reinterpret_cast<const uint8_t*>("t"), 1, 1);
        const SLmDeviceInfo info = DecodeEcuIdent(payload.data(), payload.size());
        EXPECT_EQ(info.flag, c.flag) << c.tag;
    }
    // A damaged inner tag is skipped; nothing reads past the payload.
    TlmBytes payload;
    AppendBinAtomTag(payload, "MAN", reinterpret_cast<const uint8_t*>("abc"), 3, 1);
    // Cutting two bytes leaves the inner tag incomplete. Its text must stay empty rather than hold
    // a shortened "abc".
    payload.resize(payload.size() - 2);
    EXPECT_TRUE(DecodeEcuIdent(payload.data(), payload.size()).texts[kEcuManufacturer].empty());
}
