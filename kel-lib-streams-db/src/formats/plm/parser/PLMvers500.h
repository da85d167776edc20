#pragma once
// The converter of a version-500 session's logger memory image: "ANALYSIS.PAA" (the raw image,
// written by the reader into its work folder) becomes "ANALYSIS.PLA" (a version-500 PLM file:
// header area, every kept channel's samples one after the other, then the image again).
//
// The image is decoded twice, in 64 KiB blocks through a window of 1 MiB plus the block carried
// behind it: a counting pass (samples per channel number, laps, frames whose check sum fails) and
// a write pass that stages every kept channel's samples in a room of its own and writes them a
// room at a time (128 KiB, less where many slots share kStagingBudget) at their place in the
// sample area, so the samples land contiguous without a second sort and the area is never held
// whole. Every file is reached through the platform layer's file handles.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kel-lib-streams-db/src/formats/SessionHelpers.h"
#include "platform/fs.h"
#include "platform/large-buffer.h"

namespace platform
{
class WorkerThread;
}

// One section of the first 64 KiB of a memory image: a byte offset and length, -1 when absent.
struct SAnalysisLayoutRecord
{
    int32_t kind = 0;
    std::array<std::array<int32_t, 2>, 6> regions{};
};

// Messages of the converter (codes 0 and 1001 to 1004, table "MSG_TABLE").
extern const std::array<SIdentTextTriple, 5> kPlmVers500Messages;

enum PlmVers500Code : uint32_t
{
    kVers500Ok = 0,
    kVers500NoChannels = 1001,
    kVers500NoMemory = 1002,
    kVers500ErrorOpening = 1003,
    kVers500EndTable = 1004,
};

// One lap as the decoder builds it (serialized as lap record of the PLA).
struct SAnalysisLap
{
    uint32_t start = 0;
    uint32_t duration = 0;
    int16_t number = 0;
    uint32_t samples = 0;
    uint8_t kind = 0;
    uint16_t flags = 0;
    int16_t frameErrors = 0;
    std::array<int32_t, 10> splitTimes{};
    uint16_t tag = 0;
    std::array<uint8_t, 10> splitKinds{};
};

// The best lap of a lap table: 1-based number (0xFFFF before a choice), its tag and its duration.
struct SAnalysisBestLap
{
    uint16_t number = 0xFFFF;
    uint16_t tag = 0xFFFF;
    uint32_t time = 0xFFFFFFFFu;
};
// The fastest lap of kind 1, else the fastest of all; the earlier of equal times.
SAnalysisBestLap SelectBestAnalysisLap(std::span<const SAnalysisLap> laps);

// A frame of samples as the converter takes it whole: its sample bytes, the bytes of its whole
// 8-byte loads, and the mask of its last load.
struct SAnalysisFrameShape
{
    uint32_t bytes = 0, whole = 0;
    uint64_t lastMask = 0;
};

// The writes of one work file, run in the order they are asked for on a worker thread when one
// is given (by the caller when there is none or it refuses a job). Bytes handed over by pointer
// are read when the write runs: they stay unchanged until Finish. The first failure is kept.
class CWorkFileWriter
{
public:
    CWorkFileWriter(platform::fs::File& file, platform::WorkerThread* worker) : file_(file), worker_(worker) {}
    CWorkFileWriter(const CWorkFileWriter&) = delete;
    CWorkFileWriter& operator=(const CWorkFileWriter&) = delete;

    void Write(uint64_t at, const uint8_t* data, size_t size);
    // Writes a copy of `bytes`, which may change at once.
    void WriteCopy(uint64_t at, std::vector<uint8_t> bytes);
    // Writes `length` bytes of `source` from `sourceAt` on, read as the write runs: `source`
    // stays open until Finish (its position is neither used nor moved).
    void CopyFrom(uint64_t at, const platform::fs::File& source, uint64_t sourceAt, uint64_t length);
    // Closes the file behind the writes.
    void Close();
    // Waits for every write asked for (the worker ends); false when any failed.
    bool Finish();

private:
    struct Job;
    void Queue(uint64_t at, const uint8_t* data, size_t size, bool close, std::vector<uint8_t> copy,
               const platform::fs::File* source = nullptr, uint64_t sourceAt = 0);
    void Run(Job& job) noexcept;

    platform::fs::File& file_;
    platform::WorkerThread* worker_;
    bool failed_ = false; // by the worker until it ends, by the caller after
};

// A buffer that is written whole before it is read: not cleared first, and in large pages.
using SampleBytes = std::vector<uint8_t, platform::LargeBufferAllocator<uint8_t, false>>;

class CPLMvers500
{
public:
    static constexpr uint32_t kBlockSize = 0x10000;
    static constexpr uint32_t kWindowSize = 0x100000;
    static constexpr uint32_t kBlockLimit = 512;
    // Each slot's samples go to the PLA through a room of their own, written whenever it is full:
    // of kStagingSize, or less where that many slots' rooms would take more than kStagingBudget.
    static constexpr uint32_t kStagingSize = 0x20000;
    static constexpr uint32_t kStagingBudget = 0x400000;
    static constexpr uint32_t kMaxLaps = 1023;
    static constexpr size_t kErrorListSize = 2000;
    static constexpr size_t kChannelNumbers = 250;
    static constexpr uint16_t kNoSlot = 0xFFFF;

    // `folder` ends with a separator; the work files are named directly behind it.
    explicit CPLMvers500(std::wstring folder);
    ~CPLMvers500();
    CPLMvers500(const CPLMvers500&) = delete;
    CPLMvers500& operator=(const CPLMvers500&) = delete;

    // The whole conversion; true on success. `code` is 0 on success or the failing message code
    // (0 also when the PAA or its first data block cannot be read).
    bool ConvertLoggerMemory(int deviceKind, uint32_t& code);
    // The bytes the PAA was written from, read instead of the file; they outlive the conversion,
    // or, with `release`, the first pass: `release` is called then (false fails the conversion,
    // code 0) and the PAA is read from there on.
    void UseImage(std::span<const uint8_t> image, std::function<bool()> release = {});
    // Called before the image's bytes [begin, end) given in memory are read, in the order they
    // are read; false fails the read.
    void ReachImage(std::function<bool(uint64_t begin, uint64_t end)> reach) { reachImage_ = std::move(reach); }
    // The PLA's writes run on `worker`, which the conversion ends before it answers.
    void WriteBehind(platform::WorkerThread* worker) { worker_ = worker; }
    // After a conversion: the bytes of the PLA's sample area, which starts at dataStart.
    uint64_t SampleAreaSize() const;
    // After a failed conversion: the work file that failed, its step and the system's cause;
    // empty when the system gave none.
    const std::wstring& Failure() const { return failure_; }

    static const SIdentTextTriple& Message(uint32_t code);
    static void GetLayoutRecord(int32_t kind, SAnalysisLayoutRecord& out);
    // Layout kind of a device type code (kinds without an entry of their own use kind 3's).
    static int32_t LayoutKindOfDevice(uint32_t deviceType);

    // Steps of the conversion that tests and callers may run on their own.
    bool ResetScanState();
    // Lays the kept channels' samples out behind the header area, rewinds the input and restarts
    // frame numbering; the index at which the frame-error check stopped.
    uint16_t PrepareWritePass();
    float GetMeasuredRecordDuration() const { return MeasuredDuration(lapSamples); }
    float MeasuredDuration(uint32_t samples) const;
    // The measured duration as the records keep it, in whole ms: the largest one when a long run
    // at a low rate passes what 32 bits hold.
    uint32_t MeasuredMs(uint32_t samples) const;
    // Finishes a 0xD1 group that the previous window's end cut (words read through the sum).
    void FinishPendingWordSkip();

    // Decoder state, open to the steps' tests.
    struct Slot
    {
        uint32_t stagingOffset = 0, fill = 0, fileStart = 0, flushed = 0, size = 0;
    };
    std::array<uint32_t, kChannelNumbers> sampleCounts{};
    std::array<uint16_t, kChannelNumbers> slotOf{}; // kNoSlot: no record or no samples
    std::array<bool, kChannelNumbers> kept{};       // the channel number has a record in the PLA
    std::vector<Slot> slots;
    std::array<uint32_t, kErrorListSize> errorList{};
    uint32_t errorFill = 0;
    uint32_t frameNumber = 0;
    bool realSamples = true;
    uint32_t keptChannels = 0; // the PLA's channel records
    uint16_t lapCount = 0;
    uint16_t sampleRate = 0;
    uint32_t dataStart = 0; // of the PLA's sample area
    bool oldLayout = false;
    std::vector<uint8_t> window;
    uint32_t position = 0;
    uint32_t pendingSkip = 0; // 0, or the next word (1..3) of a cut 0xD1 group
    uint8_t sum = 0, sumBefore = 0;
    uint8_t low = 0, high = 0;
    std::vector<SAnalysisLap> laps; // 1024 entries: the kept ones and the one being decoded
    uint16_t lapsOfKind3 = 0, lapsOfKind4 = 0;
    uint32_t lapTimeSum = 0;
    uint32_t totalSamples = 0;
    uint32_t lapSamples = 0;
    int16_t lapFrameErrors = 0;
    int32_t totalFrameErrors = 0;

private:
    bool ReadAnalysisPaa(int deviceKind, uint32_t& code);
    // After the first pass: the image given in memory is let go as UseImage was asked.
    bool LetImageGo();
    // The image as a file of its own: the PAA, or the bytes given for it.
    bool OpenInput();
    bool InputOpen() const;
    void CloseInput();
    bool SeekInput(uint64_t at);
    int64_t ReadInput(uint8_t* to, size_t size); // as File::ReadFull
    // Up to `size` bytes at `at`; the rest of the buffer is zero.
    bool ReadInputAt(uint64_t at, uint8_t* to, size_t size);
    bool PrepareMemoryLayout(int deviceKind, uint32_t& code);
    bool RunPass(int pass);
    // Parses the window's first MiB; true when the end of the data was met.
    bool ParseMemoryWindow();
    bool ReadBufferWord(uint32_t limit);
    // Takes the sample words from the position up to the next other word or the window's end.
    void TakeSampleWords();
    // Takes whole frames (one turn of the sequence and its 0xD0 sum) while the words are such.
    void TakeWholeFrames();
    template <uint32_t Chunks>
    void TakeFramesOf(SAnalysisFrameShape shape, uint32_t last);
    void CountSampleWords(uint32_t words);
    void CountRunsFromStart();
    void WriteSampleWords(uint32_t words);
    // Writes `frames` whole frames from `at` a channel at a time (each slot once in a frame).
    void WriteFrameColumns(uint32_t at, uint32_t frames);
    void ReadLapInfoWords(uint32_t limit);
    void CheckFrameChecksum();
    void RecordFrameError();
    void LookupFrameError();
    // The first frame in error at or after `number` (UINT32_MAX when none).
    uint32_t NextErrorFrame(uint32_t number);
    void ClosePaaRecord();
    void CloseFinalLap();
    void SelectChannelRecords();
    void BuildChannelRecords();
    void BuildPlaHeader();
    bool WriteSampleArea(uint32_t& code);
    // Queues the PLA's padding and image copy behind the samples, and the header's lengths; false
    // when the image cannot be read.
    bool WritePlaTail();
    void FlushSlot(Slot& slot);
    // Where the write pass puts the next word of a slot, and how far it may go before a flush.
    struct SlotCursor
    {
        uint8_t* at = nullptr;
        uint8_t* stop = nullptr;
    };
    void StartSlotCursors();
    // Flushes the cursor's slot; false when the slot has no room left (or is no slot).
    bool MakeRoom(SlotCursor& cursor);
    void FlushSlotCursors();
    void ReleaseConverter();
    SAnalysisLap& CurrentLap() { return laps[lapCount]; }

    // Why the image could not be read: the PAA's cause, none when it is given in memory.
    platform::SysError InputError() const;

    std::wstring folder_, paaPath_, plaPath_;
    std::wstring failure_;
    platform::fs::File in_, out_;
    platform::WorkerThread* worker_ = nullptr;
    std::unique_ptr<CWorkFileWriter> writer_; // of out_, while the PLA is written
    std::span<const uint8_t> image_;
    std::function<bool()> releaseImage_;
    std::function<bool(uint64_t, uint64_t)> reachImage_;
    bool imageGiven_ = false, inputOpen_ = false;
    uint64_t imageAt_ = 0;
    int deviceKind_ = 0;
    std::array<uint8_t, 212> memoryHeader_{};
    std::array<uint8_t, 24 * 60> fixedDefs_{};
    std::array<uint8_t, 64 * 60> extraDefs_{};
    std::array<uint8_t, 192> extraRows_{};
    std::array<uint8_t, 192> sixth_{};
    std::array<uint8_t, 128> deviceBlock_{};
    std::vector<uint8_t> sequence_;
    std::vector<uint8_t> channelAt_;      // channel number a sample word at a position takes
    std::vector<uint16_t> positionAfter_; // and the position it leaves
    // A run of k words from the sequence's start: the channels of its words and the position it
    // leaves; the first pass counts such runs by length.
    std::vector<uint8_t> turnChannels_;
    std::vector<uint16_t> turnPositionAfter_;
    std::vector<uint32_t> runsFromStart_;
    uint32_t frameWords_ = 0;           // the words of one turn from the start, 0 when too many
    std::vector<uint16_t> slotAt_;      // the write pass: the cursor a sample word at a position takes
    std::vector<SlotCursor> cursors_;   // one a slot, then one for words without a slot
    std::vector<uint16_t> frameSlots_;  // the cursor of each word of a whole frame
    bool frameColumns_ = false;         // no slot takes two words of a whole frame
    std::vector<uint16_t> frameKeep_;   // a whole frame's words kept (0xFFFF) or written as 0
    std::vector<uint32_t> errorFrames_; // the write pass: errorList sorted
    size_t errorCursor_ = 0;
    uint16_t sequencePos_ = 0;
    uint32_t firmware_ = 0;
    std::array<std::array<uint8_t, 668>, 96> records_{};
    std::vector<uint8_t> headerArea_;
    SampleBytes staging_;
    uint32_t roomSize_ = kStagingSize; // of each slot's room in staging_
    int pass_ = 1;
    uint32_t lapInfoStep_ = 0; // 0, or the next word (1..5) of a cut 0xD2 group
    bool lapMarker_ = false;
    bool splitMode_ = false;
    uint8_t splitSlot_ = 0;
    uint16_t lapInfoLow_ = 0;
    uint8_t markerKind_ = 0;   // L of the 0xD2 word whose group is being read
    bool lapInfoSkip_ = false; // the group is skipped, not interpreted
    uint32_t memoryDataAt_ = 0x10000;
    uint32_t blocksRead_ = 0;
    uint64_t endOffset_ = 0; // data-area bytes the first pass decoded
};
