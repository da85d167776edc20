// Time over the rev limiter of the drag runs, following "VOR-limiter.txt" of the application
// folder; one note per run computation is appended to "VOR-output.txt" there.
#include <algorithm>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmFormat.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmLimiterConfig.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmSideFiles.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/RunNote.h"
#include "kel-lib-util-func/src/files/filesystem.h"

namespace
{
int EngineRow(const CPLM& file)
{
    for (int r = 0; r < file.RowCount(); ++r)
        if (file.RowName(r) == "Engine")
            return r;
    return -1;
}
} // namespace

bool CPLMRun::ComputeLimiterTime(int row)
{
    const std::wstring& folder = file_->ApplicationFolder();
    // A row the session holds, read without an application folder: no side file to read, and
    // none to write in the current folder.
    if (folder.empty())
        return false;
    const uint32_t id = file_->GetLoggerId();
    const std::string idText = std::to_string(id);
    const uint8_t* sheet = file_->RunSheet(sheet_);
    plm_side::CRunNote note(sheet ? plm::Get<uint16_t>(sheet, plm::run::kNumber) : 0, file_->GetFilePath());
    auto finish = [&](bool result) {
        note.AddRaw("");
        note.AppendTo(plm_side::SideFilePath(folder, L"VOR-output.txt"));
        return result;
    };

    SLimiterConfig config;
    config.limiter = kLimiterPreset;
    config.ptsNumber = kLimiterPointsPreset;
    config.threshold = kLimiterThresholdPreset;
    const std::wstring configPath = plm_side::SideFilePath(folder, L"VOR-limiter.txt");
    if (ReadLimiterConfig(configPath, id, config) == -2)
    {
        // The run goes on with the values of the section it appends, so that this open and every
        // later one (which reads that section back) agree, even when the file cannot be written.
        IFileSystem::AppendTextToFile(configPath, LimiterTemplateSection(id));
        config.limiter = kLimiterTemplate;
        config.ptsNumber = kLimiterPointsPreset;
        config.threshold = kLimiterThresholdPreset;
    }

    const int engine = EngineRow(*file_);
    if (engine < 0)
    {
        note.Add("Can't find any 'Engine' channel");
        return finish(false);
    }
    if (config.ptsNumber < 3)
    {
        note.Add("Bad 'pts_number' value (" + std::to_string(config.ptsNumber) + ") for logger id " + idText +
                 ", please edit file VOR-limiter.txt and add a section with correct values \n{\npts_number=4\n}\n");
        return finish(true);
    }

    const SPlmChannelHeader* header = file_->ChannelHeader(row);
    float* out = file_->RowFloats(row);
    const uint32_t p = header && header->periodMs > 0 ? static_cast<uint32_t>(header->periodMs) : 0;
    const uint64_t n = p ? windowLength_ / p : 0, i0 = p ? windowStart_ / p : 0;
    const uint64_t count = out ? file_->RowSampleCount(row) : 0;
    // The history of the last pts_number engine values starts as zeros; "all of them above the
    // limiter" is kept as the length of the current stretch above it, so no history is held.
    const uint64_t points = static_cast<uint64_t>(config.ptsNumber);
    uint64_t above = 0.0f > config.limiter ? points : 0;
    float previous = 0.0f, seconds = 0.0f;
    bool armed = false;
    for (uint64_t j = 0; j < n; ++j)
    {
        const float e = InterpolatePlmChannelAt(*file_, engine, firstLap_, static_cast<uint32_t>(j * p));
        if (e > config.limiter && previous <= config.limiter)
            armed = config.threshold > e - previous || armed;
        above = e > config.limiter ? std::min(above + 1, points) : 0;
        if (e <= config.limiter)
            armed = false;
        else if (armed && above >= points)
            seconds += static_cast<float>(p) / 1000.0f;
        if (i0 + j < count)
            out[i0 + j] = seconds;
        previous = e;
    }
    note.Add(plm_side::FormatFloat(seconds) + " seconds over limiter for logger id " + idText + ": with limiter " +
             plm_side::FormatFloat(config.limiter) + ", pts_number " + std::to_string(config.ptsNumber) +
             " and threshold " + plm_side::FormatFloat(config.threshold));
    return finish(true);
}

bool CPLMRunSet::ComputeLimiterTime(int row)
{
    bool ok = true;
    for (auto& run : runs_)
        ok = run->ComputeLimiterTime(row) && ok;
    return ok;
}
