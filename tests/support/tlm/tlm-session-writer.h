#pragma once
// Writes TLM session files for tests and benchmarks through the project's own atom-tag encoder:
// channel descriptions (a "CNF" tag holding "CHS", "CDE", "FT1", "ACD" and "GRP" tags), the sample
// data records between the tags ('S', 'M', 'G', 'A'), records cut into 'c' / 'C' pieces, and the
// session tags (laps, GPS samples, identities, date and time, texts, events, ...).
//
// Every writer appends to one byte buffer in call order; nothing is checked, so a test can build
// malformed sessions as easily as sound ones (short payloads, missing ')', unknown ids). Multi-byte
// fields are little-endian.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kel-lib-funzioni/src/channel-descriptor.h"

namespace testsupport
{
using TlmBytes = std::vector<uint8_t>;

// Little-endian field writer.
class LeBytes
{
public:
    LeBytes& U8(uint8_t v);
    LeBytes& U16(uint16_t v);
    LeBytes& U32(uint32_t v);
    LeBytes& U64(uint64_t v);
    LeBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    LeBytes& F32(float v);
    LeBytes& F64(double v);
    LeBytes& Raw(const void* data, size_t size);
    LeBytes& Raw(const TlmBytes& data) { return Raw(data.data(), data.size()); }
    // The text's bytes, then `padTo` - size NUL bytes when padTo is larger (the text is cut to
    // padTo when it is longer and padTo is not 0).
    LeBytes& Text(const std::string& text, size_t padTo = 0);
    template <class T>
    LeBytes& Value(const T& v)
    {
        return Raw(&v, sizeof(T));
    }

    const TlmBytes& bytes() const { return bytes_; }
    operator const TlmBytes&() const { return bytes_; }

private:
    TlmBytes bytes_;
};

// Sample format codes of a channel description.
enum TlmSampleFormat : int32_t
{
    kTlmFmtS32 = 0,
    kTlmFmtS16 = 1,
    kTlmFmtS8 = 2,
    kTlmFmtU32 = 3,
    kTlmFmtU16 = 4,
    kTlmFmtU8 = 5,
    kTlmFmtFloat = 6,
    kTlmFmtBitField8 = 13,
    kTlmFmtKelLatLon = 21,
    kTlmFmtF64 = 40,
    kTlmFmtVoid = 255,
};

// A channel description with the fields most tests set; every other byte is 0, `raw` is 255 (no
// raw acquisition) and `active` 1.
SChannelDescriptor MakeTlmChannel(uint16_t id, const std::string& name, uint32_t fpCode, int32_t fmt,
                                  uint32_t sampleSize, uint32_t periodUs);

// Measure codes built from their fields: PHI (bits 0-6), OBJ / DETTAGLI (7-14), POS / SPEC (15-19).
constexpr uint32_t TlmMeasureCode(uint32_t phi, uint32_t obj, uint32_t pos)
{
    return (phi & 0x7F) | ((obj & 0xFF) << 7) | ((pos & 0x1F) << 15);
}

// The inner tags of one "CNF" tag, written in this order: every "CHS", "CDE", "FT1", "ACD", "GRP"
// and extra tag, each group in the order added.
struct TlmCnf
{
    TlmCnf& Channel(const SChannelDescriptor& descriptor);
    // A "CHS" payload of any bytes (for short or oversized descriptions).
    TlmCnf& ChannelBytes(const TlmBytes& payload);
    TlmCnf& Cde(uint16_t id, uint32_t value);
    TlmCnf& Ft1(uint16_t id, uint32_t word, float value);
    TlmCnf& Acd(uint16_t setId, uint16_t stepCode, const std::vector<uint16_t>& ids);
    TlmCnf& Grp(uint16_t setId, const std::vector<uint16_t>& ids);
    // Any other inner tag ("CDE", "FT1", "ACD", "GRP" payloads of odd sizes too).
    TlmCnf& Inner(const std::string& name, const TlmBytes& payload);

    std::vector<TlmBytes> chs;
    std::vector<TlmBytes> cde;
    std::vector<TlmBytes> ft1;
    std::vector<TlmBytes> acd;
    std::vector<TlmBytes> grp;
    std::vector<std::pair<std::string, TlmBytes>> extra;
};

// A lap record (fields as the logger writes them); the three stored forms.
struct TlmLapRecord
{
    uint8_t session = 0;
    uint8_t split = 0;
    uint16_t lap = 0;
    int32_t lapTimeMs = 0;
    int32_t splitTimeMs = 0;
    uint8_t source1 = 0;
    uint8_t source2 = 0;
    uint32_t clockMs = 0;

    TlmBytes V3() const;     // 20 bytes
    TlmBytes V2() const;     // 32 bytes
    TlmBytes Form28() const; // the first 28 bytes of the version-2 form, without a time
};

// The 56-byte raw navigation sample of a GPS tag or GPS packet channel.
struct TlmGpsSample
{
    uint32_t timeMs = 0;
    uint32_t itowMs = 0;
    int16_t week = 0;
    uint8_t fixKind = 3;
    int32_t ecef[3] = {0, 0, 0};
    uint32_t positionAccCm = 0;
    int32_t velocity[3] = {0, 0, 0};
    uint32_t speedAccCmS = 0;
    uint8_t satellites = 0;

    TlmBytes Bytes() const;
};

// Kinds of a cut record, as the piece word carries them.
enum TlmPieceKind : uint32_t
{
    kTlmPieceS = 0,
    kTlmPieceM = 1,
    kTlmPieceG = 2,
    kTlmPieceA = 3,
};

class TlmSessionWriter
{
public:
    // ---- Tags ----
    TlmSessionWriter& Tag(const std::string& name, const void* payload, size_t size, uint8_t version = 1);
    TlmSessionWriter& Tag(const std::string& name, const TlmBytes& payload, uint8_t version = 1)
    {
        return Tag(name, payload.data(), payload.size(), version);
    }
    // A text tag; the payload ends with a NUL unless `withNul` is false.
    TlmSessionWriter& Text(const std::string& name, const std::string& text, bool withNul = true);
    TlmSessionWriter& Cnf(const TlmCnf& cnf, uint8_t version = 1);

    TlmSessionWriter& LapV3(const TlmLapRecord& lap) { return Tag("LAP", lap.V3(), 3); }
    TlmSessionWriter& LapV2(const TlmLapRecord& lap) { return Tag("LAP", lap.V2(), 2); }
    TlmSessionWriter& Lap28(const TlmLapRecord& lap, uint8_t version = 1) { return Tag("LAP", lap.Form28(), version); }
    // "GPS".."GPS8" carry the sample as it is; "BPS" and "BPS1" with every byte inverted.
    TlmSessionWriter& Gps(const std::string& name, const TlmGpsSample& sample, uint8_t version = 1);
    // "SRC" (logger) and "iSLV" (devices): 64-byte identity records, each given as its bytes.
    TlmSessionWriter& Src(const std::vector<TlmBytes>& records) { return Identities("SRC", records); }
    TlmSessionWriter& Islv(const std::vector<TlmBytes>& records) { return Identities("iSLV", records); }
    // "TMD" "mm/dd/yyyy" and "TMT" "hh:mm:ss".
    TlmSessionWriter& Date(const std::string& text) { return Text("TMD", text); }
    TlmSessionWriter& Time(const std::string& text) { return Text("TMT", text); }
    TlmSessionWriter& Event(uint32_t value, uint32_t kind, const std::string& text);
    // "ENF": inner tags (name, text) such as "MAN", "MOD", "DBUN".
    TlmSessionWriter& Enf(const std::vector<std::pair<std::string, std::string>>& fields);
    // "TRK ": a bare name, or a 96-byte track record with the first position.
    TlmSessionWriter& TrackName(const std::string& name) { return Text("TRK ", name); }
    TlmSessionWriter& TrackRecord(const std::string& name, int32_t trackId, int32_t latitude, int32_t longitude,
                                  uint64_t guid = 0);
    TlmSessionWriter& Odo(const std::string& name, uint32_t flags);
    TlmSessionWriter& Gnv(const std::string& name, float value);
    TlmSessionWriter& Ssp(uint16_t driveTeeth, uint16_t drivenTeeth, uint16_t wheelCircumference);

    // ---- Data records ----
    TlmSessionWriter& RecordS(uint32_t timeMs, uint16_t id, const void* value, size_t size);
    template <class T>
    TlmSessionWriter& RecordS(uint32_t timeMs, uint16_t id, T value)
    {
        return RecordS(timeMs, id, &value, sizeof(T));
    }
    // `count` values of `valueSize` bytes each, packed in `values`.
    TlmSessionWriter& RecordM(uint32_t timeMs, uint16_t id, uint16_t count, const void* values, size_t bytes);
    template <class T>
    TlmSessionWriter& RecordM(uint32_t timeMs, uint16_t id, const std::vector<T>& values)
    {
        return RecordM(timeMs, id, static_cast<uint16_t>(values.size()), values.data(), values.size() * sizeof(T));
    }
    // 'G' and 'A': the set's values, one after the other.
    TlmSessionWriter& RecordG(uint32_t timeMs, uint16_t setId, const TlmBytes& data);
    TlmSessionWriter& RecordA(uint32_t timeMs, uint16_t setId, const TlmBytes& data);

    // ---- Pieces of cut records ----
    static uint32_t PieceWord(TlmPieceKind kind, uint16_t key, uint16_t index, bool last);
    // 'c' (with a length byte) or 'C' (ended by the first ')'), from a piece word.
    TlmSessionWriter& PieceWithLength(uint32_t word, const TlmBytes& data);
    TlmSessionWriter& PieceNoLength(uint32_t word, const TlmBytes& data);
    TlmSessionWriter& Piece(TlmPieceKind kind, uint16_t key, uint16_t index, bool last, const TlmBytes& data,
                            bool withLength = true)
    {
        uint32_t word = PieceWord(kind, key, index, last);
        return withLength ? PieceWithLength(word, data) : PieceNoLength(word, data);
    }
    // Cuts `data` into pieces of at most `pieceSize` (1 to 8) bytes, indices from 0, the last one
    // flagged. What the pieces hold, as the reader rebuilds them:
    //   S: time (4 bytes) then the value;        A: time then the set's values;
    //   G: time, set id (2 bytes), the values;   M: time, the LAST sample, then the others in order.
    TlmSessionWriter& Fragmented(TlmPieceKind kind, uint16_t key, const TlmBytes& data, size_t pieceSize = 8,
                                 bool withLength = true);

    // ---- Anything ----
    TlmSessionWriter& Raw(const void* bytes, size_t size);
    TlmSessionWriter& Raw(const TlmBytes& bytes) { return Raw(bytes.data(), bytes.size()); }

    const TlmBytes& Bytes() const { return buffer_; }
    size_t Size() const { return buffer_.size(); }
    void Clear() { buffer_.clear(); }
    // Writes the buffer to a new file (replacing one); false on any I/O failure.
    bool Save(const std::string& path) const;
    // Appends the buffer to an open file and empties it (for sessions too large to hold at once).
    bool FlushTo(std::FILE* file);

private:
    TlmSessionWriter& Identities(const char* name, const std::vector<TlmBytes>& records);

    TlmBytes buffer_;
};
} // namespace testsupport
