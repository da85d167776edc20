#pragma once
// The byte layout of PLM session files: record sizes, field offsets and little-endian field
// accessors. Records are packed, so many fields stand at odd offsets: every field is read and
// written through memcpy (ReadLE / WriteLE), never by casting a record to a struct. Areas the
// system does not interpret are kept byte for byte by whoever holds the record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kel-lib-util-func/src/text/byte-order.h"

namespace plm
{
// Record and block sizes.
constexpr size_t kHeaderSize = 150;
constexpr size_t kSessionBlockSize = 874;
constexpr size_t kNamesBlockSize = 360;
constexpr size_t kEventBlockSize = 664;
constexpr size_t kIdentityBlockSize = 128;
constexpr size_t kChannelRecordSize = 668;
constexpr size_t kCalibrationRecordSize = 356;
constexpr size_t kLapRecordSize = 134;
constexpr size_t kLapExtensionSize = 122;
constexpr size_t kRunSheetSize = 4096;
constexpr size_t kRecord64Size = 64;
constexpr size_t kChunkHeaderSize = 32;
constexpr size_t kOldChannelRecordSize = 98;
constexpr size_t kSlotSize = 65536; // version 550: one raw sample slot per row

constexpr uint16_t kMagic = 20556; // "LP" read little-endian

// Version codes.
constexpr uint16_t kVersion100 = 100, kVersion200 = 200, kVersion320 = 320;
constexpr uint16_t kVersion400 = 400, kVersion450 = 450, kVersion451 = 451;
constexpr uint16_t kVersion500 = 500, kVersion550 = 550, kVersion600 = 600, kVersion700 = 700;
constexpr bool IsKnownVersion(uint16_t v)
{
    return v == 100 || v == 200 || v == 320 || v == 400 || v == 450 || v == 451 || v == 500 || v == 550 || v == 600 ||
           v == 700;
}
constexpr bool IsOldestVersion(uint16_t v) { return v == 100 || v == 200 || v == 320; }
constexpr bool IsFlatVersion(uint16_t v) { return v == 400 || v == 450 || v == 451; }
constexpr bool IsChunkedVersion(uint16_t v) { return v == 600 || v == 700; }

// Header (150 bytes).
namespace hdr
{
constexpr size_t kMagic = 0;     // u16
constexpr size_t kVersion = 2;   // u16
constexpr size_t kDateTime = 44; // text, 40
constexpr size_t kDateTimeSize = 40;
constexpr size_t kStoredLength = 84;     // u32
constexpr size_t kDuration = 88;         // u32, ms
constexpr size_t kFloatAreaSize = 92;    // u32, bytes
constexpr size_t kRowCount = 96;         // i16
constexpr size_t kLapCount = 98;         // i16
constexpr size_t kPhysicalCount = 100;   // i16
constexpr size_t kCalculatedCount = 102; // i16
constexpr size_t kReferenceRow = 118;    // i16, -1 for none
constexpr size_t kLoggerKind = 120;      // u8
constexpr size_t kRawBlockSize = 121;    // u32, bytes
constexpr size_t kBestLapNumber = 125;   // u16
constexpr size_t kBestLapTime = 127;     // u32
constexpr size_t kLoggerVersion2 = 136;  // u8 (with 137: the u16 compared with 310)
constexpr size_t kLoggerVersion1 = 137;  // u8
constexpr size_t kPackedVersion = 138;   // u32
constexpr size_t kLoggerVersion3 = 142;  // u8
constexpr size_t kBestLapRun = 147;      // u16
} // namespace hdr

// Session block (874 bytes; versions 500 and up).
namespace ses
{
constexpr size_t kMemoryImageOffset = 0;  // u32
constexpr size_t kLoggerModel = 12;       // u32
constexpr size_t kRunSheetCount = 18;     // u16
constexpr size_t kRecord64Count = 22;     // u16
constexpr size_t kBestTrueLapNumber = 26; // u16
constexpr size_t kBestTrueLapRun = 28;    // u16
constexpr size_t kBestTrueLapTime = 30;   // u32
constexpr size_t kCalibrationFlag = 40;   // i16
} // namespace ses

// Names block (360 bytes).
namespace names
{
constexpr size_t kVehicle = 0, kTrack = 40, kRacer = 80, kTextSize = 40;
constexpr size_t kNote = 120, kNoteSize = 240;
} // namespace names

// Event block (664 bytes; versions 500 and up).
namespace event
{
constexpr size_t kChampionship = 0, kChampionshipSize = 596;
constexpr size_t kSessionType = 596; // u32
} // namespace event

// Identity block (128 bytes; versions 600 and 700).
namespace ident
{
constexpr size_t kDeviceType = 4; // u32
constexpr size_t kSerial = 16;    // u32
} // namespace ident

// Channel record (668 bytes).
namespace chan
{
constexpr size_t kName = 0, kNameSize = 20;
constexpr size_t kSensorField = 20, kSensorFieldSize = 10;
constexpr size_t kWord30 = 30, kWord34 = 34, kWord38 = 38, kWord42 = 42; // i32
constexpr size_t kFilterWord = 62;                                       // i16
constexpr size_t kSensorId = 64;                                         // i16
constexpr size_t kKind = 68;                                             // i16
constexpr size_t kRateCode = 70;                                         // i16
constexpr size_t kSampleCount = 72;                                      // u32
constexpr size_t kDisplayMin = 76;                                       // f32
constexpr size_t kDisplayMax = 80;                                       // f32
constexpr size_t kWord84 = 84, kWord88 = 88;                             // i32
constexpr size_t kSensorParams = 92, kSensorParamsSize = 20;             // 5 x 32-bit
constexpr size_t kScale = 132;                                           // f32
constexpr size_t kOffset = 136;                                          // f32
constexpr size_t kExpression = 140, kExpressionSize = 256;
constexpr size_t kSecondText = 396, kSecondTextSize = 256;
constexpr size_t kCalculatedMarker = 656; // i32, 1 for a calculated row of the current layout
constexpr size_t kChannelNumber = 660;    // u8
constexpr size_t kRowFlag = 661;          // u8
constexpr size_t kCalcKind = 662;         // i16
constexpr size_t kKeepHeaderWords = 664;  // i32
} // namespace chan

// Calibration record (356 bytes).
namespace cal
{
constexpr size_t kSensorCode = 100; // u32
constexpr size_t kSubCode = 104;    // u32
constexpr size_t kInvert = 108, kStepped = 110, kRaw = 111, kNoDecimals = 112, kDecimals = 113, kMath = 114;
} // namespace cal

// Lap record (134 bytes).
namespace lap
{
constexpr size_t kStart = 0;      // u32, ms
constexpr size_t kTime = 4;       // u32, ms
constexpr size_t kNumber = 16;    // i16
constexpr size_t kSamples = 34;   // u32
constexpr size_t kKind = 38;      // u8
constexpr size_t kRun = 83;       // i16
constexpr size_t kValid = 112;    // u16
constexpr size_t kCleared = 114;  // i32
constexpr size_t kTrueTime = 118; // u32
constexpr uint32_t kUnsetTrueTime = 0xCB3434CBu;
} // namespace lap

// Run sheet (4096 bytes).
namespace run
{
constexpr size_t kNumber = 0; // u16
constexpr size_t kTeeth = 2;  // i32
constexpr size_t kTeeth2 = 6; // i32
constexpr size_t kWheel = 10; // f32
} // namespace run

// Oldest channel record (98 bytes; versions 100, 200, 320).
namespace old
{
constexpr size_t kName = 0, kSensorField = 20, kWord30 = 30, kWord32 = 32, kSensorId = 36, kDisplayMin = 38,
                 kDisplayMax = 42, kRateCode = 46, kWord50 = 50, kWord54 = 54, kSensorParams = 58;
} // namespace old

constexpr size_t kChunkSum = 4; // u32 in the chunk header

// Little-endian fields of a record.
template <class T>
inline T Get(const uint8_t* record, size_t offset)
{
    return ReadLE<T>(record + offset);
}
template <class T>
inline void Put(uint8_t* record, size_t offset, T value)
{
    WriteLE<T>(record + offset, value);
}

// The text of a field: its bytes up to the first NUL, never past the field's width.
std::string FieldText(const uint8_t* record, size_t offset, size_t width);
// Writes a text into a field, cut to its width and NUL-filled to the end of the field.
void PutFieldText(uint8_t* record, size_t offset, size_t width, const std::string& text);

// Byte sum of a chunk payload: every byte added as unsigned into a 32-bit total, wrapping.
uint32_t ChunkByteSum(const uint8_t* data, size_t length, uint32_t start = 0);

// Rate and period of a rate code (the sensor code's rate-code table), the code read as unsigned
// 16-bit; codes above 14 give 0 Hz and 32000 ms.
struct SPlmRateCode
{
    int16_t rateHz;
    int16_t periodMs;
};
SPlmRateCode RateOf(int16_t rateCode);

// Where the two-block tables end: the 2048 bytes of blocks, then a channel and a calibration
// record for each row and a lap record and its extension for each lap.
constexpr uint64_t TwoBlockTablesEnd(uint64_t rows, uint64_t laps)
{
    return 2048 + rows * (kChannelRecordSize + kCalibrationRecordSize) + laps * (kLapRecordSize + kLapExtensionSize);
}
// Version 550: E and F of the two-slot layout (first raw slot at F).
uint64_t Version550SlotStart(int64_t rows, int64_t laps);

// The version texts derived from the header: the packed version word and the logger version
// bytes (header bytes 137, 136 and 142).
std::wstring PackedVersionText(uint32_t packedWord);
std::wstring LoggerVersionText(uint8_t first, uint8_t second, uint8_t third);

// Stored file length of a layout: n rows, m laps, s run sheets, q 64-byte records, R raw bytes,
// T the memory-image (500) or trailing (550) length.
uint64_t StoredLengthOf(uint16_t version, uint64_t n, uint64_t m, uint64_t s, uint64_t q, uint64_t rawBytes,
                        uint64_t trailing);
} // namespace plm
