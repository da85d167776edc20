#include "kel-lib-streams-db/src/formats/plm/parser/PLMvers500.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "kel-lib-streams-db/src/formats/SessionBytes.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmFormat.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/calendar-time.h"
#include "platform/worker-thread.h"

using platform::fs::File;

const std::array<SIdentTextTriple, 5> kPlmVers500Messages = {{
    {kVers500Ok, L"MSG_ERR_OK", L"MSG_TABLE", L"All OK."},
    {kVers500NoChannels, L"MSGAPP_FILENOCHAN", L"MSG_TABLE", L"The file has no channels stored."},
    {kVers500NoMemory, L"MSGAPP_INSUFF_TRY", L"MSG_TABLE",
     L"Insufficient memory to perform the operation. Try to close other applications."},
    {kVers500ErrorOpening, L"MSG_ERR_OPENING", L"MSG_TABLE", L"Error opening the file."},
    {kVers500EndTable, L"MSG_ENDTABLE", L"MSG_TABLE", L"Generic error."},
}};

namespace
{
constexpr int32_t kAbsent = -1;
constexpr SAnalysisLayoutRecord Row(int32_t kind, int32_t sequenceSize, bool extras)
{
    SAnalysisLayoutRecord r{};
    r.kind = kind;
    r.regions = {{{0, 212},
                  {200, sequenceSize},
                  {6144, 1440},
                  {extras ? 2208 : kAbsent, extras ? 3840 : kAbsent},
                  {extras ? 7696 : kAbsent, extras ? 192 : kAbsent},
                  {extras ? 7952 : kAbsent, extras ? 192 : kAbsent}}};
    return r;
}
constexpr std::array<SAnalysisLayoutRecord, 5> kLayouts = {
    Row(3, 5000, false), Row(5, 5000, false), Row(10, 5000, false), Row(9, 5000, false), Row(7, 2000, true),
};

constexpr uint32_t kHeaderRead = 200;
constexpr uint32_t kExtraRowsAt = 7696;
constexpr uint32_t kDeviceBlockAt = 32768;
constexpr uint32_t kOldLapTableAt = 8192;
constexpr uint32_t kOldDataAt = 0x6000;
constexpr uint32_t kNewDataAt = 0x10000;
constexpr uint32_t kOldLayoutBelow = 0x010300;
constexpr uint16_t kFlagRemeasured = 0x8000;
constexpr uint8_t kLapKindClosing = 10;
constexpr uint16_t kErasedWord = 0xFFFF;
constexpr uint32_t kEndRun = 256;           // erased words that end the data
constexpr uint32_t kEndSeenTail = 8192;     // bytes at a block's end searched for an end run
constexpr uint32_t kMaxFrameWords = 256;    // of a frame taken whole: its bytes' lanes cannot overflow
constexpr uint32_t kFrameBatch = 1024;      // whole frames written together
constexpr uint32_t kAnyChunks = UINT32_MAX; // of a frame's loads: not known at compile time
constexpr uint64_t kHighBits = 0x8000800080008000ull;
constexpr uint64_t kByteLanes = 0x00FF00FF00FF00FFull;

// The even and odd bytes of four words added into 16-bit lanes, and the lanes' sum.
uint64_t ByteLanes(uint64_t x) { return (x & kByteLanes) + (x >> 8 & kByteLanes); }
uint32_t FoldLanes(uint64_t lanes)
{
    return static_cast<uint32_t>(lanes + (lanes >> 16) + (lanes >> 32) + (lanes >> 48));
}

// The frame's sample bytes taken 8 at a time into `step`. `Chunks`: the frame's whole 8-byte
// loads, kAnyChunks for the shape's count.
template <uint32_t Chunks, class Step>
inline uint64_t FoldFrameLoads(const uint8_t* f, SAnalysisFrameShape shape, Step step)
{
    const uint32_t whole = Chunks == kAnyChunks ? shape.whole : 8 * Chunks;
    uint64_t folded = 0, x;
    for (uint32_t i = 0; i < whole; i += 8)
    {
        std::memcpy(&x, f + i, 8);
        folded = step(folded, x);
    }
    std::memcpy(&x, f + whole, 8);
    return step(folded, x & shape.lastMask);
}

// A frame is whole when its words are all samples and a 0xD0 sum word follows them.
template <uint32_t Chunks>
inline bool IsWholeFrame(const uint8_t* f, SAnalysisFrameShape shape)
{
    const uint64_t highs = FoldFrameLoads<Chunks>(f, shape, [](uint64_t a, uint64_t x) { return a | x; });
    return f[shape.bytes + 1] == 0xD0 && (highs & kHighBits) == 0;
}

// The frame's sample bytes summed into 16-bit lanes.
template <uint32_t Chunks>
inline uint64_t FrameLanes(const uint8_t* f, SAnalysisFrameShape shape)
{
    return FoldFrameLoads<Chunks>(f, shape, [](uint64_t a, uint64_t x) { return a + ByteLanes(x); });
}

bool IsFiller(uint8_t b) { return (b >= 24 && b <= 31) || b >= 250; }

// Per high byte of a word: 1 when the word is a frame or lap end, a frame sum, a skip or a
// lap-information group, 2 when it is erased memory with a low byte of 0xFF too.
constexpr std::array<uint8_t, 256> kControlHigh = [] {
    std::array<uint8_t, 256> t{};
    t[0x90] = t[0xD0] = t[0xD1] = t[0xD2] = 1;
    t[0xFF] = 2;
    return t;
}();

bool IsControlWord(uint8_t low, uint8_t high)
{
    const uint8_t c = kControlHigh[high];
    return c != 0 && (c == 1 || low == 0xFF);
}

uint16_t Get16(const uint8_t* p) { return plm::Get<uint16_t>(p, 0); }
uint32_t Get32(const uint8_t* p) { return plm::Get<uint32_t>(p, 0); }

// True when the bytes hold 256 consecutive erased words. Such a run holds one of every 256th
// word: only around those is a run measured.
bool HoldsEndRun(const uint8_t* p, size_t bytes)
{
    const size_t words = bytes / 2;
    for (size_t probe = kEndRun - 1; probe < words; probe += kEndRun)
    {
        if (Get16(p + 2 * probe) != kErasedWord)
            continue;
        size_t first = probe, last = probe;
        while (first > 0 && Get16(p + 2 * (first - 1)) == kErasedWord)
            --first;
        while (last + 1 < words && last + 1 - first < kEndRun && Get16(p + 2 * (last + 1)) == kErasedWord)
            ++last;
        if (last + 1 - first >= kEndRun)
            return true;
    }
    return false;
}

// Where the run of sample words from `at` ends (at a control word or `end`); their bytes are added
// to the running sum. Four words a step; only a word with its high bit set can be a control word,
// and it alone is looked at on its own.
uint32_t SampleRunEnd(const uint8_t* w, uint32_t at, uint32_t end, uint8_t& sum)
{
    // A 16-bit lane takes at most half the bytes of a stretch: 256 bytes of 255 fit.
    constexpr uint32_t kFoldBytes = 512;
    uint32_t total = sum;
    uint64_t lanes = 0;
    uint32_t stop = at + std::min(end - at, kFoldBytes);
    for (;;)
    {
        if (at + 8 <= stop)
        {
            uint64_t x;
            std::memcpy(&x, w + at, 8);
            const uint64_t high = x & kHighBits;
            if (high == 0)
            {
                lanes += ByteLanes(x);
                at += 8;
                continue;
            }
            // The words before the first with its high bit set are samples.
            const int bits = std::countr_zero(high) - 15;
            const uint64_t before = x & ((uint64_t{1} << bits) - 1);
            lanes += ByteLanes(before);
            at += static_cast<uint32_t>(bits / 8);
        }
        else if (at + 8 <= end)
        {
            total += FoldLanes(lanes);
            lanes = 0;
            stop = at + std::min(end - at, kFoldBytes);
            continue;
        }
        // One word: a control word, a sample with its high bit set, or one of the last three.
        if (at + 2 > end || IsControlWord(w[at], w[at + 1]))
            break;
        total += w[at] + w[at + 1];
        at += 2;
    }
    sum = static_cast<uint8_t>(total + FoldLanes(lanes));
    return at;
}

void ChooseBestLap(std::span<const SAnalysisLap> laps, SAnalysisBestLap& best)
{
    best = SAnalysisBestLap{};
    SAnalysisBestLap fastest{0, 0, 0xFFFFFFFFu};
    for (size_t i = 0; i < laps.size(); ++i)
    {
        const uint32_t t = laps[i].duration;
        const uint16_t number = static_cast<uint16_t>(i + 1);
        if (t < fastest.time)
            fastest = {number, laps[i].tag, t};
        if (laps[i].kind == 1 && t < best.time)
            best = {number, laps[i].tag, t};
    }
    if (best.number == 0xFFFF)
        best = fastest;
}
} // namespace

SAnalysisBestLap SelectBestAnalysisLap(std::span<const SAnalysisLap> laps)
{
    SAnalysisBestLap best;
    ChooseBestLap(laps, best);
    return best;
}

struct CWorkFileWriter::Job final : platform::WorkerJob
{
    CWorkFileWriter* writer = nullptr;
    uint64_t at = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool close = false;
    std::vector<uint8_t> copy;
    const platform::fs::File* source = nullptr; // copied from at sourceAt when given
    uint64_t sourceAt = 0;

    void Run() noexcept override
    {
        writer->Run(*this);
        delete this;
    }
};

void CWorkFileWriter::Write(uint64_t at, const uint8_t* data, size_t size) { Queue(at, data, size, false, {}); }

void CWorkFileWriter::WriteCopy(uint64_t at, std::vector<uint8_t> bytes)
{
    const size_t size = bytes.size();
    Queue(at, nullptr, size, false, std::move(bytes));
}

void CWorkFileWriter::CopyFrom(uint64_t at, const platform::fs::File& source, uint64_t sourceAt, uint64_t length)
{
    Queue(at, nullptr, static_cast<size_t>(length), false, {}, &source, sourceAt);
}

void CWorkFileWriter::Close() { Queue(0, nullptr, 0, true, {}); }

bool CWorkFileWriter::Finish()
{
    if (worker_ != nullptr)
        worker_->Stop();
    return !failed_;
}

void CWorkFileWriter::Queue(uint64_t at, const uint8_t* data, size_t size, bool close, std::vector<uint8_t> copy,
                            const platform::fs::File* source, uint64_t sourceAt)
{
    std::unique_ptr<Job> job(worker_ != nullptr ? new (std::nothrow) Job : nullptr);
    Job here;
    Job& j = job != nullptr ? *job : here;
    j.writer = this;
    j.at = at;
    j.size = size;
    j.close = close;
    j.copy = std::move(copy);
    j.data = j.copy.empty() ? data : j.copy.data();
    j.source = source;
    j.sourceAt = sourceAt;
    // A copy between files holds no memory of its own while it waits.
    if (job != nullptr && worker_->Submit(*job, source != nullptr ? 0 : size))
    {
        job.release(); // the job frees itself
        return;
    }
    // No thread took it: what is queued runs first, then this write here (and every later one).
    if (worker_ != nullptr)
        worker_->Stop();
    Run(j);
}

void CWorkFileWriter::Run(Job& job) noexcept
{
    if (job.close)
        failed_ = !file_.Close() || failed_;
    else if (!failed_ && job.size != 0 && job.source != nullptr)
        failed_ = !file_.Seek(static_cast<int64_t>(job.at)) ||
                  !file_.CopyFrom(*job.source, static_cast<int64_t>(job.sourceAt), job.size);
    else if (!failed_ && job.size != 0)
        failed_ = !file_.Seek(static_cast<int64_t>(job.at)) || !file_.WriteAll(job.data, job.size);
}

CPLMvers500::CPLMvers500(std::wstring folder)
    : folder_(std::move(folder)), paaPath_(folder_ + L"ANALYSIS.PAA"), plaPath_(folder_ + L"ANALYSIS.PLA")
{
}

CPLMvers500::~CPLMvers500() { ReleaseConverter(); }

const SIdentTextTriple& CPLMvers500::Message(uint32_t code)
{
    for (const SIdentTextTriple& m : kPlmVers500Messages)
        if (static_cast<uint32_t>(m.code) == code)
            return m;
    return kPlmVers500Messages.back();
}

void CPLMvers500::GetLayoutRecord(int32_t kind, SAnalysisLayoutRecord& out)
{
    out = kLayouts[0];
    for (const SAnalysisLayoutRecord& r : kLayouts)
        if (r.kind == kind)
        {
            out = r;
            return;
        }
}

int32_t CPLMvers500::LayoutKindOfDevice(uint32_t deviceType)
{
    switch (deviceType)
    {
    case 21:
    case 33: return 4;
    case 22:
    case 23:
    case 44: return 9;
    case 24:
    case 25:
    case 41:
    case 43:
    case 46:
    case 10001:
    case 10002: return 10;
    case 26:
    case 30:
    case 31:
    case 32:
    case 48:
    case 81:
    case 82:
    case 83:
    case 9999: return 255;
    case 27:
    case 28:
    case 29:
    case 34:
    case 35:
    case 36: return 6;
    case 37:
    case 38:
    case 42:
    case 49:
    case 50: return 7;
    default: return 3;
    }
}

bool CPLMvers500::ResetScanState()
{
    sampleCounts.fill(0);
    errorList.fill(0);
    lapsOfKind3 = lapsOfKind4 = 0;
    lapTimeSum = 0;
    lapCount = 0;
    totalSamples = 0;
    lapMarker_ = false;
    sum = sumBefore = 0;
    pendingSkip = 0;
    lapInfoStep_ = 0;
    sequencePos_ = 0;
    lapFrameErrors = 0;
    totalFrameErrors = 0;
    lapSamples = 0;
    errorFill = 0;
    frameNumber = 0;
    return true;
}

uint16_t CPLMvers500::PrepareWritePass()
{
    lapMarker_ = false;
    dataStart = 2048 + 1024 * keptChannels + 256 * uint32_t{lapCount};
    slots.clear();
    slotOf.fill(kNoSlot);
    uint32_t running = dataStart;
    auto give = [&](size_t number) {
        if (!kept[number] || sampleCounts[number] == 0)
            return;
        Slot s;
        s.fileStart = running;
        s.size = 2 * sampleCounts[number];
        slotOf[number] = static_cast<uint16_t>(slots.size());
        slots.push_back(s);
        running += s.size;
    };
    for (size_t n = 0; n < 24; ++n)
        give(n);
    for (size_t n = 32; n < kChannelNumbers; ++n)
        give(n);
    // Many slots share kStagingBudget in rooms of whole pages, so that a session of many channels
    // holds no more staging than that.
    roomSize_ = kStagingSize;
    if (slots.size() * size_t{kStagingSize} > kStagingBudget)
        roomSize_ = std::max<uint32_t>(4096, static_cast<uint32_t>(kStagingBudget / slots.size()) / 4096 * 4096);
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].stagingOffset = static_cast<uint32_t>(i) * roomSize_;
    if (InputOpen())
        SeekInput(oldLayout ? kOldDataAt : kNewDataAt);
    // The frames the first pass found in error, up to the list's first free entry, in order.
    const auto listEnd = std::find(errorList.begin(), errorList.end(), 0u);
    errorFrames_.assign(errorList.begin(), listEnd);
    std::sort(errorFrames_.begin(), errorFrames_.end());
    errorCursor_ = 0;
    errorFill = 0;
    frameNumber = 1;
    sequencePos_ = 0;
    realSamples = true;
    uint16_t i = 0;
    for (; i < kErrorListSize; ++i)
    {
        if (errorList[i] == 0)
            return i;
        if (errorList[i] == 1)
        {
            realSamples = false;
            return i;
        }
    }
    return static_cast<uint16_t>(kErrorListSize - 1);
}

uint64_t CPLMvers500::SampleAreaSize() const
{
    uint64_t area = 0;
    for (const Slot& s : slots)
        area += s.size;
    return area;
}

float CPLMvers500::MeasuredDuration(uint32_t samples) const
{
    if (samples < 2 || sampleRate == 0)
        return 0.0f;
    const float reduced = static_cast<float>(static_cast<double>(static_cast<float>(samples)) - 1.5);
    const float seconds = reduced / static_cast<float>(sampleRate);
    return static_cast<float>(static_cast<double>(seconds) * 1000.0);
}

uint32_t CPLMvers500::MeasuredMs(uint32_t samples) const
{
    // 2^32: every float below it fits.
    constexpr float kBeyond = 4294967296.0f;
    const float ms = MeasuredDuration(samples);
    return ms >= kBeyond ? UINT32_MAX : static_cast<uint32_t>(ms);
}

bool CPLMvers500::ReadBufferWord(uint32_t limit)
{
    if (position + 2 > limit || position + 2 > window.size())
        return false;
    low = window[position];
    high = window[position + 1];
    position += 2;
    sumBefore = sum;
    sum = static_cast<uint8_t>(sum + low + high);
    return true;
}

void CPLMvers500::FinishPendingWordSkip()
{
    for (uint32_t counter = pendingSkip; counter <= 3; ++counter)
        ReadBufferWord(kWindowSize);
    pendingSkip = 0;
}

void CPLMvers500::TakeSampleWords()
{
    if (positionAfter_.empty())
        return;
    const uint32_t end = static_cast<uint32_t>(std::min<size_t>(kWindowSize, window.size()));
    uint8_t s = sum;
    const uint32_t at = SampleRunEnd(window.data(), position, end, s);
    if (at == position)
        return;
    const uint32_t words = (at - position) / 2;
    if (pass_ == 1)
    {
        CountSampleWords(words);
        totalSamples += words;
        lapSamples += words;
    }
    else
        WriteSampleWords(words);
    low = window[at - 2];
    high = window[at - 1];
    position = at;
    sum = s;
    sumBefore = static_cast<uint8_t>(s - low - high);
    lapMarker_ = false;
}

template <uint32_t Chunks>
void CPLMvers500::TakeFramesOf(SAnalysisFrameShape shape, uint32_t last)
{
    const uint8_t* const w = window.data();
    const uint32_t bytes = shape.bytes, words = bytes / 2, stride = bytes + 2;
    // Each frame as TakeSampleWords takes its words and the loop its sum word; the sum starts
    // from what the words before the first frame left, from zero behind a sum word.
    const uint8_t sumAtStart = sum;
    uint32_t at = position, frames = 0, number = frameNumber;
    if (pass_ == 1)
    {
        uint8_t s = sumAtStart;
        for (; at <= last && IsWholeFrame<Chunks>(w + at, shape); at += stride, ++frames, s = 0)
        {
            ++number;
            if (w[at + bytes] != static_cast<uint8_t>(s + FoldLanes(FrameLanes<Chunks>(w + at, shape))))
            {
                frameNumber = number;
                RecordFrameError();
            }
        }
        if (frames == 0)
            return;
        runsFromStart_[words] += frames;
        totalSamples += frames * words;
        lapSamples += frames * words;
    }
    else
    {
        // A frame's words are kept or written as zeros as the frame before it was found.
        uint16_t keep = realSamples ? 0xFFFF : 0;
        uint32_t nextError = NextErrorFrame(number + 1), batchAt = at, batch = 0;
        const bool columns = frameColumns_;
        uint16_t* const keeps = frameKeep_.data();
        for (; at <= last && IsWholeFrame<Chunks>(w + at, shape); at += stride, ++frames)
        {
            if (columns)
            {
                // Written a batch at a time, once the frames' kept flags are known.
                if (batch == kFrameBatch)
                {
                    WriteFrameColumns(batchAt, batch);
                    batchAt = at;
                    batch = 0;
                }
                keeps[batch++] = keep;
            }
            else
            {
                position = at;
                realSamples = keep != 0;
                WriteSampleWords(words);
            }
            if (++number > nextError)
                nextError = NextErrorFrame(number);
            keep = number == nextError ? 0 : 0xFFFF;
        }
        if (batch != 0)
            WriteFrameColumns(batchAt, batch);
        if (frames == 0)
            return;
        realSamples = keep != 0;
    }
    frameNumber = number;
    position = at;
    low = w[at - 2];
    high = 0xD0;
    sumBefore =
        static_cast<uint8_t>((frames == 1 ? sumAtStart : 0) + FoldLanes(FrameLanes<Chunks>(w + at - stride, shape)));
    sum = 0;
    sequencePos_ = 0;
    lapMarker_ = false;
}

void CPLMvers500::TakeWholeFrames()
{
    const uint32_t words = frameWords_;
    if (words == 0 || sequencePos_ != 0)
        return;
    const uint32_t bytes = 2 * words;
    const SAnalysisFrameShape shape{bytes, bytes / 8 * 8, (uint64_t{1} << 8 * (bytes % 8)) - 1};
    const uint32_t end = static_cast<uint32_t>(std::min<size_t>(kWindowSize, window.size()));
    // The frame's last load may reach past its sum word (the window holds a block behind its
    // first MiB).
    if (end < bytes + 2 || window.size() < shape.whole + 8)
        return;
    const uint32_t last = std::min<uint32_t>(end - bytes - 2, static_cast<uint32_t>(window.size()) - shape.whole - 8);
    // Frames of up to 32 words are checked with their loads unrolled.
    switch (shape.whole / 8)
    {
    case 0: TakeFramesOf<0>(shape, last); break;
    case 1: TakeFramesOf<1>(shape, last); break;
    case 2: TakeFramesOf<2>(shape, last); break;
    case 3: TakeFramesOf<3>(shape, last); break;
    case 4: TakeFramesOf<4>(shape, last); break;
    case 5: TakeFramesOf<5>(shape, last); break;
    case 6: TakeFramesOf<6>(shape, last); break;
    case 7: TakeFramesOf<7>(shape, last); break;
    default: TakeFramesOf<kAnyChunks>(shape, last); break;
    }
}

void CPLMvers500::CountSampleWords(uint32_t words)
{
    // A frame from the sequence's start is counted by its length alone, the channels when the
    // pass ends.
    if (sequencePos_ == 0 && words < runsFromStart_.size())
    {
        ++runsFromStart_[words];
        sequencePos_ = turnPositionAfter_[words];
        return;
    }
    // Never a filler: a table without a channel byte stops the conversion before any pass.
    uint16_t pos = sequencePos_;
    for (uint32_t i = 0; i < words; ++i)
    {
        ++sampleCounts[channelAt_[pos]];
        pos = positionAfter_[pos];
    }
    sequencePos_ = pos;
}

void CPLMvers500::CountRunsFromStart()
{
    // Runs of more than k words from the start gave a sample to the k-th word's channel.
    uint32_t longer = 0;
    for (size_t k = runsFromStart_.size() - 1; k > 0; --k)
    {
        longer += runsFromStart_[k];
        sampleCounts[turnChannels_[k - 1]] += longer;
    }
    std::fill(runsFromStart_.begin(), runsFromStart_.end(), 0u);
}

void CPLMvers500::WriteSampleWords(uint32_t words)
{
    const uint8_t* from = window.data() + position;
    const uint16_t* const slotAt = slotAt_.data();
    const uint16_t* const positionAfter = positionAfter_.data();
    SlotCursor* const cursors = cursors_.data();
    const uint16_t keep = realSamples ? 0xFFFF : 0;
    uint16_t pos = sequencePos_;
    for (uint32_t i = 0; i < words; ++i, from += 2)
    {
        SlotCursor& c = cursors[slotAt[pos]];
        pos = positionAfter[pos];
        if (c.at == c.stop && !MakeRoom(c))
            continue;
        const uint16_t word = static_cast<uint16_t>(Get16(from) & keep);
        std::memcpy(c.at, &word, 2);
        c.at += 2;
    }
    sequencePos_ = pos;
}

void CPLMvers500::StartSlotCursors()
{
    cursors_.assign(slots.size() + 1, SlotCursor{});
    for (size_t i = 0; i < slots.size(); ++i)
    {
        uint8_t* const base = staging_.data() + slots[i].stagingOffset;
        cursors_[i] = {base, base + std::min(slots[i].size, roomSize_)};
    }
    slotAt_.assign(channelAt_.size(), static_cast<uint16_t>(slots.size()));
    for (size_t at = 0; at < channelAt_.size(); ++at)
        if (slotOf[channelAt_[at]] < slots.size())
            slotAt_[at] = slotOf[channelAt_[at]];
    frameSlots_.assign(frameWords_, static_cast<uint16_t>(slots.size()));
    std::vector<bool> taken(slots.size(), false);
    frameColumns_ = true;
    for (uint32_t k = 0; k < frameWords_; ++k)
    {
        const uint16_t slot = slotOf[turnChannels_[k]];
        if (slot >= slots.size())
            continue;
        frameColumns_ = frameColumns_ && !taken[slot];
        taken[slot] = true;
        frameSlots_[k] = slot;
    }
    frameKeep_.assign(kFrameBatch, 0);
}

void CPLMvers500::WriteFrameColumns(uint32_t at, uint32_t frames)
{
    const uint32_t stride = 2 * frameWords_ + 2;
    const bool allKept =
        std::all_of(frameKeep_.begin(), frameKeep_.begin() + frames, [](uint16_t k) { return k != 0; });
    for (uint32_t k = 0; k < frameWords_; ++k)
    {
        if (frameSlots_[k] >= slots.size())
            continue;
        SlotCursor& c = cursors_[frameSlots_[k]];
        const uint8_t* from = window.data() + at + 2 * k;
        for (uint32_t j = 0; j < frames;)
        {
            if (c.at == c.stop && !MakeRoom(c))
                break;
            // As many words as the staging room takes, the cursor in locals: the stores could
            // alias it.
            const uint32_t n = std::min<uint32_t>(frames - j, static_cast<uint32_t>(c.stop - c.at) / 2);
            uint8_t* to = c.at;
            if (allKept)
            {
                uint32_t i = 0;
                for (; i + 4 <= n; i += 4, from += 4 * stride, to += 8)
                {
                    std::memcpy(to, from, 2);
                    std::memcpy(to + 2, from + stride, 2);
                    std::memcpy(to + 4, from + 2 * stride, 2);
                    std::memcpy(to + 6, from + 3 * stride, 2);
                }
                for (; i < n; ++i, from += stride, to += 2)
                    std::memcpy(to, from, 2);
            }
            else
                for (uint32_t i = 0; i < n; ++i, from += stride, to += 2)
                {
                    const uint16_t word = static_cast<uint16_t>(Get16(from) & frameKeep_[j + i]);
                    std::memcpy(to, &word, 2);
                }
            c.at = to;
            j += n;
        }
    }
}

bool CPLMvers500::MakeRoom(SlotCursor& cursor)
{
    const size_t index = static_cast<size_t>(&cursor - cursors_.data());
    if (index >= slots.size())
        return false;
    Slot& s = slots[index];
    uint8_t* const base = staging_.data() + s.stagingOffset;
    s.fill = static_cast<uint32_t>(cursor.at - base);
    FlushSlot(s);
    // The room takes the slot's next piece; once the slot is full it takes no more.
    cursor = {base, base + std::min(s.size - s.flushed, roomSize_)};
    return cursor.at != cursor.stop;
}

void CPLMvers500::FlushSlotCursors()
{
    for (size_t i = 0; i < slots.size(); ++i)
    {
        slots[i].fill = static_cast<uint32_t>(cursors_[i].at - (staging_.data() + slots[i].stagingOffset));
        FlushSlot(slots[i]);
    }
}

void CPLMvers500::FlushSlot(Slot& s)
{
    if (s.fill == 0)
        return;
    // The write may run behind while the room takes the next piece: it writes a copy.
    const uint8_t* const from = staging_.data() + s.stagingOffset;
    writer_->WriteCopy(uint64_t{s.fileStart} + s.flushed, std::vector<uint8_t>(from, from + s.fill));
    s.flushed += s.fill;
    s.fill = 0;
}

void CPLMvers500::RecordFrameError()
{
    ++totalFrameErrors;
    if (lapFrameErrors < 32000)
        ++lapFrameErrors;
    errorList[errorFill] = frameNumber;
    if (errorFill < kErrorListSize - 1)
        ++errorFill;
}

uint32_t CPLMvers500::NextErrorFrame(uint32_t number)
{
    // The write pass numbers its frames upwards: the cursor only goes back for a lower number.
    if (errorCursor_ > 0 && errorFrames_[errorCursor_ - 1] >= number)
        errorCursor_ = 0;
    while (errorCursor_ < errorFrames_.size() && errorFrames_[errorCursor_] < number)
        ++errorCursor_;
    return errorCursor_ < errorFrames_.size() ? errorFrames_[errorCursor_] : UINT32_MAX;
}

void CPLMvers500::LookupFrameError() { realSamples = NextErrorFrame(frameNumber) != frameNumber; }

void CPLMvers500::CheckFrameChecksum()
{
    sum = 0;
    ++frameNumber;
    if (pass_ == 2)
        LookupFrameError();
    else if (low != sumBefore)
        RecordFrameError();
}

void CPLMvers500::ClosePaaRecord()
{
    SAnalysisLap& lap = CurrentLap();
    const float measured = MeasuredDuration(lapSamples);
    if (std::fabs(static_cast<double>(lap.duration) - measured) > 500.0)
    {
        lap.duration = MeasuredMs(lapSamples);
        lap.flags |= kFlagRemeasured;
    }
    lap.start = lapTimeSum;
    lapTimeSum += lap.duration;
    lapFrameErrors = 0;
    lapSamples = 0;
    if (splitMode_)
        return;
    if (lapCount < kMaxLaps)
        ++lapCount;
    else
        laps[lapCount] = SAnalysisLap{};
}

void CPLMvers500::ReadLapInfoWords(uint32_t limit)
{
    for (; lapInfoStep_ >= 1 && lapInfoStep_ <= 5; ++lapInfoStep_)
    {
        if (!ReadBufferWord(limit))
            return;
        const uint16_t word = static_cast<uint16_t>(high << 8 | low);
        if (lapInfoSkip_)
            continue;
        SAnalysisLap& lap = CurrentLap();
        switch (lapInfoStep_)
        {
        case 1:
        {
            if (!splitMode_)
                lap.number = static_cast<int16_t>(word & 0x0FFF);
            const uint8_t t = static_cast<uint8_t>(word >> 12);
            splitSlot_ = t >= 1 && t <= 10 ? t : 1;
            if (splitMode_)
                lap.splitKinds[splitSlot_ - 1u] = markerKind_;
            break;
        }
        case 2: lapInfoLow_ = word; break;
        case 3:
        {
            const uint32_t value = uint32_t{word} << 16 | lapInfoLow_;
            if (splitMode_)
                lap.splitTimes[splitSlot_ - 1u] = static_cast<int32_t>(value);
            else
                lap.duration = value;
            break;
        }
        case 4: lap.flags |= word; break;
        default:
            CheckFrameChecksum();
            lap.tag = high;
            lap.frameErrors = lapFrameErrors;
            if (!splitMode_)
            {
                lap.samples = lapSamples;
                if (lap.samples != 0)
                    ClosePaaRecord();
            }
        }
    }
    lapInfoStep_ = 0;
}

bool CPLMvers500::ParseMemoryWindow()
{
    if (pendingSkip)
        FinishPendingWordSkip();
    if (lapInfoStep_)
        ReadLapInfoWords(kWindowSize);
    for (;;)
    {
        TakeWholeFrames();
        TakeSampleWords();
        if (!ReadBufferWord(kWindowSize))
            return false;
        // Taken from the window again, not from the two bytes just stored (a stall per word).
        const uint16_t word = Get16(&window[position - 2]);
        if (word == kErasedWord)
        {
            // Erased memory: a long run ends the data, a short one stands for samples of 0.
            position -= 2;
            sum = sumBefore;
            uint32_t run = 0;
            while (run < kEndRun && position + 2 * (run + 1) <= window.size() &&
                   Get16(&window[position + 2 * run]) == kErasedWord)
                ++run;
            if (run >= kEndRun)
                return true;
            std::memset(&window[position], 0, 2 * size_t{run});
            continue;
        }
        switch (word >> 8)
        {
        case 0x90:
            if (low != 0)
            {
                lapMarker_ = true;
                if (pass_ == 1)
                {
                    CurrentLap().kind = low;
                    lapsOfKind3 += low == 3;
                    lapsOfKind4 += low == 4;
                    CurrentLap().samples = lapSamples;
                    ClosePaaRecord();
                }
                break;
            }
            ++frameNumber;
            lapMarker_ = false;
            if (pass_ == 2)
                LookupFrameError();
            else if (sequencePos_ != 0)
                RecordFrameError();
            sequencePos_ = 0;
            break;
        case 0xD0:
            lapMarker_ = false;
            CheckFrameChecksum();
            if (pass_ == 1 && sequencePos_ != 0)
                RecordFrameError();
            sequencePos_ = 0;
            break;
        case 0xD1:
            lapMarker_ = false;
            pendingSkip = 1;
            while (pendingSkip <= 3 && ReadBufferWord(kWindowSize))
                ++pendingSkip;
            if (pendingSkip > 3)
                pendingSkip = 0;
            break;
        case 0xD2:
        {
            lapMarker_ = true;
            markerKind_ = low;
            if (low == 2 || low == 3 || low == 4 || low == 5 || low == 7)
                sequencePos_ = 0;
            lapInfoSkip_ = pass_ == 2 || lapSamples == 0;
            if (lapInfoSkip_)
                CheckFrameChecksum();
            else
            {
                if (low <= 13 || low >= 16)
                {
                    CurrentLap().kind = low <= 13 ? low : kLapKindClosing;
                    splitMode_ = false;
                }
                else
                    splitMode_ = true;
                lapsOfKind3 += low == 3;
                lapsOfKind4 += low == 4;
            }
            lapInfoStep_ = 1;
            ReadLapInfoWords(kWindowSize);
            break;
        }
        default: break; // sample words are all taken above
        }
    }
}

bool CPLMvers500::RunPass(int pass)
{
    pass_ = pass;
    position = 0;
    sum = sumBefore = 0;
    pendingSkip = 0;
    lapInfoStep_ = 0;
    splitMode_ = false;
    window.assign(window.size(), 0xFF);
    std::fill(runsFromStart_.begin(), runsFromStart_.end(), 0u);
    if (!SeekInput(memoryDataAt_))
        return false;
    blocksRead_ = 0;
    bool more = true;
    uint32_t filled = 0;
    auto readBlock = [&]() {
        const int64_t got = ReadInput(window.data() + filled, kBlockSize);
        if (got <= 0)
            return more = false;
        // What a short read leaves of the block is erased memory.
        std::fill(window.begin() + filled + got, window.begin() + filled + kBlockSize, uint8_t{0xFF});
        ++blocksRead_;
        more = got == kBlockSize && blocksRead_ < kBlockLimit &&
               !HoldsEndRun(window.data() + filled + kBlockSize - kEndSeenTail, kEndSeenTail);
        filled += kBlockSize;
        return true;
    };
    if (!readBlock())
        return false;
    for (;;)
    {
        while (more && filled + kBlockSize <= window.size())
            readBlock();
        // Past the blocks read the window holds erased memory.
        std::fill(window.begin() + filled, window.end(), uint8_t{0xFF});
        if (ParseMemoryWindow())
            break;
        // The block behind the parsed MiB opens the next window.
        std::memmove(window.data(), window.data() + kWindowSize, kBlockSize);
        filled = filled > kWindowSize ? filled - kWindowSize : 0;
        position = position >= kWindowSize ? position - kWindowSize : 0;
    }
    if (pass == 1)
        CountRunsFromStart();
    return true;
}

bool CPLMvers500::ReadAnalysisPaa(int deviceKind, uint32_t& code)
{
    if (!OpenInput() || ReadInput(memoryHeader_.data(), kHeaderRead) != kHeaderRead)
        return false;
    // The three extra-channel rows: channel kind, calculation kind, rate code.
    if (!ReadInputAt(kExtraRowsAt, extraRows_.data(), extraRows_.size()))
        return false;
    CloseInput();
    uint32_t n = 0;
    for (size_t i = 0; i < 24; ++i)
        n += memoryHeader_[i] != 0;
    if (deviceKind == 7)
        for (size_t i = 0; i < 64; ++i)
            n += extraRows_[i] != 0;
    if (n == 0)
    {
        code = kVers500NoChannels;
        return false;
    }
    window.assign(kWindowSize + kBlockSize, 0);
    laps.assign(kMaxLaps + 1, SAnalysisLap{});
    return true;
}

bool CPLMvers500::PrepareMemoryLayout(int deviceKind, uint32_t& code)
{
    if (!OpenInput())
        return false;
    std::vector<uint8_t> head(kBlockSize);
    if (!ReadInputAt(0, head.data(), head.size()))
        return false;
    std::memcpy(deviceBlock_.data(), &head[kDeviceBlockAt], deviceBlock_.size());
    SAnalysisLayoutRecord layout;
    GetLayoutRecord(LayoutKindOfDevice(Get32(&head[kDeviceBlockAt + 4])), layout);
    // Bytes of the table the layout does not hold are fillers.
    sequence_.assign(5000, 0xFF);
    uint8_t* const targets[6] = {memoryHeader_.data(), sequence_.data(),  fixedDefs_.data(),
                                 extraDefs_.data(),    extraRows_.data(), sixth_.data()};
    const size_t capacity[6] = {memoryHeader_.size(), sequence_.size(),  fixedDefs_.size(),
                                extraDefs_.size(),    extraRows_.size(), sixth_.size()};
    for (size_t r = 0; r < 6; ++r)
    {
        const auto [at, size] = layout.regions[r];
        if (at < 0 || size < 0)
            continue;
        const size_t length = std::min<size_t>({static_cast<size_t>(size), capacity[r], head.size() - at});
        std::memcpy(targets[r], &head[at], length);
    }
    firmware_ = Get32(&head[192]);
    const uint32_t version = ReadBE<uint32_t>(&head[192]) & 0xFFFFFFu; // the 24 bits after the firmware's first byte
    const bool extras = deviceKind == 7;
    auto isChannel = [extras](uint8_t b) { return b < 24 || (extras && b >= 32 && b <= 249); };
    size_t size = 4000;
    if (deviceKind == 5 || deviceKind == 9 || deviceKind == 10)
        size = 500;
    else if (extras)
        size = 1000;
    else if (std::any_of(sequence_.begin() + 4001, sequence_.end(), isChannel))
        size = 5000;
    sequence_.resize(size);
    // Where each position's skip over fillers lands (at most one turn), so that a table of few
    // channel bytes costs no more per word than a full one.
    std::vector<uint16_t> nextChannel(size, 0);
    uint16_t next = 0;
    for (size_t turn = 0; turn < 2 * size; ++turn)
    {
        const size_t at = size - 1 - turn % size;
        if (!IsFiller(sequence_[at]))
            next = static_cast<uint16_t>(at);
        nextChannel[at] = next; // the second turn settles the positions behind the last channel
    }
    // A sample word at a position takes the channel of the next channel byte and leaves the
    // position past the fillers behind that byte: one look-up a word.
    channelAt_.assign(size, 0);
    positionAfter_.assign(size, 0);
    for (size_t at = 0; at < size; ++at)
    {
        const uint16_t taken = nextChannel[at];
        channelAt_[at] = sequence_[taken];
        positionAfter_[at] = nextChannel[taken + 1u == size ? 0 : taken + 1u];
    }
    sampleRate = static_cast<uint16_t>(std::count_if(sequence_.begin(), sequence_.end(), isChannel));
    // Without a channel byte no word could be given to a channel.
    if (sampleRate == 0)
    {
        code = kVers500NoChannels;
        return false;
    }
    turnChannels_.assign(size, 0);
    turnPositionAfter_.assign(size + 1, 0);
    for (uint16_t k = 0, at = 0; k < size; ++k)
    {
        turnChannels_[k] = channelAt_[at];
        at = positionAfter_[at];
        turnPositionAfter_[k + 1u] = at;
    }
    runsFromStart_.assign(size + 1, 0);
    frameWords_ = 0;
    for (uint32_t k = 1; k <= std::min<size_t>(size, kMaxFrameWords) && frameWords_ == 0; ++k)
        if (turnPositionAfter_[k] == 0)
            frameWords_ = k;
    oldLayout = version < kOldLayoutBelow;
    memoryDataAt_ = oldLayout ? kOldDataAt : kNewDataAt;
    // Old firmware kept the durations of laps 1 to 255 in a table of their own.
    if (oldLayout)
        for (uint32_t i = 0; i < 255; ++i)
        {
            laps[i].number = static_cast<int16_t>(i + 1);
            laps[i].duration = Get32(&head[kOldLapTableAt + 4 * i]);
        }
    return true;
}

void CPLMvers500::CloseFinalLap()
{
    if (lapMarker_)
        return;
    SAnalysisLap& lap = CurrentLap();
    const int16_t previous = lapCount > 0 ? laps[lapCount - 1u].number : 0;
    lap = SAnalysisLap{};
    lap.kind = kLapKindClosing;
    lap.number = lapCount < kMaxLaps ? static_cast<int16_t>(previous + 1) : previous;
    lap.duration = MeasuredMs(lapSamples);
    lap.frameErrors = lapFrameErrors;
    lap.samples = lapSamples;
    lap.start = lapTimeSum;
    lapTimeSum += lap.duration;
    if (lapCount < kMaxLaps)
        ++lapCount;
}

void CPLMvers500::BuildChannelRecords()
{
    auto fill = [&](std::array<uint8_t, 668>& rec, const uint8_t* def, uint8_t number, uint8_t kind, uint8_t calc,
                    uint8_t rate) {
        rec.fill(0);
        uint8_t* r = rec.data();
        std::memcpy(r + plm::chan::kName, def, plm::chan::kNameSize);
        std::memcpy(r + plm::chan::kSensorField, def + 20, plm::chan::kSensorFieldSize);
        plm::Put<int32_t>(r, plm::chan::kWord30, 1);
        plm::Put<int16_t>(r, plm::chan::kSensorId, plm::Get<int16_t>(def, 30));
        plm::Put<int16_t>(r, plm::chan::kKind, kind);
        plm::Put<int16_t>(r, plm::chan::kRateCode, rate);
        plm::Put<uint32_t>(r, plm::chan::kSampleCount, sampleCounts[number]);
        std::memcpy(r + plm::chan::kDisplayMin, def + 32, 8);
        std::memcpy(r + plm::chan::kSensorParams, def + 40, plm::chan::kSensorParamsSize);
        plm::Put<float>(r, plm::chan::kScale, 1.0f);
        plm::Put<float>(r, plm::chan::kOffset, 0.0f);
        r[plm::chan::kChannelNumber] = number;
        plm::Put<int16_t>(r, plm::chan::kCalcKind, calc);
    };
    for (uint8_t i = 0; i < 24; ++i)
        fill(records_[i], &fixedDefs_[i * 60u], i, memoryHeader_[i], memoryHeader_[24 + i], memoryHeader_[48 + i]);
    if (deviceKind_ == 7)
        for (uint8_t i = 0; i < 64; ++i)
            fill(records_[32 + i], &extraDefs_[i * 60u], static_cast<uint8_t>(32 + i), extraRows_[i],
                 extraRows_[64 + i], extraRows_[128 + i]);
}

void CPLMvers500::SelectChannelRecords()
{
    // Only channels that get a record get samples; the header counts exactly those records.
    kept.fill(false);
    keptChannels = 0;
    for (size_t i = 0; i < 24; ++i)
        if (memoryHeader_[i] != 0 && memoryHeader_[48 + i] != 10)
            kept[i] = true;
    if (deviceKind_ == 7)
        for (size_t i = 0; i < 64; ++i)
            if (extraRows_[i] != 0)
                kept[32 + i] = true;
    keptChannels = static_cast<uint32_t>(std::count(kept.begin(), kept.end(), true));
}

void CPLMvers500::BuildPlaHeader()
{
    const uint32_t n = keptChannels, m = lapCount;
    headerArea_.assign(dataStart, 0);
    uint8_t* h = headerArea_.data();
    uint64_t keptSamples = 0;
    for (const Slot& s : slots)
        keptSamples += s.size / 2;
    const SAnalysisBestLap best = SelectBestAnalysisLap(std::span(laps.data(), m));
    std::tm now{};
    GetLocalTimeTm(now);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%02d-%02d-%02d %02d:%02d:%02d", now.tm_mday % 100, (now.tm_mon + 1) % 100,
                  now.tm_year % 100, now.tm_hour % 100, now.tm_min % 100, now.tm_sec % 100);
    plm::Put<uint16_t>(h, plm::hdr::kMagic, plm::kMagic);
    plm::Put<uint16_t>(h, plm::hdr::kVersion, plm::kVersion500);
    plm::PutFieldText(h, plm::hdr::kDateTime, plm::hdr::kDateTimeSize, stamp);
    plm::Put<uint32_t>(h, plm::hdr::kStoredLength, static_cast<uint32_t>(dataStart + 2 * keptSamples));
    plm::Put<uint32_t>(h, 88, lapTimeSum);
    plm::Put<uint32_t>(h, 92, static_cast<uint32_t>(4 * keptSamples));
    plm::Put<uint16_t>(h, 96, static_cast<uint16_t>(n));
    plm::Put<uint16_t>(h, 98, static_cast<uint16_t>(m));
    plm::Put<uint16_t>(h, 100, static_cast<uint16_t>(n));
    plm::Put<uint32_t>(h, 104, MeasuredMs(totalSamples));
    plm::Put<uint32_t>(h, 108, lapTimeSum);
    plm::Put<uint16_t>(h, 118, Get16(&memoryHeader_[76]));
    h[120] = static_cast<uint8_t>(deviceKind_);
    plm::Put<uint32_t>(h, 121, static_cast<uint32_t>(2 * keptSamples));
    plm::Put<uint16_t>(h, 125, best.number);
    plm::Put<uint32_t>(h, 127, best.time);
    h[131] = static_cast<uint8_t>(lapsOfKind3);
    h[132] = static_cast<uint8_t>(lapsOfKind4);
    h[133] = memoryHeader_[78];
    h[134] = static_cast<uint8_t>((memoryHeader_[73] != 0) | (memoryHeader_[74] != 0) << 1 |
                                  (memoryHeader_[146] != 0) << 2 | (memoryHeader_[72] != 0) << 7);
    h[135] = 255;
    plm::Put<uint16_t>(h, 136, static_cast<uint16_t>(Get32(&deviceBlock_[24])));
    plm::Put<uint32_t>(h, 138, 0x00215050u);
    plm::Put<uint32_t>(h, 143, Get32(&deviceBlock_[16]));
    plm::Put<uint16_t>(h, 147, best.tag);
    uint8_t* block = h + plm::kHeaderSize;
    const uint16_t override = Get16(&memoryHeader_[142]);
    plm::Put<uint32_t>(block, 12, override != 0 ? override : Get32(&deviceBlock_[4]));
    plm::Put<uint16_t>(block, 16, memoryHeader_[147]);
    plm::Put<uint16_t>(block, 18, 1);
    plm::Put<uint16_t>(block, 20, Get16(&memoryHeader_[154]));
    uint8_t* rec = h + 2048;
    for (size_t number = 0; number < 96; ++number)
        if (kept[number])
        {
            std::memcpy(rec, records_[number].data(), plm::kChannelRecordSize);
            rec += plm::kChannelRecordSize + plm::kCalibrationRecordSize;
        }
    for (uint32_t i = 0; i < m; ++i, rec += plm::kLapRecordSize + plm::kLapExtensionSize)
    {
        const SAnalysisLap& lap = laps[i];
        plm::Put<uint32_t>(rec, plm::lap::kStart, lap.start);
        plm::Put<uint32_t>(rec, plm::lap::kTime, lap.duration);
        plm::Put<int16_t>(rec, plm::lap::kNumber, lap.number);
        plm::Put<uint32_t>(rec, plm::lap::kSamples, lap.samples);
        rec[plm::lap::kKind] = lap.kind;
        plm::Put<uint16_t>(rec, 39, lap.flags);
        plm::Put<int16_t>(rec, 41, lap.frameErrors);
        for (size_t s = 0; s < 10; ++s)
        {
            plm::Put<int32_t>(rec, 43 + 4 * s, lap.splitTimes[s]);
            rec[85 + s] = lap.splitKinds[s];
        }
        plm::Put<int16_t>(rec, plm::lap::kRun, static_cast<int16_t>(lap.tag));
        plm::Put<uint16_t>(rec, plm::lap::kValid, 1);
    }
}

bool CPLMvers500::WritePlaTail()
{
    uint64_t end = dataStart;
    for (const Slot& s : slots)
        end += s.size;
    // Zero padding to the next multiple of 64 KiB, a whole block when the samples end on one.
    static const std::array<uint8_t, kBlockSize> kZeros{};
    const uint64_t imageAt = (end / kBlockSize + 1) * kBlockSize;
    writer_->Write(end, kZeros.data(), imageAt - end);
    if (!SeekInput(0))
        return false;
    uint64_t length = imageAt;
    // The image's whole blocks at once: from the bytes the PAA was written from, or copied from
    // the PAA as the write runs.
    const int64_t imageSize = imageGiven_ ? static_cast<int64_t>(image_.size()) : in_.Size();
    if (imageSize < 0)
        return false;
    const uint64_t whole = static_cast<uint64_t>(imageSize) / kBlockSize * kBlockSize;
    if (whole != 0 && imageGiven_)
        writer_->Write(length, image_.data(), static_cast<size_t>(whole));
    else if (whole != 0)
        writer_->CopyFrom(length, in_, 0, whole);
    length += whole;
    if (!SeekInput(whole))
        return false;
    for (;;)
    {
        // The image's last block is written whole, with zeros behind its bytes.
        std::vector<uint8_t> block(kBlockSize, 0);
        const int64_t got = ReadInput(block.data(), block.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        writer_->WriteCopy(length, std::move(block));
        length += kBlockSize;
        if (got < int64_t{kBlockSize})
            break;
    }
    std::vector<uint8_t> word(4);
    plm::Put<uint32_t>(word.data(), 0, static_cast<uint32_t>(length));
    writer_->WriteCopy(plm::hdr::kStoredLength, word);
    plm::Put<uint32_t>(word.data(), 0, static_cast<uint32_t>(imageAt));
    writer_->WriteCopy(plm::kHeaderSize, std::move(word));
    return true;
}

bool CPLMvers500::WriteSampleArea(uint32_t& code)
{
    if (!out_.Open(plaPath_, File::Mode::WriteTruncate))
    {
        code = kVers500ErrorOpening;
        failure_ = FileFailureText(L"create", plaPath_, out_.Error());
        return false;
    }
    // A room for each slot, which takes its samples a piece at a time: the area is never held.
    // Not cleared: the pass fills each piece from its start and writes only what it filled.
    staging_.clear();
    staging_.resize(slots.size() * size_t{roomSize_});
    StartSlotCursors();
    // Everything but the samples is known before the write pass: it is written while the pass
    // runs, and the samples as the pass fills them.
    writer_ = std::make_unique<CWorkFileWriter>(out_, worker_);
    writer_->Write(0, headerArea_.data(), headerArea_.size());
    // The image's copy is queued after the samples, so the bounded sample writes never wait
    // behind it.
    if (!RunPass(2))
    {
        code = kVers500ErrorOpening;
        return false;
    }
    // A slot whose channel gave fewer samples than its room keeps zeros behind them: the file's
    // bytes there were never written.
    FlushSlotCursors();
    if (!WritePlaTail())
    {
        code = kVers500ErrorOpening;
        return false;
    }
    writer_->Close();
    if (!writer_->Finish())
    {
        code = kVers500ErrorOpening;
        failure_ = FileFailureText(L"write", plaPath_, out_.Error());
        return false;
    }
    return true;
}

bool CPLMvers500::ConvertLoggerMemory(int deviceKind, uint32_t& code)
{
    code = kVers500Ok;
    deviceKind_ = deviceKind;
    failure_.clear();
    bool ok = false;
    try
    {
        ok = ReadAnalysisPaa(deviceKind, code) && PrepareMemoryLayout(deviceKind, code) && ResetScanState() &&
             RunPass(1) && LetImageGo();
        if (ok)
        {
            CloseFinalLap();
            BuildChannelRecords();
            SelectChannelRecords();
            PrepareWritePass();
            BuildPlaHeader();
            ok = WriteSampleArea(code);
        }
    }
    catch (const std::bad_alloc&)
    {
        code = kVers500NoMemory;
        ok = false;
    }
    // Every other step that fails at a file fails at reading the image, or at the PLA's writes
    // while the image was read.
    if (!ok && failure_.empty())
        failure_ = FileFailureText(L"read", paaPath_, InputError());
    if (!ok && failure_.empty() && writer_ != nullptr && !writer_->Finish())
        failure_ = FileFailureText(L"write", plaPath_, out_.Error());
    ReleaseConverter();
    return ok;
}

platform::SysError CPLMvers500::InputError() const { return imageGiven_ ? platform::SysError::None : in_.Error(); }

void CPLMvers500::UseImage(std::span<const uint8_t> image, std::function<bool()> release)
{
    image_ = image;
    imageGiven_ = true;
    releaseImage_ = std::move(release);
}

bool CPLMvers500::LetImageGo()
{
    if (!imageGiven_ || !releaseImage_)
        return true;
    // From here on the image is the PAA's; its bytes in memory may go before the sample area is
    // made, which can then take their pages.
    const std::function<bool()> release = std::move(releaseImage_);
    releaseImage_ = nullptr;
    CloseInput();
    image_ = {};
    imageGiven_ = false;
    reachImage_ = nullptr;
    return release() && OpenInput();
}

bool CPLMvers500::OpenInput()
{
    imageAt_ = 0;
    if (imageGiven_)
        return inputOpen_ = true;
    return in_.Open(paaPath_, File::Mode::ReadRegular);
}

bool CPLMvers500::InputOpen() const { return imageGiven_ ? inputOpen_ : in_.IsOpen(); }

void CPLMvers500::CloseInput()
{
    in_.Close();
    inputOpen_ = false;
}

bool CPLMvers500::SeekInput(uint64_t at)
{
    if (!imageGiven_)
        return in_.Seek(static_cast<int64_t>(at));
    imageAt_ = at;
    return inputOpen_;
}

int64_t CPLMvers500::ReadInput(uint8_t* to, size_t size)
{
    if (!imageGiven_)
        return in_.ReadFull(to, size);
    if (!inputOpen_)
        return -1;
    const size_t got = imageAt_ < image_.size() ? std::min<size_t>(size, image_.size() - imageAt_) : 0;
    if (got != 0 && reachImage_ && !reachImage_(imageAt_, imageAt_ + got))
        return -1;
    if (got != 0)
        std::memcpy(to, image_.data() + imageAt_, got);
    imageAt_ += got;
    return static_cast<int64_t>(got);
}

bool CPLMvers500::ReadInputAt(uint64_t at, uint8_t* to, size_t size)
{
    std::memset(to, 0, size);
    return SeekInput(at) && ReadInput(to, size) >= 0;
}

void CPLMvers500::ReleaseConverter()
{
    // The writes still queued read the buffers below.
    if (worker_ != nullptr)
        worker_->Stop();
    writer_.reset();
    CloseInput();
    out_.Close();
    std::vector<uint8_t>().swap(window);
    std::vector<uint8_t>().swap(headerArea_);
    SampleBytes().swap(staging_);
}
