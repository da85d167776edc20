/*
 * Exercises the channel-code services through the shared IFunzioni from GetFunzioni and through
 * CFunzioni objects that a test builds for itself. Tests that need session descriptors or a cursor
 * position use an object of their own, because that state belongs to the instance. A code packs
 * several fields: the quantity sits in the low seven bits, and further fields start at bits 7, 15
 * and 20. Many calls fill a string, map or vector passed by the caller, so the tests often preload
 * it to show whether old content is replaced, kept or extended.
 */
#include "kel-lib-funzioni/src/funzioni.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// Zeroing the whole struct first gives the names and the remaining fields a defined value, so a
// lookup or hash that reads them gives the same result on every run. The sample size can stay 0
// where a test decodes no sample.
SChannelDescriptor Descriptor(FID code, int fmt, uint32_t sampleSize = 0)
{
    SChannelDescriptor d;
    std::memset(&d, 0, sizeof(d));
    d.fp_code = code;
    d.fmt = fmt;
    d.sample_size = sampleSize;
    return d;
}

// Looks at the full width of a fixed-size text field, so bytes left behind after a terminator are
// caught too; a string comparison would stop at the first zero.
bool AllZero(const char* field, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        if (field[i] != 0)
            return false;
    }
    return true;
}

// ---- Instances ----

TEST(Funzioni, ProcessWideInstanceIsBuiltOnce)
{
    // The vector gets its final size before the threads start, and each thread writes only its own
    // slot. No lock is needed, and no reallocation can move a slot during a write.
    std::vector<IFunzioni*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetFunzioni(); });
    // Joining comes before the first read of the slots; without it the comparison below would race
    // with the writes.
    for (std::thread& t : threads)
        t.join();
    for (IFunzioni* f : seen)
        EXPECT_EQ(f, GetFunzioni());
    EXPECT_NE(GetFunzioni(), nullptr);
    // The shared instance holds no session descriptors, so even a plain speed code finds nothing,
    // and index 0 is already past the end and hashes to 0.
    EXPECT_EQ(GetFunzioni()->FindDescriptor(0x10), nullptr);
    EXPECT_EQ(GetFunzioni()->GetDescriptorHash(0, nullptr), 0u);

    // The caller owns what NewFunzioni returns and deletes it here through the interface, whereas
    // the pointer from GetFunzioni is shared and is not released by its users.
    std::unique_ptr<IFunzioni> other(NewFunzioni());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other.get(), GetFunzioni());
}

TEST(Funzioni, SessionDescriptors)
{
    // The array has to outlive the object built from it: the lookups below return addresses inside
    // this very array, not copies. The order of the rows matters as well, since two of them share
    // quantity 0x11 and two can answer for a speed.
    const SChannelDescriptor descriptors[] = {
        Descriptor(0x1091, kSMPL_FMT_S16),                                      // water temperature
        Descriptor(FID_PHI_PACKAGE | FID_DETTAGLI_GPS << 7, kSMPL_FMT_GPS_KEL), // navigation-solution packet
        Descriptor(0x3070010, kSMPL_FMT_FLOAT),                                 // rear left wheel speed
        Descriptor(0xb91, kSMPL_FMT_S16),                                       // oil temperature
    };
    std::unique_ptr<CFunzioni> f(CreateFunzioni(descriptors, std::size(descriptors)));
    ASSERT_NE(f, nullptr);

    EXPECT_EQ(f->FindDescriptor(0), nullptr);
    EXPECT_EQ(f->FindDescriptor(0x11), &descriptors[0]); // PHI only: the first of the quantity
    // 0xb91 and 0x1091 both have 0x11 in their low seven bits. With the object field filled in,
    // the search goes past the first of them and reaches the oil row.
    EXPECT_EQ(f->FindDescriptor(0xb91), &descriptors[3]);
    EXPECT_EQ(f->FindDescriptor(0x70010), &descriptors[2]); // OBJ 0: any object at the wheel
    // The wheel speed at index 2 also has quantity 0x10, yet the packet at index 1 is returned, so
    // a bare quantity can be answered by a packet that merely contains such a field.
    EXPECT_EQ(f->FindDescriptor(0x10), &descriptors[1]);    // the packet holds a speed field
    EXPECT_EQ(f->FindDescriptor(0xa8a07), &descriptors[1]); // and a latitude field
    EXPECT_EQ(f->FindDescriptor(0x0f), nullptr);

    const uint32_t expected = HashChannelDescriptor(&descriptors[2], nullptr);
    EXPECT_EQ(f->GetDescriptorHash(2, nullptr), expected);
    EXPECT_EQ(f->HashDescriptor(&descriptors[2], nullptr), expected);
    EXPECT_EQ(f->GetDescriptorHash(4, nullptr), 0u); // one past the end hashes as nothing
    const SHashScaling scaling = {7, 1, 1, 1, 0, 0};
    // For an index outside the list the result is the first member of the scaling, here 7, or 0
    // when no scaling is given.
    EXPECT_EQ(f->GetDescriptorHash(4, &scaling), 7u);
}

// ---- Vocabulary ----

TEST(Funzioni, EnumeratorLookups)
{
    IFunzioni* f = GetFunzioni();
    std::wstring out = L"old";
    // The returned text and the output string agree, so a failed lookup also has to clear what was
    // there. Valid quantities run from 0 to 47, which makes 48 the first index outside.
    EXPECT_EQ(f->GetQuantityEnumName(out, -1), L"");
    EXPECT_EQ(f->GetQuantityEnumName(out, 48), L"");
    EXPECT_EQ(f->GetQuantityEnumName(out, 16), L"FID_PHI_SPEED");
    EXPECT_EQ(f->GetObjectEnumName(out, 101), L"FID_OBJ_GPS_UTC_TIME");
    EXPECT_EQ(f->GetObjectEnumName(out, 102), L"");

    EXPECT_EQ(f->FindQuantityByEnumName(L"FID_PHI_SPEED"), 16);
    // Matching is case-sensitive, and a miss gives 0. That is also the index of the undefined
    // entry, so callers cannot tell the two apart by the number alone.
    EXPECT_EQ(f->FindQuantityByEnumName(L"fid_phi_speed"), 0);
    EXPECT_EQ(f->FindObjectByEnumName(L"FID_OBJ_WATER"), 33);
    EXPECT_EQ(f->FindPositionByEnumName(L"FID_POS_ECU_30"), 26);
    EXPECT_EQ(f->FindFrontRearByEnumName(L"FID_FRONTREAR_FRONT"), 2);
    // Each field searches its own list only: a left/right name is a miss for front/rear, even
    // though it is a valid enumerator elsewhere.
    EXPECT_EQ(f->FindFrontRearByEnumName(L"FID_LEFTRIGHT_LEFT"), 0);
    // Wide units are narrowed to their low byte.
    EXPECT_EQ(f->FindQuantityByEnumName(std::wstring(L"FID_PHI_SPEED") + wchar_t(0x100)), 0);
    // 0x141 keeps its low byte 0x41, which is 'A'. In the lookup above, 0x100 becomes a zero byte
    // that still counts towards the length, so the longer name differs from FID_PHI_SPEED.
    EXPECT_EQ(NarrowByLowByte(std::wstring(1, wchar_t(0x141))), std::string(1, 'A'));

    // An entry already in the map wins over the built-in text. Only the 47 missing quantities are
    // added, which gives 48 entries in total.
    std::map<int, std::wstring> texts = {{16, L"mine"}};
    f->MapQuantityTexts(texts);
    EXPECT_EQ(texts.size(), 48u);
    EXPECT_EQ(texts[16], L"mine");
    EXPECT_EQ(texts[17], L"Temperature");
    EXPECT_EQ(texts[0], L"");
}

TEST(Funzioni, Vocabulary)
{
    std::vector<std::wstring> v[13];
    // Stale content of a known length tells replacing from appending. Eleven vectors end at their
    // own size, while numbers 7 and 12 grow from 200 to 202 and 264, so a caller who wants only
    // the new texts must clear those two first.
    for (auto& vector : v)
        vector.assign(200, L"stale");
    GetFunzioni()->GetFidVocabulary(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]);
    const size_t sizes[] = {48, 102, 27, 12, 9, 4, 6, 202, 4, 4, 4, 4, 264};
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(v[i].size(), sizes[i]) << i;
    EXPECT_EQ(v[0][47], L"FID_PHI_DAMPER_FORCE_RATE");
    EXPECT_EQ(v[1][0], L"FID_OBJ_UNDEFINED");
    EXPECT_EQ(v[3][11], L"FID_DETTAGLI_ROLL_TIME");
    EXPECT_EQ(v[4][8], L"FID_SPEC_GPS_KEL_DATE");
    EXPECT_EQ(v[5][3], L"FID_SPEC_LAPTIME_KEL2Gv3");
    EXPECT_EQ(v[6][5], L"FID_SPEC_RACE_TIMING_PERSONAL_CLASS");
    EXPECT_EQ(v[7][199], L"stale");
    EXPECT_EQ(v[7][200], L"Position");
    EXPECT_EQ(v[7][201], L"Number");
    EXPECT_EQ(v[11][3], L"FID_UPDOWN_CENTER");
    // The 64 appended number texts run from "0" to "63" and start right after the 200 old
    // elements.
    EXPECT_EQ(v[12][200], L"0");
    EXPECT_EQ(v[12][263], L"63");
}

TEST(Funzioni, EcuGpsFieldIndexes)
{
    IFunzioni* f = GetFunzioni();
    struct Case
    {
        FID code;
        int field;
        int lapField;
    } cases[] = {
        {0xB8A07, 1, -1},  {0xB8A87, 2, -1},  {0xB8107, 3, -1}, {0xB940B, 15, -1}, {0xB950B, 9, -1},
        {0xB8008, 16, -1}, {0x68A07, -1, -1}, {0xB898B, -1, 2}, {0xB8992, -1, 0},  {0, -1, -1},
    };
    // No code in the table has an index in both lookups. Lap index 0 is a real field, so callers
    // must test for -1 and not for zero. 0x68A07 differs from 0xB8A07 only above bit 14, and that
    // is enough to make it a miss.
    for (const Case& tc : cases)
    {
        EXPECT_EQ(f->GetEcuGpsFieldIndex(tc.code), tc.field) << std::hex << tc.code;
        EXPECT_EQ(f->GetEcuGpsLapFieldIndex(tc.code), tc.lapField) << std::hex << tc.code;
    }
}

// ---- Units and converters ----

TEST(Funzioni, UnitServices)
{
    IFunzioni* f = GetFunzioni();
    std::wstring out;
    EXPECT_EQ(f->GetDefaultUnitText(out, 0x1091), L"C");
    EXPECT_EQ(f->GetDefaultUnitText(out, 0x30), L"");
    // The name used to look a unit up can differ from the text shown for it: the "US" prefix
    // selects the row but is not displayed.
    EXPECT_EQ(f->GetUnitText(out, 0x22, L"USg/hmi"), L"g/hmi");
    // The listed unit brings its own 3 decimals, which take precedence over the 5 passed in.
    EXPECT_EQ(f->GetUnitDecimals(0x8, L"km", 5), 3);
    int row = -1;
    // The unit row depends on the quantity here: the wheel position bits of 0x3070010 are dropped
    // and the row of plain speed, 0x10, is found. A code without a row gives 0.
    EXPECT_EQ(f->GetUnitRowFid(row, 0x3070010), 0x10);
    EXPECT_EQ(f->GetUnitRowFid(row, 0x30), 0);
    EXPECT_EQ(f->GetDefaultOffset(0x1203), -1.0f);
    SUnitRecord conversion;
    f->GetUnitConversion(conversion, 0x11, L"C", L"F");
    // A value is multiplied by the scale before the offset is added: 100 C becomes 100 * 1.8 + 32
    // = 212 F, the figure the converter test decodes.
    EXPECT_FLOAT_EQ(conversion.scale, 1.8f);
    EXPECT_FLOAT_EQ(conversion.offset, 32.0f);
    EXPECT_STREQ(f->FindUnitRecord(0xc9e, L"AFR")->name, "A/F");
}

TEST(Funzioni, CreateConverterAsTheReaderDoes)
{
    IFunzioni* f = GetFunzioni();
    // The sample size of 2 matches the int16_t that is decoded below through an untyped pointer.
    const SChannelDescriptor d = Descriptor(0x1091, kSMPL_FMT_S16, 2);
    std::unique_ptr<CConverter> converter(f->CreateConverter(&d, d.fp_code, L"F", true, 5, 0, 15));
    ASSERT_NE(converter, nullptr);
    ASSERT_TRUE(converter->HasDecoder());
    const int16_t raw = 100;
    EXPECT_FLOAT_EQ(converter->GetFloatAlt(&raw), 212.0f);
    // The last three arguments arrive in the context as decimals 5, padding mode 0 and width 15;
    // they are plain numbers and easy to swap in a call.
    EXPECT_EQ(converter->GetContext().width, 15);
    EXPECT_EQ(converter->GetContext().decimals, 5);
    EXPECT_EQ(converter->GetContext().paddingMode, 0);

    // An unlisted unit name gives the row's first unit; a code without a row the empty unit.
    std::unique_ptr<CConverter> celsius(f->CreateConverter(&d, d.fp_code, L"K", true, 5, 0, 15));
    EXPECT_FLOAT_EQ(celsius->GetFloatAlt(&raw), 100.0f);
    const SChannelDescriptor unknown = Descriptor(0x30, kSMPL_FMT_S16, 2);
    std::unique_ptr<CConverter> plain(f->CreateConverter(&unknown, unknown.fp_code, L"x", true, 5, 0, 15));
    EXPECT_FLOAT_EQ(plain->GetFloatAlt(&raw), 100.0f);

    // A text channel has no decoder: the reader deletes such converters.
    const SChannelDescriptor text = Descriptor(0x10, kSMPL_FMT_STR_8, 8);
    std::unique_ptr<CConverter> none(f->CreateConverter(&text, text.fp_code, L"km/h", true, 5, 0, 15));
    // The call still returns an object for a text channel, so a null check is not enough:
    // HasDecoder has to be asked before a sample is decoded.
    EXPECT_FALSE(none->HasDecoder());
}

// ---- Known channels ----

TEST(Funzioni, StandardChannelCursor)
{
    CFunzioni f;
    // A fresh cursor stands on no row, and Next does not start the walk; only First does.
    EXPECT_EQ(f.NextStandardChannel(), nullptr);
    EXPECT_EQ(f.CurrentStandardChannel(), nullptr);
    // The comparisons below are by address, so this has to be a view of the shared table; a copied
    // container would hold its rows elsewhere.
    const auto table = GetStandardChannelTable();
    EXPECT_EQ(f.FirstStandardChannel(), &table[0]);
    EXPECT_EQ(f.CurrentStandardChannel(), &table[0]);
    // The bound leaves out the last element of the table. The cursor treats it as the end and
    // returns null there, and further calls stay null until First is called again.
    for (size_t i = 1; i + 1 < table.size(); ++i)
        EXPECT_EQ(f.NextStandardChannel(), &table[i]) << i;
    EXPECT_EQ(f.NextStandardChannel(), nullptr);
    EXPECT_EQ(f.CurrentStandardChannel(), nullptr);
    EXPECT_EQ(f.NextStandardChannel(), nullptr);
    EXPECT_EQ(f.FirstStandardChannel(), &table[0]); // restarts
}

TEST(Funzioni, ExternalChannelCursor)
{
    CFunzioni f;
    EXPECT_EQ(f.NextExtChannel(), nullptr);
    std::vector<int32_t> codes;
    for (const SKnownChannel* row = f.FirstExtChannel(); row != nullptr; row = f.NextExtChannel())
        codes.push_back(row->code);
    EXPECT_EQ(codes, (std::vector<int32_t>{0xE001, 0xE002, 0xE003, 0xE004, 0xE005, 0xE00C, 0xE00F, 0xE010, 0xB00F}));
    EXPECT_EQ(f.NextExtChannel(), nullptr);
    EXPECT_EQ(f.NextExtChannel(), nullptr);

    EXPECT_TRUE(IsListedExtChannelCode(0xE001));
    EXPECT_FALSE(IsListedExtChannelCode(0xE011));
    EXPECT_FALSE(IsListedExtChannelCode(0xF000));
    EXPECT_FALSE(IsListedExtChannelCode(-1));
    // Masking 0x1B0FF leaves 0xB0FF, which is accepted although the walk above did not return it;
    // the cursor's rows are therefore not the full set of accepted codes.
    EXPECT_TRUE(IsListedExtChannelCode(0x1B0FF)); // only bits 0-15 count
}

TEST(Funzioni, Listings)
{
    CFunzioni f;
    // The leading null pointer stands for earlier content. It stays at index 0 while each listing
    // appends behind it, so one vector can collect several tables.
    TKnownChannelRows rows = {nullptr};
    f.ListStandardChannels(rows);
    EXPECT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[1], &GetStandardChannelTable()[0]);
    EXPECT_EQ(rows.back(), &GetStandardChannelTable()[18]);
    f.ListLapChannels(rows);
    f.ListSystemTimeChannels(rows);
    f.ListPositionChannels(rows);
    f.ListMiscChannels(rows);
    // One old element plus the 19 standard rows, then the four listings in call order, makes 73.
    EXPECT_EQ(rows.size(), 1u + 19 + 14 + 6 + 19 + 14);
    EXPECT_EQ(rows.back(), &GetMiscChannelTable()[13]);
}

TEST(Funzioni, KnownChannelLookups)
{
    IFunzioni* f = GetFunzioni();
    int fid = -1;
    EXPECT_EQ(f->FindFidByIdentifier(fid, L"LAMBDA"), 0x4091e);
    EXPECT_EQ(f->FindFidByIdentifier(fid, L"DSG"), 0xc00606);
    EXPECT_EQ(f->FindFidByIdentifier(fid, L"XYZ"), 0);
    // A unit whose low byte is 0 is part of the name: it does not end it.
    EXPECT_EQ(f->FindFidByIdentifier(fid, std::wstring(L"GEAR") + wchar_t(0x100)), 0);
    EXPECT_EQ(f->FindKnownChannelByIdentifier(std::wstring(1, wchar_t(0x100))), nullptr);
    ASSERT_NE(f->FindKnownChannelByIdentifier(L"GEAR"), nullptr);
    EXPECT_EQ(f->FindKnownChannelByIdentifier(L"GEAR")->fid, 0x61fu);
    // The search by code reaches past the standard table, here into the lap table, and returns the
    // address of the row itself.
    EXPECT_EQ(f->FindKnownChannel(0x2112), &GetLapChannelTable()[4]);

    int code = 0;
    float scale = -5.0f;
    std::wstring unit = L"old";
    // A miss leaves the caller's scale and unit alone, so defaults set before the call survive;
    // the return value tells whether they were replaced.
    EXPECT_FALSE(f->GetKnownChannelScaling(0x12345, &code, &scale, unit));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(scale, -5.0f);
    EXPECT_EQ(unit, L"old");
    EXPECT_TRUE(f->GetKnownChannelScaling(0x195, &code, &scale, unit));
    EXPECT_EQ(code, 0x12);
    EXPECT_EQ(scale, 10.0f);
    EXPECT_EQ(unit, L"V");
    // The end row has an empty unit: the caller's text stays.
    unit = L"kept";
    EXPECT_TRUE(f->GetKnownChannelScaling(kFidChannelTableEnd, &code, &scale, unit));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(unit, L"kept");
}

TEST(Funzioni, NamesOfACode)
{
    IFunzioni* f = GetFunzioni();
    std::wstring out = L"old";
    EXPECT_EQ(f->GetShortName(out, 0x10), L"Spd");
    // The string must be cut to the text: trailing zero characters from a fixed-size field would
    // give a larger size.
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(f->GetShortName(out, 0x1091), L"WatT");
    EXPECT_EQ(f->GetShortName(out, 0x1a), L"Packet");
    EXPECT_EQ(f->GetLongName(out, 0x10, false), L"Speed");
    // A code listed in the identifier table takes its long name from there. ComposeFidText builds
    // the name from the fields instead and gives "Speed LeftRear" for the same code.
    EXPECT_EQ(f->GetLongName(out, 0x3070010, false), L"Speed Wheel RL"); // identifier table
    EXPECT_EQ(f->GetLongName(out, 0x1011, false), L"Temperature Videorecording");
    EXPECT_EQ(f->GetLongName(out, 0, false), L"");
    EXPECT_EQ(f->GetLongName(out, 0, true), L"");

    struct Case
    {
        FID code;
        bool empty;
        const wchar_t* expected;
    } cases[] = {
        {0x1091, false, L"Temperature Water"},
        {0x3070010, false, L"Speed LeftRear"},
        {0xC00606, false, L"Code Gear 1"},
        {0x3070010, true, L"Speed   LeftRear"},
        {0x1091, true, L"Temperature Water"},
        {0x1a | 3 << 7 | 21 << 15, false, L"Packet GPS GPS"},
        {0x1a | 3 << 7, false, L"Packet GPS"},
        {0x1a | 3 << 7, true, L"Packet GPS"},
        {0x1a | 20 << 7 | 27 << 15, false, L"Packet"}, // DETTAGLI and SPEC out of range
        {0x11 | 1u << 20, false, L"Temperature Out"},
        {0x30 | 5 << 7, false, L"Brake Load"}, // PHI 48 has no text
    };
    // The flag decides whether an empty field between two texts keeps its separator. 0x3070010 has
    // two such fields, hence three spaces between "Speed" and "LeftRear", while empty fields at
    // the end add nothing in either mode.
    for (const Case& tc : cases)
        EXPECT_EQ(ComposeFidText(tc.code, tc.empty), tc.expected) << std::hex << tc.code << " " << tc.empty;
}

// ---- Name maps and descriptor lists ----

TEST(Funzioni, HandWrittenNameMaps)
{
    IFunzioni* f = GetFunzioni();
    TFidNameMap names;
    f->MapLapTimeChannelNames(names);
    EXPECT_EQ(names.size(), 6u);
    f->MapRefLapTimeChannelNames(names);
    // Both calls fill one map, and the second adds a single entry. The size is checked before any
    // indexing, because operator[] on a map inserts an empty pair for a missing key.
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0x1B92].second, L"+- Test Best Time");
    EXPECT_EQ(names[0x2412].first, L"PT+-");
    EXPECT_EQ(names[0x2412].second, L"+- Ref Time");
    EXPECT_EQ(names[0x2192].first, L"RlST");

    // Neither lap counter call overwrites an entry that exists, so when several sources name the
    // same code the first one to fill the map decides.
    TFidNameMap lap = {{0x98B, {L"mine", L"mine too"}}};
    f->MapLapCounterName(lap);
    f->MapLapCounterNameAlt(lap);
    EXPECT_EQ(lap.size(), 1u);
    EXPECT_EQ(lap[0x98B].first, L"mine");
    TFidNameMap counter;
    f->MapLapCounterNameAlt(counter);
    EXPECT_EQ(counter[0x98B], (std::pair<std::wstring, std::wstring>{L"LAP", L"LAP"}));
    f->MapLapNumberChannelNames(counter);
    EXPECT_EQ(counter.size(), 3u);
    EXPECT_EQ(counter[0x170B].second, L"Rolling Lap Num");
}

TEST(Funzioni, TableNameMaps)
{
    IFunzioni* f = GetFunzioni();
    struct Case
    {
        int (IFunzioni::*map)(TFidNameMap&);
        size_t entries;
        int32_t fid;
        const wchar_t* shortName;
        const wchar_t* longName;
    } cases[] = {
        {&IFunzioni::MapGpsNavChannelNames, 7, 0xA8010, L"Spd", L"GPS Speed"},
        {&IFunzioni::MapGpsAccelChannelNames, 2, 0xA9103, L"LinA", L"GPSInLineAcc"},
        {&IFunzioni::MapGpsHourChannelNames, 4, 0xAB20B, L"CCSec", L"GPSccSecond"},
        {&IFunzioni::MapGpsDateChannelNames, 3, 0xAAE8B, L"Year", L"GPSYear"},
        {&IFunzioni::MapGpsWeekTimeChannelNames, 2, 0xAB192, L"ITOW", L"ITOW"},
        {&IFunzioni::MapTotalOdometerChannelNames, 2, 0x1608, L"OdD", L"Odometer"},
        {&IFunzioni::MapTripOdometerChannelNames, 2, 0x1692, L"odT", L"Odo Time"},
        {&IFunzioni::MapLuminosityChannelName, 1, 0x11A21, L"Luma", L"Luminosity"},
        {&IFunzioni::MapSafeIgnitionChannelName, 1, 0xB, L"SIgn", L"SafeIgnition"},
    };
    for (const Case& tc : cases)
    {
        TFidNameMap names;
        // The return value is not the number of names: it is 48 for a map of one entry and for a
        // map of seven alike. Use the size of the map for the count.
        EXPECT_EQ((f->*tc.map)(names), 48);
        EXPECT_EQ(names.size(), tc.entries) << std::hex << tc.fid;
        EXPECT_EQ(names[tc.fid].first, tc.shortName) << std::hex << tc.fid;
        EXPECT_EQ(names[tc.fid].second, tc.longName) << std::hex << tc.fid;
    }
    TFidNameMap gps;
    f->MapGpsNavChannelNames(gps);
    // count is used because indexing would insert the very key whose absence is being checked.
    EXPECT_EQ(gps.count(0xA9512), 0u); // unnamed fields are skipped
    EXPECT_EQ(gps.count(0xA9986), 0u);
}

TEST(Funzioni, PacketDescriptorLists)
{
    IFunzioni* f = GetFunzioni();
    TChannelDescriptorList lap;
    // As with the name maps, the returned number differs from the length of the list, here 6
    // against 5 descriptors.
    EXPECT_EQ(f->ListLapPacketChannels(lap), 6);
    ASSERT_EQ(lap.size(), 5u);
    EXPECT_EQ(lap.front().fp_code, 0x190Bu);
    EXPECT_EQ(lap.front().fmt, 5);
    EXPECT_STREQ(lap.front().shortName, "nRun");
    EXPECT_STREQ(lap.front().name, "Run Number");
    EXPECT_EQ(lap.back().fp_code, 0x1792u);
    EXPECT_EQ(lap.back().fmt, 12);

    TChannelDescriptorList best;
    EXPECT_EQ(f->ListBestTimeChannels(best), 48);
    ASSERT_EQ(best.size(), 2u);
    for (const SChannelDescriptor& d : best)
    {
        EXPECT_TRUE(AllZero(d.shortName, sizeof(d.shortName)));
        EXPECT_TRUE(AllZero(d.name, sizeof(d.name)));
    }
    EXPECT_EQ(best.back().fp_code, 0x130Bu);
    EXPECT_EQ(best.back().fmt, 3);

    TChannelDescriptorList gps;
    EXPECT_EQ(f->ListGpsPacketChannels(gps), 48);
    ASSERT_EQ(gps.size(), 9u);
    const SChannelDescriptor& first = gps.front();
    // 0xA9512 has a descriptor although MapGpsNavChannelNames skips it for want of a name, so a
    // consumer of this list must cope with empty names.
    EXPECT_EQ(first.fp_code, 0xA9512u);
    EXPECT_EQ(first.fmt, 3);
    // Everything but the code, the data type and the names is zero.
    SChannelDescriptor expected;
    // The byte comparison below covers padding as well, so both structs have to be zeroed as a
    // whole before their members are set.
    std::memset(&expected, 0, sizeof(expected));
    expected.fp_code = 0xA9512;
    expected.fmt = 3;
    EXPECT_EQ(std::memcmp(&first, &expected, sizeof(expected)), 0);
    EXPECT_STREQ(gps.back().name, "Altitude");

    TChannelDescriptorList rolling(1);
    EXPECT_EQ(f->ListRollingTimeChannels(rolling), 48);
    EXPECT_EQ(rolling.size(), 3u); // appended after what was there
    EXPECT_STREQ(rolling.back().shortName, "SRlT");
}

} // namespace
