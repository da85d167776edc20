/*
 * Gives the rest of CPLM guarded access to the loaded tables and answers distance questions from
 * them. Record access goes through one bounds check that yields null outside a table, and the text
 * and count getters build on it or on the fixed header blocks. Sample access adds a row's start to
 * the shared float or raw storage. The distance methods all rest on one interpolation over a table
 * with an entry every 100 ms. The measure set points into the tables, so it has to be dropped
 * before they are freed.
 */
#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"

#include <algorithm>

#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowPipeline.h"

// Message returns the last entry for codes it does not find, so whatever stands last is also the
// fallback. The array size must match the number of entries: with one too few, a zeroed entry with
// null texts would end the table.
const std::array<SIdentTextTriple, 26> kPlmMessageTable = {{
    {0, L"MSG_ALL_OK", L"MSG_TABLE", L"All OK."},
    {1, L"MSGAPP_ERROR_OPENING_FILE", L"MSG_TABLE", L"Error opening file."},
    {2, L"MSGAPP_UNKNOWN_VERSION", L"MSG_TABLE", L"File has an unknown version."},
    {3, L"MSG_CHECKSUM_ERROR", L"MSG_TABLE", L"Checksum error while reading the plm file. Impossible to open it."},
    {4, L"MSGAPP_UNKNOWN_SIGNATURE", L"MSG_TABLE", L"File has an unknown signature."},
    {5, L"MSGAPP_WRONG_LENGTH", L"MSG_TABLE", L"File has a wrong length stored."},
    {6, L"MSGAPP_READONLY", L"MSG_TABLE",
     L"File has 'Read Only' attribute checked. Remove such attribute to be able to open it."},
    {7, L"MSGAPP_NOLAPSINCLUDED", L"MSG_TABLE", L"It's impossible to open test as it doesn't include any lap."},
    {8, L"MSGAPP_NOMEASUREINCLUDED", L"MSG_TABLE", L"It's impossible to open test as it doesn't include any measure."},
    {9, L"MSGAPP_NORUNINCLUDED", L"MSG_TABLE", L"It's impossible to open test as it doesn't include any run."},
    {10, L"MSGAPP_NODATAINCLUDED", L"MSG_TABLE", L"It's impossible to open test as it doesn't include any data."},
    {11, L"MSGAPP_ERRORWRITING", L"MSG_TABLE", L"Error writing file."},
    {12, L"MSGAPP_MODIFYING_LAPS", L"MSG_TABLE", L"Error modifying laps."},
    {13, L"MSG_IMPOSSIBLE", L"MSG_TABLE", L"Test data make impossible to move beacon."},
    {14, L"MSG_ZERO_SHIFT", L"MSG_TABLE", L"Zero distance shift requested."},
    {15, L"MSG_TOO_FEW_LAPS", L"MSG_TABLE", L"Too few laps to be able to move beacon."},
    {16, L"MSG_WRONG_DISTCODE", L"MSG_TABLE", L"Reference speed is not selected."},
    {17, L"MSG_GENERIC_ERROR", L"MSG_TABLE", L"Generic error in PLM operation."},
    {18, L"MSG_BAD_PARAM", L"MSG_TABLE", L"Error opening file: missing param."},
    {19, L"MSG_IMPORT_GENERIC", L"MSG_TABLE", L"Generic error."},
    {20, L"MSGAPP_ERROR_OPENING_FILE", L"MSG_TABLE", L"Error opening file."},
    {21, L"MSG_IMPORT_VUOTO", L"MSG_TABLE", L"File is empty."},
    {22, L"MSG_IMPORT_POCHEMIS", L"MSG_TABLE", L"Measure number is lower than 2."},
    {23, L"MSG_IMPORT_POCHICAM", L"MSG_TABLE", L"Samples number is lower than 2."},
    {24, L"MSG_IMPORT_NO_TD", L"MSG_TABLE", L"Time or distance reference are missing."},
    {25, L"MSG_IMPORT_FREQ_NC", L"MSG_TABLE", L"Uncompatible sampling frequency."},
}};

// The row pipeline is made here, so the forwarding methods below can use it without a null test.
CPLM::CPLM(std::wstring applicationFolder, std::wstring workFolder, const SPlmValueDescriptor* descriptor,
           CSensori* sensori, CPLMGestMathChan* mathChannels, int32_t reserved)
    : CFilePLM(descriptor), sensori_(sensori), mathChannels_(mathChannels), reserved_(reserved),
      applicationFolder_(std::move(applicationFolder)), workFolder_(std::move(workFolder)),
      rows_(std::make_unique<CPlmRowPipeline>())
{
}

CPLM::~CPLM()
{
    // The measure objects point into the tables: they go first.
    measureSet_.reset();
    FreeTables();
}

void CPLM::SetRowSink(IPlmRowSink* sink) { rows_->SetSink(sink); }
void CPLM::SetRowPieceSamples(uint32_t samples) { rows_->SetPieceSamples(samples); }
bool CPLM::RowsHandedAway() const { return rows_->RowsHandedAway(); }

// A code that is not in the table gives the last entry: Message(99) returns the one for code 25.
const SIdentTextTriple& CPLM::Message(int32_t code)
{
    for (const SIdentTextTriple& m : kPlmMessageTable)
        if (m.code == code)
            return m;
    return kPlmMessageTable.back();
}

// The length is tested first, so an empty or one-character text answers false without being
// indexed.
bool CPLM::HasVersion41() const
{
    return loggerVersionText_.size() >= 2 && loggerVersionText_[0] == L'4' && loggerVersionText_[1] == L'1';
}

// Both codes must match; a row without a calibration record answers false.
bool CPLM::IsReferenceSpeedSensor(int row) const
{
    const uint8_t* cal = CalibrationRecord(row);
    return cal && plm::Get<uint32_t>(cal, plm::cal::kSensorCode) == 95 &&
           plm::Get<uint32_t>(cal, plm::cal::kSubCode) == 0;
}

// The header's count is held between 0 and the row count, so loops over physical rows stay within
// the tables: 12 physical rows announced with 10 rows gives 10, and -1 gives 0. The row count
// itself must not be negative, as std::clamp needs ordered bounds.
int CPLM::PhysicalCount() const
{
    const int physical = plm::Get<int16_t>(header_.data(), plm::hdr::kPhysicalCount);
    return std::clamp(physical, 0, RowCount());
}

namespace
{
// Serves const and non-const tables alike; the return type follows what data() gives for the table
// passed in.
template <class Bytes>
auto RecordAt(Bytes& table, int index, size_t size) -> decltype(table.data())
{
    // The whole record has to fit, not just its first byte: in a table of 300 bytes with records
    // of 100, index 2 is valid and index 3 gives null. An empty table gives null for every index.
    // The index is widened before 1 is added, so the largest int does not overflow.
    if (index < 0 || (static_cast<size_t>(index) + 1) * size > table.size())
        return nullptr;
    return table.data() + static_cast<size_t>(index) * size;
}
} // namespace

uint8_t* CPLM::ChannelRecord(int row) { return RecordAt(channels_, row, plm::kChannelRecordSize); }
const uint8_t* CPLM::ChannelRecord(int row) const { return RecordAt(channels_, row, plm::kChannelRecordSize); }
uint8_t* CPLM::CalibrationRecord(int row) { return RecordAt(calibrations_, row, plm::kCalibrationRecordSize); }
const uint8_t* CPLM::CalibrationRecord(int row) const
{
    return RecordAt(calibrations_, row, plm::kCalibrationRecordSize);
}
uint8_t* CPLM::LapRecord(int lap) { return RecordAt(laps_, lap, plm::kLapRecordSize); }
const uint8_t* CPLM::LapRecord(int lap) const { return RecordAt(laps_, lap, plm::kLapRecordSize); }
const uint8_t* CPLM::LapExtensionRecord(int lap) const { return RecordAt(lapExtensions_, lap, plm::kLapExtensionSize); }
uint8_t* CPLM::RunSheet(int index) { return RecordAt(runSheets_, index, plm::kRunSheetSize); }
const uint8_t* CPLM::RunSheet(int index) const { return RecordAt(runSheets_, index, plm::kRunSheetSize); }
const uint8_t* CPLM::Record64(int index) const { return RecordAt(records64_, index, plm::kRecord64Size); }

SPlmChannelHeader* CPLM::ChannelHeader(int row)
{
    return row >= 0 && static_cast<size_t>(row) < channelHeaders_.size() ? &channelHeaders_[row] : nullptr;
}
const SPlmChannelHeader* CPLM::ChannelHeader(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < channelHeaders_.size() ? &channelHeaders_[row] : nullptr;
}
SPlmRunBestLaps* CPLM::RunBestLaps(int index)
{
    return index >= 0 && static_cast<size_t>(index) < runBest_.size() ? &runBest_[index] : nullptr;
}
SPlmLapSummary* CPLM::LapSummary(int lap)
{
    return lap >= 0 && static_cast<size_t>(lap) < lapSummary_.size() ? &lapSummary_[lap] : nullptr;
}

// A missing row counts as having no samples, so loops over its samples simply do not run.
uint32_t CPLM::RowSampleCount(int row) const
{
    const uint8_t* rec = ChannelRecord(row);
    return rec ? plm::Get<uint32_t>(rec, plm::chan::kSampleCount) : 0;
}

// The start may equal the size of the storage, which gives a pointer just past the end for a row
// without samples. Callers must therefore go by RowSampleCount before reading through it.
float* CPLM::RowFloats(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= floatRowStart_.size() || floats_.empty() ||
        floatRowStart_[row] > floats_.size())
        return nullptr;
    return floats_.data() + floatRowStart_[row];
}
// The cast is sound because the non-const version only looks up the position and changes no
// member.
const float* CPLM::RowFloats(int row) const { return const_cast<CPLM*>(this)->RowFloats(row); }

uint16_t* CPLM::RowRaw(int row)
{
    // The row pipeline is asked first; only when it has no samples in place for the row does the
    // shared raw block answer.
    if (uint16_t* inPlace = rows_->RawInPlace(row))
        return inPlace;
    if (row < 0 || static_cast<size_t>(row) >= rawRowStart_.size() || raw_.empty() || rawRowStart_[row] > raw_.size())
        return nullptr;
    return raw_.data() + rawRowStart_[row];
}

std::string CPLM::RowName(int row) const
{
    const uint8_t* rec = ChannelRecord(row);
    return rec ? plm::FieldText(rec, plm::chan::kName, plm::chan::kNameSize) : std::string();
}
std::string CPLM::VehicleName() const
{
    return plm::FieldText(names_.data(), plm::names::kVehicle, plm::names::kTextSize);
}
std::string CPLM::TrackName() const { return plm::FieldText(names_.data(), plm::names::kTrack, plm::names::kTextSize); }
std::string CPLM::RacerName() const { return plm::FieldText(names_.data(), plm::names::kRacer, plm::names::kTextSize); }
std::string CPLM::NoteText() const { return plm::FieldText(names_.data(), plm::names::kNote, plm::names::kNoteSize); }
std::string CPLM::ChampionshipName() const
{
    return plm::FieldText(event_.data(), plm::event::kChampionship, plm::event::kChampionshipSize);
}
std::string CPLM::DateTimeText() const
{
    return plm::FieldText(header_.data(), plm::hdr::kDateTime, plm::hdr::kDateTimeSize);
}

void CPLM::RebuildMeasureSet()
{
    // Dropped first, so the old set is gone before the new one is built; the assignment alone
    // would build the new set while the old one still existed.
    measureSet_.reset();
    measureSet_ = std::make_unique<CPLMMisuraSet>(this);
}

void CPLM::FreeDistanceTable() { distance_.clear(); }

// Entry i is the distance at 100 * i ms, with straight lines between entries. With entries 10, 20
// and 40, time 150 gives 20 + 20 * 0.5 = 30, and time 250 goes on past the end to 40 + 20 * 0.5 =
// 50.
float CPLM::DistanceAtTime(uint32_t t) const
{
    const size_t n = distance_.size();
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return distance_[0];
    const size_t i = t / 100;
    // At least two entries are left here, so n - 2 cannot wrap, and entry i + 1 exists whenever
    // the test holds.
    if (i <= n - 2)
    {
        const float a = distance_[i], b = distance_[i + 1];
        return a + (b - a) * static_cast<float>(t % 100) * 0.01f;
    }
    // Past the last entry the last step goes on at the same slope.
    const float a = distance_[n - 2], b = distance_[n - 1];
    // Only times at or after the last entry get here, so the unsigned difference cannot wrap.
    const uint64_t beyond = static_cast<uint64_t>(t) - 100 * static_cast<uint64_t>(n - 1);
    return b + (b - a) * static_cast<float>(beyond) * 0.01f;
}

// Distance from the start of the lap, with the time held inside the lap: in a lap of 60000 ms,
// time 70000 is answered as 59999.
float CPLM::LapDistanceAtTime(uint32_t t, int lap) const
{
    if (lap < 0 || lap >= LapCount() || static_cast<size_t>(lap) >= lapSummary_.size())
        return 0.0f;
    const SPlmLapSummary& e = lapSummary_[lap];
    // A lap of zero length would make the subtraction wrap to a huge limit, so its last time is 0.
    const uint32_t last = e.durationMs == 0 ? 0 : e.durationMs - 1;
    return DistanceAtTime(e.startMs + std::min(t, last)) - e.distanceAtStart;
}

// Unlike LapDistanceAtTime, it takes the start from the lap record, looks up the distance there in
// the table, and does not stop at the end of the lap.
float CPLM::NormalisedLapDistanceAtTime(uint32_t t, int lap) const
{
    const uint8_t* rec = LapRecord(lap);
    if (distance_.empty() || !rec)
        return 0.0f;
    const uint32_t s = plm::Get<uint32_t>(rec, plm::lap::kStart);
    return DistanceAtTime(s + t) - DistanceAtTime(s);
}

// Exchanges the sensor ids of the first two rows that carry 10, 78 or 79: rows with 10 and 79 end
// up with 79 and 10. Further matches stay as they are, and with fewer than two nothing changes.
void CPLM::SwapPairedSensorIds()
{
    int found[2] = {-1, -1};
    int n = 0;
    // Ends at the second match, which also keeps the index into found in range, or at the first
    // row without a record.
    for (int row = 0; row < RowCount() && ChannelRecord(row) && n < 2; ++row)
    {
        const int16_t id = plm::Get<int16_t>(ChannelRecord(row), plm::chan::kSensorId);
        if (id == 10 || id == 78 || id == 79)
            found[n++] = row;
    }
    if (n < 2)
        return;
    uint8_t* a = ChannelRecord(found[0]);
    uint8_t* b = ChannelRecord(found[1]);
    const int16_t ia = plm::Get<int16_t>(a, plm::chan::kSensorId);
    plm::Put<int16_t>(a, plm::chan::kSensorId, plm::Get<int16_t>(b, plm::chan::kSensorId));
    plm::Put<int16_t>(b, plm::chan::kSensorId, ia);
}
