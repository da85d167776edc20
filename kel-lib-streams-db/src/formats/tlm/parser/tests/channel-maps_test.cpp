// Channel descriptions: the channel map, duplicate names, repeated "CNF" tags, the channel sets
// and the set-up of every channel.
#include <gtest/gtest.h>

#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"

using namespace testsupport;
using namespace tlmtest;

namespace
{
using SampleList = std::vector<std::pair<uint64_t, double>>;

// An id without a converter object gives an empty list, so a missing channel shows up as a failed
// comparison, not a crash. Times come back in thousandths of the written unit: a record written at
// 100 is compared as 100000.
SampleList ChannelSamples(const ParsedSession& s, uint16_t id)
{
    CCanaleTLM* c = s.Converter(id);
    return c != nullptr ? Samples(c->GetParsedChannel()) : SampleList();
}

// The defaults describe a plain 16-bit number in a two-byte sample; the period is 10000 unless a
// test overwrites it afterwards.
SChannelDescriptor Channel(uint16_t id, const std::string& name, uint32_t code = kNumberCode, int32_t fmt = kTlmFmtU16,
                           uint32_t size = 2)
{
    return MakeTlmChannel(id, name, code, fmt, size, 10000);
}
} // namespace

TEST(TlmChannelMaps, DuplicateNamesAreRenamed)
{
    TlmCnf cnf;
    cnf.Channel(Channel(1, "RPM")).Channel(Channel(2, "RPM")).Channel(Channel(3, "RPM")).Channel(Channel(4, "Speed"));
    ParsedSession s;
    ASSERT_TRUE(s.Parse(TlmSessionWriter().Cnf(cnf).Bytes()).ok);
    // The first channel of a repeated name is renamed like the others, so no plain "RPM" is left.
    // A name that occurs once stays as it is.
    EXPECT_EQ(s.ChannelNames(), (std::vector<std::string>{"RPM dup 1", "RPM dup 2", "RPM dup 3", "Speed"}));

    // A channel already named "RPM dup 2" keeps its name; the repeated ones skip it.
    TlmCnf taken;
    taken.Channel(Channel(1, "RPM"))
        .Channel(Channel(2, "RPM"))
        .Channel(Channel(3, "RPM"))
        .Channel(Channel(4, "RPM dup 2"));
    ParsedSession t;
    ASSERT_TRUE(t.Parse(TlmSessionWriter().Cnf(taken).Bytes()).ok);
    // The number 2 is taken, so the three repeated channels get 1, 3 and 4. The order of the
    // channels does not change.
    EXPECT_EQ(t.ChannelNames(), (std::vector<std::string>{"RPM dup 1", "RPM dup 3", "RPM dup 4", "RPM dup 2"}));
}

TEST(TlmChannelMaps, DescriptionsAreFilteredAndIndexedById)
{
    SChannelDescriptor inactive = Channel(5, "Inactive");
    // Of the two channels marked raw only the active one stays, so raw alone does not remove a
    // channel.
    inactive.raw = 1;
    inactive.active = 0;
    SChannelDescriptor rawActive = Channel(6, "RawActive");
    rawActive.raw = 1;
    TlmCnf cnf;
    cnf.Channel(Channel(2, "Old")).Channel(Channel(2, "New")); // the later record with an id wins
    // A sample size of 0 means that nothing is recorded, and the channel is left out of the
    // result.
    cnf.Channel(Channel(3, "NotRecorded", kNumberCode, kTlmFmtU16, 0));
    cnf.Channel(inactive).Channel(rawActive);
    cnf.ChannelBytes(TlmBytes(111, 0)); // too short for a description: skipped
    // A 32-character name without a NUL is taken whole.
    cnf.Channel(Channel(7, std::string(32, 'N')));
    ParsedSession s;
    ASSERT_TRUE(s.Parse(TlmSessionWriter().Cnf(cnf).Bytes()).ok);
    EXPECT_EQ(s.ChannelNames(), (std::vector<std::string>{"New", "RawActive", std::string(32, 'N')}));
}

TEST(TlmChannelMaps, ChannelNameFilter)
{
    // This session only supplies the file and the work folder. The parser under test is built by
    // hand, because the name filter is an argument of its constructor.
    ParsedSession s;
    TlmCnf cnf;
    cnf.Channel(Channel(1, "Keep")).Channel(Channel(2, "Drop"));
    s.Load(TlmSessionWriter().Cnf(cnf).Bytes());
    CParserKel_2Gv4 parser(nullptr, s.WorkFolder(), s.FilePath(), {"Keep"});
    ASSERT_TRUE(parser.ParsaFile().ok);
    // Checked with ASSERT so that the index below is not used on an empty list.
    ASSERT_EQ(parser.GetChannels().size(), 1u);
    EXPECT_EQ(parser.GetChannels()[0]->GetName(), "Keep");
}

TEST(TlmChannelMaps, RepeatedCnfTags)
{
    // Each block writes a tag, a sample, a second tag and a second sample. Which samples are left
    // at the end tells whether the channel was kept or replaced.
    const SChannelDescriptor speed = Channel(1, "Speed");
    {
        // An identical description keeps the channel and its samples.
        TlmSessionWriter w;
        w.Cnf(TlmCnf().Channel(speed)).RecordS<uint16_t>(100, 1, 1);
        w.Cnf(TlmCnf().Channel(speed)).RecordS<uint16_t>(200, 1, 2);
        ParsedSession s;
        ASSERT_TRUE(s.Walk(w.Bytes()));
        EXPECT_EQ(ChannelSamples(s, 1), (SampleList{{100000, 1}, {200000, 2}}));
    }
    {
        // A changed description with the same default unit keeps the samples, takes the new
        // settings and decodes by the new format.
        SChannelDescriptor renamed = Channel(1, "Velocity", kNumberCode, kTlmFmtU8, 1);
        TlmSessionWriter w;
        // 300 does not fit in one byte. Finding it unchanged shows that the first sample was
        // converted when it arrived and is not read again by the new one-byte format.
        w.Cnf(TlmCnf().Channel(speed)).RecordS<uint16_t>(100, 1, 300);
        w.Cnf(TlmCnf().Channel(renamed)).RecordS<uint8_t>(200, 1, 7);
        ParsedSession s;
        ASSERT_TRUE(s.Walk(w.Bytes()));
        EXPECT_EQ(ChannelSamples(s, 1), (SampleList{{100000, 300}, {200000, 7}}));
        EXPECT_EQ(s.Converter(1)->GetParsedChannel()->GetName(), "Velocity");
        EXPECT_EQ(s.Converter(1)->GetSampleSize(), 1u);
    }
    {
        // Another default unit starts the channel afresh.
        SChannelDescriptor latitude = Channel(1, "Lat", kLatitudeCode, kTlmFmtKelLatLon, 4);
        TlmSessionWriter w;
        w.Cnf(TlmCnf().Channel(speed)).RecordS<uint16_t>(100, 1, 300);
        // The stored integer counts ten-millionths of a degree, so 10000000 reads as 1.0. The
        // sample at 100 is gone together with the old channel.
        w.Cnf(TlmCnf().Channel(latitude)).RecordS<int32_t>(200, 1, 10000000);
        ParsedSession s;
        ASSERT_TRUE(s.Walk(w.Bytes()));
        EXPECT_EQ(ChannelSamples(s, 1), (SampleList{{200000, 1.0}}));
    }
    {
        // A description without samples leaves the channel as it was.
        TlmSessionWriter w;
        w.Cnf(TlmCnf().Channel(speed)).RecordS<uint16_t>(100, 1, 4);
        // The size 0 must not reach the existing channel: the record after it is still read as a
        // two-byte number and gives 5.
        w.Cnf(TlmCnf().Channel(Channel(1, "Speed", kNumberCode, kTlmFmtU16, 0))).RecordS<uint16_t>(200, 1, 5);
        ParsedSession s;
        ASSERT_TRUE(s.Walk(w.Bytes()));
        EXPECT_EQ(ChannelSamples(s, 1), (SampleList{{100000, 4}, {200000, 5}}));
    }
}

TEST(TlmChannelMaps, ObjectTakenOverByAChangedDescription)
{
    // The second "CNF" tag is handed over from a buffer of its own (which outlives the session),
    // so that the objects can be looked at between the two tags.
    auto secondCnf = [](ParsedSession& s, const TlmCnf& cnf, TlmBytes& keep) {
        keep = TlmSessionWriter().Cnf(cnf).Bytes();
        std::list<SAtomTagInfo> tags;
        DecodeAtomTagsToList(keep.data(), keep.size(), tags);
        // Anything but exactly one outer tag counts as a failed set-up, so the parser is handed
        // the whole "CNF" tag or nothing.
        return tags.size() == 1 && s.parser->FoundTag(tags.front());
    };
    {
        // Renamed, same format and sample size: the object keeps its decoder.
        TlmBytes second;
        // Declared after the buffer and therefore destroyed before it. Swapping the two would free
        // the bytes while the session still exists.
        ParsedSession s;
        ASSERT_TRUE(s.Walk(TlmSessionWriter().Cnf(TlmCnf().Channel(Channel(1, "Speed"))).Bytes()));
        CCanaleTLM* object = s.Converter(1);
        const IConverter* decoder = object->GetDecoder();
        // Without a decoder of its own the address comparison below would prove nothing about
        // keeping one.
        ASSERT_TRUE(object->HasOwnDecoder());
        ASSERT_TRUE(secondCnf(s, TlmCnf().Channel(Channel(1, "Velocity")), second));
        // The description is changed in place: the object and its decoder keep their addresses
        // while the channel takes the new name. Pointers held elsewhere stay valid in this case.
        EXPECT_EQ(s.Converter(1), object);
        EXPECT_EQ(s.Converter(1)->GetDecoder(), decoder);
        EXPECT_EQ(object->GetParsedChannel()->GetName(), "Velocity");
    }
    // A lap handler taken over by an unknown packet of 4-byte samples would read 20 bytes of each:
    // such packets are ignored. With samples large enough the handler is kept.
    for (uint32_t size : {4u, 20u})
    {
        TlmBytes second;
        ParsedSession s;
        ASSERT_TRUE(s.Walk(TlmSessionWriter().Cnf(TlmCnf().Channel(Channel(1, "Lap", kPacketLapV3, 31, 20))).Bytes()));
        ASSERT_NE(dynamic_cast<CCanaleTLM_Lap_v3*>(s.Converter(1)), nullptr);
        // The new code has no handler of its own, so only the sample size decides between keeping
        // the old handler and ignoring the packets.
        ASSERT_TRUE(secondCnf(s, TlmCnf().Channel(Channel(1, "Lap", TlmMeasureCode(26, 40, 0), 31, size)), second));
        if (size == 4)
            EXPECT_NE(dynamic_cast<CCanaleTLM_IgnoredPacket*>(s.Converter(1)), nullptr);
        else
            EXPECT_NE(dynamic_cast<CCanaleTLM_Lap_v3*>(s.Converter(1)), nullptr);
    }
}

TEST(TlmChannelMaps, SetsFollowAReplacedChannel)
{
    // Set 1 is built with channel 2 of 2 bytes; a later "CNF" replaces channel 2 by a 1-byte one.
    // The set must read the new member and size, not the destroyed object.
    TlmSessionWriter w;
    // Channel 2 is a member of both the acquisition set and the group, so its replacement has to
    // reach both kinds of set.
    w.Cnf(TlmCnf().Channel(Channel(2, "Member")).Channel(Channel(3, "Other")).Acd(1, 103, {2, 3}).Grp(5, {2}));
    w.RecordA(100, 1, LeBytes().U16(10).U16(20));
    w.Cnf(TlmCnf().Channel(Channel(2, "Member", kLatitudeCode, kTlmFmtKelLatLon, 4)));
    // This payload follows the new layout, four bytes for channel 2 and then two for channel 3.
    // With the old sizes channel 3 would be read at byte 2, from the upper half of the latitude.
    w.RecordA(200, 1, LeBytes().I32(30000000).U16(40));
    w.RecordG(300, 5, LeBytes().I32(50000000));
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    // The total follows the replaced member: 2 + 2 bytes before, 4 + 2 afterwards.
    EXPECT_EQ(s.parser->FindAcquisitionSet(1)->total, 6u);
    // The first value, 10, went with the old channel. The set record then gives 30000000 /
    // 10000000 = 3.0 and the group record 5.0.
    EXPECT_EQ(ChannelSamples(s, 2), (SampleList{{200000, 3.0}, {300000, 5.0}}));
    // Channel 3 was not replaced and keeps both samples. As the second member it is expected 1000
    // after the time of its record, so 100 becomes 101000.
    EXPECT_EQ(ChannelSamples(s, 3), (SampleList{{101000, 20}, {201000, 40}}));
}

TEST(TlmChannelMaps, ChannelSetPayloads)
{
    TlmCnf cnf;
    cnf.Channel(Channel(1, "One")).Channel(Channel(2, "Two"));
    cnf.Acd(1, 103, {1, 2});
    cnf.Acd(1, 103, {2});                                              // same id: the first wins
    // The payload is an id, a second word, the count n and n channel ids, each two bytes wide. For
    // n = 2 that makes 6 + 2 * 2 = 10 bytes, so 8 are refused.
    cnf.Inner("ACD", LeBytes().U16(2).U16(103).U16(2).U16(1).bytes()); // 8 bytes for n = 2
    cnf.Inner("ACD", LeBytes().U16(3).U16(103).U8(1).bytes());         // 5 bytes
    cnf.Inner("ACD", LeBytes().U16(4).U16(103).U16(0).bytes());        // n = 0
    // Channel 9 is not described anywhere in this tag.
    cnf.Grp(7, {2, 9});
    // A group has no second word, so n = 3 would need 4 + 3 * 2 = 10 bytes.
    cnf.Inner("GRP", LeBytes().U16(8).U16(3).U16(1).bytes()); // 6 bytes for n = 3
    ParsedSession s;
    ASSERT_TRUE(s.Walk(TlmSessionWriter().Cnf(cnf).Bytes()));
    const auto& acquisition = s.parser->GetAcquisitionMap();
    // Of the five "ACD" tags only the first one leaves a set behind.
    ASSERT_EQ(acquisition.size(), 1u);
    // Two members and 4 bytes identify the first tag with id 1; the second would have given one
    // member and 2 bytes.
    EXPECT_EQ(acquisition.at(1)->members.size(), 2u);
    EXPECT_EQ(acquisition.at(1)->total, 4u);
    const auto& groups = s.parser->GetGroupMap();
    ASSERT_EQ(groups.size(), 1u);
    // The unknown channel keeps its place as a null member and adds nothing to the total, which is
    // the 2 bytes of channel 2 alone. Code that walks the members has to test for null.
    EXPECT_EQ(groups.at(7)->members[1], nullptr);
    EXPECT_EQ(groups.at(7)->total, 2u);
}

TEST(TlmChannelMaps, CdeAndFt1Entries)
{
    TlmCnf cnf;
    cnf.Channel(Channel(1, "One")).Channel(Channel(7, "Seven"));
    // The entry for channel 99, which does not exist, must be passed over without disturbing the
    // one for channel 1.
    cnf.Cde(1, 0xAABBCCDD).Cde(99, 1);
    // Unlike the sets, a repeated entry replaces the earlier one: channel 7 ends with 3 and 4.5.
    cnf.Ft1(7, 1, 2.5f).Ft1(7, 3, 4.5f);
    cnf.Inner("CDE", LeBytes().U16(7).U16(1).bytes());        // 4 bytes: skipped
    cnf.Inner("FT1", LeBytes().U16(1).U32(5).U16(0).bytes()); // 8 bytes: skipped
    ParsedSession s;
    ASSERT_TRUE(s.Walk(TlmSessionWriter().Cnf(cnf).Bytes()));
    // The records are packed: their fields are copied out before they are compared.
    const SChannelCdeRecord cde1 = s.Converter(1)->Cde();
    const SChannelCdeRecord cde7 = s.Converter(7)->Cde();
    const SChannelFt1Record ft1 = s.Converter(1)->Ft1();
    const SChannelFt1Record ft7 = s.Converter(7)->Ft1();
    const uint16_t id1 = cde1.id, id7 = cde7.id;
    const uint32_t word7 = ft7.word;
    const float value1 = ft1.value, value7 = ft7.value;
    uint32_t cdeValue;
    std::memcpy(&cdeValue, cde1.data, 4);
    EXPECT_EQ(id1, 1);
    EXPECT_EQ(cdeValue, 0xAABBCCDDu);
    // The only "CDE" entry for channel 7 was too short, so the id still has its default, 0xFFFF.
    EXPECT_EQ(id7, 0xFFFF);
    EXPECT_EQ(word7, 3u);
    EXPECT_EQ(value7, 4.5f);
    // Channel 1 likewise keeps the default factor value 1.0, since its "FT1" entry was skipped.
    EXPECT_EQ(value1, 1.0f);
}

TEST(TlmChannelMaps, ChannelSetUp)
{
    SChannelDescriptor d = Channel(4, "Bits", kNumberCode, kTlmFmtBitField8, 1);
    // 0x402 is 0x400 + 0x2, so bits 10 and 1 are set.
    d.flags = 0x402;
    d.device_code = 0x55;
    d.device_serial = 123456;
    d.id_in_device = 9;
    d.type = 17;
    TlmCnf cnf;
    cnf.Channel(d);
    cnf.Channel(Channel(5, "Lat", kLatitudeCode, kTlmFmtKelLatLon, 4));
    cnf.Channel(Channel(6, "Held", kNumberCode, kTlmFmtU16, 2));
    cnf.Channel(Channel(7, "Speed", TlmMeasureCode(16, 0, 13), kTlmFmtU16, 2));
    cnf.Channel(Channel(8, "LatAcc", TlmMeasureCode(3, 35, 13), kTlmFmtS16, 2));
    ParsedSession s;
    ASSERT_TRUE(s.Walk(TlmSessionWriter().Cnf(cnf).RecordS<uint8_t>(1, 4, 0xA5).Bytes()));
    ILmChannel* bits = s.Converter(4)->GetParsedChannel();
    // A value between two bit patterns has no meaning, so a bit-field channel holds its value
    // until the next sample; the plain number channel below is not stepwise.
    EXPECT_TRUE(bits->IsStepwise());
    EXPECT_TRUE(bits->IsBitFieldFlag1());
    EXPECT_TRUE(bits->IsBitFieldFlag2());
    EXPECT_TRUE(bits->HasFlagsBit10());
    EXPECT_TRUE(bits->GetOptionBit1());
    EXPECT_EQ(bits->GetDeviceCode(), 0x55);
    EXPECT_EQ(bits->GetDeviceSerial(), 123456u);
    EXPECT_EQ(bits->GetIndex(), 9);
    EXPECT_EQ(bits->GetType(), 17u);
    EXPECT_EQ(bits->GetPeriod(), 10000u);
    EXPECT_EQ(bits->GetSampleFormat(), 13u);
    // The byte 0xA5 is stored as its numeric value, 10 * 16 + 5 = 165, without any scaling.
    EXPECT_EQ(ChannelSamples(s, 4), (SampleList{{1000, 165}}));
    // Latitude is kept in doubles and a plain number in floats. The 24 significant bits of a float
    // could not tell apart coordinates that differ by ten-millionths of a degree.
    EXPECT_NE(dynamic_cast<CParsedChannel<double>*>(s.Converter(5)->GetParsedChannel()), nullptr);
    EXPECT_NE(dynamic_cast<CParsedChannel<float>*>(s.Converter(6)->GetParsedChannel()), nullptr);
    EXPECT_FALSE(s.Converter(6)->GetParsedChannel()->IsStepwise());
    EXPECT_FALSE(s.Converter(6)->GetParsedChannel()->GetOptionBit1());
    EXPECT_TRUE(s.Converter(7)->GetParsedChannel()->IsSpeedChannel());
    EXPECT_TRUE(s.Converter(8)->GetParsedChannel()->IsLateralAccChannel());
}

TEST(TlmChannelMaps, PacketObjects)
{
    struct Case
    {
        const char* what;
        uint32_t code;
        uint32_t size;
        // A type cannot be stored in a table, so each case brings its own dynamic_cast as a lambda
        // without captures, which converts to a plain function pointer.
        bool (*is)(CCanaleTLM*);
    };
    // The pairs probe the limits of the choice: a v3 lap of 20 bytes gets its handler while 19
    // bytes are ignored, and a changed last part of the code is enough to lose the lap or GPS
    // handler.
    const Case cases[] = {
        {"lap v3", kPacketLapV3, 20, [](CCanaleTLM* c) { return dynamic_cast<CCanaleTLM_Lap_v3*>(c) != nullptr; }},
        {"lap v2", kPacketLapV2, 32, [](CCanaleTLM* c) { return dynamic_cast<CCanaleTLM_Lap_v2*>(c) != nullptr; }},
        {"lap v3 too small", kPacketLapV3, 19,
         [](CCanaleTLM* c) { return dynamic_cast<CCanaleTLM_IgnoredPacket*>(c) != nullptr; }},
        {"lap spec 1", TlmMeasureCode(26, 1, 1), 20,
         [](CCanaleTLM* c) { return dynamic_cast<CCanaleTLM_IgnoredPacket*>(c) != nullptr; }},
        {"best time", kPacketBestTime, 4,
         [](CCanaleTLM* c) { return dynamic_cast<CCanaleTLM_BestTime*>(c) != nullptr; }},
        {"total odometer", TlmMeasureCode(26, 5, 0), 4,
         [](CCanaleTLM* c) { return dynamic_cast<CCanaleTLM_TotalOdometer*>(c) != nullptr; }},
        {"resettable odometer", TlmMeasureCode(26, 6, 0), 4,
         [](CCanaleTLM* c) { return dynamic_cast<CCanaleTLM_ResettableOdometer*>(c) != nullptr; }},
        {"rolling time", TlmMeasureCode(26, 11, 0), 4,
         [](CCanaleTLM* c) { return dynamic_cast<CCanaleTLM_RollingTime*>(c) != nullptr; }},
        {"gps spec 1", TlmMeasureCode(26, 3, 1), 56,
         [](CCanaleTLM* c) { return dynamic_cast<CCanaleTLM_IgnoredPacket*>(c) != nullptr; }},
        {"other packet", TlmMeasureCode(26, 40, 0), 4,
         [](CCanaleTLM* c) { return dynamic_cast<CCanaleTLM_IgnoredPacket*>(c) != nullptr; }},
    };
    for (const Case& c : cases)
    {
        ParsedSession s;
        // The sample format is 7 in every case, so the class can depend only on the code and the
        // size.
        ASSERT_TRUE(s.Walk(TlmSessionWriter().Cnf(TlmCnf().Channel(Channel(1, "P", c.code, 7, c.size))).Bytes()));
        CCanaleTLM* object = s.Converter(1);
        ASSERT_NE(object, nullptr) << c.what;
        EXPECT_TRUE(c.is(object)) << c.what;
        // None of these objects has a sample channel, so code that goes over all converters must
        // expect null here.
        EXPECT_EQ(object->GetParsedChannel(), nullptr) << c.what;
    }
}

TEST(TlmChannelMaps, ChannelWithoutDecoderStoresZeros)
{
    // A 4-byte float format in a 2-byte sample: the decoder would read into the next record, so
    // the channel gets none and stores 0 for every value.
    TlmCnf cnf;
    cnf.Channel(Channel(1, "Short", kNumberCode, kTlmFmtFloat, 2));
    cnf.Channel(Channel(2, "NoFormat", kNumberCode, 7, 2));
    TlmSessionWriter w;
    // Both raw values are nonzero, so the zeros expected below cannot come from reading the bytes.
    w.Cnf(cnf).RecordS<uint16_t>(1, 1, 0x4040).RecordS<uint16_t>(1, 2, 9);
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    EXPECT_FALSE(s.Converter(1)->HasOwnDecoder());
    EXPECT_EQ(ChannelSamples(s, 1), (SampleList{{1000, 0}}));
    EXPECT_EQ(ChannelSamples(s, 2), (SampleList{{1000, 0}}));
}

TEST(TlmChannelMaps, CoordinatesAreStoredAsDegrees)
{
    TlmCnf cnf;
    cnf.Channel(Channel(1, "LatInt", kLatitudeCode, kTlmFmtKelLatLon, 4));
    cnf.Channel(Channel(2, "LatFloat", kLatitudeCode, kTlmFmtFloat, 4));
    cnf.Channel(Channel(3, "LatByte", kLatitudeCode, kTlmFmtU8, 1));
    TlmSessionWriter w;
    // The small negative value checks the sign and the last digits: -25 / 10000000 = -0.0000025.
    // 455000000 is 7109375 * 64, which a float holds exactly, so the expected 45.5 carries no
    // rounding from the input.
    w.Cnf(cnf).RecordS<int32_t>(1, 1, -25).RecordS<float>(1, 2, 455000000.0f).RecordS<uint8_t>(1, 3, 5);
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    const SampleList ints = ChannelSamples(s, 1);
    ASSERT_EQ(ints.size(), 1u);
    EXPECT_DOUBLE_EQ(ints[0].second, -0.0000025);
    const SampleList floats = ChannelSamples(s, 2);
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_DOUBLE_EQ(floats[0].second, 45.5);
    EXPECT_TRUE(ChannelSamples(s, 3).empty()); // a format it cannot read stores nothing
}

TEST(TlmChannelMaps, GpsPacketChannels)
{
    SChannelDescriptor main = Channel(1, "Gps", kPacketGps, 8, 56);
    // A period of 50000 microseconds gives the trace 1000000 / 50000 = 20 samples per second.
    main.period_us = 50000;
    main.id_in_device = 0;
    SChannelDescriptor unnamed = Channel(2, "Gps9", kPacketGps, 8, 56);
    unnamed.id_in_device = 9;
    SChannelDescriptor small = Channel(3, "GpsSmall", kPacketGps, 8, 40);
    // Same code and format as the other two, but 40 bytes instead of 56, so only the size can make
    // the difference.
    small.id_in_device = 2;
    ParsedSession s;
    ASSERT_TRUE(s.Walk(TlmSessionWriter().Cnf(TlmCnf().Channel(main).Channel(unnamed).Channel(small)).Bytes()));
    auto* gps = dynamic_cast<CCanaleTLM_GPS*>(s.Converter(1));
    ASSERT_NE(gps, nullptr);
    EXPECT_EQ(gps->GetTrace(), s.parser->GetGpsTrace("GPS"));
    auto* trace = dynamic_cast<CGPSSamples*>(gps->GetTrace());
    // Also rules out that the comparison above merely matched two null pointers.
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->GetSampleRate(), 20.0f);
    auto* other = dynamic_cast<CCanaleTLM_GPS*>(s.Converter(2));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetTrace(), s.parser->GetGpsTrace(""));
    // A sample smaller than a navigation record: its packets are ignored.
    EXPECT_NE(dynamic_cast<CCanaleTLM_IgnoredPacket*>(s.Converter(3)), nullptr);

    // Traces that end without samples are removed after the parse.
    ParsedSession t;
    // The walk above only feeds the tags, so its empty trace was still there to look at. The
    // complete parse also runs the closing steps, which drop it.
    ASSERT_TRUE(t.Parse(TlmSessionWriter().Cnf(TlmCnf().Channel(main)).Bytes()).ok);
    EXPECT_EQ(t.parser->GetGpsTrace("GPS"), nullptr);
}
