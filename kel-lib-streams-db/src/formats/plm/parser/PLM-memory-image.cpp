// Version 500 keeps its samples only in the logger memory image behind its tables: the image is
// written to "ANALYSIS.PAA" in the work folder and converted to "ANALYSIS.PLA" there (both files
// written on a second thread while the conversion runs), and the PLA's sample area, as the
// converter wrote it, is taken as the raw block (or handed to the row loader,
// which reads it row by row). Both work files are removed whatever the outcome, before the rows
// are loaded; nothing is written beside the session.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "kel-lib-streams-db/src/formats/SessionBytes.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMvers500.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowPipeline.h"
#include "platform/fs.h"
#include "platform/path-separators.h"
#include "platform/worker-thread.h"

namespace
{
using platform::fs::File;

// Removes the work files when the read leaves, on every road.
struct WorkFiles
{
    std::wstring paa, pla;
    ~WorkFiles()
    {
        platform::fs::RemoveFile(paa);
        platform::fs::RemoveFile(pla);
    }
};

// The PAA's file and the thread that writes it, and the thread that writes the PLA, while the
// conversion runs. The threads end first, whatever the road out: their writes read the PAA's
// writer, the session and the converter.
struct WorkWrites
{
    // The written bytes stay put until the threads end: no bound on them, only on the jobs.
    static constexpr size_t kJobs = 1024;
    static constexpr size_t kPiece = size_t{1} << 20;
    File paa;
    CWorkFileWriter paaWrites{paa, &paaWorker};
    platform::WorkerThread paaWorker{SIZE_MAX, kJobs};
    platform::WorkerThread plaWorker{SIZE_MAX, kJobs};
    WorkWrites() = default;
    WorkWrites(const WorkWrites&) = delete;
    WorkWrites& operator=(const WorkWrites&) = delete;
    ~WorkWrites()
    {
        paaWorker.Stop();
        plaWorker.Stop();
    }
};

// The converter's sample area as session bytes the reader owns.
class COwnedSessionBytes : public ISessionBytes
{
public:
    explicit COwnedSessionBytes(SampleBytes bytes) : bytes_(std::move(bytes)) {}
    // An empty area is still there to be read.
    const uint8_t* Data() const override { return bytes_.empty() ? &kNone : bytes_.data(); }
    uint64_t Size() const override { return bytes_.size(); }

private:
    static constexpr uint8_t kNone = 0;
    SampleBytes bytes_;
};

std::unique_ptr<ISessionBytes> OwnSessionBytes(SampleBytes bytes)
{
    return std::make_unique<COwnedSessionBytes>(std::move(bytes));
}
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
    const WorkFiles work{folder + L"ANALYSIS.PAA", folder + L"ANALYSIS.PLA"};
    // A work file that fails names itself and the system's cause behind the code.
    auto failAt = [&](int code, const wchar_t* step, const std::wstring& path, platform::SysError cause) {
        failureCause_ = FileFailureText(step, path, cause);
        return fail(code);
    };
    // The PAA is written while the image converts; nothing reads it back.
    WorkWrites writes;
    if (!writes.paa.Open(work.paa, File::Mode::WriteTruncate))
        return failAt(kPlmErrorOpening, L"create", work.paa, writes.paa.Error());
    writes.paaWorker.Start();
    writes.plaWorker.Start();
    const std::span<const uint8_t> image = file.subspan(imageAt);
    for (size_t at = 0; at < image.size(); at += WorkWrites::kPiece)
        writes.paaWrites.Write(at, image.data() + at, std::min(WorkWrites::kPiece, image.size() - at));
    writes.paaWrites.Close();
    bool converted = false, paaFailed = false;
    uint32_t code = 0;
    std::wstring failure;
    SampleBytes area;
    try
    {
        CPLMvers500 converter(folder);
        // The first pass reads the session's bytes while the PAA is written from them; once both
        // are done the bytes go, and the sample area made next can take their memory.
        converter.UseImage(image, [&] {
            if (!writes.paaWrites.Finish())
            {
                paaFailed = true;
                return false;
            }
            if (sessionBytes_ != nullptr)
                sessionBytes_->Release();
            return true;
        });
        converter.WriteBehind(&writes.plaWorker);
        converted = converter.ConvertLoggerMemory(header_[plm::hdr::kLoggerKind], code);
        failure = converter.Failure();
        area = converter.TakeSampleArea();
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
        failureCause_ = failure;
        return fail(code != 0 ? static_cast<int>(code) : kPlmErrorOpening);
    }
    // The PLA's header is read back; its sample area is the converter's own, which stays readable
    // once the work files are gone.
    uint8_t head[plm::kHeaderSize];
    File pla;
    if (!pla.Open(work.pla, File::Mode::ReadRegular) || !pla.ReadExact(head, sizeof head))
        return failAt(kPlmErrorOpening, L"read", work.pla, pla.Error());
    const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(pla.Size(), 0));
    pla.Close();
    const int64_t rows = plm::Get<int16_t>(head, plm::hdr::kRowCount);
    const int64_t laps = plm::Get<int16_t>(head, plm::hdr::kLapCount);
    const int64_t at = 2048 + 1024 * rows + 256 * laps;
    // The area read back must hold every physical row's samples, as in the other versions.
    const uint64_t need = 2 * rawElements_;
    const uint64_t stored = plm::Get<uint32_t>(head, plm::hdr::kRawBlockSize);
    if (rows < 0 || laps < 0 || stored < need || area.size() < need || size < static_cast<uint64_t>(at) ||
        size - static_cast<uint64_t>(at) < need || (!rows_->DefersSamples() && raw_.size() < rawElements_))
        return fail(kPlmWrongLength);
    if (rows_->DefersSamples())
    {
        // A row loader that hands rows away reads the area as session bytes.
        rows_->SetRawAt(0);
        rows_->KeepConvertedSamples(OwnSessionBytes(std::move(area)));
    }
    else if (need != 0)
        std::memcpy(raw_.data(), area.data(), need);
    SetSampleBlockPointers(1, 1);
    return 1;
}
