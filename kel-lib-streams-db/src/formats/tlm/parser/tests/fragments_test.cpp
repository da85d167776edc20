// Records cut into 'c' / 'C' pieces: collection, the piece checks and the rebuilding of the whole
// record.
#include <gtest/gtest.h>

#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"

using namespace testsupport;
using namespace tlmtest;

namespace
{
using SampleList = std::vector<std::pair<uint64_t, double>>;

constexpr uint16_t kKey = 0x0102;

TlmSessionWriter Session()
{
    TlmSessionWriter w;
    TlmCnf cnf;
    cnf.Channel(MakeTlmChannel(kKey, "Cut", kNumberCode, kTlmFmtU32, 4, 10000));
    cnf.Channel(MakeTlmChannel(7, "G1", kNumberCode, kTlmFmtU8, 1, 1000));
    cnf.Channel(MakeTlmChannel(8, "G2", kNumberCode, kTlmFmtU16, 2, 1000));
    cnf.Acd(30, 103, {7, 8});
    cnf.Grp(40, {7, 8});
    w.Cnf(cnf);
    return w;
}

SampleList ChannelSamples(const ParsedSession& s, uint16_t id)
{
    CCanaleTLM* c = s.Converter(id);
    return c != nullptr ? Samples(c->GetParsedChannel()) : SampleList();
}

SCanMsgAssembler* Assembler(const ParsedSession& s, uint32_t kind, uint32_t key)
{
    auto it = s.parser->GetCanMsgMap().find(static_cast<int32_t>(kind * 65535 + key));
    return it != s.parser->GetCanMsgMap().end() ? it->second.get() : nullptr;
}

// An assembler over pieces held in `storage`.
SCanMsgAssembler MakeAssembler(const std::vector<TlmBytes>& storage)
{
    SCanMsgAssembler a;
    for (const TlmBytes& piece : storage)
        a.pieces.push_back({piece.data(), static_cast<uint8_t>(piece.size())});
    a.held = static_cast<uint32_t>(storage.size());
    a.highest = static_cast<int32_t>(storage.size()) - 1;
    return a;
}
} // namespace

TEST(TlmFragments, SRecordInThreePiecesIsRebuiltAndReadOnce)
{
    for (bool withLength : {true, false})
    {
        TlmSessionWriter w = Session();
        // time 2000 ms, value 0x12D687 (no byte is ')', so both piece forms hold the data).
        w.Piece(kTlmPieceS, kKey, 0, false, LeBytes().U32(2000), withLength);
        w.Piece(kTlmPieceS, kKey, 1, false, {0x87, 0xD6}, withLength);
        w.Piece(kTlmPieceS, kKey, 2, true, {0x12, 0x00}, withLength);
        ParsedSession s;
        ASSERT_TRUE(s.Walk(w.Bytes()));
        EXPECT_EQ(ChannelSamples(s, kKey), (SampleList{{2000000, double(0x12D687)}})) << withLength;
        SCanMsgAssembler* a = Assembler(s, kTlmPieceS, kKey);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->highest, -1);
        EXPECT_EQ(a->held, 0u);
        EXPECT_TRUE(a->rebuilt.empty());
    }
}

TEST(TlmFragments, RebuiltRecordLayouts)
{
    ParsedSession s;
    ASSERT_TRUE(s.Walk(Session().Bytes()));
    {
        // 'S' from pieces of 6 and 3 bytes: head, key, rest of piece 0, piece 1.
        std::vector<TlmBytes> pieces = {{1, 2, 3, 4, 5, 6}, {7, 8, 9}};
        SCanMsgAssembler a = MakeAssembler(pieces);
        ASSERT_TRUE(s.parser->RebuildSRecord(kKey, a));
        EXPECT_EQ(a.rebuilt, (TlmBytes{'(', 'S', 1, 2, 3, 4, 0x02, 0x01, 5, 6, 7, 8, 9, ')'}));
        SCanMsgAssembler unknown = MakeAssembler(pieces);
        EXPECT_FALSE(s.parser->RebuildSRecord(99, unknown));
    }
    {
        // 'M' with three 4-byte samples in the tail: samples 2 and 3, then sample 1.
        std::vector<TlmBytes> pieces = {{0, 0, 0, 0, 1, 1, 1, 1}, {2, 2, 2, 2, 3, 3, 3, 3}};
        SCanMsgAssembler a = MakeAssembler(pieces);
        ASSERT_TRUE(s.parser->RebuildMRecord(kKey, a));
        EXPECT_EQ(a.rebuilt,
                  (TlmBytes{'(', 'M', 0, 0, 0, 0, 0x02, 0x01, 3, 0, 2, 2, 2, 2, 3, 3, 3, 3, 1, 1, 1, 1, ')'}));
    }
    {
        // A tail shorter than one sample: count 1, the whole tail as the one sample.
        std::vector<TlmBytes> pieces = {{0, 0, 0, 0, 9, 9}};
        SCanMsgAssembler a = MakeAssembler(pieces);
        ASSERT_TRUE(s.parser->RebuildMRecord(kKey, a));
        EXPECT_EQ(a.rebuilt, (TlmBytes{'(', 'M', 0, 0, 0, 0, 0x02, 0x01, 1, 0, 9, 9, ')'}));
    }
    {
        // A first piece shorter than 4 bytes: the head is all of it, the key follows.
        std::vector<TlmBytes> pieces = {{1, 2}, {3, 4, 5, 6}};
        SCanMsgAssembler a = MakeAssembler(pieces);
        ASSERT_TRUE(s.parser->RebuildARecord(30, a));
        EXPECT_EQ(a.rebuilt, (TlmBytes{'(', 'A', 1, 2, 30, 0, 3, 4, 5, 6, ')'}));
    }
    {
        // 'G': the pieces whole; the group id stands in the data.
        std::vector<TlmBytes> pieces = {{1, 0, 0, 0, 40, 0, 5}, {6, 0}};
        SCanMsgAssembler a = MakeAssembler(pieces);
        ASSERT_TRUE(s.parser->RebuildGRecord(a));
        EXPECT_EQ(a.rebuilt, (TlmBytes{'(', 'G', 1, 0, 0, 0, 40, 0, 5, 6, 0, ')'}));
        std::vector<TlmBytes> unknownGroup = {{1, 0, 0, 0, 41, 0, 5}};
        SCanMsgAssembler b = MakeAssembler(unknownGroup);
        EXPECT_FALSE(s.parser->RebuildGRecord(b));
        // A first piece too short to hold the group id fails instead of reading past it.
        std::vector<TlmBytes> shortFirst = {{1, 0, 0, 0, 40}, {0, 5}};
        SCanMsgAssembler c = MakeAssembler(shortFirst);
        EXPECT_FALSE(s.parser->RebuildGRecord(c));
    }
}

TEST(TlmFragments, RebuiltRecordsOfEveryKindAreRead)
{
    TlmSessionWriter w = Session();
    // 'M': time, then the LAST sample, then the others in order.
    w.Fragmented(kTlmPieceM, kKey, LeBytes().U32(1000).U32(30).U32(10).U32(20));
    w.Fragmented(kTlmPieceA, 30, LeBytes().U32(2000).U8(1).U16(2));
    w.Fragmented(kTlmPieceG, 0, LeBytes().U32(3000).U16(40).U8(3).U16(4));
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    EXPECT_EQ(ChannelSamples(s, kKey), (SampleList{{1000000, 10}, {1010000, 20}, {1020000, 30}}));
    EXPECT_EQ(ChannelSamples(s, 7), (SampleList{{2000000, 1}, {3000000, 3}}));
    EXPECT_EQ(ChannelSamples(s, 8), (SampleList{{2001000, 2}, {3000000, 4}}));
}

TEST(TlmFragments, MissingAndRepeatedPieces)
{
    ScopedOptions options;
    options->statLap = true;
    const TlmBytes p0 = LeBytes().U32(1000).U8(5);
    const TlmBytes p1 = {0, 0, 0};
    TlmSessionWriter w = Session();
    w.Piece(kTlmPieceS, kKey, 0, false, p0);
    const size_t repeated = w.Size();
    w.Piece(kTlmPieceS, kKey, 0, false, LeBytes().U32(9999).U8(6)); // repeated index: the first stays
    const size_t early = w.Size();
    w.Piece(kTlmPieceS, kKey, 2, true, {1}); // piece 1 still missing
    w.Piece(kTlmPieceS, kKey, 1, false, p1); // completes the set, but no last piece arrives with it
    ParsedSession s;
    ASSERT_TRUE(s.Walk(w.Bytes()));
    SCanMsgAssembler* a = Assembler(s, kTlmPieceS, kKey);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_err_frame_n_gia_presente, (std::vector<uint64_t>{repeated}));
    EXPECT_EQ(a->m_err_highest_frame, (std::vector<uint64_t>{early}));
    EXPECT_EQ(a->held, 3u);
    EXPECT_TRUE(ChannelSamples(s, kKey).empty());

    // A later last piece (index 3) rebuilds from the first pieces held.
    w.Piece(kTlmPieceS, kKey, 3, true, {0});
    ParsedSession t;
    ASSERT_TRUE(t.Walk(w.Bytes()));
    // time 1000, value bytes 05 00 00 00 | 01 | 00: the record is too long for a 4-byte value.
    SCanMsgAssembler* b = Assembler(t, kTlmPieceS, kKey);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_err_interpreta.size(), 1u);
    EXPECT_EQ(b->held, 0u);
}

TEST(TlmFragments, PieceChecks)
{
    ScopedOptions options;
    options->statLap = true;
    const uint32_t word = TlmSessionWriter::PieceWord(kTlmPieceS, kKey, 0, false);
    struct Case
    {
        const char* what;
        TlmBytes bytes;
        std::vector<uint64_t> SCanMsgAssembler::*list;
    };
    const TlmBytes w = LeBytes().U32(word);
    auto piece = [&](std::initializer_list<uint8_t> tail, char kind = 'c') {
        TlmBytes b = {'(', static_cast<uint8_t>(kind)};
        b.insert(b.end(), w.begin(), w.end());
        b.insert(b.end(), tail);
        return b;
    };
    const Case cases[] = {
        {"length 0", piece({0, ')'}), &SCanMsgAssembler::m_err_dim_trama},
        {"length 9", piece({9, 1, 2, 3, 4, 5, 6, 7, 8, 9, ')'}), &SCanMsgAssembler::m_err_dim_trama},
        {"no ')'", piece({2, 1, 2, 'x'}), &SCanMsgAssembler::m_err_parentesi},
        {"past the end", piece({8, 1, 2}), &SCanMsgAssembler::m_err_lun_residua},
        {"'C' without data", piece({')'}, 'C'), &SCanMsgAssembler::m_err_dim_trama},
        {"'C' without ')' in 9 bytes", piece({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 'C'), &SCanMsgAssembler::m_err_dim_trama},
        {"'C' past the end", piece({1, 2, 3}, 'C'), &SCanMsgAssembler::m_err_lun_residua},
    };
    for (const Case& c : cases)
    {
        TlmSessionWriter session = Session();
        const size_t at = session.Size();
        session.Raw(c.bytes);
        ParsedSession s;
        ASSERT_TRUE(s.Walk(session.Bytes())) << c.what;
        SCanMsgAssembler* a = Assembler(s, kTlmPieceS, kKey);
        ASSERT_NE(a, nullptr) << c.what;
        EXPECT_EQ(*a.*(c.list), (std::vector<uint64_t>{at})) << c.what;
    }
    // A kind above 3 has no collection.
    TlmSessionWriter session = Session();
    session.PieceWithLength(TlmSessionWriter::PieceWord(static_cast<TlmPieceKind>(5), 1, 0, true), {1});
    ParsedSession s;
    ASSERT_TRUE(s.Walk(session.Bytes()));
    EXPECT_EQ(s.parser->GetErrC().size(), 1u);
}

TEST(TlmFragments, PieceWithoutLengthEndsAtItsFirstParenthesis)
{
    ScopedOptions options;
    options->statLap = true;
    {
        // Four data bytes: the piece is 11 bytes long and the next record follows it directly.
        TlmSessionWriter w = Session();
        w.Piece(kTlmPieceS, kKey, 0, false, {0xE8, 3, 0, 0}, false);
        EXPECT_EQ(w.Size() - Session().Size(), 11u);
        w.Piece(kTlmPieceS, kKey, 1, true, {4, 0, 0, 0}, false);
        ParsedSession s;
        ASSERT_TRUE(s.Walk(w.Bytes()));
        EXPECT_EQ(ChannelSamples(s, kKey), (SampleList{{1000000, 4}}));
        EXPECT_TRUE(s.parser->GetErrInFile().empty());
    }
    {
        // Data holding ')' end there; the bytes after it are stray bytes.
        TlmSessionWriter w = Session();
        w.Piece(kTlmPieceS, kKey, 0, false, {1, ')', 2, 3}, false);
        w.Text("RCR", "next tag");
        ParsedSession s;
        ASSERT_TRUE(s.Walk(w.Bytes()));
        SCanMsgAssembler* a = Assembler(s, kTlmPieceS, kKey);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->held, 1u);
        EXPECT_EQ(a->pieces[0].length, 1u);
        // 2 (noted by the run the piece ended, then again on its own), 3 and the closing ')'.
        EXPECT_EQ(s.parser->GetErrInFile().size(), 4u);
    }
}
