#pragma once
// The drag runs of a PLM session: one CPLMRun per run sheet with its lap range and time window,
// held in the file object's CPLMRunSet, and the run computations of speed from engine speed and
// scaled engine speed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPLM;
struct SPlmRunBestLaps;

// What the reader is told about the values it reads; kind 4 asks for the precise run-sheet times.
struct SPlmValueDescriptor
{
    int32_t kind = 0;
};

// The ET-prediction tables of a run: their folder and the writer's three vectors. Building one
// creates nothing on disk; the folder and "Default.etp" are made when a prediction file is written.
class CEtpTable
{
public:
    explicit CEtpTable(std::wstring folder) : folder_(std::move(folder)) {}
    const std::wstring& Folder() const { return folder_; }

private:
    std::wstring folder_;
    std::vector<float> distances_, speeds_, fractions_;
};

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
    const std::vector<float>& Profile() const { return profiles_[0]; }
    const std::vector<float>& WorkProfile() const { return profiles_[1]; }
    std::vector<float>& PredictedSpeed() { return profiles_[2]; }
    float ProfileStep() const { return profileStep_; }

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
    size_t Count() const { return runs_.size(); }
    CPLMRun& Run(size_t i) { return *runs_[i]; }

private:
    CPLM* file_;
    std::vector<std::unique_ptr<CPLMRun>> runs_;
};
