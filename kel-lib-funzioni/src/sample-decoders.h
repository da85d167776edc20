#pragma once
// Raw sample decoding: the sample data types, the per-channel decoding context, the choice of
// routines for a channel (once, at set-up), the packet layout tables, and the routine families:
// decoders (raw bytes -> value in the channel's unit), text formatters (raw bytes -> a display
// text of at most 31 characters), status texts and encoders (value -> raw bytes).
//
// Every routine reads little-endian values at the value position it is given and never more
// bytes than its data type (or packet field) holds; SelectDecoders leaves a channel without
// routines when its sample is smaller than that. Decoders run once per sample: they neither
// allocate nor look anything up.
#include <cstddef>
#include <cstdint>

#include "kel-lib-funzioni/src/channel-descriptor.h"
#include "kel-lib-funzioni/src/measure-code.h"
#include "kel-lib-funzioni/src/unit-table.h"
#include "kel-lib-util-func/src/text/byte-order.h"

// Sample data-type codes (the `fmt` of a channel descriptor).
enum ESampleFormat : int32_t
{
    kSMPL_FMT_S32 = 0,
    kSMPL_FMT_S16 = 1,
    kSMPL_FMT_S8 = 2,
    kSMPL_FMT_U32 = 3,
    kSMPL_FMT_U16 = 4,
    kSMPL_FMT_U8 = 5,
    kSMPL_FMT_FLOAT = 6,
    kSMPL_FMT_LAP_2G = 7,
    kSMPL_FMT_GPS_KEL = 8,
    kSMPL_FMT_GPS_UBX = 9,
    kSMPL_FMT_DATA_ORA = 10,
    kSMPL_FMT_GEAR = 11,
    kSMPL_FMT_TGIRO = 12,
    kSMPL_FMT_BITFIELD_8 = 13,
    kSMPL_FMT_BITFIELD_16_killed = 14,
    kSMPL_FMT_STR_CODE_2_6 = 15,
    kSMPL_FMT_STR_CODE_2_30 = 16,
    kSMPL_FMT_LAP_1G = 17,
    kSMPL_FMT_GPS_SV_INFO = 18,
    kSMPL_FMT_TRAMA_CAN = 19,
    kSMPL_FMT_F16 = 20,
    kSMPL_FMT_KEL_LATLON = 21,
    kSMPL_FMT_LAP_2G_v2 = 22,
    kSMPL_FMT_TRUNN = 23,
    kSMPL_FMT_TDIFF = 24,
    kSMPL_FMT_SM32 = 25,
    KSMPL_FMT_TOTAL_ODOMETER = 26,
    kSMPL_FMT_RESETTABLE_ODOMETER = 27,
    kSMPL_FMT_RACE_TIMING_LAPTIME = 28,
    kSMPL_FMT_RACE_TIMING_GAP = 29,
    kSMPL_FMT_RACE_TIMING_PERSONAL = 30,
    kSMPL_FMT_LAP_2G_v3 = 31,
    kSMPL_FMT_ROLL_TIME = 32,
    kSMPL_FMT_BEST_TIME = 33,
    kSMPL_FMT_GPS_KEL_v2 = 35,
    kSMPL_FMT_STR_8 = 36,
    kSMPL_FMT_GPS_HOUR = 37,
    kSMPL_FMT_GPS_DATE = 38,
    kSMPL_FMT_GPS_TIME = 39,
    kSMPL_FMT_F64 = 40,
    kSMPL_FMT_VOID = 255,
};
// A field of a packet layout that brings its own routines.
inline constexpr int32_t kSampleFormatPacketField = 41;

// Status flags ORed into a decoder's status word.
inline constexpr uint32_t kSampleStatusError = 1;    // invalid packet field
inline constexpr uint32_t kSampleStatusNoData = 2;   // 0xCFFE / 0xFFFFCFFE, binary16 -infinity
inline constexpr uint32_t kSampleStatusOverflow = 4; // 0xCFFF / 0xFFFFCFFF, infinity
inline constexpr uint32_t kSampleStatusInvalid = 8;  // 0xCFFD / 0xFFFFCFFD, NaN

// Whether the bits of a 16-bit sample are one of the three reserved codes (0xCFFD-0xCFFF), whose
// value decodes as 0.
constexpr bool IsReservedSample16(uint16_t bits) { return static_cast<uint16_t>(bits - 0xCFFDu) <= 2u; }

// Size of the text buffers of the formatters: at most 31 characters and a terminator.
inline constexpr int kValueTextSize = 32;

struct SConverterContext;

using FloatDecoder = float (*)(const SConverterContext& context, const uint8_t* value, uint32_t& status);
using DoubleDecoder = double (*)(const SConverterContext& context, const uint8_t* value, uint32_t& status);
// Writes at most 31 characters and a terminator into buffer[32]; 0 on success, else a status.
using TextFormatter = int (*)(SConverterContext& context, const uint8_t* value, char* buffer);
using StatusFormatter = void (*)(uint32_t status, char* buffer, int width);
// Writes the raw form of a value only when `size` is the width of the data type.
using Encoder = void (*)(const SConverterContext& context, double value, uint8_t* raw, int size);
// The float decoder over `count` values `stride` bytes apart; statuses are not reported.
using BlockDecoder = void (*)(const SConverterContext& context, const uint8_t* first, size_t stride, size_t count,
                              float* out);

// The decoding state of one channel.
struct SConverterContext
{
    int32_t valueOffset = 0;           // from the start of the record given to the operations
    const SUnitRecord* unit = nullptr; // decoders return raw x scale + offset
    int32_t width = 0;                 // text width in characters
    int32_t decimals = 0;
    int32_t autoDecimals = 0; // non-zero: AdjustDecimals adapts the decimals before each text
    int32_t autoDecimalsLimit = 0;
    int64_t lastRange = 0;   // state of AdjustDecimals
    int32_t lastSign = 0;    // state of AdjustDecimals
    int32_t paddingMode = 3; // 1 shift left, pad blanks; 2 shift left, pad NUL; else blanks
    FloatDecoder floatDecoder = nullptr;
    DoubleDecoder doubleDecoder = nullptr;
    TextFormatter textFormatter = nullptr;
    StatusFormatter statusFormatter = nullptr;
    Encoder encoder = nullptr;
    BlockDecoder blockDecoder = nullptr;
    // Set with blockDecoder: the 16-bit integer type it decodes (kSMPL_FMT_U16 or _S16), which
    // DecodeFloatOne decodes without a call; 0 for any other.
    int32_t blockInt16 = 0;

    // Each operation takes the address of one sample record; the routines get it plus the offset.
    // Clears buffer[32] and formats; false on a formatter status, or "- -" without a formatter.
    bool FormatValueText(const uint8_t* record, char* buffer);
    // out is 0 first; true when a decoder ran and its status stayed 0.
    bool DecodeFloatValue(const uint8_t* record, float& out) const;
    bool DecodeDoubleValue(const uint8_t* record, double& out) const;
    // The value without status; 0 without a decoder.
    float DecodeFloatRaw(const uint8_t* record) const;
    double DecodeDoubleRaw(const uint8_t* record) const;
    // DecodeFloatRaw of `count` records `stride` bytes apart, in one call; zeros without a decoder.
    // Inline: the parsers call it once per record.
    void DecodeFloatBlock(const uint8_t* firstRecord, size_t stride, size_t count, float* out) const
    {
        if (blockDecoder != nullptr)
            blockDecoder(*this, firstRecord + valueOffset, stride, count, out);
        else
            DecodeFloatBlockWithoutBlockDecoder(firstRecord, stride, count, out);
    }
    // DecodeFloatBlock of one record: the parsers' single samples are mostly 16-bit integers,
    // decoded here as the block decoder decodes them (a reserved value is 0).
    float DecodeFloatOne(const uint8_t* record) const
    {
        if (blockInt16 != 0)
        {
            const uint16_t bits = ReadLE<uint16_t>(record + valueOffset);
            const float raw =
                blockInt16 == kSMPL_FMT_U16 ? static_cast<float>(bits) : static_cast<float>(static_cast<int16_t>(bits));
            const float v = raw * unit->scale + unit->offset;
            return IsReservedSample16(bits) ? 0.0f : v;
        }
        float out;
        DecodeFloatBlock(record, 0, 1, &out);
        return out;
    }
    void DecodeFloatBlockWithoutBlockDecoder(const uint8_t* firstRecord, size_t stride, size_t count, float* out) const;
    bool HasAnyDecoder() const { return floatDecoder != nullptr || doubleDecoder != nullptr; }
    bool HasFloatDecoder() const { return floatDecoder != nullptr; }
};

// One value of a packet layout. Non-null routines replace those of the data type.
struct SPacketField
{
    FID fid;
    int32_t offset; // of the value inside the packet
    int32_t dataType;
    FloatDecoder floatDecoder;
    DoubleDecoder doubleDecoder;
    TextFormatter textFormatter;
    const char* shortName; // empty for values without a name
    const char* longName;
};

// Bytes of one value of a data type; 0 for codes without a size.
int GetSampleTypeSize(int dataType);

// The packet layout of a DETTAGLI and SPEC, or null. Each table ends with a field whose PHI is 48.
const SPacketField* SelectDecoderTable(int dettagli, int spec);
// Layouts that only the facade's name maps read.
const SPacketField* GetGpsAccelerationLayout();
const SPacketField* GetLuminosityLayout();
const SPacketField* GetSafeIgnitionLayout();

// 1 when a field of the layout (at most 257 fields) matches the pattern with full comparison,
// storing its code in *fid when given; 0 when none does or there is no layout.
int IsFidInPacket(int dettagli, int spec, FID pattern);
int FindFidInPacket(int dettagli, int spec, FID pattern, int* fid);

// Fills the context for one channel: the value offset (0 with valueAtStart, else the
// descriptor's), the unit (when given), and the routines of the descriptor's data type or, for a
// packet descriptor asked for another code, of that code's packet field (its offset added).
// A channel whose stated sample size is smaller than the bytes its routines read, or whose value
// offset is negative, keeps no routine but FormatNone.
void SelectDecoders(SConverterContext& context, const SChannelDescriptor& descriptor, FID requested,
                    const SUnitRecord* unit, bool valueAtStart);

// Fixed-width number text with optional sign suffixes; AdjustDecimals adapts the decimals when
// automatic decimals is on.
void FormatFixedWidth(SConverterContext& context, double value, char* buffer, char positiveSuffix, char negativeSuffix);
void AdjustDecimals(SConverterContext& context, int width, int integerPart, int sign);

// "---", three blanks, "---" or "Err" for flags 4, 2, 8, 1 (in that order); width 1 or 2 cuts it.
void FormatStatus(uint32_t status, char* buffer, int width);

void FillInvalidSample(uint8_t* raw, int dataType);
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);

// Time split of a signed millisecond count (divisions truncate toward zero).
struct STimeSplit
{
    int32_t hours;
    int32_t minutes; // within the hour
    int32_t seconds; // within the minute
    int32_t hundredths;
};
void SplitMilliseconds(int32_t ms, STimeSplit& out);

// Texts of the outside race-timing packets.
void FormatTimingValue(uint32_t value, int kind, char* buffer);
void FormatSignedSeconds(uint32_t seconds, uint32_t ms, bool negative, char* buffer);

// Plain numeric decoders.
float DecodeS32(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeS16(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeS8(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeU32(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeU16(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeU8(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeF32(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeF16(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeF64AsFloat(const SConverterContext&, const uint8_t*, uint32_t&);
double DecodeF64(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeZero(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeRawS16(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeGear(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeGearString(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeBitfield(const SConverterContext&, const uint8_t*, uint32_t&);
// Lap-packet bits.
float DecodeLow12Bits(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeHigh4Bits(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeFlagAt2(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeBit17(const SConverterContext&, const uint8_t*, uint32_t&);
// GPS fields.
float DecodeNavSolSpeed(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeEcefSpeed(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodePvtSpeed(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeNavSolPosAccuracy(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodePvtPosAccuracy(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeNavSolSpeedAccuracy(const SConverterContext&, const uint8_t*, uint32_t&);
// Accuracy fields of the receiver solution: uint32 cm (to mm) and cm/s (to m/s) at the value.
float DecodeReceiverPosAccuracy(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeReceiverSpeedAccuracy(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodePvtSpeedAccuracy(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeEcefLatitude(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeEcefLongitude(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeEcefHeight(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeDeg7(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeMillimetres(const SConverterContext&, const uint8_t*, uint32_t&);
// Race-timing fields.
float DecodeRaceTimingPosition(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeRaceTimingLapTime(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeRaceTimingLapCount(const SConverterContext&, const uint8_t*, uint32_t&);
float DecodeNothing(const SConverterContext&, const uint8_t*, uint32_t&);

// Text formatters.
int FormatNone(SConverterContext&, const uint8_t*, char*);
int FormatS32(SConverterContext&, const uint8_t*, char*);
int FormatS16(SConverterContext&, const uint8_t*, char*);
int FormatS8(SConverterContext&, const uint8_t*, char*);
int FormatU32(SConverterContext&, const uint8_t*, char*);
int FormatU16(SConverterContext&, const uint8_t*, char*);
int FormatU8(SConverterContext&, const uint8_t*, char*);
int FormatFloatSample(SConverterContext&, const uint8_t*, char*);
int FormatDoubleSample(SConverterContext&, const uint8_t*, char*);
int FormatGear(SConverterContext&, const uint8_t*, char*);
int FormatLapTimeSample(SConverterContext&, const uint8_t*, char*);
int FormatLapTimeSampleNarrow(SConverterContext&, const uint8_t*, char*);
int FormatSignedDiffWide(SConverterContext&, const uint8_t*, char*);
int FormatSignedDiffNarrow(SConverterContext&, const uint8_t*, char*);
int FormatLapRecord(SConverterContext&, const uint8_t*, char*);
int FormatTimeAt0(SConverterContext&, const uint8_t*, char*);
int FormatTimeAt4(SConverterContext&, const uint8_t*, char*);
int FormatOdometerTime(SConverterContext&, const uint8_t*, char*);
int FormatAssociatedString(SConverterContext&, const uint8_t*, char*);
int FormatStringAt2(SConverterContext&, const uint8_t*, char*);
int FormatStringAt0(SConverterContext&, const uint8_t*, char*);
int FormatDateTimePacket(SConverterContext&, const uint8_t*, char*);
int FormatLapPacket1G(SConverterContext&, const uint8_t*, char*);
int FormatSvInfoPacket(SConverterContext&, const uint8_t*, char*);
int FormatNavSolFix(SConverterContext&, const uint8_t*, char*);
int FormatReceiverFix(SConverterContext&, const uint8_t*, char*);
int FormatEcefLatitude(SConverterContext&, const uint8_t*, char*);
int FormatEcefLongitude(SConverterContext&, const uint8_t*, char*);
int FormatEcefHeight(SConverterContext&, const uint8_t*, char*);
int FormatDeg7Latitude(SConverterContext&, const uint8_t*, char*);
int FormatDeg7Longitude(SConverterContext&, const uint8_t*, char*);
int FormatMillimetres(SConverterContext&, const uint8_t*, char*);
int FormatCoordinateLatitude(SConverterContext&, const uint8_t*, char*);
int FormatCoordinateLongitude(SConverterContext&, const uint8_t*, char*);
int FormatRaceTimingPosition(SConverterContext&, const uint8_t*, char*);
int FormatRaceTimingLapTime(SConverterContext&, const uint8_t*, char*);
int FormatRaceTimingToGo(SConverterContext&, const uint8_t*, char*);
int FormatRaceTimingGapFirst(SConverterContext&, const uint8_t*, char*);
int FormatRaceTimingGapFront(SConverterContext&, const uint8_t*, char*);
int FormatRaceTimingGapRear(SConverterContext&, const uint8_t*, char*);
int FormatRaceTimingBestDiff(SConverterContext&, const uint8_t*, char*);
int FormatRaceTimingPrevDiff(SConverterContext&, const uint8_t*, char*);

// Gear measures: PHI gear, or PHI code of the object gear.
bool IsGearMeasure(FID code);

// Encoders: x = (value - offset) / scale of the unit, rounded half away from zero for integers
// into the signed 32-bit range (the 64-bit range for U32; NaN gives 0) and stored by its low bits.
void EncodeInt32(const SConverterContext&, double, uint8_t*, int);
void EncodeInt16(const SConverterContext&, double, uint8_t*, int);
void EncodeInt8(const SConverterContext&, double, uint8_t*, int);
void EncodeU32(const SConverterContext&, double, uint8_t*, int);
void EncodeF32(const SConverterContext&, double, uint8_t*, int);
void EncodeF64(const SConverterContext&, double, uint8_t*, int);
void EncodeF16(const SConverterContext&, double, uint8_t*, int);
void EncodeGearString(const SConverterContext&, double, uint8_t*, int);
// Accepts an integer of up to eight decimal digits, each 0 or 1; digit i becomes bit i.
void EncodeBitfield(const SConverterContext&, double, uint8_t*, int);

// Members of the family that nothing in the library calls.
int IsStatusS16(int16_t value, uint32_t& status);
int IsStatusS32(int32_t value, uint32_t& status);
int IsStatusF16(uint16_t half, uint32_t& status);
int IsStatusF32(float value, uint32_t& status);
int IsStatusF64(double value, uint32_t& status);
int DecodeS16Int(const SConverterContext&, const uint8_t*, uint32_t&);
int DecodeS32Int(const SConverterContext&, const uint8_t*, uint32_t&);
int DecodeS8Int(const SConverterContext&, const uint8_t*, uint32_t&);
int DecodeU16Int(const SConverterContext&, const uint8_t*, uint32_t&);
int DecodeU8Int(const SConverterContext&, const uint8_t*, uint32_t&);
uint32_t DecodeU32Checked(const SConverterContext&, const uint8_t*, uint32_t&);
double DecodeU32Scaled(const SConverterContext&, const uint8_t*, uint32_t&);
// length 1 stores c; otherwise the first length-1 characters move one place left and c ends the field.
void AppendShiftLeft(int ignored, char* field, int length, char c);
