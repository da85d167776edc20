#pragma once
// The records a parsed session file fills: sessions (runs) holding laps, laps holding splits, and
// the small records the parser base keeps beside them. Times are unsigned 64-bit microseconds on
// the file's time axis (after the super parser's shift: from the start of the joined session).
// Texts are narrow UTF-8.
//
// Ownership: a session owns its laps, a lap its splits; destroying one destroys what it owns.
// The maps hold raw pointers because format parsers fill them in place and an entry may be null.
#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>

// The process-wide empty text that text getters hand out when there is nothing to read.
const std::string& EmptySessionText();

// A calendar-time record with every field zero.
std::tm ZeroCalendarTime();

struct SLmSplit
{
    SLmSplit() = default;
    virtual ~SLmSplit() = default;
    SLmSplit(const SLmSplit&) = delete;
    SLmSplit& operator=(const SLmSplit&) = delete;

    uint64_t start = 0;
    uint64_t end = 0; // start + duration
    uint64_t duration = 0;
    uint64_t timeStamp = 0;
    uint8_t session = 0;     // left 0 by the parsers
    uint8_t splitNumber = 0; // key in the lap's split map
    uint16_t lapNumber = 0;
    uint8_t source1 = 0;
    uint8_t source2 = 0;
};

struct SLmLap
{
    SLmLap() = default;
    virtual ~SLmLap();
    SLmLap(const SLmLap&) = delete;
    SLmLap& operator=(const SLmLap&) = delete;

    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t duration = 0;  // recorded lap time in ms x 1000
    uint64_t timeStamp = 0; // when the lap record was taken (its end as recorded)
    uint8_t session = 0;
    uint8_t index = 0; // split index of the lap record; 0 for laps
    uint16_t lapNumber = 0;
    uint8_t source1 = 0;
    uint8_t source2 = 0;
    std::map<uint8_t, SLmSplit*> splits; // owned
};

inline constexpr size_t kTrackRecordSize = 96;

struct SLmSession
{
    SLmSession();
    virtual ~SLmSession();
    SLmSession(const SLmSession&) = delete;
    SLmSession& operator=(const SLmSession&) = delete;

    // Lap count, best lap, best lap duration and duration from the laps. The duration runs from
    // the start of the first lap to the end of the last complete lap (or of the last split of a
    // trailing incomplete lap); it is 0 when that end lies before that start.
    void UpdateLapSummary();
    // Destroys every lap (and with them their splits) and empties the lap map.
    void DeleteLaps();

    int32_t number = -1;
    std::tm dateTime;
    uint64_t duration = 0;
    std::string vehicle;      // "VEH"
    std::string racer;        // "RCR"
    std::string track;        // "TRK "
    std::string sessionType;  // "VTY"; the PLM session type
    std::string championship; // "CMP"
    std::string notes;        // "NTE"
    int32_t lapCount = 0;
    int32_t bestLap = -1;            // lap-map key of the fastest complete lap
    uint64_t bestLapDuration = 0;    // all ones while no complete lap exists
    std::map<int32_t, SLmLap*> laps; // owned; keys are the running lap indices of the parser
    std::array<uint8_t, kTrackRecordSize> trackRecord{};
    std::string hwnf;        // "HWNF"
    std::string raceMode;    // "RACM"
    std::string vehicleType; // "VET"
    std::string prfd;        // "PRFD"
    std::string trackType;   // "TRTY"
    std::map<std::string, float> namedValues;
    std::map<std::string, std::string> namedTexts;
    std::map<std::string, int32_t> namedInts;
};

// A GPS sample record of the session model; nothing fills it.
struct SLmGpsSample
{
    SLmGpsSample() = default;
    virtual ~SLmGpsSample() = default;
    std::array<uint8_t, 168> payload{};
};

#pragma pack(push, 1)
// One 36-byte reading of a named record set, stored as the session file brings it.
struct SOdoRecord
{
    char name[16];     // NUL-terminated narrow text
    uint32_t key;      // merged record sets are ordered by it
    uint32_t reading;  // an IEEE float when flag bit 5 is set, else an unsigned integer
    uint32_t extra[2]; // carried unread
    uint32_t flags;    // bit 0: valid record; bit 5: float reading

    static constexpr uint32_t kFlagValid = 0x1;
    static constexpr uint32_t kFlagFloat = 0x20;

    bool IsValid() const { return (flags & kFlagValid) != 0; }
    // The reading as a float: the bits themselves with bit 5, the integer converted without.
    float Reading() const;
};
#pragma pack(pop)
static_assert(sizeof(SOdoRecord) == 36);

struct SParserEvent
{
    uint64_t value = 0;
    std::wstring text;
};

// A 64-byte device identity record, kept byte for byte as the session carries it.
using SLmIdentRecord = std::array<uint8_t, 64>;
// Little-endian fields of an identity record: device (model) code at 8, serial number at 12.
uint32_t GetIdentDeviceCode(const SLmIdentRecord& record);
void SetIdentDeviceCode(SLmIdentRecord& record, uint32_t code);
uint32_t GetIdentSerialNumber(const SLmIdentRecord& record);

// Identification texts of one device ("ENF"), filled by the format parser.
struct SLmDeviceInfo
{
    uint32_t flag = 0;
    std::array<std::string, 7> texts;
};

// A record of a "PDRL" tag: a 64-bit field and four texts.
struct SLmTextRecord
{
    uint64_t value = 0;
    std::array<std::string, 4> texts;
};

// A time-stamped record; the base only moves its time.
struct SLmTimedRecord
{
    uint64_t time = 0;
    std::array<uint8_t, 8> data{};
};

using SLmTrackInfoRecord = std::array<uint8_t, 88>;
