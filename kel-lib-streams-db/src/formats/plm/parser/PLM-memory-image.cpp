// Version 500 keeps its samples only in the logger memory image behind its tables: the image is
// written to "ANALYSIS.PAA" in the work folder and converted to "ANALYSIS.PLA" there (both files
// written on threads of their own while the conversion runs, in place on one processor), and the
// PLA's sample area, as the converter wrote it, is read back as the raw block (or by the row
// loader, which reads it row by row from the PLA). Both work files are removed whatever the
// outcome, the PLA a row loader reads once it is let go; nothing is written beside the session.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "kel-lib-streams-db/src/formats/SessionBytes.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMvers500.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowPipeline.h"
#include "platform/fs.h"
#include "platform/path-separators.h"
#include "platform/remover.h"
#include "platform/thread.h"
#include "platform/worker-thread.h"

namespace
{
using platform::fs::File;

// Removes the work files when the read leaves, on every road (the PLA unless a row loader took it).
struct WorkFiles
{
    std::wstring paa, pla;
    bool plaTaken = false;
    ~WorkFiles()
    {
        platform::fs::RemoveFile(paa);
        if (!plaTaken)
            platform::fs::RemoveFile(pla);
    }
};

// The PAA's file and the thread that writes it, and the thread that writes the PLA, while the
// conversion runs (none on one processor: the writes run in place). The threads end first,
// whatever the road out: their writes read the PAA's writer and the converter.
struct WorkWrites
{
    // Written behind, both files are written from copies (the session's bytes may go, or be
    // dropped by a failed read, while a write runs), which are bounded: no more than kHeld bytes
    // of a file's writes wait or run.
    static constexpr size_t kJobs = 1024;
    static constexpr size_t kPiece = size_t{1} << 20;
    static constexpr size_t kHeld = size_t{4} << 20;
    File paa;
    CWorkFileWriter paaWrites{paa, &paaWorker};
    platform::WorkerThread paaWorker{kHeld, kJobs};
    platform::WorkerThread plaWorker{kHeld, kJobs};
    WorkWrites() = default;
    WorkWrites(const WorkWrites&) = delete;
    WorkWrites& operator=(const WorkWrites&) = delete;
    ~WorkWrites()
    {
        paaWorker.Stop();
        plaWorker.Stop();
    }
};

// The PLA up to its sample area's end, read as the rows load; removed once it is let go.
class CConvertedSamples : public ISessionBytes
{
public:
    // The PLA must still be as it was read back (`state`); it names itself when it is not.
    CConvertedSamples(const std::wstring& path, const SFileState& state, uint64_t end)
        : path_(path), end_(end), file_(ReadWorkFile(path, state))
    {
    }
    ~CConvertedSamples() override
    {
        file_.reset();
        static_cast<void>(platform::RemoveFileLater(path_));
    }
    CConvertedSamples(const CConvertedSamples&) = delete;
    CConvertedSamples& operator=(const CConvertedSamples&) = delete;

    const uint8_t* Data() const override { return file_->Data(); }
    uint64_t Size() const override { return std::min(end_, file_->Size()); }
    std::wstring Error() const override { return file_->Error(); }
    void Release() override { file_->Release(); }
    uint64_t Reached() const override { return std::min(end_, file_->Reached()); }
    bool Reach(uint64_t end) override { return end <= end_ && file_->Reach(end); }
    void Forget(uint64_t offset) override { file_->Forget(offset); }

private:
    std::wstring path_;
    uint64_t end_;
    std::unique_ptr<ISessionBytes> file_;
};
} // namespace

int CPLM::ReadMemoryImageSamples(std::span<const uint8_t> file, int& resultCode)
{
    auto fail = [&](int code) {
        FreeTables();
        resultCode = code;
        return 0;
    };
    const uint32_t imageAt = plm::Get<uint32_t>(session_.data(), plm::ses::kMemoryImageOffset);
    // An offset past the end would make the image's length wrap.
    if (imageAt > file.size())
        return fail(kPlmErrorOpening);
    trailingLength_ = static_cast<uint32_t>(file.size() - imageAt);
    // Without a work folder there is no place for the work files.
    if (workFolder_.empty())
        return fail(kPlmErrorOpening);
    std::wstring folder = workFolder_;
    if (!platform::IsPathSeparator(folder.back()))
        folder += L'\\';
    WorkFiles work{folder + L"ANALYSIS.PAA", folder + L"ANALYSIS.PLA"};
    // A work file that fails names itself and the system's cause behind the code.
    auto failAt = [&](int code, const wchar_t* step, const std::wstring& path, platform::SysError cause) {
        failureCause_ = FileFailureText(step, path, cause);
        return fail(code);
    };
    // The PAA is written while the image converts; nothing reads it back.
    WorkWrites writes;
    if (!writes.paa.Open(work.paa, File::Mode::WriteTruncate))
        return failAt(kPlmErrorOpening, L"create", work.paa, writes.paa.Error());
    // Behind the conversion where a second processor runs the writes; in place on one.
    bool paaBehind = false;
    if (platform::SecondProcessorRunsWork())
    {
        paaBehind = writes.paaWorker.Start();
        writes.plaWorker.Start();
    }
    const std::span<const uint8_t> image = file.subspan(imageAt);
    // The image is read from the session as the first pass goes, and its PAA writes are queued a
    // piece at a time as it is read. The converter reads the image's head more than once (its
    // header, its extra rows, then the layout's block again) before the pass reads forwards from
    // behind it: only the bytes before a read past the head are given back.
    constexpr uint64_t kHead = CPLMvers500::kBlockSize;
    uint64_t queued = 0;
    bool sessionFailed = false;
    auto reach = [&](uint64_t begin, uint64_t end) {
        constexpr uint64_t kPiece = WorkWrites::kPiece;
        const uint64_t to = std::min<uint64_t>(image.size(), (end + kPiece - 1) / kPiece * kPiece);
        if (sessionBytes_ != nullptr && !sessionBytes_->Reach(imageAt + to))
        {
            sessionFailed = true;
            return false;
        }
        while (queued < to)
        {
            const uint64_t n = std::min(kPiece, to - queued);
            const uint8_t* const from = image.data() + queued;
            // A write behind needs a copy (the bytes may be given back before it runs); one in
            // place is done before this returns.
            if (paaBehind)
                writes.paaWrites.WriteCopy(queued, std::vector<uint8_t>(from, from + n));
            else
                writes.paaWrites.Write(queued, from, static_cast<size_t>(n));
            queued += n;
        }
        if (sessionBytes_ != nullptr && begin >= kHead)
            sessionBytes_->Forget(imageAt + begin);
        return true;
    };
    bool converted = false, paaFailed = false;
    uint32_t code = 0;
    std::wstring failure;
    uint64_t areaAt = 0, areaSize = 0;
    try
    {
        CPLMvers500 converter(folder);
        // The first pass reads the session's bytes while the PAA is written from them; once both
        // are done the bytes go, and the sample area made next can take their memory.
        converter.UseImage(image, [&] {
            // The image's bytes the pass left unread are written too.
            for (uint64_t at = queued; at < image.size(); at = queued)
                if (!reach(at, std::min<uint64_t>(image.size(), at + WorkWrites::kPiece)))
                    return false;
            writes.paaWrites.Close();
            if (!writes.paaWrites.Finish())
            {
                paaFailed = true;
                return false;
            }
            if (sessionBytes_ != nullptr)
                sessionBytes_->Release();
            return true;
        });
        converter.ReachImage(reach);
        converter.WriteBehind(&writes.plaWorker);
        converted = converter.ConvertLoggerMemory(header_[plm::hdr::kLoggerKind], code);
        failure = converter.Failure();
        areaAt = converter.dataStart;
        areaSize = converter.SampleAreaSize();
    }
    catch (...)
    {
        return fail(kPlmErrorOpening);
    }
    // The conversion has waited for every write.
    if (paaFailed || !writes.paaWrites.Finish())
        return failAt(kPlmErrorOpening, L"write", work.paa, writes.paa.Error());
    if (!converted)
    {
        // The session's bytes that could not be had say why.
        failureCause_ = sessionFailed ? sessionBytes_->Error() : failure;
        return fail(code != 0 ? static_cast<int>(code) : kPlmErrorOpening);
    }
    // The PLA's header is read back; the samples are read from its sample area as the converter
    // laid it out.
    uint8_t head[plm::kHeaderSize];
    File pla;
    if (!pla.Open(work.pla, File::Mode::ReadRegular) || !pla.ReadExact(head, sizeof head))
        return failAt(kPlmErrorOpening, L"read", work.pla, pla.Error());
    // What the PLA is now is what a row loader must find when it opens it again.
    SFileState state;
    if (!pla.Info(state.size, state.lastWriteTime))
        return failAt(kPlmErrorOpening, L"read", work.pla, platform::LastSysError());
    const uint64_t size = state.size;
    pla.Close();
    const int64_t rows = plm::Get<int16_t>(head, plm::hdr::kRowCount);
    const int64_t laps = plm::Get<int16_t>(head, plm::hdr::kLapCount);
    const uint64_t at = plm::TwoBlockTablesEnd(static_cast<uint64_t>(rows), static_cast<uint64_t>(laps));
    // The area read back must hold every physical row's samples, as in the other versions.
    const uint64_t need = 2 * rawElements_;
    const uint64_t stored = plm::Get<uint32_t>(head, plm::hdr::kRawBlockSize);
    if (rows < 0 || laps < 0 || stored < need || areaSize < need || size < at || size - at < need || size < areaAt ||
        size - areaAt < need || (!rows_->DefersSamples() && raw_.size() < rawElements_))
        return fail(kPlmWrongLength);
    if (rows_->DefersSamples())
    {
        // A row loader reads the area from the PLA as it goes, and removes the PLA when done.
        std::shared_ptr<CConvertedSamples> samples;
        try
        {
            samples = std::make_shared<CConvertedSamples>(work.pla, state, areaAt + need);
        }
        catch (const std::bad_alloc&)
        {
            return fail(kPlmErrorOpening);
        }
        rows_->SetRawAt(areaAt);
        rows_->KeepConvertedSamples(std::move(samples));
        work.plaTaken = true;
    }
    else if (need != 0 && (!pla.Open(work.pla, File::Mode::ReadRegular) || !pla.Seek(static_cast<int64_t>(areaAt)) ||
                           !pla.ReadExact(raw_.data(), need)))
    {
        failAt(kPlmErrorOpening, L"read", work.pla, pla.Error());
        // A short read without an error: the file was cut underneath.
        if (failureCause_.empty())
            failureCause_ = FileChangedText(L"work", work.pla);
        return 0;
    }
    SetSampleBlockPointers(1, 1);
    return 1;
}
