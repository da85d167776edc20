/*
 * Turns raw little-endian samples into scaled values and values back into samples. SelectDecoders
 * comes first: from a channel descriptor, a requested code and a unit it fills an
 * SConverterContext with function pointers, or leaves it without routines when nothing fits or the
 * sample is too small. The context's methods then add valueOffset to a record pointer and call the
 * chosen decoder, which returns a number and ORs flags into a status that must start at zero.
 * Block decoders handle many values in one call but report no status. A routine that reads past
 * its data type's size must be listed in the reach functions, because the size check relies on
 * them.
 */
#include "kel-lib-funzioni/src/sample-decoders.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-funzioni/src/gps-kinematics.h"
#include "kel-lib-funzioni/src/sample-decoders-internal.h"
#include "kel-lib-streams-db/src/formats/gps-sample.h"

using namespace sample_internal;

namespace
{

// NaN: flag 8, infinity: flag 4.
inline uint32_t NonFiniteStatus(double value)
{
    if (std::isnan(value))
        return kSampleStatusInvalid;
    if (std::isinf(value))
        return kSampleStatusOverflow;
    return 0;
}

// Calculated in float, whereas the 32-bit unsigned and GPS fields go through double and narrow
// once at the end. The unit must not be null, which SelectDecoders sees to by falling back to the
// empty unit record.
inline float Scale(const SConverterContext& c, float raw) { return raw * c.unit->scale + c.unit->offset; }

// x = (value - offset) / scale of the unit.
inline double Unscale(const SConverterContext& c, double value) { return (value - c.unit->offset) / c.unit->scale; }

// Rounded half away from zero, saturated to the 64-bit range; NaN gives 0.
int64_t RoundHalfAway(double x)
{
    // Caught first, because a NaN fails both the comparison below and the range tests that guard
    // an integer cast.
    if (std::isnan(x))
        return 0;
    // Half is added away from zero and the rest cut: 2.5 gives 3, -2.5 gives -3 and 2.4 gives 2.
    const double r = x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
    return SaturateToInt64(r);
}

// The integer encoders' conversion: rounded half away from zero into the signed 32-bit range,
// whose low bits the narrower layouts keep.
int32_t RoundHalfAwayToInt32(double x)
{
    // The 64-bit step keeps 3000000000 intact until the tests below bring it to 2147483647.
    const int64_t r = RoundHalfAway(x);
    if (r > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (r < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

double EcefLength(const uint8_t* p)
{
    // Three consecutive signed 32-bit integers. They are widened to double before squaring, since
    // a square no longer fits 32 signed bits from 46341 on.
    const double x = ReadLE<int32_t>(p);
    const double y = ReadLE<int32_t>(p + 4);
    const double z = ReadLE<int32_t>(p + 8);
    return std::sqrt(x * x + y * y + z * z);
}

// Block forms of the plain decoders: the same arithmetic as the per-sample routines, four values
// at a time in vector lanes where the compiler has them, packed or a record's length apart.

// How a block decoder's lanes turn raw integers into values: raw x scale + offset, and zero for
// the raw values of [reserved, reserved + 2] (all of them when `checked` is false: none reserved).
struct SLanes
{
    float scale;
    float offset;
    bool checked;
    uint32_t reserved;
};

// The value, or +0.0 where `keep` is false, without a branch.
inline float KeepOrZero(float value, bool keep)
{
    // keep turns into a mask: 0 - 1 is all ones, 0 - 0 is zero. Masking the bits, unlike
    // multiplying by 0, also clears an infinity, a NaN and the sign of a negative value.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    bits &= 0u - static_cast<uint32_t>(keep);
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

#if defined(__GNUC__)
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));
using Words4 = uint32_t __attribute__((vector_size(16)));

using Ints8 = int32_t __attribute__((vector_size(32)));

// Four and eight raw values side by side.
template <class Raw>
struct SRaws8;
// The primary template is only declared, so each raw type that DecodeLanes is built for needs its
// line below; any other fails to compile.
#define KEL_RAWS8(Raw)                                                                                                 \
    template <>                                                                                                        \
    struct SRaws8<Raw>                                                                                                 \
    {                                                                                                                  \
        using Four = Raw __attribute__((vector_size(4 * sizeof(Raw))));                                                \
        using Eight = Raw __attribute__((vector_size(8 * sizeof(Raw))));                                               \
    }
KEL_RAWS8(int8_t);
KEL_RAWS8(uint8_t);
KEL_RAWS8(int16_t);
KEL_RAWS8(uint16_t);
KEL_RAWS8(int32_t);
// Needed although the callers with this type pass no lanes: DecodeBlock names DecodeLanes<Raw>
// inside an ordinary if, so it is instantiated all the same.
KEL_RAWS8(uint32_t);
#undef KEL_RAWS8

// Raw values widened to 32 bits, as the scalar decoders widen them: packed, or `stride` apart.
template <class Raw>
inline Ints4 Widened(const uint8_t* p)
{
    if constexpr (sizeof(Raw) == 2)
    {
        // In the low half of eight, which widens in fewer steps than four on their own.
        using Halves = uint64_t __attribute__((vector_size(16)));
        // Reads exactly eight bytes, the four values asked for. The upper four lanes are zero and
        // the shuffle drops them; a load of sixteen bytes could run past the block.
        const Halves halves = {ReadLE<uint64_t>(p), 0};
        const Ints8 wide = __builtin_convertvector(reinterpret_cast<typename SRaws8<Raw>::Eight>(halves), Ints8);
        return __builtin_shufflevector(wide, wide, 0, 1, 2, 3);
    }
    else
    {
        typename SRaws8<Raw>::Four raw;
        std::memcpy(&raw, p, sizeof raw);
        return __builtin_convertvector(raw, Ints4);
    }
}
template <class Raw>
inline Ints4 Widened(const uint8_t* p, size_t stride)
{
    // Values that lie a stride apart are read one by one. The cast extends signed types with their
    // sign and unsigned ones with zeros, as the packed form does.
    return Ints4{static_cast<int32_t>(ReadLE<Raw>(p)), static_cast<int32_t>(ReadLE<Raw>(p + stride)),
                 static_cast<int32_t>(ReadLE<Raw>(p + 2 * stride)), static_cast<int32_t>(ReadLE<Raw>(p + 3 * stride))};
}

inline void StoreLanes(const SLanes& lanes, Ints4 raw, float* out)
{
    Floats4 v = __builtin_convertvector(raw, Floats4) * lanes.scale + lanes.offset;
    if (lanes.checked)
    {
        // raw - reserved > 2 unsigned, as a signed comparison of both sides moved by 2^31.
        const Ints4 moved = reinterpret_cast<Ints4>(reinterpret_cast<Words4>(raw) + (0x80000000u - lanes.reserved));
        // A lane comparison gives all ones or zero, so the AND does for four values what
        // KeepOrZero does for one.
        v = reinterpret_cast<Floats4>(reinterpret_cast<Ints4>(v) & (moved > std::numeric_limits<int32_t>::min() + 2));
    }
    std::memcpy(out, &v, sizeof v);
}

// The values of a block of at least four, a quad at a time; the last quad ends at the block's
// end, so a count that is not a multiple of four has some values written twice, the same way.
template <class Raw>
void DecodeLanes(const uint8_t* first, size_t stride, size_t count, float* out, const SLanes& lanes)
{
    // With fewer than four values this pointer and the next would lie before the block, so the
    // caller must check the count. For 10 values the last quad covers 6 to 9.
    float* const lastOut = out + (count - 4);
    const uint8_t* const lastIn = first + (count - 4) * stride;
    // Only packed values can be loaded whole; any other stride needs the gathering form of
    // Widened.
    if (stride == sizeof(Raw))
    {
        // The condition leaves at least nine values, so a load of eight stays inside the block.
        // With 10 values one round writes 0 to 7, and the final quad 6 to 9.
        for (; out + 4 < lastOut; first += 8 * sizeof(Raw), out += 8)
        {
            // Eight widened in one go: the halves of one load.
            typename SRaws8<Raw>::Eight raw;
            std::memcpy(&raw, first, sizeof raw);
            const Ints8 wide = __builtin_convertvector(raw, Ints8);
            StoreLanes(lanes, __builtin_shufflevector(wide, wide, 0, 1, 2, 3), out);
            StoreLanes(lanes, __builtin_shufflevector(wide, wide, 4, 5, 6, 7), out + 4);
        }
        // For exactly 8 values the loop above does not run: one quad is written here and the other
        // by the final store.
        for (; out < lastOut; first += 4 * sizeof(Raw), out += 4)
            StoreLanes(lanes, Widened<Raw>(first), out);
        StoreLanes(lanes, Widened<Raw>(lastIn), lastOut);
    }
    else
    {
        for (; out < lastOut; first += 4 * stride, out += 4)
            StoreLanes(lanes, Widened<Raw>(first, stride), out);
        StoreLanes(lanes, Widened<Raw>(lastIn, stride), lastOut);
    }
}
// The vector loads take the bytes as they lie, which suits the little-endian samples only where
// memory has the same order.
constexpr bool kLanes = std::endian::native == std::endian::little;
#else
constexpr bool kLanes = false;
// Lets DecodeBlock compile without the vector extensions; with kLanes false the call is not made.
template <class Raw>
void DecodeLanes(const uint8_t*, size_t, size_t, float*, const SLanes&)
{
}
#endif

// Packed values [i, i + kRun) through local copies: no aliasing between input and output and a
// known trip count, so the loop vectorises.
template <size_t kRun, class Raw, class Convert>
inline void DecodeRunOf(const uint8_t* first, size_t i, float* out, Convert convert)
{
    // Copying into local arrays also frees the input from any alignment that Raw would need.
    Raw raw[kRun];
    float values[kRun];
    std::memcpy(raw, first + i * sizeof(Raw), sizeof(raw));
    for (size_t k = 0; k < kRun; ++k)
        values[k] = convert(FromLE(raw[k]));
    std::memcpy(out + i, values, sizeof(values));
}
// `lanes` null: no lane form (the values are not raw integers x scale + offset in float).
template <class Raw, class Convert>
void DecodeBlock(const uint8_t* first, size_t stride, size_t count, float* out, Convert convert,
                 const SLanes* lanes = nullptr)
{
    // Below four values a quad would reach outside the block, so these take the scalar path even
    // when lanes are given.
    if (kLanes && lanes != nullptr && count >= 4)
    {
        DecodeLanes<Raw>(first, stride, count, out, *lanes);
        return;
    }
    size_t i = 0;
    // Packed values go in runs of 16, then at most one run of 8 and one of 4, and up to three
    // singles: 31 = 16 + 8 + 4 + 3.
    if (stride == sizeof(Raw))
    {
        for (; i + 16 <= count; i += 16)
            DecodeRunOf<16, Raw>(first, i, out, convert);
        // Blocks are often of 10 or 20 values: their tails in shorter runs.
        if (i + 8 <= count)
        {
            DecodeRunOf<8, Raw>(first, i, out, convert);
            i += 8;
        }
        if (i + 4 <= count)
        {
            DecodeRunOf<4, Raw>(first, i, out, convert);
            i += 4;
        }
    }
    // Takes the rest of a packed block, or the whole of one whose values lie further apart.
    for (; i < count; ++i)
        out[i] = convert(ReadLE<Raw>(first + i * stride));
}

void BlockS16(const SConverterContext& c, const uint8_t* first, size_t stride, size_t count, float* out)
{
    const float scale = c.unit->scale;
    const float offset = c.unit->offset;
    // The raw value is widened with its sign before the comparison, so the reserved bound must be
    // too: it becomes 0xFFFFCFFD, while BlockU16 compares with plain 0xCFFD.
    const SLanes lanes{scale, offset, true, static_cast<uint32_t>(static_cast<int16_t>(0xCFFD))};
    DecodeBlock<int16_t>(
        first, stride, count, out,
        [=](int16_t raw) {
            const float v = static_cast<float>(raw) * scale + offset;
            return KeepOrZero(v, !IsReservedSample16(static_cast<uint16_t>(raw)));
        },
        &lanes);
}
void BlockU16(const SConverterContext& c, const uint8_t* first, size_t stride, size_t count, float* out)
{
    const float scale = c.unit->scale;
    const float offset = c.unit->offset;
    const SLanes lanes{scale, offset, true, 0xCFFDu};
    DecodeBlock<uint16_t>(
        first, stride, count, out,
        [=](uint16_t raw) {
            const float v = static_cast<float>(raw) * scale + offset;
            return KeepOrZero(v, !IsReservedSample16(raw));
        },
        &lanes);
}
void BlockS32(const SConverterContext& c, const uint8_t* first, size_t stride, size_t count, float* out)
{
    const float scale = c.unit->scale;
    const float offset = c.unit->offset;
    const SLanes lanes{scale, offset, true, 0xFFFFCFFDu};
    DecodeBlock<int32_t>(
        first, stride, count, out,
        [=](int32_t raw) {
            const float v = static_cast<float>(raw) * scale + offset;
            // The unsigned difference is 0, 1 or 2 for the three reserved values; a smaller raw
            // value wraps to a large one and is kept.
            return KeepOrZero(v, static_cast<uint32_t>(raw) - 0xFFFFCFFDu > 2u);
        },
        &lanes);
}
void BlockU32(const SConverterContext& c, const uint8_t* first, size_t stride, size_t count, float* out)
{
    // In double, as in DecodeU32: a float could round raw values above 2^24 before they are
    // scaled. The lanes calculate in float, so none are passed.
    const double scale = c.unit->scale;
    const double offset = c.unit->offset;
    DecodeBlock<uint32_t>(first, stride, count, out, [=](uint32_t raw) {
        const float v = static_cast<float>(scale * raw + offset);
        return KeepOrZero(v, raw - 0xFFFFCFFDu > 2u);
    });
}
void BlockS8(const SConverterContext& c, const uint8_t* first, size_t stride, size_t count, float* out)
{
    const float scale = c.unit->scale;
    const float offset = c.unit->offset;
    // Eight-bit samples have no reserved values, so the lanes skip the masking.
    const SLanes lanes{scale, offset, false, 0};
    DecodeBlock<int8_t>(
        first, stride, count, out, [=](int8_t raw) { return static_cast<float>(raw) * scale + offset; }, &lanes);
}
void BlockU8(const SConverterContext& c, const uint8_t* first, size_t stride, size_t count, float* out)
{
    const float scale = c.unit->scale;
    const float offset = c.unit->offset;
    const SLanes lanes{scale, offset, false, 0};
    DecodeBlock<uint8_t>(
        first, stride, count, out, [=](uint8_t raw) { return static_cast<float>(raw) * scale + offset; }, &lanes);
}
void BlockF32(const SConverterContext& c, const uint8_t* first, size_t stride, size_t count, float* out)
{
    const float scale = c.unit->scale;
    const float offset = c.unit->offset;
    // Reads the sample as an integer to test its exponent bits directly. No lanes are passed,
    // since StoreLanes would convert these bits as if they were a whole number.
    DecodeBlock<uint32_t>(first, stride, count, out, [=](uint32_t bits) {
        float raw;
        std::memcpy(&raw, &bits, sizeof(raw));
        // An all-ones exponent is an infinity or a NaN.
        return KeepOrZero(raw * scale + offset, (bits & 0x7F800000u) != 0x7F800000u);
    });
}
// Any other decoder, one indirect call per value.
void BlockGeneric(const SConverterContext& c, const uint8_t* first, size_t stride, size_t count, float* out)
{
    for (size_t i = 0; i < count; ++i)
    {
        // A fresh status for each value, then dropped: a caller sees just the decoder's fallback,
        // such as -10 for a reserved gear sample. The context must have a float decoder.
        uint32_t status = 0;
        out[i] = c.floatDecoder(c, first + i * stride, status);
    }
}

BlockDecoder BlockDecoderFor(FloatDecoder decoder)
{
    // The choice goes by the decoder and not by the data type, because a packet field may have
    // replaced the type's decoder. A null decoder gives a null block decoder.
    if (decoder == nullptr)
        return nullptr;
    if (decoder == DecodeS16)
        return BlockS16;
    if (decoder == DecodeU16)
        return BlockU16;
    if (decoder == DecodeS32)
        return BlockS32;
    if (decoder == DecodeU32)
        return BlockU32;
    if (decoder == DecodeS8)
        return BlockS8;
    if (decoder == DecodeU8)
        return BlockU8;
    if (decoder == DecodeF32)
        return BlockF32;
    return BlockGeneric;
}

// Bytes read from the value position by the routines of the packet fields; the routines of the
// plain data types read exactly their type's size.
int FloatDecoderReach(FloatDecoder d)
{
    // A figure is the offset of the last field read plus its size: DecodeEcefSpeed takes three
    // integers from byte 28, so 28 + 12 = 40. When a decoder comes to read further, its figure
    // must grow too, or SelectDecoders would accept samples that end before the field.
    if (d == DecodeLow12Bits || d == DecodeHigh4Bits)
        return 2;
    if (d == DecodeFlagAt2)
        return 3;
    if (d == DecodeBit17 || d == DecodeDeg7 || d == DecodeMillimetres || d == DecodeRaceTimingPosition ||
        d == DecodeReceiverPosAccuracy || d == DecodeReceiverSpeedAccuracy)
        return 4;
    if (d == DecodeRaceTimingLapTime || d == DecodeRaceTimingLapCount)
        return 8;
    if (d == DecodeEcefLatitude || d == DecodeEcefLongitude || d == DecodeEcefHeight)
        return 28;
    if (d == DecodeNavSolPosAccuracy)
        return 32;
    if (d == DecodeEcefSpeed)
        return 40;
    if (d == DecodeNavSolSpeedAccuracy)
        return 48;
    if (d == DecodeNavSolSpeed)
        return 52;
    if (d == DecodePvtPosAccuracy)
        return 56;
    if (d == DecodePvtSpeed)
        return 72;
    if (d == DecodePvtSpeedAccuracy)
        return 80;
    return 0; // DecodeNothing, DecodeZero
}
int TextFormatterReach(TextFormatter f)
{
    // A formatter missing from these lists counts 0 and adds nothing to the type's size, so one
    // that reads beyond it has to be listed.
    if (f == FormatDeg7Latitude || f == FormatDeg7Longitude || f == FormatMillimetres || f == FormatOdometerTime ||
        f == FormatTimeAt0 || f == FormatRaceTimingPosition || f == FormatRaceTimingGapFront)
        return 4;
    if (f == FormatTimeAt4 || f == FormatRaceTimingLapTime || f == FormatRaceTimingToGo ||
        f == FormatRaceTimingGapFirst || f == FormatRaceTimingGapRear || f == FormatRaceTimingBestDiff ||
        f == FormatRaceTimingPrevDiff)
        return 8;
    if (f == FormatEcefLatitude || f == FormatEcefLongitude || f == FormatEcefHeight)
        return 28;
    return 0; // FormatNone, FormatFloatSample (its decoder is counted), FormatDoubleSample
}

// Unit, value offset and width stay as they are. The text formatter becomes FormatNone and not
// null, so FormatValueText still has something to call.
void ClearRoutines(SConverterContext& context)
{
    context.floatDecoder = nullptr;
    context.doubleDecoder = nullptr;
    context.statusFormatter = nullptr;
    context.encoder = nullptr;
    context.blockDecoder = nullptr;
    context.blockInt16 = 0;
    context.textFormatter = FormatNone;
}

// Bytes from the value position that the context's routines read; 0 without routines.
int GetContextReach(const SConverterContext& context, int dataType, int fieldOffset)
{
    // The type's own size is the minimum, and the decoder and formatter can only raise it.
    int reach = GetSampleTypeSize(dataType);
    if (context.floatDecoder != nullptr)
        reach = std::max(reach, FloatDecoderReach(context.floatDecoder));
    if (context.textFormatter != nullptr)
        reach = std::max(reach, TextFormatterReach(context.textFormatter));
    // Without routines nothing is read, so a sample of whatever size passes the check.
    if (context.floatDecoder == nullptr && context.doubleDecoder == nullptr && context.textFormatter == FormatNone)
        return 0;
    // The reach counts from the field, so its place in the packet is added: 4 bytes at offset 10
    // need a sample of 14.
    return fieldOffset + reach;
}

} // namespace

// 0 means that no size is known: FillInvalidSample then writes nothing, and the reach of a packet
// field comes from its routines alone.
int GetSampleTypeSize(int dataType)
{
    switch (dataType)
    {
    case kSMPL_FMT_S8:
    case kSMPL_FMT_U8:
    case kSMPL_FMT_BITFIELD_8: return 1;
    case kSMPL_FMT_S16:
    case kSMPL_FMT_U16:
    case kSMPL_FMT_GEAR:
    case kSMPL_FMT_F16: return 2;
    case kSMPL_FMT_S32:
    case kSMPL_FMT_U32:
    case kSMPL_FMT_FLOAT:
    case kSMPL_FMT_TGIRO:
    case kSMPL_FMT_KEL_LATLON:
    case kSMPL_FMT_TDIFF:
    case kSMPL_FMT_SM32:
    case kSMPL_FMT_GPS_HOUR:
    case kSMPL_FMT_GPS_DATE: return 4;
    case kSMPL_FMT_GPS_TIME: return 6;
    case kSMPL_FMT_STR_CODE_2_6:
    case kSMPL_FMT_LAP_1G:
    case kSMPL_FMT_TRAMA_CAN:
    case kSMPL_FMT_STR_8:
    case kSMPL_FMT_F64: return 8;
    case KSMPL_FMT_TOTAL_ODOMETER:
    case kSMPL_FMT_RESETTABLE_ODOMETER:
    case kSMPL_FMT_RACE_TIMING_LAPTIME:
    case kSMPL_FMT_RACE_TIMING_GAP:
    case kSMPL_FMT_RACE_TIMING_PERSONAL:
    case kSMPL_FMT_ROLL_TIME: return 12;
    case kSMPL_FMT_LAP_2G_v3: return 20;
    case kSMPL_FMT_LAP_2G: return 28;
    case kSMPL_FMT_STR_CODE_2_30:
    case kSMPL_FMT_LAP_2G_v2: return 32;
    case kSMPL_FMT_DATA_ORA: return 36;
    case kSMPL_FMT_GPS_UBX: return 52;
    case kSMPL_FMT_GPS_KEL: return 56;
    case kSMPL_FMT_BEST_TIME: return 60;
    case kSMPL_FMT_GPS_SV_INFO: return 64;
    case kSMPL_FMT_GPS_KEL_v2: return 100;
    default: return 0; // 14, 23, 34, 41 and unlisted codes
    }
}

// ---- Plain numeric decoders ----

float DecodeS32(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    const uint32_t raw = ReadLE<uint32_t>(value);
    // The reserved values are ordinary numbers too, so they must be caught before scaling:
    // 0xFFFFCFFE would otherwise come out as -12290 times the scale.
    if (const uint32_t flag = ReservedStatus32(raw))
    {
        status |= flag;
        return 0.0f;
    }
    return Scale(c, static_cast<float>(static_cast<int32_t>(raw)));
}

float DecodeS16(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    const uint16_t raw = ReadLE<uint16_t>(value);
    // As signed numbers the three reserved values are -12291 to -12289, which therefore cannot
    // occur as measured values.
    if (const uint32_t flag = ReservedStatus16(raw))
    {
        status |= flag;
        return 0.0f;
    }
    return Scale(c, static_cast<float>(static_cast<int16_t>(raw)));
}

// Leaves the status alone, as eight bits have no reserved value: 0xFF is simply raw -1.
float DecodeS8(const SConverterContext& c, const uint8_t* value, uint32_t&)
{
    return Scale(c, static_cast<float>(static_cast<int8_t>(value[0])));
}

// The raw field, with the reserved values of an unsigned 32-bit sample, times `factor`.
static inline float DecodeScaledU32(const SConverterContext& c, const uint8_t* value, uint32_t& status, double factor)
{
    const uint32_t raw = ReadLE<uint32_t>(value);
    if (const uint32_t flag = ReservedStatus32(raw))
    {
        status |= flag;
        return 0.0f;
    }
    // Evaluated from the left in double, so the factor applies before the unit: raw 25 with factor
    // 10, scale 0.001 and offset 0 gives 0.25.
    return static_cast<float>(raw * factor * c.unit->scale + c.unit->offset);
}

float DecodeU32(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    return DecodeScaledU32(c, value, status, 1.0);
}

float DecodeU16(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    // Read as unsigned, the reserved values are 53245 to 53247; larger raw values are data again.
    const uint16_t raw = ReadLE<uint16_t>(value);
    if (const uint32_t flag = ReservedStatus16(raw))
    {
        status |= flag;
        return 0.0f;
    }
    return Scale(c, static_cast<float>(raw));
}

float DecodeU8(const SConverterContext& c, const uint8_t* value, uint32_t&)
{
    return Scale(c, static_cast<float>(value[0]));
}

float DecodeF32(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    const float raw = ReadLE<float>(value);
    if (const uint32_t flag = NonFiniteStatus(raw))
    {
        status |= flag;
        return 0.0f;
    }
    return Scale(c, raw);
}

float DecodeF16(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    const uint16_t raw = ReadLE<uint16_t>(value);
    // The two infinities serve as markers and must be tested before the general exponent test,
    // which would report both as merely invalid. 0xFC00 is also what FillInvalidSample writes.
    if (raw == 0x7C00)
    {
        status |= kSampleStatusOverflow | kSampleStatusInvalid;
        return 0.0f;
    }
    if (raw == 0xFC00)
    {
        status |= kSampleStatusNoData;
        return 0.0f;
    }
    // A NaN half is no value either.
    if ((raw & 0x7C00) == 0x7C00)
    {
        status |= kSampleStatusInvalid;
        return 0.0f;
    }
    return Scale(c, HalfToFloat(raw));
}

float DecodeF64AsFloat(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    const double raw = ReadLE<double>(value);
    if (const uint32_t flag = NonFiniteStatus(raw))
    {
        status |= flag;
        return 0.0f;
    }
    const float narrow = static_cast<float>(raw);
    // A finite double beyond the float range narrows to an infinity: no value.
    if (std::isinf(narrow))
    {
        // 1e39, for instance, is finite as a double but not as a float. DecodeF64 still returns
        // it.
        status |= kSampleStatusOverflow;
        return 0.0f;
    }
    return Scale(c, narrow);
}

double DecodeF64(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    const double raw = ReadLE<double>(value);
    if (const uint32_t flag = NonFiniteStatus(raw))
    {
        status |= flag;
        return 0.0;
    }
    // Stays in double to the end, so DecodeDoubleValue gets the digits that DecodeF64AsFloat
    // drops.
    return static_cast<double>(c.unit->scale) * raw + static_cast<double>(c.unit->offset);
}

// For types whose content is shown as text. As the status stays 0, DecodeFloatValue succeeds with
// 0, whereas DecodeNothing makes it fail.
float DecodeZero(const SConverterContext&, const uint8_t*, uint32_t&) { return 0.0f; }

// Takes the number at the head of a string sample as it stands, without unit or reserved values.
float DecodeRawS16(const SConverterContext&, const uint8_t* value, uint32_t&)
{
    return static_cast<float>(ReadLE<int16_t>(value));
}

float DecodeGear(const SConverterContext&, const uint8_t* value, uint32_t& status)
{
    const uint16_t raw = ReadLE<uint16_t>(value);
    if (const uint32_t flag = ReservedStatus16(raw))
    {
        status |= flag;
        // -10 is also the lowest gear returned below, so only the status tells a reserved sample
        // from a real one. No unit is applied in either case.
        return -10.0f;
    }
    const int16_t code = static_cast<int16_t>(raw);
    return static_cast<float>(code < -10 ? -10 : code);
}

float DecodeGearString(const SConverterContext&, const uint8_t* value, uint32_t&)
{
    // The character after the 16-bit number decides: '3' gives 3, N gives 0 and R gives -1. The
    // number itself counts only when the character is none of these.
    const char c = static_cast<char>(value[2]);
    if (c >= '0' && c <= '9')
        return static_cast<float>(c - '0');
    if (c == 'N')
        return 0.0f;
    if (c == 'R')
        return -1.0f;
    return static_cast<float>(ReadLE<int16_t>(value));
}

float DecodeBitfield(const SConverterContext& c, const uint8_t* value, uint32_t&)
{
    // The numbers (1 = lowest) of the set bits as decimal digits, ascending from the left.
    const uint8_t bits = value[0];
    // Bits 0, 2 and 3 set give the digits 1, 3, 4 and so 134. The largest result, 12345678, is
    // still exact in a float.
    uint32_t number = 0;
    for (int bit = 0; bit < 8; ++bit)
    {
        if (bits & (1u << bit))
            number = number * 10 + static_cast<uint32_t>(bit + 1);
    }
    return Scale(c, static_cast<float>(number));
}

float DecodeLow12Bits(const SConverterContext&, const uint8_t* value, uint32_t&)
{
    // Shares its word with DecodeHigh4Bits: 0x5123 gives 291 here and 5 there.
    return static_cast<float>(ReadLE<uint16_t>(value) & 0x0FFFu);
}

float DecodeHigh4Bits(const SConverterContext&, const uint8_t* value, uint32_t&)
{
    return static_cast<float>(ReadLE<uint16_t>(value) >> 12);
}

float DecodeFlagAt2(const SConverterContext&, const uint8_t* value, uint32_t&) { return (value[2] & 1u) ? 1.0f : 0.0f; }

float DecodeBit17(const SConverterContext&, const uint8_t* value, uint32_t&)
{
    // Bit 17 sits in byte 2, but the whole word is read, hence the reach of 4.
    return (ReadLE<uint32_t>(value) >> 17) & 1u ? 1.0f : 0.0f;
}

// ---- GPS fields ----

float DecodeNavSolSpeed(const SConverterContext& c, const uint8_t* value, uint32_t&)
{
    // Only fixKind is copied and the rest stays zero, so if IsGpsSampleWithoutFix comes to look at
    // another field, that field must be copied here as well.
    SGpsRawSample fix{};
    fix.fixKind = value[offsetof(SGpsRawSample, fixKind)];
    // Without a fix, or with fewer than four satellites, the result is a plain 0: no unit offset
    // is added and no flag is set.
    if (IsGpsSampleWithoutFix(fix) || value[offsetof(SGpsRawSample, satellites)] < 4)
        return 0.0f;
    // cm/s to km/h.
    const double speed = EcefLength(value + 32) * 0.036;
    return static_cast<float>(speed * c.unit->scale + c.unit->offset);
}

float DecodeEcefSpeed(const SConverterContext& c, const uint8_t* value, uint32_t&)
{
    // The receiver gives cm/s; the unit row of GPS speed is based on km/h.
    const double speed = EcefLength(value + 28) * 0.036;
    return static_cast<float>(speed * c.unit->scale + c.unit->offset);
}

float DecodePvtSpeed(const SConverterContext& c, const uint8_t* value, uint32_t&)
{
    // The factor is a tenth of the one for cm/s, so it takes mm/s to km/h: raw 10000 gives 36.
    const double speed = ReadLE<int32_t>(value + 68) * 0.0036;
    return static_cast<float>(speed * c.unit->scale + c.unit->offset);
}

float DecodeNavSolPosAccuracy(const SConverterContext& c, const uint8_t* value, uint32_t&)
{
    // The same factor of 10 as in DecodeReceiverPosAccuracy, but the field is taken without a test
    // for reserved values.
    const double accuracy = ReadLE<uint32_t>(value + 28) * 10.0;
    return static_cast<float>(accuracy * c.unit->scale + c.unit->offset);
}

float DecodePvtPosAccuracy(const SConverterContext& c, const uint8_t* value, uint32_t&)
{
    // The mean of two neighbouring fields, added as doubles because 4000000000 + 1000000000 would
    // not fit 32 bits.
    const double sum = static_cast<double>(ReadLE<uint32_t>(value + 48)) + ReadLE<uint32_t>(value + 52);
    return static_cast<float>(sum * 0.5 * c.unit->scale + c.unit->offset);
}

float DecodeNavSolSpeedAccuracy(const SConverterContext& c, const uint8_t* value, uint32_t&)
{
    // Raw 50 here and raw 500 in DecodePvtSpeedAccuracy both give 0.5 before the unit applies.
    const double accuracy = ReadLE<uint32_t>(value + 44) * 0.01;
    return static_cast<float>(accuracy * c.unit->scale + c.unit->offset);
}

float DecodePvtSpeedAccuracy(const SConverterContext& c, const uint8_t* value, uint32_t&)
{
    const double accuracy = ReadLE<uint32_t>(value + 76) * 0.001;
    return static_cast<float>(accuracy * c.unit->scale + c.unit->offset);
}

float DecodeReceiverPosAccuracy(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    // Unlike the packet variants, this field stands at the value itself and goes through the
    // shared helper, so reserved values raise a flag.
    return DecodeScaledU32(c, value, status, 10.0);
}

float DecodeReceiverSpeedAccuracy(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    return DecodeScaledU32(c, value, status, 0.01);
}

float DecodeEcefLatitude(const SConverterContext&, const uint8_t* value, uint32_t&)
{
    double geodetic[3];
    // Each of the three position decoders runs the whole conversion and keeps one of its results.
    // Latitude and longitude ignore the unit, while the height applies it.
    EcefToGeodeticAt(value, geodetic);
    return static_cast<float>(geodetic[0]);
}

float DecodeEcefLongitude(const SConverterContext&, const uint8_t* value, uint32_t&)
{
    double geodetic[3];
    EcefToGeodeticAt(value, geodetic);
    return static_cast<float>(geodetic[1]);
}

float DecodeEcefHeight(const SConverterContext& c, const uint8_t* value, uint32_t&)
{
    double geodetic[3];
    EcefToGeodeticAt(value, geodetic);
    return static_cast<float>(geodetic[2] * c.unit->scale + c.unit->offset);
}

float DecodeDeg7(const SConverterContext&, const uint8_t* value, uint32_t&)
{
    // Raw 451234567 is 45.1234567 degrees in double; narrowing to float then loses the last
    // digits.
    return static_cast<float>(ReadLE<int32_t>(value) * 1e-7);
}

float DecodeMillimetres(const SConverterContext& c, const uint8_t* value, uint32_t&)
{
    return static_cast<float>(ReadLE<int32_t>(value) * 0.001 * c.unit->scale + c.unit->offset);
}

// ---- Race-timing fields: bit fields of word 0 (at the value) and word 1 (4 bytes later) ----

float DecodeRaceTimingPosition(const SConverterContext&, const uint8_t* value, uint32_t& status)
{
    // Seven bits, so 0 to 127, of which the top two are reported as errors and the others returned
    // unscaled.
    const uint32_t p = Bits(Word(value, 0), 11, 17);
    if (p == 126 || p == 127)
    {
        status |= kSampleStatusError;
        return 0.0f;
    }
    return static_cast<float>(p);
}

float DecodeRaceTimingLapTime(const SConverterContext&, const uint8_t* value, uint32_t& status)
{
    const uint32_t s = Bits(Word(value, 0), 20, 30);
    const uint32_t ms = Bits(Word(value, 1), 0, 9);
    // An error code in either half voids the whole time.
    if (s == 2046 || s == 2047 || ms == 1023)
    {
        status |= kSampleStatusError;
        return 0.0f;
    }
    // In hundredths of a second, with the last millisecond digit cut: 83 s and 456 ms give 8345.
    return static_cast<float>(100 * s + ms / 10);
}

float DecodeRaceTimingLapCount(const SConverterContext&, const uint8_t* value, uint32_t& status)
{
    // These ten bits lie directly above the milliseconds that DecodeRaceTimingLapTime takes from
    // the same word.
    const uint32_t n = Bits(Word(value, 1), 10, 19);
    if (n == 1000 || n == 1023)
    {
        status |= kSampleStatusError;
        return 0.0f;
    }
    return static_cast<float>(n);
}

// Makes DecodeFloatValue fail for each record, while DecodeFloatRaw, which ignores the status,
// still gives 0.
float DecodeNothing(const SConverterContext&, const uint8_t*, uint32_t& status)
{
    status |= kSampleStatusError;
    return 0.0f;
}

// ---- Encoders ----

bool IsGearMeasure(FID code)
{
    // The gear can be a PHI of its own or an OBJ under the code PHI; SelectDecoders uses this to
    // tell gear strings from other coded strings.
    return FidPhi(code) == FID_PHI_GEAR || (FidPhi(code) == FID_PHI_CODE && FidObj(code) == FID_OBJ_GEAR);
}

// Like the encoders below, leaves raw untouched when size is not that of its layout, so a caller
// cannot count on bytes having been written.
void EncodeInt32(const SConverterContext& c, double value, uint8_t* raw, int size)
{
    if (size == 4)
        WriteLE(raw, static_cast<int32_t>(RoundHalfAwayToInt32(Unscale(c, value))));
}

void EncodeInt16(const SConverterContext& c, double value, uint8_t* raw, int size)
{
    // Serves the unsigned layout too: 40000 is stored as 0x9C40, which DecodeU16 reads back as
    // 40000. Past 16 bits the value wraps, so 70000 is stored as 4464.
    if (size == 2)
        WriteLE(raw, static_cast<int16_t>(RoundHalfAwayToInt32(Unscale(c, value))));
}

void EncodeInt8(const SConverterContext& c, double value, uint8_t* raw, int size)
{
    if (size == 1)
        WriteLE(raw, static_cast<int8_t>(RoundHalfAwayToInt32(Unscale(c, value))));
}

void EncodeU32(const SConverterContext& c, double value, uint8_t* raw, int size)
{
    // Rounds in 64 bits, since 3000000000 fits this layout but RoundHalfAwayToInt32 would clamp it
    // to 2147483647.
    if (size == 4)
        WriteLE(raw, static_cast<uint32_t>(static_cast<uint64_t>(RoundHalfAway(Unscale(c, value)))));
}

void EncodeF32(const SConverterContext& c, double value, uint8_t* raw, int size)
{
    if (size == 4)
        WriteLE(raw, static_cast<float>(Unscale(c, value)));
}

void EncodeF64(const SConverterContext& c, double value, uint8_t* raw, int size)
{
    if (size == 8)
        WriteLE(raw, Unscale(c, value));
}

void EncodeF16(const SConverterContext& c, double value, uint8_t* raw, int size)
{
    if (size == 2)
        WriteLE(raw, FloatToHalf(static_cast<float>(Unscale(c, value))));
}

void EncodeGearString(const SConverterContext&, double value, uint8_t* raw, int size)
{
    if (size != 8)
        return;
    // Cut and not rounded, and without the unit, to match DecodeGearString: 2.9 is stored as gear
    // 2.
    const int64_t g = SaturateToInt64(std::trunc(value));
    // Bytes 3 to 7 are not written below, so clearing keeps old buffer content out of the sample.
    std::memset(raw, 0, 8);
    WriteLE(raw, static_cast<int16_t>(g));
    // Stays zero for gears above 9 or below -1; DecodeGearString then falls back to the number in
    // bytes 0 and 1.
    char c = '\0';
    if (g == 0)
        c = 'N';
    else if (g == -1)
        c = 'R';
    else if (g >= 1 && g <= 9)
        c = static_cast<char>('0' + g);
    raw[2] = static_cast<uint8_t>(c);
}

void EncodeBitfield(const SConverterContext& c, double value, uint8_t* raw, int size)
{
    if (size != 1)
        return;
    const double x = std::trunc(Unscale(c, value));
    // Phrased so that a NaN fails as well. The upper bound leaves eight decimal digits, one per
    // bit, and keeps the cast below in range.
    if (!(x >= 0.0 && x < 1e8))
        return;
    uint32_t digits = static_cast<uint32_t>(x);
    uint8_t bits = 0;
    for (int bit = 0; bit < 8; ++bit, digits /= 10)
    {
        // The decimal digits are read as binary ones: 101 sets bits 0 and 2. DecodeBitfield shows
        // that same byte as 13, the numbers of its set bits.
        const uint32_t digit = digits % 10;
        // Returns before raw[0] is written, so a value with a digit such as 2 leaves the old
        // sample in place.
        if (digit > 1)
            return;
        bits |= static_cast<uint8_t>(digit << bit);
    }
    raw[0] = bits;
}

// raw must have room for the full size of the data type. The patterns are picked so that the
// decoders of the 16- and 32-bit integers, the floats and the doubles raise a status.
void FillInvalidSample(uint8_t* raw, int dataType)
{
    switch (dataType)
    {
    case kSMPL_FMT_S32:
    // -12290 is 0xFFFFCFFE, which ReservedStatus32 reports as no data; 0xCFFE below is its 16-bit
    // form.
    case kSMPL_FMT_U32: WriteLE(raw, static_cast<int32_t>(-12290)); return;
    case kSMPL_FMT_S16:
    case kSMPL_FMT_U16:
    case kSMPL_FMT_GEAR: WriteLE(raw, static_cast<uint16_t>(0xCFFE)); return;
    case kSMPL_FMT_S8:
    case kSMPL_FMT_U8:
    case kSMPL_FMT_BITFIELD_8: raw[0] = 0xFF; return;
    // Negative infinity, which DecodeF32 reports as an overflow.
    case kSMPL_FMT_FLOAT: WriteLE(raw, static_cast<uint32_t>(0xFF800000u)); return;
    case kSMPL_FMT_F16: WriteLE(raw, static_cast<uint16_t>(0xFC00)); return;
    // A quiet NaN, which both double decoders report as invalid.
    case kSMPL_FMT_F64: WriteLE(raw, static_cast<uint64_t>(0x7FF8000000000000ull)); return;
    default: std::memset(raw, 0xFF, static_cast<size_t>(GetSampleTypeSize(dataType))); return;
    }
}

// ---- binary16 ----

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // The sign moves from bit 31 to bit 15. The exponent shrinks from 8 bits to 5 and the mantissa
    // from 23 to 10.
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFF)
    {
        // Infinity stays infinity; a NaN keeps the top of its payload, made non-zero when the cut
        // would empty it and turn the NaN into an infinity.
        uint32_t payload = mantissa >> 13;
        if (mantissa != 0 && payload == 0)
            payload = 0x200u;
        return static_cast<uint16_t>(sign | 0x7C00u | payload);
    }
    // Replaces the bias 127 by 15: 1.0 has exponent 127, so e is 15 and the result 0x3C00.
    const int e = static_cast<int>(exponent) - 127 + 15;
    // 65504 itself has mantissa 0x7FE000 and becomes 0x7BFF. Without the second test, slightly
    // larger values would be cut back to it instead of becoming an infinity.
    if (e >= 31 || (e == 30 && mantissa > 0x7FE000u)) // above 65504, even by less than one unit
        return static_cast<uint16_t>(sign | 0x7C00u);
    if (e <= 0)
    {
        // Subnormal half (or zero): the implicit bit joins the mantissa, which is cut, not rounded.
        if (e < -10)
            return sign;
        // The shift runs from 14 to 24. 2^-24 has e = -9, so 0x800000 is shifted by 23 and gives
        // 1, the smallest half. The return above also keeps tiny values from asking for a shift of
        // 32 or more.
        const uint32_t full = mantissa | 0x800000u;
        return static_cast<uint16_t>(sign | (full >> (14 - e)));
    }
    // The low 13 mantissa bits are cut, which rounds towards zero: 0.1 becomes 0x2E66.
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(e) << 10) | (mantissa >> 13));
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0x1F)
    {
        // The exponent stays all ones and the payload moves up unchanged, so an infinity stays one
        // and a NaN stays a NaN.
        bits = sign | 0x7F800000u | (mantissa << 13);
    }
    else if (exponent == 0)
    {
        if (mantissa == 0)
        {
            bits = sign;
        }
        else
        {
            // Normalise the subnormal: exact in single precision.
            int e = -1;
            // Shifts until the leading one reaches bit 10. The smallest half, 1, takes ten rounds,
            // so e is 9 and the new exponent 103, which is 2^-24. A zero mantissa would loop
            // forever, hence the branch above.
            do
            {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400u) == 0);
            bits = sign | static_cast<uint32_t>(127 - 15 - e) << 23 | (mantissa & 0x3FFu) << 13;
        }
    }
    else
    {
        // The bias goes from 15 back to 127: 0x3C00 has exponent 15, which becomes 127, so the
        // value is 1.0.
        bits = sign | (exponent - 15 + 127) << 23 | mantissa << 13;
    }
    float out;
    std::memcpy(&out, &bits, sizeof(out));
    return out;
}

// ---- Members of the family without a caller ----

int IsStatusS16(int16_t value, uint32_t& status)
{
    const uint32_t flag = ReservedStatus16(static_cast<uint16_t>(value));
    // ORed in, so flags from earlier samples pile up in status; the return value speaks for this
    // sample alone.
    status |= flag;
    return flag != 0 ? 1 : 0;
}

int IsStatusS32(int32_t value, uint32_t& status)
{
    const uint32_t flag = ReservedStatus32(static_cast<uint32_t>(value));
    status |= flag;
    return flag != 0 ? 1 : 0;
}

int IsStatusF16(uint16_t half, uint32_t& status)
{
    // Compares with two exact patterns, not with the whole range of all-ones exponents that
    // DecodeF16 covers.
    if (half == 0x7C00)
    {
        status |= kSampleStatusOverflow | kSampleStatusInvalid;
        return 1;
    }
    if (half == 0xFC00)
    {
        status |= kSampleStatusNoData;
        return 1;
    }
    return 0;
}

int IsStatusF32(float value, uint32_t& status)
{
    const uint32_t flag = NonFiniteStatus(value);
    status |= flag;
    return flag != 0 ? 1 : 0;
}

int IsStatusF64(double value, uint32_t& status)
{
    const uint32_t flag = NonFiniteStatus(value);
    status |= flag;
    return flag != 0 ? 1 : 0;
}

int DecodeS16Int(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    // A status of its own, because the caller's may already carry flags of earlier samples, and
    // testing that one would turn a good value into 0.
    uint32_t local = 0;
    const float v = DecodeS16(c, value, local);
    status |= local;
    // Cut towards zero after scaling, so 2.9 gives 2.
    return local != 0 ? 0 : SaturateToInt32(v);
}

int DecodeS32Int(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    uint32_t local = 0;
    const float v = DecodeS32(c, value, local);
    status |= local;
    return local != 0 ? 0 : SaturateToInt32(v);
}

int DecodeS8Int(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    // Needs no local status, as DecodeS8 sets no flags.
    return SaturateToInt32(DecodeS8(c, value, status));
}

int DecodeU16Int(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    uint32_t local = 0;
    const float v = DecodeU16(c, value, local);
    status |= local;
    return local != 0 ? 0 : SaturateToInt32(v);
}

int DecodeU8Int(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    return SaturateToInt32(DecodeU8(c, value, status));
}

uint32_t DecodeU32Checked(const SConverterContext&, const uint8_t* value, uint32_t& status)
{
    const uint32_t raw = ReadLE<uint32_t>(value);
    if (const uint32_t flag = ReservedStatus32(raw))
    {
        status |= flag;
        return 0;
    }
    // The integer as stored: the unit is not applied, unlike in DecodeU32Scaled.
    return raw;
}

double DecodeU32Scaled(const SConverterContext& c, const uint8_t* value, uint32_t& status)
{
    const uint32_t raw = ReadLE<uint32_t>(value);
    if (const uint32_t flag = ReservedStatus32(raw))
    {
        status |= flag;
        return 0.0;
    }
    // The arithmetic of DecodeU32 without the final narrowing to float.
    return static_cast<double>(c.unit->scale) * raw + static_cast<double>(c.unit->offset);
}

void AppendShiftLeft(int, char* field, int length, char c)
{
    if (field == nullptr || length <= 0)
        return;
    // Source and target overlap, which memmove allows and memcpy does not. "123" with '4' becomes
    // "234"; no terminator is added, so length must count characters only.
    if (length > 1)
        std::memmove(field, field + 1, static_cast<size_t>(length - 1));
    field[length - 1] = c;
}

// ---- Context operations ----

bool SConverterContext::FormatValueText(const uint8_t* record, char* buffer)
{
    // The buffer must hold kValueTextSize bytes. Clearing it first means that whatever a formatter
    // does not write is zero.
    std::memset(buffer, 0, kValueTextSize);
    if (textFormatter == nullptr)
    {
        // Four bytes take in the terminator.
        std::memcpy(buffer, "- -", 4);
        return false;
    }
    return textFormatter(*this, record + valueOffset, buffer) == 0;
}

bool SConverterContext::DecodeFloatValue(const uint8_t* record, float& out) const
{
    // out is set on all paths, to 0 or to what the decoder returned; a false result says that it
    // is not a measured value.
    out = 0.0f;
    if (floatDecoder == nullptr)
        return false;
    uint32_t status = 0;
    out = floatDecoder(*this, record + valueOffset, status);
    return status == 0;
}

bool SConverterContext::DecodeDoubleValue(const uint8_t* record, double& out) const
{
    out = 0.0;
    uint32_t status = 0;
    // The double decoder goes first because it keeps more digits. A failed float decode leaves out
    // at 0, so a fallback such as -10 does not get through.
    if (doubleDecoder != nullptr)
    {
        out = doubleDecoder(*this, record + valueOffset, status);
        return status == 0;
    }
    if (floatDecoder != nullptr)
    {
        const float value = floatDecoder(*this, record + valueOffset, status);
        if (status != 0)
            return false;
        out = value;
        return true;
    }
    return false;
}

float SConverterContext::DecodeFloatRaw(const uint8_t* record) const
{
    // The status is dropped, so a reserved sample gives the decoder's fallback and looks like a
    // value; DecodeFloatValue reports the difference.
    uint32_t status = 0;
    return floatDecoder != nullptr ? floatDecoder(*this, record + valueOffset, status) : 0.0f;
}

double SConverterContext::DecodeDoubleRaw(const uint8_t* record) const
{
    uint32_t status = 0;
    if (doubleDecoder != nullptr)
        return doubleDecoder(*this, record + valueOffset, status);
    return floatDecoder != nullptr ? floatDecoder(*this, record + valueOffset, status) : 0.0;
}

void SConverterContext::DecodeFloatBlockWithoutBlockDecoder(const uint8_t* firstRecord, size_t stride, size_t count,
                                                            float* out) const
{
    // Goes one value at a time even when a faster block decoder is set. BlockGeneric calls the
    // decoder unchecked, so a missing one has to be handled here.
    if (floatDecoder != nullptr)
        BlockGeneric(*this, firstRecord + valueOffset, stride, count, out);
    else
        std::fill(out, out + count, 0.0f);
}

// ---- Choice of routines ----

void SelectDecoders(SConverterContext& context, const SChannelDescriptor& descriptor, FID requested,
                    const SUnitRecord* unit, bool valueAtStart)
{
    // Step 1: nothing chosen yet.
    int dataType = descriptor.fmt;
    // With valueAtStart the later record pointers already stand at the value, and the descriptor's
    // offset plays no part.
    context.valueOffset = valueAtStart ? 0 : descriptor.value_offset;
    // A null unit keeps the one the context already has; if that is missing too, the empty record
    // ensures that decoders can read scale and offset.
    if (unit != nullptr)
        context.unit = unit;
    if (context.unit == nullptr)
        context.unit = GetEmptyUnitRecord();
    // Done before the first return, so each early exit leaves a context without routines and not
    // with those of an earlier channel.
    ClearRoutines(context);
    if (!valueAtStart && descriptor.value_offset < 0)
        return; // would read before the record

    // Step 2: a field of the descriptor's packet.
    const FID code = descriptor.fp_code;
    const SPacketField* field = nullptr;
    // When the requested code is the packet's own, the packet as a whole is wanted and no field is
    // looked up.
    if (FidPhi(code) == FID_PHI_PACKAGE && code != requested)
    {
        const SPacketField* table =
            SelectDecoderTable(static_cast<int>(FidDettagli(code)), static_cast<int>(FidSpec(code)));
        if (table == nullptr)
            return;
        // The search relies on the end row: a table without one would be read past its end.
        for (const SPacketField* f = table; FidPhi(f->fid) != kFidPhiEndRow; ++f)
        {
            if (f->fid == requested)
            {
                field = f;
                break;
            }
        }
        if (field == nullptr)
            return;
        // From here the field's type counts instead of the packet's, and the offsets add up: a
        // packet at 8 with the field at 16 is read at 24.
        dataType = field->dataType;
        context.valueOffset += field->offset;
    }

    // Step 3: the routines of the data type.
    switch (dataType)
    {
    case kSMPL_FMT_S32:
        context.floatDecoder = DecodeS32;
        context.textFormatter = FormatS32;
        context.encoder = EncodeInt32;
        break;
    case kSMPL_FMT_S16:
        context.floatDecoder = DecodeS16;
        context.textFormatter = FormatS16;
        context.encoder = EncodeInt16;
        break;
    case kSMPL_FMT_S8:
        context.floatDecoder = DecodeS8;
        context.textFormatter = FormatS8;
        context.encoder = EncodeInt8;
        break;
    case kSMPL_FMT_U32:
        context.floatDecoder = DecodeU32;
        context.textFormatter = FormatU32;
        context.encoder = EncodeU32;
        break;
    case kSMPL_FMT_U16:
        context.floatDecoder = DecodeU16;
        context.textFormatter = FormatU16;
        // The signed encoder suffices for unsigned samples, since both layouts keep the same low
        // bits; U8 likewise uses EncodeInt8.
        context.encoder = EncodeInt16;
        break;
    case kSMPL_FMT_U8:
        context.floatDecoder = DecodeU8;
        context.textFormatter = FormatU8;
        context.encoder = EncodeInt8;
        break;
    case kSMPL_FMT_FLOAT:
        context.floatDecoder = DecodeF32;
        context.textFormatter = FormatFloatSample;
        context.encoder = EncodeF32;
        break;
    case kSMPL_FMT_LAP_2G:
    case kSMPL_FMT_LAP_2G_v2:
        // Types for which no encoder is set here keep the null from ClearRoutines, so callers must
        // test it before encoding.
        context.floatDecoder = DecodeZero;
        context.textFormatter = FormatLapRecord;
        break;
    case kSMPL_FMT_GPS_KEL:
        context.floatDecoder = DecodeNavSolSpeed;
        context.textFormatter = FormatNavSolFix;
        break;
    case kSMPL_FMT_GPS_UBX:
        context.floatDecoder = DecodeZero;
        context.textFormatter = FormatReceiverFix;
        break;
    case kSMPL_FMT_DATA_ORA:
        context.floatDecoder = DecodeZero;
        context.textFormatter = FormatDateTimePacket;
        break;
    case kSMPL_FMT_GEAR:
        context.floatDecoder = DecodeGear;
        context.textFormatter = FormatGear;
        break;
    case kSMPL_FMT_TGIRO:
        context.floatDecoder = DecodeS32;
        // Reads context.width, which must therefore be set before this function is called;
        // kSMPL_FMT_TDIFF depends on it too.
        context.textFormatter = context.width == 5 ? FormatLapTimeSampleNarrow : FormatLapTimeSample;
        context.encoder = EncodeInt32;
        break;
    case kSMPL_FMT_BITFIELD_8:
        context.floatDecoder = DecodeBitfield;
        context.textFormatter = FormatFloatSample;
        context.encoder = EncodeBitfield;
        break;
    case kSMPL_FMT_STR_CODE_2_6:
        // Goes by the descriptor's code and not the requested one: the channel decides whether its
        // strings are gears.
        if (IsGearMeasure(code))
        {
            context.floatDecoder = DecodeGearString;
            context.encoder = EncodeGearString;
        }
        else
        {
            context.floatDecoder = DecodeRawS16;
        }
        context.textFormatter = FormatAssociatedString;
        break;
    case kSMPL_FMT_STR_CODE_2_30:
        context.floatDecoder = DecodeRawS16;
        context.textFormatter = FormatStringAt2;
        break;
    case kSMPL_FMT_LAP_1G:
        context.floatDecoder = DecodeZero;
        context.textFormatter = FormatLapPacket1G;
        break;
    case kSMPL_FMT_GPS_SV_INFO:
        context.floatDecoder = DecodeZero;
        context.textFormatter = FormatSvInfoPacket;
        break;
    case kSMPL_FMT_F16:
        context.floatDecoder = DecodeF16;
        context.textFormatter = FormatFloatSample;
        context.encoder = EncodeF16;
        break;
    case kSMPL_FMT_KEL_LATLON:
        context.floatDecoder = DecodeS32;
        // The requested OBJ picks the text form; for one that is neither latitude nor longitude
        // FormatNone stays, while the number still decodes.
        if (FidObj(requested) == FID_OBJ_LATITUDE)
            context.textFormatter = FormatCoordinateLatitude;
        else if (FidObj(requested) == FID_OBJ_LONGITUDE)
            context.textFormatter = FormatCoordinateLongitude;
        context.encoder = EncodeInt32;
        break;
    case kSMPL_FMT_TDIFF:
        context.floatDecoder = DecodeS32;
        context.textFormatter = context.width > 5 ? FormatSignedDiffWide : FormatSignedDiffNarrow;
        context.encoder = EncodeInt32;
        break;
    case kSMPL_FMT_LAP_2G_v3:
        context.floatDecoder = DecodeZero;
        context.textFormatter = FormatTimeAt4;
        break;
    case kSMPL_FMT_ROLL_TIME:
        context.floatDecoder = DecodeS32;
        context.textFormatter = FormatTimeAt0;
        context.encoder = EncodeInt32;
        break;
    // Text only: with no decoder set, DecodeFloatValue returns false and no block decoder is
    // chosen.
    case kSMPL_FMT_STR_8: context.textFormatter = FormatStringAt0; break;
    case kSMPL_FMT_F64:
        context.floatDecoder = DecodeF64AsFloat;
        context.doubleDecoder = DecodeF64;
        context.textFormatter = FormatDoubleSample;
        break;
    default: break; // 41 takes its routines from the packet field; the other codes have none
    }
    // dataType is already the field's own type here, so a numeric field inside a packet gets the
    // status text as well.
    switch (dataType)
    {
    case kSMPL_FMT_S32:
    case kSMPL_FMT_S16:
    case kSMPL_FMT_S8:
    case kSMPL_FMT_U32:
    case kSMPL_FMT_U16:
    case kSMPL_FMT_U8:
    case kSMPL_FMT_FLOAT:
    case kSMPL_FMT_F16:
    case kSMPL_FMT_KEL_LATLON:
    case kSMPL_FMT_F64: context.statusFormatter = FormatStatus; break;
    default: break;
    }

    // Step 4: the packet field's own routines.
    if (field != nullptr)
    {
        // A field overrides only the routines it names; the others, the encoder included, stay as
        // the data type set them.
        if (field->floatDecoder != nullptr)
            context.floatDecoder = field->floatDecoder;
        if (field->doubleDecoder != nullptr)
            context.doubleDecoder = field->doubleDecoder;
        if (field->textFormatter != nullptr)
            context.textFormatter = field->textFormatter;
        else if (field->dataType == kSampleFormatPacketField)
            context.textFormatter = FormatFloatSample;
    }

    // A sample smaller than what the routines read gets none: they would read the next record.
    const int fieldOffset = field != nullptr ? field->offset : 0;
    // A sample_size of 0 skips the check. Otherwise a 4-byte field at offset 16 reaches 20 and is
    // refused in a sample of 18.
    if (descriptor.sample_size != 0 &&
        static_cast<uint32_t>(GetContextReach(context, dataType, fieldOffset)) > descriptor.sample_size)
    {
        ClearRoutines(context);
        return;
    }
    // Has to follow step 4 and the size check, when the float decoder is final; chosen earlier, it
    // could belong to a decoder since replaced.
    context.blockDecoder = BlockDecoderFor(context.floatDecoder);
    // Tells callers that the block holds plain 16-bit integers, and with which sign; 0 stands for
    // every other block decoder and for none.
    context.blockInt16 = context.blockDecoder == BlockU16   ? kSMPL_FMT_U16
                         : context.blockDecoder == BlockS16 ? kSMPL_FMT_S16
                                                            : 0;
}
