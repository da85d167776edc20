/*
 * Owns at most one parsed TKK file and answers queries from it, falling back to 0 or an empty
 * result while none is attached. Attach and Detach destroy the file held before, so a pointer from
 * Get or a reference from an earlier Attach must not be used afterwards.
 */
#include "kel-lib-tkk/src/tkk/attributi-pista/track-file.h"

#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"

#include <utility>

CTrackFile::CTrackFile() = default;
CTrackFile::~CTrackFile() = default;

CFileTkk& CTrackFile::Attach(std::unique_ptr<CFileTkk> file)
{
    file_ = std::move(file);
    return *file_;
}

void CTrackFile::Detach() { file_.reset(); }

uint64_t CTrackFile::GetFileSize() const { return file_ ? file_->GetFileSize() : 0; }

TrackKey CTrackFile::GetVariantKey() const
{
    if (!file_)
        return 0;
    return file_->GetTagInfoVariante().Get<uint64_t, STagInfoVarianteTKK_fw::kTrackKey>();
}

void CTrackFile::GetKeyText(std::wstring& out) const
{
    out.clear();
    if (file_)
        file_->GetKeyText(out);
}

void CTrackFile::WriteLogoFile() const
{
    if (file_)
        file_->WriteLogoFile();
}

const std::vector<SLatLonPoint>& CTrackFile::GetPoints()
{
    points_.clear();
    if (!file_)
        return points_;
    const auto& points = file_->GetTagDatiPuntiTracciato();
    points_.reserve(points.size());
    // The file stores scaled integers: latitude 455000000 becomes 45.5 degrees and altitude 123456
    // becomes 123.456 metres.
    for (const SRoutePoint& p : points)
        points_.push_back({p.Get<int32_t, SRoutePoint::kLatitude>() * 1e-7,
                           p.Get<int32_t, SRoutePoint::kLongitude>() * 1e-7,
                           p.Get<int32_t, SRoutePoint::kAltitude>() * 0.001});
    return points_;
}
