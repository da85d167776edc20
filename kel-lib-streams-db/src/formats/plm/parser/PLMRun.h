#pragma once
// The drag runs of a PLM session: one CPLMRun per run sheet with its lap range and time window,
// held in the file object's CPLMRunSet, and the run computations of speed from engine speed and
// scaled engine speed.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CPLM;
class CPBoostLimit;
class CScaler;
struct SPlmRunBestLaps;

// The rows the boost-limit computation fills (-1 for a missing one): the flag, the limit, the
// smoothed boost, the integral and the two trigger counts.
struct SBoostRows
{
    int flag = -1, limit = -1, value = -1, integral = -1, lowCount = -1, highCount = -1;
};
struct SBoostThresholds
{
    float counterLow = 5.0f, triggerLow = 30.0f, triggerHigh = 100.0f, decayApplied = 5.0f;
};

// What the reader is told about the values it reads; kind 4 asks for the precise run-sheet times.
struct SPlmValueDescriptor
{
    int32_t kind = 0;
};

// The ET predictor of a run: the reference speed curve of an ET-prediction table file, the run's
// measured curve and the prediction mapped from one onto the other. Building one creates nothing
// on disk; the folder and "Default.etp" are made only when a prediction file is written or a
// prediction finds no table.
class CEtpTable
{
public:
    struct SPoint
    {
        float distance = 0.0f, speed = 0.0f, fraction = 0.0f;
    };
    struct SInput
    {
        const float* profile; // the work profile, feet
        const float* speed;   // speed samples indexed like the profile
        uint32_t count;       // entries of both
        int32_t distance;     // feet: 330, 500, 1320, any other 660
        int32_t periodMs;
        std::vector<float>* predictedSpeed; // null: not copied
    };

    explicit CEtpTable(std::wstring folder) : folder_(std::move(folder)) {}
    const std::wstring& Folder() const { return folder_; }

    // The time in ms from the first to the second mark of the distance; out untouched and 0
    // returned when no table can be had.
    int PredictEt(const SInput& in, int32_t& outMs);
    bool LoadTable();
    void SetMeasured(const float* profile, const float* speed, uint32_t count);
    void PrepareTable(int32_t distance);
    // The measured curve carried onto the table's fractions into the predicted curve.
    void MapOntoTable();
    void CorrectProfile() { MapOntoTable(); }
    void StretchTable(float x);

    std::vector<SPoint>& Table() { return table_; }
    const std::vector<SPoint>& Table() const { return table_; }
    const std::vector<SPoint>& Measured() const { return measured_; }
    const std::vector<SPoint>& Predicted() const { return predicted_; }

private:
    std::wstring folder_;
    std::vector<SPoint> table_, measured_, predicted_;
    int32_t t1_ = 0, t2_ = 0, t3_ = 0, m1_ = 0, m2_ = 0, m3_ = 0;
};
using CEtPrediction = CEtpTable;

// The 213 lines of the default profile.
std::vector<std::string> DefaultEtpLines();
// Writes the 213-line "Default.etp" into the folder, replacing one there; false when it cannot.
bool WriteDefaultEtpFile(const std::wstring& folder);
// Creates the folder (and its parents) and writes "Default.etp" there when it has none.
bool EnsureEtpFolder(const std::wstring& folder);
// The run profile of (distance, value) points for a drag distance written as folder + name +
// ".etp"; false when a mark is missing, the name is not usable, or the file cannot be written.
bool BuildEtpProfile(const CEtpTable& table, std::vector<float> distances, std::vector<float> values, int32_t drag,
                     const std::string& sessionText, const std::string& runText);
// "%s_%s" of the two texts with separators, ".." and control characters removed.
std::string EtpFileName(const std::string& sessionText, const std::string& runText);

class CPLMRun
{
public:
    // Run-sheet offsets: the time start offset, and the twelve pairs of precise times (tenths of
    // a millisecond) and their millisecond twins.
    static constexpr size_t kTimeStartOffset = 649;
    static constexpr size_t kEtOffset = 1257;
    // T60, T330, T660, T1000 and T1320: ms from the start of the run.
    static constexpr size_t kSplitOffsets[5] = {515, 519, 523, 527, 531};
    static constexpr std::pair<size_t, size_t> kTimeTwins[12] = {{1293, 507},  {1297, 511}, {1301, 515},  {1305, 519},
                                                                 {1309, 523},  {1313, 527}, {1317, 531},  {1321, 547},
                                                                 {1325, 1281}, {1329, 553}, {1333, 1285}, {1337, 1289}};

    CPLMRun(CPLM* file, const SPlmValueDescriptor* descriptor, int32_t mode, int runSheet);
    // With the first and last lap of the run as CPLM::GetRunLapRange finds them.
    CPLMRun(CPLM* file, const SPlmValueDescriptor* descriptor, int32_t mode, int runSheet, std::pair<int, int> laps);
    ~CPLMRun() = default;

    bool ComputeSpeedFromRpm(int row);
    bool ComputeScaledRpm(int row);
    void DetectStartOffset();

    // (Re)allocates the profile and the work profile; false (none, step 1000) for count <= 1 or
    // step 0.
    bool AllocProfiles(int64_t count, float step);
    // Rebuilds the distance profile over the run's window from the reference speed row.
    void Recompute();
    // Longitudinal acceleration (g) from engine speed into the row over the run's window.
    bool ComputeAccelFromRpm(int row);
    // The profile at t ms from the window start, held at its last entry; 0 without a profile.
    float ProfileValueAt(uint32_t t) const;
    // The predicted-speed profile at t ms from the run start; 0 past the predicted ET.
    float ThirdProfileValueAt(uint32_t t) const;
    // The row at the run's start and at its requested split times (null outs are skipped).
    bool ValueAtRunSplits(int row, float* lead, float& start, float* at60 = nullptr, float* at330 = nullptr,
                          float* at660 = nullptr, float* at1000 = nullptr, float* at1320 = nullptr) const;
    // The timing modes 0 to 4: calibrated profile, ET prediction and readings.
    void RecomputeTiming();
    // One calibrated stretch: D feet reached at time T (ms from the run start); the factor.
    float CalibrateStretch(int32_t distanceFt, int32_t timeMs, float divisor, bool predict, uint32_t p, const float* v,
                           uint32_t start, uint32_t count, uint32_t& end);
    // A stretch in the user's units: distance D (D0 at its start) reached at tEnd ms from the run
    // start, samples from tStart on; the profile is written, the factor returned, out = end index.
    float CalibrateStretchUserUnits(uint32_t p, const float* v, float distance, float startDistance, uint32_t tEnd,
                                    uint32_t tStart, uint32_t& end);
    void ComputeLaunchReadings(uint32_t from, uint32_t to, int lap);
    void ComputeRunMaxima(uint32_t from, uint32_t to, int lap);
    void ComputeShiftPoint(uint32_t from, uint32_t to, int lap, bool force);
    void ComputeShaftLockup(uint32_t from, uint32_t to, int lap, bool force);
    void ComputeCarReaction(uint32_t startOffset, int lap);
    void FindStartOffset(int row, float threshold);
    bool IsEtBelowSheet() const;
    bool WriteEtpFile(int32_t drag);
    CEtpTable& Predictor() { return etp_; }
    const std::vector<float>& Profile() const { return profiles_[0]; }
    const std::vector<float>& WorkProfile() const { return profiles_[1]; }
    std::vector<float>& PredictedSpeed() { return profiles_[2]; }
    float ProfileStep() const { return profileStep_; }

    // Boost-limit compliance over the run's window: the kind-6 row and the rows of kinds 7 to 11
    // (-1 for a missing one), following "FIA.txt" of the application folder.
    bool ComputeBoostCompliance(int row, int row7, int row8, int row9, int row10, int row11);
    // The compliance state over the run's window into the rows, from the smoothed boost (one
    // entry per boostPeriodMs from the first lap's start), and the run's note; with steps the
    // note lists the values of every sample. False when the flag row has no period.
    bool EvaluateBoostCompliance(const SBoostRows& rows, int rpmRow, int throttleRow, const SBoostThresholds& limits,
                                 const std::vector<float>& kel_PboostFiltered, int32_t boostPeriodMs,
                                 const CScaler& scaler, const CPBoostLimit& curve, bool steps);

    // The time over the rev limiter into the kind-12 row, following "VOR-limiter.txt".
    bool ComputeLimiterTime(int row);
    // The run's channels resampled into a CSV file beside the session, following "Exporter.txt";
    // false when nothing was written.
    bool ExportCsv();

    int RunSheetIndex() const { return sheet_; }
    uint16_t FirstLap() const { return firstLap_; }
    uint16_t LastLap() const { return lastLap_; }
    uint16_t LapCount() const { return lapCount_; }
    uint32_t WindowStart() const { return windowStart_; }
    uint32_t WindowLength() const { return windowLength_; }
    bool EntryFlag() const { return entryFlag_ != 0; }
    int32_t Mode() const { return mode_; }
    const CEtpTable& EtpTable() const { return etp_; }

private:
    // The first physical row of sensor id 77 that has samples; -1 when none.
    int RpmRow() const;
    // The last physical row with one of the names; -1 when none.
    int NamedRow(std::initializer_list<const char*> names) const;
    // [from, to) ms after the start of the lap as sample indexes of the row, inside its samples.
    bool Window(int row, uint32_t from, uint32_t to, int lap, uint64_t& first, uint64_t& end) const;
    // Launch means (mean) or run maxima of engine speed, EGT and CHT into the fields still 0.
    void FillReadings(const size_t (&fields)[3], uint32_t from, uint32_t to, int lap, bool mean);
    uint32_t SheetU32(size_t offset) const;
    void PutSheet(size_t offset, uint32_t value);
    void PutSheetTime(size_t ms, size_t tenths, uint32_t value);
    void PutSheetFloat(size_t offset, float value);
    float SheetFloat(size_t offset) const;
    // value(i) = f(rpm(i)) over the window's indices that both rows hold.
    template <class F>
    bool OverWindow(int row, F f);

    CPLM* file_;
    int32_t mode_;
    int sheet_;
    uint16_t firstLap_ = 0, lastLap_ = 0, lapCount_ = 0;
    uint32_t windowStart_ = 0, windowLength_ = 0;
    int32_t reserved_ = 0;
    uint8_t entryFlag_ = 0;
    float profileStep_ = 1000.0f;
    std::vector<float> profiles_[3];
    CEtpTable etp_;
};

class CPLMRunSet
{
public:
    CPLMRunSet(CPLM* file, const SPlmValueDescriptor* descriptor, int32_t mode);
    // True only when every run succeeds (true without runs).
    bool ComputeSpeedFromRpm(int row);
    bool ComputeScaledRpm(int row);
    bool ComputeAccelFromRpm(int row);
    void RecomputeAll();
    bool ComputeBoostCompliance(int row, int row7, int row8, int row9, int row10, int row11);

    bool ComputeLimiterTime(int row);
    bool ExportAllRuns();

    size_t Count() const { return runs_.size(); }
    CPLMRun& Run(size_t i) { return *runs_[i]; }

private:
    CPLM* file_;
    std::vector<std::unique_ptr<CPLMRun>> runs_;
};
