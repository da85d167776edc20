// CSV export of the drag runs, following "Exporter.txt" of the application folder.
#include "kel-lib-streams-db/src/formats/plm/parser/PlmExporter.h"

#include "kel-lib-streams-db/src/formats/plm/parser/PLM-runs.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmFormat.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmSideFiles.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/SensorUnits.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

#include <exception>

// A valid frq line counts wherever it stands in the file, the last one winning, while channel
// names come from the racer's section, or from the whole file when it has no sections. A file with
// sections but none for the racer returns kExporterNoRacerSection, by which time the period may
// already have changed.
int8_t ReadExporterConfig(const std::wstring& path, const std::string& racer, SExporterSettings& settings)
{
    const std::vector<std::string> lines = plm_side::ReadLines(path);
    for (const std::string& line : lines)
        if (plm_side::StartsWithNoCase(line, "frq="))
            if (const int32_t rate = plm_side::ReadInt(line.substr(4), 0); rate != 0)
            {
                // A period of 0 ms (or below) would give no rows to step by.
                const double period = 1000.0 / rate + 0.5;
                // The added 0.5 makes the cast round to the nearest millisecond: a rate of 600
                // gives 2.17, stored as 2. A rate of 2001 gives just under 1 and a negative rate
                // less still, so both leave the earlier period in place.
                if (period >= 1.0)
                    settings.periodMs = static_cast<uint32_t>(period);
            }
    const std::vector<plm_side::SSection> sections = plm_side::CollectSections(lines);
    if (const plm_side::SSection* s = plm_side::FindFirstSection(sections, "racer=" + racer))
        CollectChLines(s->lines, settings.channels);
    else if (sections.empty())
        CollectChLines(lines, settings.channels);
    else
        return kExporterNoRacerSection;
    return 0;
}

void DestroyTextVector(SExporterSettings& settings) { std::vector<std::string>().swap(settings.channels); }

std::wstring ExportCsvPath(const std::wstring& sessionPath, size_t position)
{
    // Positions count from 1: 0 and 1 give the plain suffix, 2 gives ".export.2.csv".
    return sessionPath + (position <= 1 ? L".export.csv" : L".export." + std::to_wstring(position) + L".csv");
}

void CPLM::ExportRunsToCsv()
{
    if (!runSet_ || !HasSideFile(L"Exporter.txt"))
        return;
    // The export never changes the read's outcome: a run whose text cannot be held is not
    // exported.
    try
    {
        runSet_->ExportAllRuns();
    }
    catch (const std::exception&)
    {
    }
}

namespace
{
// An empty text still gets its separator in ExportCsv, so the units stay under their channel
// names.
std::string UnitText(const CPLM& file, int row)
{
    const uint8_t* rec = file.ChannelRecord(row);
    if (!rec || !file.Sensori())
        return {};
    std::wstring unit;
    GetPlmChannelUnit(*file.Sensori(), unit, row, static_cast<size_t>(file.RowCount()), file.RowName(row),
                      rec + plm::chan::kSensorField, plm::Get<int16_t>(rec, plm::chan::kSensorId));
    return WStringToUtf8(unit);
}
} // namespace

bool CPLMRun::ExportCsv()
{
    const std::wstring configPath = plm_side::SideFilePath(file_->ApplicationFolder(), L"Exporter.txt");
    const std::string racer = file_->RacerName();
    SExporterSettings settings;
    const int8_t result = ReadExporterConfig(configPath, racer, settings);
    const std::wstring outPath = ExportCsvPath(file_->GetFilePath(), static_cast<size_t>(sheet_) + 1);
    const std::string where = "] in file: " + WStringToUtf8(configPath);
    if (result == kExporterNoRacerSection)
    {
        // The message goes to the CSV's own path, so finding a file there does not mean that the
        // export succeeded.
        IFileSystem::ScriviTextSuFile(outPath, "Please doublecheck parameters for racer [" + racer + where);
        return false;
    }
    // Columns follow the order of the configured names. The first row with an equal name is taken,
    // a name listed twice gives two columns, and a name without a row is dropped.
    std::vector<int> rows;
    for (const std::string& name : settings.channels)
        for (int r = 0; r < file_->RowCount(); ++r)
            if (file_->RowName(r) == name)
            {
                rows.push_back(r);
                break;
            }
    DestroyTextVector(settings);
    if (rows.empty())
    {
        IFileSystem::ScriviTextSuFile(outPath, "No valid channel name for racer [" + racer + where +
                                                   "\nPlease notice that channels names are case sensitive");
        return false;
    }
    std::string text;
    for (int r : rows)
        text += file_->RowName(r) + ", ";
    text += '\n';
    for (int r : rows)
        text += UnitText(*file_, r) + ", ";
    text += '\n';
    const uint32_t period = settings.periodMs;
    // Only whole periods give rows: a length of 1050 with a period of 100 gives 10, at offsets 0
    // to 900. The division needs a period other than 0; ReadExporterConfig stores only 1 or more,
    // and the default has to keep to that too.
    for (uint64_t i = 0, n = windowLength_ / period; i < n; ++i)
    {
        const auto t = static_cast<uint32_t>(windowStart_ + i * period);
        for (int r : rows)
        {
            const SPlmChannelHeader* header = file_->ChannelHeader(r);
            const float v =
                InterpolateFloatVector(file_->RowFloats(r), file_->RowSampleCount(r), header ? header->periodMs : 0, t);
            text += plm_side::FormatFloat(v) + ", ";
        }
        text += '\n';
    }
    return IFileSystem::ScriviTextSuFile(outPath, text);
}

bool CPLMRunSet::ExportAllRuns()
{
    // The call stands left of && so that a run returning false does not keep the later ones from
    // being tried; an exception does end the loop.
    bool ok = true;
    for (auto& run : runs_)
        ok = run->ExportCsv() && ok;
    return ok;
}
