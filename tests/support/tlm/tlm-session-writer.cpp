/*
 * Builds telemetry sessions byte by byte in memory, for tests to save or stream to a file. LeBytes
 * assembles little-endian payloads, TlmCnf collects the entries of the configuration, and
 * TlmSessionWriter appends tags and data records to one buffer in the order of the calls, which is
 * thus their order in the file. Save writes that buffer and keeps it, while FlushTo writes and
 * empties it, so that a long session can go out in parts. Lengths and counts are mostly taken as
 * given, so the caller answers for their agreement.
 */
#include "tests/support/tlm/tlm-session-writer.h"

#include <algorithm>
#include <memory>

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"

namespace testsupport
{
// ---- LeBytes ------------------------------------------------------------------------------------

LeBytes& LeBytes::U8(uint8_t v)
{
    bytes_.push_back(v);
    return *this;
}

// Low byte first, by shifting, so the result does not depend on the host's byte order: 0x1234
// becomes 34 12.
LeBytes& LeBytes::U16(uint16_t v)
{
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

LeBytes& LeBytes::U32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

LeBytes& LeBytes::U64(uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

LeBytes& LeBytes::F32(float v)
{
    // Copies the bit pattern rather than converting the value: 1.0f is 0x3F800000 and is stored as
    // 00 00 80 3F.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
}

LeBytes& LeBytes::F64(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return U64(bits);
}

LeBytes& LeBytes::Raw(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
}

// With padTo 0 the text goes in whole; otherwise it fills exactly padTo bytes, cut or followed by
// zeros. "Car" in a field of 32 gets 29 zeros, while a text as long as the field gets no closing
// zero.
LeBytes& LeBytes::Text(const std::string& text, size_t padTo)
{
    size_t n = (padTo != 0) ? std::min(text.size(), padTo) : text.size();
    Raw(text.data(), n);
    for (size_t i = n; i < padTo; ++i)
        bytes_.push_back(0);
    return *this;
}

// ---- Descriptions -------------------------------------------------------------------------------

SChannelDescriptor MakeTlmChannel(uint16_t id, const std::string& name, uint32_t fpCode, int32_t fmt,
                                  uint32_t sampleSize, uint32_t periodUs)
{
    SChannelDescriptor d;
    // TlmCnf::Channel copies the whole struct, padding included, so every byte needs a known
    // value.
    std::memset(&d, 0, sizeof(d));
    d.id = id;
    d.id_in_device = id;
    d.fp_code = fpCode;
    d.fmt = fmt;
    // A name that fills the field or is cut to it has no closing zero.
    std::memcpy(d.name, name.data(), std::min(name.size(), sizeof(d.name)));
    d.period_us = periodUs;
    d.sample_size = sampleSize;
    d.raw = 255;
    d.active = 1;
    return d;
}

TlmCnf& TlmCnf::Channel(const SChannelDescriptor& descriptor)
{
    // The payload is the struct as it lies in memory, so its layout and the host's byte order
    // become the file's.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&descriptor);
    chs.emplace_back(p, p + sizeof(descriptor));
    return *this;
}

TlmCnf& TlmCnf::ChannelBytes(const TlmBytes& payload)
{
    chs.push_back(payload);
    return *this;
}

TlmCnf& TlmCnf::Cde(uint16_t id, uint32_t value)
{
    cde.push_back(LeBytes().U16(id).U32(value).bytes());
    return *this;
}

TlmCnf& TlmCnf::Ft1(uint16_t id, uint32_t word, float value)
{
    ft1.push_back(LeBytes().U16(id).U32(word).F32(value).bytes());
    return *this;
}

// The count stands before the ids, in 16 bits: three ids give 6 + 3 * 2 = 12 bytes.
TlmCnf& TlmCnf::Acd(uint16_t setId, uint16_t stepCode, const std::vector<uint16_t>& ids)
{
    LeBytes b;
    b.U16(setId).U16(stepCode).U16(static_cast<uint16_t>(ids.size()));
    for (uint16_t id : ids)
        b.U16(id);
    acd.push_back(b.bytes());
    return *this;
}

TlmCnf& TlmCnf::Grp(uint16_t setId, const std::vector<uint16_t>& ids)
{
    LeBytes b;
    b.U16(setId).U16(static_cast<uint16_t>(ids.size()));
    for (uint16_t id : ids)
        b.U16(id);
    grp.push_back(b.bytes());
    return *this;
}

TlmCnf& TlmCnf::Inner(const std::string& name, const TlmBytes& payload)
{
    // Cnf writes these after all the other lists, in the order they were added.
    extra.emplace_back(name, payload);
    return *this;
}

// ---- Lap and GPS records ------------------------------------------------------------------------

namespace
{
// The 12 bytes that every form of the lap record begins with.
LeBytes LapHead(const TlmLapRecord& r)
{
    LeBytes b;
    b.U8(r.session).U8(r.split).U16(r.lap).I32(r.lapTimeMs).I32(r.splitTimeMs);
    return b;
}
} // namespace

// 20 bytes: the head, then the sources at offset 12 and the clock at 16.
TlmBytes TlmLapRecord::V3() const
{
    LeBytes b = LapHead(*this);
    b.U8(source1).U8(source2).U16(0).U32(clockMs);
    return b.bytes();
}

// 32 bytes: 12 zero bytes after the head move the sources to offset 24 and the clock to 28.
TlmBytes TlmLapRecord::V2() const
{
    LeBytes b = LapHead(*this);
    b.Raw(TlmBytes(12, 0)).U8(source1).U8(source2).U16(0).U32(clockMs);
    return b.bytes();
}

TlmBytes TlmLapRecord::Form28() const
{
    // Cutting the 32 bytes to 28 removes just the clock; the sources stay.
    TlmBytes v2 = V2();
    v2.resize(28);
    return v2;
}

TlmBytes TlmGpsSample::Bytes() const
{
    // The order of the calls is the layout of the record. The zeros hold places, so dropping one
    // would shift every later field.
    LeBytes b;
    b.U32(timeMs).U32(itowMs).U32(0).Value(week).U8(fixKind).U8(0);
    b.I32(ecef[0]).I32(ecef[1]).I32(ecef[2]).U32(positionAccCm);
    b.I32(velocity[0]).I32(velocity[1]).I32(velocity[2]).U32(speedAccCmS);
    b.Raw(TlmBytes(3, 0)).U8(satellites).Raw(TlmBytes(4, 0));
    return b.bytes();
}

// ---- Tags ---------------------------------------------------------------------------------------

TlmSessionWriter& TlmSessionWriter::Tag(const std::string& name, const void* payload, size_t size, uint8_t version)
{
    // An empty vector may hand over a null pointer; an empty payload therefore points at this
    // byte, with size 0.
    static const uint8_t kNothing = 0;
    AppendBinAtomTag(buffer_, name.c_str(), size ? static_cast<const uint8_t*>(payload) : &kNothing, size, version);
    return *this;
}

TlmSessionWriter& TlmSessionWriter::Text(const std::string& name, const std::string& text, bool withNul)
{
    // The closing zero counts in the tag's size: "Car" gives 4 bytes with it and 3 without.
    TlmBytes payload(text.begin(), text.end());
    if (withNul)
        payload.push_back(0);
    return Tag(name, payload);
}

TlmSessionWriter& TlmSessionWriter::Cnf(const TlmCnf& cnf, uint8_t version)
{
    std::unique_ptr<IAtomTagEnc> enc(IAtomTagEnc::createMe(0));
    enc->OpenTag("CNF", version);
    // The calls below fix the order of the lists, whatever order the entries were added to cnf in;
    // within a list that order is kept.
    auto addAll = [&](const char* name, const std::vector<TlmBytes>& list) {
        for (const TlmBytes& payload : list)
            enc->AddTag(name, payload, 1);
    };
    addAll("CHS", cnf.chs);
    addAll("CDE", cnf.cde);
    addAll("FT1", cnf.ft1);
    addAll("ACD", cnf.acd);
    addAll("GRP", cnf.grp);
    for (const auto& [name, payload] : cnf.extra)
        enc->AddTag(name.c_str(), payload, 1);
    // The CNF tag has to be closed before its bytes are taken, since the entries are nested in it.
    enc->CloseAllTags();
    const std::vector<uint8_t>& out = enc->GetBuffer();
    buffer_.insert(buffer_.end(), out.begin(), out.end());
    return *this;
}

TlmSessionWriter& TlmSessionWriter::Gps(const std::string& name, const TlmGpsSample& sample, uint8_t version)
{
    TlmBytes bytes = sample.Bytes();
    // These two names carry the same record with each bit inverted, so 0x01 is stored as 0xFE;
    // inverting again gives the plain record.
    if (name == "BPS" || name == "BPS1")
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(~b);
    return Tag(name, bytes, version);
}

TlmSessionWriter& TlmSessionWriter::Identities(const char* name, const std::vector<TlmBytes>& records)
{
    // The records are joined with nothing between them, so only their own size tells where one
    // ends.
    TlmBytes payload;
    for (const TlmBytes& r : records)
        payload.insert(payload.end(), r.begin(), r.end());
    return Tag(name, payload);
}

TlmSessionWriter& TlmSessionWriter::Event(uint32_t value, uint32_t kind, const std::string& text)
{
    LeBytes b;
    // A head of 16 bytes, then the text without a closing zero: 5 characters make 21 bytes. The
    // length field has 16 bits, so the text must stay below 65536 bytes.
    b.U32(value).U32(kind).U16(static_cast<uint16_t>(text.size())).Raw(TlmBytes(6, 0)).Text(text);
    return Tag("EVT", b.bytes());
}

TlmSessionWriter& TlmSessionWriter::Enf(const std::vector<std::pair<std::string, std::string>>& fields)
{
    // The fields are tags themselves, gathered in a payload of their own because the outer tag
    // needs its full size when it is written.
    TlmBytes payload;
    for (const auto& [name, text] : fields)
        AppendBinAtomTag(payload, name.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), 1);
    return Tag("ENF", payload);
}

TlmSessionWriter& TlmSessionWriter::TrackRecord(const std::string& name, int32_t trackId, int32_t latitude,
                                                int32_t longitude, uint64_t guid)
{
    LeBytes b;
    // 96 bytes: 32 of name, three numbers of 4, 40 zeros, 4 more zeros, and the guid at offset 88.
    b.Text(name, 32).I32(trackId).I32(latitude).I32(longitude).Raw(TlmBytes(40, 0)).U32(0).U64(guid);
    return Tag("TRK ", b.bytes());
}

TlmSessionWriter& TlmSessionWriter::Odo(const std::string& name, uint32_t flags)
{
    return Tag("ODO", LeBytes().Text(name, 32).U32(flags).bytes());
}

TlmSessionWriter& TlmSessionWriter::Gnv(const std::string& name, float value)
{
    return Tag("GNV", LeBytes().Text(name, 16).F32(value).bytes());
}

TlmSessionWriter& TlmSessionWriter::Ssp(uint16_t driveTeeth, uint16_t drivenTeeth, uint16_t wheelCircumference)
{
    LeBytes b;
    // 16 bytes, with the circumference at offset 12 after the 8 zeros.
    b.U16(driveTeeth).U16(drivenTeeth).Raw(TlmBytes(8, 0)).U16(wheelCircumference).U16(0);
    return Tag("SSP", b.bytes());
}

// ---- Data records -------------------------------------------------------------------------------

namespace
{
void PutU16(TlmBytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(TlmBytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutBytes(TlmBytes& out, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}
} // namespace

// Takes size + 9 bytes, 11 for a two-byte sample. The record does not say how long the value is,
// so it must match the sample size the channel was described with.
TlmSessionWriter& TlmSessionWriter::RecordS(uint32_t timeMs, uint16_t id, const void* value, size_t size)
{
    buffer_.push_back('(');
    buffer_.push_back('S');
    PutU32(buffer_, timeMs);
    PutU16(buffer_, id);
    PutBytes(buffer_, value, size);
    buffer_.push_back(')');
    return *this;
}

// count goes into the record but bytes does not, and the two are not compared: bytes must be count
// times the sample size. 20 two-byte samples give 2 + 4 + 2 + 2 + 40 + 1 = 51 bytes.
TlmSessionWriter& TlmSessionWriter::RecordM(uint32_t timeMs, uint16_t id, uint16_t count, const void* values,
                                            size_t bytes)
{
    buffer_.push_back('(');
    buffer_.push_back('M');
    PutU32(buffer_, timeMs);
    PutU16(buffer_, id);
    PutU16(buffer_, count);
    PutBytes(buffer_, values, bytes);
    buffer_.push_back(')');
    return *this;
}

TlmSessionWriter& TlmSessionWriter::RecordG(uint32_t timeMs, uint16_t setId, const TlmBytes& data)
{
    buffer_.push_back('(');
    buffer_.push_back('G');
    PutU32(buffer_, timeMs);
    PutU16(buffer_, setId);
    PutBytes(buffer_, data.data(), data.size());
    buffer_.push_back(')');
    return *this;
}

// Laid out as a 'G' record, with only the letter different; here too the length of the data is not
// stored.
TlmSessionWriter& TlmSessionWriter::RecordA(uint32_t timeMs, uint16_t setId, const TlmBytes& data)
{
    buffer_.push_back('(');
    buffer_.push_back('A');
    PutU32(buffer_, timeMs);
    PutU16(buffer_, setId);
    PutBytes(buffer_, data.data(), data.size());
    buffer_.push_back(')');
    return *this;
}

// Packs index into bits 0 to 9, last into bit 10, key into bits 11 to 19 and kind into bits 20 to
// 23. Index 2, last, key 5 and a kind of value 1 give 0x2 + 0x400 + 0x2800 + 0x100000 = 0x102C02.
// Higher bits are masked off, so an index of 1024 becomes 0.
uint32_t TlmSessionWriter::PieceWord(TlmPieceKind kind, uint16_t key, uint16_t index, bool last)
{
    return (static_cast<uint32_t>(index) & 0x3FF) | (last ? 0x400u : 0u) |
           ((static_cast<uint32_t>(key) & 0x1FF) << 11) | ((static_cast<uint32_t>(kind) & 0xF) << 20);
}

TlmSessionWriter& TlmSessionWriter::PieceWithLength(uint32_t word, const TlmBytes& data)
{
    buffer_.push_back('(');
    buffer_.push_back('c');
    PutU32(buffer_, word);
    // One byte holds the length, so the data must not exceed 255 bytes.
    buffer_.push_back(static_cast<uint8_t>(data.size()));
    PutBytes(buffer_, data.data(), data.size());
    buffer_.push_back(')');
    return *this;
}

// Without a length byte, a reader has to find the end of the data by other means.
TlmSessionWriter& TlmSessionWriter::PieceNoLength(uint32_t word, const TlmBytes& data)
{
    buffer_.push_back('(');
    buffer_.push_back('C');
    PutU32(buffer_, word);
    PutBytes(buffer_, data.data(), data.size());
    buffer_.push_back(')');
    return *this;
}

TlmSessionWriter& TlmSessionWriter::Fragmented(TlmPieceKind kind, uint16_t key, const TlmBytes& data, size_t pieceSize,
                                               bool withLength)
{
    pieceSize = std::clamp<size_t>(pieceSize, 1, 8);
    // Rounds up: 20 bytes in pieces of 8 give (20 + 7) / 8 = 3, of 8, 8 and 4 bytes. Empty data
    // gives no piece at all, so none is marked last.
    size_t pieces = (data.size() + pieceSize - 1) / pieceSize;
    for (size_t i = 0; i < pieces; ++i)
    {
        size_t from = i * pieceSize;
        size_t to = std::min(data.size(), from + pieceSize);
        TlmBytes piece(data.begin() + static_cast<ptrdiff_t>(from), data.begin() + static_cast<ptrdiff_t>(to));
        // PieceWord keeps 10 bits of the index, so numbers would repeat past 1024 pieces, which is
        // 8192 bytes in pieces of 8.
        Piece(kind, key, static_cast<uint16_t>(i), i + 1 == pieces, piece, withLength);
    }
    return *this;
}

// Adds the bytes with no frame around them, so a test can also place damaged or unknown content
// between records.
TlmSessionWriter& TlmSessionWriter::Raw(const void* bytes, size_t size)
{
    PutBytes(buffer_, bytes, size);
    return *this;
}

bool TlmSessionWriter::Save(const std::string& path) const
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // An empty buffer counts as written and leaves an empty file. The buffer is kept, so the
    // session can be extended and saved again.
    bool ok = buffer_.empty() || std::fwrite(buffer_.data(), 1, buffer_.size(), f) == buffer_.size();
    return std::fclose(f) == 0 && ok;
}

bool TlmSessionWriter::FlushTo(std::FILE* file)
{
    bool ok = buffer_.empty() || std::fwrite(buffer_.data(), 1, buffer_.size(), file) == buffer_.size();
    // Emptied even when the write failed, so the bytes cannot be sent again and the caller must
    // heed the result. The file stays open and remains the caller's to close.
    buffer_.clear();
    return ok;
}
} // namespace testsupport
