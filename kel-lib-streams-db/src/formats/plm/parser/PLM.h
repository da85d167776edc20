#pragma once
// One PLM session file held in memory: the byte images of its header and blocks, its record
// tables, the raw samples, the samples converted to floats, the distance table, the path and
// version texts and the per-row measure objects. Filled by CPLM::ReadPlmFile (PLM-reader.cpp,
// PLM-versions.cpp), rows loaded by CPLM::LoadChannel (PLM-loading.cpp), best laps in
// PLM-bestlaps.cpp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kel-lib-streams-db/src/formats/SessionHelpers.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmFormat.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowSink.h"
#include "kel-lib-streams-db/src/formats/transforms/Filtri.h"
#include "platform/large-buffer.h"

class ISessionBytes;
class CSensori;
class CPLMGestMathChan;
class CPLMMisuraSet;
class CPLMRunSet;
class CPlmRowPipeline;
struct SPLMMathChannelDef;
struct SPlmValueDescriptor;

// Base of CPLM: the value descriptor given at construction.
class CFilePLM
{
public:
    explicit CFilePLM(const SPlmValueDescriptor* descriptor) : descriptor_(descriptor) {}
    virtual ~CFilePLM() = default;
    const SPlmValueDescriptor* ValueDescriptor() const { return descriptor_; }

private:
    const SPlmValueDescriptor* descriptor_;
};

// The per-row header that exists only in memory.
struct SPlmChannelHeader
{
    int32_t word0 = 0;
    int32_t word1 = 0;
    int16_t periodMs = 0;
    int16_t rateHz = 0;
    int32_t decimals = 0;
    float minimum = 0.0f;
    float mean = 0.0f;
    float maximum = 0.0f;
    float meanNonZero = 0.0f;
    float displayMin = 0.0f;
    float displayMax = 0.0f;
};

struct SPlmLapSummary
{
    uint32_t startMs = 0;
    uint32_t durationMs = 0;
    float distanceAtStart = 0.0f;
    float lapDistance = 0.0f;
};

// Best laps of one run (one entry per run sheet).
struct SPlmRunBestLaps
{
    uint32_t flag = 0;
    uint16_t bestLap = 0;
    uint32_t bestLapTime = 0xFFFFFFFFu;
    uint16_t bestTrueLap = 0;
    uint32_t bestTrueLapTime = 0xFFFFFFFFu;
};

// The 26 entries of the file object's message table (codes 0 to 25, table "MSG_TABLE").
extern const std::array<SIdentTextTriple, 26> kPlmMessageTable;

// Reader result codes.
enum PlmResult : int
{
    kPlmOk = 0,
    kPlmErrorOpening = 1,
    kPlmUnknownVersion = 2,
    kPlmChecksum = 3,
    kPlmUnknownSignature = 4,
    kPlmWrongLength = 5,
    kPlmNoLaps = 7,
    kPlmNoMeasures = 8,
    kPlmNoRuns = 9,
    kPlmNoData = 10,
};

// The times a drag-run sheet keeps in milliseconds and again in tenths of a millisecond.
enum class EPlmRunTime : int
{
    DialIn,
    Reaction,
    Feet60,
    Feet330,
    EighthMileEt,
    TimeA,
    TimeB,
    TimeC,
    TimeD,
    CarReaction,
    ShiftRpm,
    Shaft1to1,
};

class CPLM : public CFilePLM, public CFiltri
{
public:
    CPLM(std::wstring applicationFolder, std::wstring workFolder, const SPlmValueDescriptor* descriptor,
         CSensori* sensori, CPLMGestMathChan* mathChannels, int32_t reserved);
    ~CPLM() override;
    CPLM(const CPLM&) = delete;
    CPLM& operator=(const CPLM&) = delete;

    // --- Reading (PLM-reader.cpp) ---
    // Nonzero on success; 0 with resultCode set on failure. The file is read through the platform
    // layer into memory and parsed from there; ReadPlmBytes parses bytes the caller has.
    int ReadPlmFile(const std::wstring& path, int readData, int preRead, int loadFlag, int& resultCode,
                    const SPlmValueDescriptor* runDescriptor = nullptr, int runMode = -1);
    int ReadPlmBytes(ISessionBytes& bytes, const std::wstring& path, int readData, int preRead, int loadFlag,
                     int& resultCode, const SPlmValueDescriptor* runDescriptor = nullptr, int runMode = -1);
    // After a failed read: the step, the file and the system's cause behind its code ("Cannot
    // write <path>: file size limit reached"); empty when the system gave none.
    const std::wstring& FailureCause() const { return failureCause_; }
    // Version readers over the file's bytes (PLM-versions.cpp); 1 read, 0 failed.
    int ReadLornFileVers100(std::span<const uint8_t> file, int& droppedRows, int tablesOnly, int& resultCode);
    int ReadLornFileVers400(std::span<const uint8_t> file, int& droppedRows, int tablesOnly, int& resultCode);
    int ReadLornFileVers500(std::span<const uint8_t> file, int& droppedRows, int tablesOnly, int& resultCode);
    int ReadLornFileVers550(std::span<const uint8_t> file, int& droppedRows, int tablesOnly, int& resultCode);
    int ReadLornFileVers600(std::span<const uint8_t> file, int& droppedRows, int tablesOnly, int& resultCode);
    int ReadLornFileVers700(std::span<const uint8_t> file, int& droppedRows, int tablesOnly, int& resultCode);
    // The version reader of the header's version with the tables-only flag; 0 for an unknown one.
    int ReadTablesOnly(std::span<const uint8_t> file, int& resultCode);
    // Versions 600 and 700: the three header chunks again; false when the file does not hold
    // them. sumError is set on any mismatch of a sum and when the header in the first chunk names
    // another version than the file's first bytes. Other versions: nothing, true.
    bool ReadChunkedHeaderBlocks(std::span<const uint8_t> file, bool& sumError);

    int AllocateTables(int withRaw, int withFloats);
    void FreeTables();
    void CheckSampleSizes();
    void FixChannelTable();
    void FixLapTable();
    int RebuildRunSheets();
    void SetSampleBlockPointers(int raw, int floats);
    bool ChooseReferenceSpeedRow(int keep);
    // Version 400: drops calculated rows that lack the current layout's marker; their number.
    int DropOldCalculatedRows(std::span<const uint8_t> records);
    void RemoveMathRows();
    uint32_t ComputeStoredLength() const;

    // --- Loading (PLM-loading.cpp) ---
    bool LoadChannel(int row, int rawValues);
    bool LoadPhysicalChannel(int row, int rawValues);
    // v[0, n) from the row's raw samples raw[0, n); `bySensor` when the sensor's conversion made
    // them (not raw values or digits).
    bool ConvertRowRaw(int row, const uint16_t* raw, uint32_t n, float* v, int rawValues, bool& bySensor);
    // A row handed away loads in pieces when it is long and each of its steps goes sample by
    // sample or is a low pass run, when there are work files (`withScratch`: were there).
    bool LoadsInPieces(int row, bool withScratch) const;
    bool LoadsInPieces(int row) const;
    // Makes what the rows that load in pieces need: the work files, when a row's low pass runs
    // would go through them, and the piece rooms when some row loads in pieces. Only under a
    // guard that drops the work files.
    void PlacePieces();
    // The rooms of rows handed away, as they start to load: throws nothing.
    bool PlaceRooms(int& resultCode);
    // Its raw samples start at `at` in the bytes.
    bool LoadRowInPieces(ISessionBytes& bytes, int row, uint64_t at, int rawValues, int& resultCode);
    // Scale and offset, smoothing passes and inversion; with `measure`, also the statistics of the
    // row as it ends (true when they were stored).
    bool ApplyChannelCorrections(int row, bool measure);
    static void FillRepeatedSpeedSteps(float* samples, uint32_t count, int32_t periodMs);
    // A calculated row by its calculation kind: math expressions, speed from RPM and scaled RPM
    // (PLM-math.cpp); kinds the drag-run code computes fail until it is built.
    bool ComputeCalculatedChannel(int row);
    int32_t SampleCountAtRate(double scale) const;
    bool IsSensorOfGroup(int row) const;
    uint32_t GetLongestChannelDuration() const;
    int DeleteRow(int row);
    void ConvertChannelsToRaw();
    // First physical row of a reference-temperature sensor (ids 45, 75); -1 when none.
    int FindReferenceTemperatureRow() const;
    // A thermocouple's sensor: its row is converted again with the reference temperature.
    static bool IsThermocouple(int16_t sensor) { return sensor >= 3 && sensor <= 6; }

    // --- Math-channel rows (PLM-math.cpp) ---
    // A row resampled at periodMs from sample `start` into count floats (zeros past its span).
    void ResampleChannelRow(int source, uint32_t start, int16_t periodMs, float* out, uint32_t count);
    int SetMathChannel(const SPLMMathChannelDef& d, int row);
    int AddMathChannel(const SPLMMathChannelDef& d, int derived, int16_t calcKind);
    // -1 for an inactive definition; else 0 with the row written (or -1) and the written flag.
    int FindMathChannel(const SPLMMathChannelDef& d, int16_t& row, int& written);
    void AssicuraPresenzaCanaleMatematico(int kind, int loadNow);
    CPLMRunSet* RunSet() const { return runSet_.get(); }

    // --- Best laps (PLM-bestlaps.cpp) ---
    bool IsLapSelectable(int lap) const;
    bool IsLapKindExcluded(int lap) const;
    bool GetRunLapRange(int index, int isRunSheetIndex, int& firstLap, int& lastLap) const;
    // The first and last lap of every run sheet's run as GetRunLapRange finds them ({0, 0} for a
    // run that no lap names), from one walk over the laps.
    std::vector<std::pair<int, int>> RunLapRanges() const;
    int GetRunLapCount(int index, int isRunSheetIndex) const;
    uint32_t GetRunLongestLap(int index, int isRunSheetIndex) const;
    uint64_t GetTotalLapTime() const;
    void FindRunBestLaps(int runSheet, int relaxed, int firstLap, int lastLap);
    void FindBestLaps();

    // --- Distance lookups (PLM.cpp) ---
    void FreeDistanceTable();
    float DistanceAtTime(uint32_t t) const;
    float LapDistanceAtTime(uint32_t t, int lap) const;
    float NormalisedLapDistanceAtTime(uint32_t t, int lap) const;
    void SwapPairedSensorIds();

    // --- Distance table and its lookups (PLM-distance.cpp) ---
    // Integrates the reference speed row into one distance per 100 ms, then refreshes the lap
    // summary and every run's profile; false (no table) when the row cannot give one.
    bool BuildDistanceTable();
    bool SetCurrentEntry(int row);
    // 'Y' the selection covers 100 m, 'N' no candidate, 'd' one, 'D' several, 'G' "GPS_Speed" taken.
    char ChooseDistanceSpeedChannel(bool select);
    bool IsUsableSpeedRow(int row) const;
    bool CoversHundredMetres(int row) const;
    bool IsReferenceSpeedSensor(int row) const;
    bool HasVersion41() const;
    void BuildLapSummary(bool resetSelection);
    float GetLapStartDistance(int lap) const;
    float GetLapLength(int lap) const;
    float GetLapDistanceAt(int lap, uint32_t t) const;
    uint32_t TimeAtDistance(float d) const;
    uint32_t TimeInLapAtDistance(float x, int lap) const;
    uint32_t TimeAtLapDistance(float x, int lap) const;
    float CorrectedTimeAtLapDistance(float x, int lap) const;
    float CorrectedTimeBetween(float a, float b, int lap) const;
    uint32_t SetSelectionEndDistance(float d);
    float SetSelectionEndTime(uint32_t t);
    uint32_t SetSelectionStartDistance(float d);
    float SetSelectionStartTime(uint32_t t);
    float ValueAtTime(int row, uint32_t t) const;
    float ValueAtDistance(int row, float d) const;
    float ValueAtLapDistance(int row, int lap, float x) const;
    // Signed ms from the lap's end to cover the distance on the speed row (backward below 0).
    int32_t TimeToDistanceFromLapEnd(int lap, float x) const;
    // Moves every lap boundary by the mean time to cover the distance; code 13 to 16 when not.
    bool ShiftLapBoundaries(float distance, int32_t& code);
    uint32_t SelectionStartTime() const { return selectedStartMs_; }
    uint32_t SelectionEndTime() const { return selectedEndMs_; }
    float SelectionStartDistance() const { return selectedStartDistance_; }
    float SelectionEndDistance() const { return selectedEndDistance_; }
    void SetReferenceLapLength(float length) { referenceLapLength_ = length; }
    // The selected speed row when it is a speed channel, else the first speed row; -1 when none.
    int16_t GetSpeedChannelIndex() const;
    // A zeroed distance table of `count` values; 0 (no table) when it cannot be had.
    int AllocDistanceTable(uint32_t count);
    // 100 ms steps of the distance table a lap spans.
    uint32_t GetLapDistanceSteps(int lap) const;

    // --- State ---
    uint8_t* Header() { return header_.data(); }
    const uint8_t* Header() const { return header_.data(); }
    uint8_t* SessionBlock() { return session_.data(); }
    const uint8_t* SessionBlock() const { return session_.data(); }
    const uint8_t* NamesBlock() const { return names_.data(); }
    const uint8_t* EventBlock() const { return event_.data(); }
    const uint8_t* IdentityBlock() const { return identity_.data(); }
    uint16_t Version() const { return plm::Get<uint16_t>(header_.data(), plm::hdr::kVersion); }
    int RowCount() const { return std::max<int>(0, plm::Get<int16_t>(header_.data(), plm::hdr::kRowCount)); }
    int LapCount() const { return std::max<int>(0, plm::Get<int16_t>(header_.data(), plm::hdr::kLapCount)); }
    int PhysicalCount() const;
    int RunSheetCount() const { return static_cast<int>(runSheets_.size() / plm::kRunSheetSize); }
    int ReferenceRow() const { return plm::Get<int16_t>(header_.data(), plm::hdr::kReferenceRow); }
    uint32_t Duration() const { return plm::Get<uint32_t>(header_.data(), plm::hdr::kDuration); }

    // Records; null for an index outside the table.
    uint8_t* ChannelRecord(int row);
    const uint8_t* ChannelRecord(int row) const;
    uint8_t* CalibrationRecord(int row);
    const uint8_t* CalibrationRecord(int row) const;
    uint8_t* LapRecord(int lap);
    const uint8_t* LapRecord(int lap) const;
    const uint8_t* LapExtensionRecord(int lap) const;
    uint8_t* RunSheet(int index);
    const uint8_t* RunSheet(int index) const;
    const uint8_t* Record64(int index) const;
    int Record64Count() const { return static_cast<int>(records64_.size() / plm::kRecord64Size); }
    SPlmChannelHeader* ChannelHeader(int row);
    const SPlmChannelHeader* ChannelHeader(int row) const;
    SPlmRunBestLaps* RunBestLaps(int index);
    SPlmLapSummary* LapSummary(int lap);
    // A row's samples; null when the row has none.
    float* RowFloats(int row);
    const float* RowFloats(int row) const;
    uint16_t* RowRaw(int row);
    uint32_t RowSampleCount(int row) const;

    std::vector<float>& DistanceTable() { return distance_; }
    const std::vector<float>& DistanceTable() const { return distance_; }

    // The channel name of a row as stored (cleaned by FixChannelTable).
    std::string RowName(int row) const;
    std::string VehicleName() const;
    std::string TrackName() const;
    std::string RacerName() const;
    std::string NoteText() const;
    std::string ChampionshipName() const;
    std::string DateTimeText() const;

    const std::wstring& PackedVersionText() const { return packedVersionText_; }
    const std::wstring& LoggerVersionText() const { return loggerVersionText_; }
    const std::wstring& FileName() const { return fileName_; }
    const std::wstring& Folder() const { return folder_; }
    const std::wstring& FolderName() const { return folderName_; }
    const std::wstring& ApplicationFolder() const { return applicationFolder_; }
    const std::wstring& WorkFolder() const { return workFolder_; }

    bool HeaderRead() const { return headerRead_ != 0; }
    bool DataLoaded() const { return dataLoaded_ != 0; }
    bool Modified() const { return modified_ != 0; }
    void SetModified() { modified_ = 1; }
    uint32_t TrailingLength() const { return trailingLength_; }
    bool BestLapFound() const { return bestLapFound_ != 0; }
    uint8_t SpeedSmoothing() const { return speedSmoothing_; }
    void SetSpeedSmoothing(uint8_t on) { speedSmoothing_ = on; }
    float SpeedFactor() const { return speedFactor_; }
    void SetSpeedFactor(float factor) { speedFactor_ = factor; }
    CSensori* Sensori() const { return sensori_; }
    CPLMGestMathChan* MathChannels() const { return mathChannels_; }
    CPLMMisuraSet* MeasureSet() const { return measureSet_.get(); }
    void RebuildMeasureSet();
    float ReferenceLapLength() const { return referenceLapLength_; }

    // The text of a result code from the message table; the last entry's for an unknown code.
    static const SIdentTextTriple& Message(int32_t code);

    // --- Lookups and accessors (PLM-lookups.cpp) ---
    // Text and key of a result code; the table's last entry for a code it does not hold.
    static void GetMessage(int32_t code, std::wstring& text, std::wstring& key, std::wstring& table);
    std::wstring GetFilePath() const { return folder_ + fileName_; }
    const std::wstring& GetFolder() const { return folder_; }
    float* GetChannelSamples(int row) { return RowFloats(row); }
    uint16_t IsLoaded() const { return static_cast<uint16_t>(dataLoaded_); }
    bool GetLoadedLapCount(int16_t& count) const;
    uint32_t GetLoggerId() const;
    int16_t GetCurrentEntry() const { return static_cast<int16_t>(ReferenceRow()); }
    int32_t GetCreationParameter() const { return reserved_; }
    bool HasDistanceTable() const { return !distance_.empty(); }
    CPLMRunSet* GetRunSet() const { return runSet_.get(); }
    uint32_t GetTotalTime() const;
    float GetTotalDistance() const;
    const uint32_t* GetSessionEndTimePtr() const { return &sessionEndMs_; }
    const float* GetSessionEndDistancePtr() const { return &sessionEndDistance_; }
    const uint32_t* GetRangeEndTimePtr() const { return &selectedEndMs_; }
    const float* GetRangeEndDistancePtr() const { return &selectedEndDistance_; }
    const uint32_t* GetSessionStartTimePtr() const { return &sessionStartMs_; }
    const float* GetSessionStartDistancePtr() const { return &sessionStartDistance_; }
    const uint32_t* GetRangeStartTimePtr() const { return &selectedStartMs_; }
    const float* GetRangeStartDistancePtr() const { return &selectedStartDistance_; }
    std::wstring* GetAuxText1Ptr() { return &auxText1_; }
    std::wstring* GetAuxText2Ptr() { return &auxText2_; }
    int FindChannelByName(const std::wstring& name) const;
    int FindNextGearChannel(int start) const;
    int FindNextZAngularRateChannel(int start) const;
    int FindNextYAccelChannel(int start) const;
    int FindNextSensor198Channel(int start) const;
    int FindNextSensor43Channel(int start) const;
    int FindNextChannelOfSensorSet(int start) const;
    int FindNextSpeedChannel(int start) const;
    bool GetLapStartTime(int32_t lap, uint32_t& start) const;
    int FindBestLapIndex(bool requireLapTime) const;
    int FindRunSheetIndex(uint16_t run) const;
    bool PassesMinLapTimeFilter(int32_t lap) const;
    void CollectLapEndTimes(std::vector<int32_t>& out) const;
    int CollectRunStartOffsets(std::vector<uint32_t>& out) const;
    // Samples of a row a lap spans (0 for a missing row or lap, or a period of 0 or less).
    uint32_t GetLapSampleCount(int row, int lap) const;
    // Null (or 0) for a channel, lap or sample outside the tables.
    float* GetSampleAddress(int32_t row, int32_t lap, uint32_t t);
    float GetScaledSample(int32_t row, int32_t lap, uint32_t t, uint32_t extra) const;
    void SetLapEnabled(uint8_t value, int32_t lap);
    static uint8_t SetLapRecordEnabled(uint8_t value, uint8_t* lapRecord);
    void SetLoadFilters(uint8_t on) { speedSmoothing_ = on; }
    void SetSensorObjects(CSensori* sensori, CPLMGestMathChan* mathChannels)
    {
        sensori_ = sensori;
        mathChannels_ = mathChannels;
    }
    // Stores both forms of a run-sheet time (PLM-sheets.cpp); false, nothing stored, for a sheet
    // or time outside the tables.
    bool SetRunSheetTime(int index, EPlmRunTime time, uint32_t ms, uint32_t tenths);
    // The process-wide minimum true lap time, shared by every file object.
    static void SetLapFilter(bool enabled, uint32_t minimumMs);
    // With a sink, a read that needs no row again after loading it hands every row to the sink
    // and keeps its samples only while it is loaded (RowsHandedAway then answers true).
    void SetRowSink(IPlmRowSink* sink);
    // The samples of a piece that long rows handed away load in (tests: small pieces).
    void SetRowPieceSamples(uint32_t samples);
    bool RowsHandedAway() const;

private:
    int ReadSource(std::span<const uint8_t> file, ISessionBytes& bytes, const std::wstring& path, int readData,
                   int preRead, int loadFlag, int& resultCode);
    // Where the raw sample block of a flat or chunked file starts, from the header's counts.
    uint64_t SampleBlockOffset() const;
    // The raw block at `at` into the raw area, or only its offset noted when the samples wait.
    void TakeRawBlock(std::span<const uint8_t> file, uint64_t at);
    bool CanHandRowsAway(int runMode) const;
    bool HasDerivedChannels() const;
    bool PlaceSamples(ISessionBytes& bytes, int runMode, int& resultCode);
    bool LoadRows(ISessionBytes& bytes, int loadFlag, int& resultCode);
    // n raw samples copied from `from` (not aligned there) to the start of raw_, which grows to
    // `room` samples when it holds fewer than n.
    bool CopyRaw(const uint8_t* from, uint32_t n, uint32_t room, int& resultCode);
    int ReadVersion(std::span<const uint8_t> file, int& dropped, int tablesOnly, int& resultCode);
    int ReadFlat(std::span<const uint8_t> file, int& dropped, int tablesOnly, int& resultCode);
    int ReadTwoBlock(std::span<const uint8_t> file, int tablesOnly, int& resultCode);
    int ReadChunked(std::span<const uint8_t> file, int tablesOnly, int& resultCode, bool logTexts);
    // Version 500: the samples decoded from the memory image through the work files
    // (PLM-memory-image.cpp).
    int ReadMemoryImageSamples(std::span<const uint8_t> file, int& resultCode);
    bool Reallocate(bool fits, int& resultCode);
    void SetPathTexts(const std::wstring& path);
    void FixUnitTexts();
    // Seams for the steps the later parts of the reader fill in.
    void BuildRunSet(const SPlmValueDescriptor* runDescriptor, int runMode);
    void BringInMathChannels();
    void AddDerivedChannels();
    // --- Side files (PLM-sidefiles.cpp) ---
    void AddSideFileChannels();
    // A file of that name in the application folder.
    bool HasSideFile(std::wstring_view name) const;
    // The side files' parts of the read: the compliance rows of "FIA.txt" and their computation,
    void AddBoostComplianceRows();
    bool ComputeBoostComplianceRow(int row, int kind);
    // the limiter row of "VOR-limiter.txt", and the CSV export of "Exporter.txt".
    void AddLimiterRow();
    void ExportRunsToCsv();

    uint64_t PhysicalSampleSum() const;
    uint64_t AllSampleSum() const;
    void ApplyReferenceTemperature(int row);
    void StoreStatistics(int row);

    // Rebuilds the reference row and distance table when a definition names a reference row.
    void TakeReferenceRow(int row);
    // The factors e (user speed unit to m/s) and f (metres to the user's distance unit), read
    // once per rebuild.
    struct SUnitFactors
    {
        float speedToMs;
        float metresToUser;
    };
    SUnitFactors UnitFactors() const;
    bool IntegrateDistanceTable();
    const SPlmLapSummary* SummaryOf(int lap) const;
    std::unique_ptr<CPLMMisuraSet> measureSet_;
    std::unique_ptr<CPLMRunSet> runSet_;
    std::array<uint8_t, plm::kHeaderSize> header_{};
    std::array<uint8_t, plm::kSessionBlockSize> session_{};
    std::array<uint8_t, plm::kIdentityBlockSize> identity_{};
    std::array<uint8_t, plm::kNamesBlockSize> names_{};
    std::array<uint8_t, plm::kEventBlockSize> event_{};
    std::vector<uint8_t> channels_, calibrations_, laps_, lapExtensions_, runSheets_, records64_;
    // Rows of many MiB: in large pages.
    std::vector<uint16_t, platform::LargeBufferAllocator<uint16_t>> raw_;
    std::vector<size_t> rawRowStart_;
    std::vector<float, platform::LargeBufferAllocator<float>> floats_;
    std::vector<size_t> floatRowStart_;
    std::vector<float> distance_;
    std::vector<SPlmChannelHeader> channelHeaders_;
    std::vector<SPlmLapSummary> lapSummary_;
    std::vector<SPlmRunBestLaps> runBest_;
    int32_t modified_ = 0;
    std::wstring folderName_, folder_, fileName_;
    std::wstring packedVersionText_, loggerVersionText_;
    std::wstring failureCause_;
    int16_t dataLoaded_ = 0;
    uint8_t headerRead_ = 0;
    uint32_t readData_ = 0;
    uint32_t trailingLength_ = 0;
    CSensori* sensori_;
    CPLMGestMathChan* mathChannels_;
    int32_t reserved_;
    uint8_t speedSmoothing_ = 1;
    float referenceLapLength_ = 0.0f;
    float speedFactor_ = 1.0f;
    uint32_t sessionStartMs_ = 0, sessionEndMs_ = 0, selectedStartMs_ = 0, selectedEndMs_ = 0;
    float sessionStartDistance_ = 0.0f, sessionEndDistance_ = 0.0f, selectedStartDistance_ = 0.0f,
          selectedEndDistance_ = 0.0f;
    uint8_t bestLapFound_ = 0;
    // Sample counts the areas are sized by (settled by CheckSampleSizes).
    uint64_t rawElements_ = 0;
    uint64_t floatElements_ = 0;
    bool rawDerivedNegative_ = false;
    std::wstring applicationFolder_;
    std::wstring workFolder_;
    std::wstring auxText1_, auxText2_;
    // The start of a row that holds no samples here.
    static constexpr size_t kNoSamples = SIZE_MAX;
    // The hand-over of rows to a sink while they load.
    std::unique_ptr<CPlmRowPipeline> rows_;
    // While a version reader runs: the bytes it reads, which version 500 lets go once its image
    // is converted.
    ISessionBytes* sessionBytes_ = nullptr;
};

// Finds the name on the file object the pointer designates, read again at every row.
int FindPlmChannelByNameIndirect(CPLM* const* file, const std::wstring& name);
