// Version 500 keeps its samples only in the logger memory image behind its tables: the image is
// written to "ANALYSIS.PAA" in the work folder, converted to "ANALYSIS.PLA" there, and the PLA's
// sample area is taken back as the raw block (or handed to the row loader, which reads it row by
// row). Both work files are removed whatever the outcome, before the rows are loaded; nothing is
// written beside the session.
#include <algorithm>
#include <cstring>
#include <exception>

#include "kel-lib-streams-db/src/formats/SessionBytes.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMvers500.h"
#include "platform/fs.h"

namespace
{
using platform::fs::File;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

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
    if (!IsSeparator(folder.back()))
        folder += L'\\';
    const WorkFiles work{folder + L"ANALYSIS.PAA", folder + L"ANALYSIS.PLA"};
    {
        File paa;
        if (!paa.Open(work.paa, File::Mode::WriteTruncate) ||
            !paa.WriteAll(file.data() + imageAt, file.size() - imageAt) || !paa.Close())
            return fail(kPlmErrorOpening);
    }
    bool converted = false;
    uint32_t code = 0;
    try
    {
        CPLMvers500 converter(folder);
        converter.UseImage(file.subspan(imageAt));
        converted = converter.ConvertLoggerMemory(header_[plm::hdr::kLoggerKind], code);
    }
    catch (...)
    {
        return fail(kPlmErrorOpening);
    }
    if (!converted)
        return fail(code != 0 ? static_cast<int>(code) : kPlmErrorOpening);
    // A row loader that hands rows away reads the sample area as session bytes, a window at a
    // time; they stay readable once the work files are gone. Otherwise the area is read whole.
    uint8_t head[plm::kHeaderSize];
    uint64_t size = 0;
    std::unique_ptr<ISessionBytes> bytes;
    File pla;
    if (deferSamples_)
    {
        bytes = ReadSessionFile(work.pla);
        size = bytes->Size();
        if (size < sizeof head || bytes->Data() == nullptr)
            return fail(kPlmErrorOpening);
        std::memcpy(head, bytes->Data(), sizeof head);
    }
    else if (!pla.Open(work.pla, File::Mode::ReadRegular) || !pla.ReadExact(head, sizeof head))
        return fail(kPlmErrorOpening);
    else
        size = static_cast<uint64_t>(std::max<int64_t>(pla.Size(), 0));
    const int64_t rows = plm::Get<int16_t>(head, plm::hdr::kRowCount);
    const int64_t laps = plm::Get<int16_t>(head, plm::hdr::kLapCount);
    const int64_t at = 2048 + 1024 * rows + 256 * laps;
    // The area read back must hold every physical row's samples, as in the other versions.
    const uint64_t need = 2 * rawElements_;
    const uint64_t area = plm::Get<uint32_t>(head, plm::hdr::kRawBlockSize);
    if (rows < 0 || laps < 0 || area < need || size < static_cast<uint64_t>(at) ||
        size - static_cast<uint64_t>(at) < need || (!deferSamples_ && raw_.size() < rawElements_))
        return fail(kPlmWrongLength);
    if (deferSamples_)
    {
        rawAt_ = static_cast<uint64_t>(at);
        memorySamples_ = std::move(bytes);
    }
    else if (need != 0 && (!pla.Seek(at) || !pla.ReadExact(raw_.data(), need)))
        return fail(kPlmWrongLength);
    pla.Close();
    SetSampleBlockPointers(1, 1);
    return 1;
}
