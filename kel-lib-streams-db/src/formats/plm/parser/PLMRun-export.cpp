// CSV export of the drag runs, following "Exporter.txt" of the application folder.
#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmExporter.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmFormat.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmSideFiles.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/SensorUnits.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

#include <exception>

namespace
{
// Gives an empty text when the row has no channel record or the file no sensor table; the caller
// still writes the separator, so the columns stay aligned.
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

// Writes one text table per run: a line of names, a line of units, then one line per time step.
// Settings that cannot be used put their explanation into the output file in place of the table,
// and the result is false.
bool CPLMRun::ExportCsv()
{
    const std::wstring configPath = plm_side::SideFilePath(file_->ApplicationFolder(), L"Exporter.txt");
    const std::string racer = file_->RacerName();
    SExporterSettings settings;
    const int8_t result = ReadExporterConfig(configPath, racer, settings);
    // Sheets count from 0 but the path takes a number from 1: sheet 0 gives 1.
    const std::wstring outPath = ExportCsvPath(file_->GetFilePath(), static_cast<size_t>(sheet_) + 1);
    const std::string where = "] in file: " + WStringToUtf8(configPath);
    if (result == kExporterNoRacerSection)
    {
        IFileSystem::ScriviTextSuFile(outPath, "Please doublecheck parameters for racer [" + racer + where);
        return false;
    }
    std::vector<int> rows;
    // Columns follow the order of the settings, not of the rows. The first row with exactly that
    // name is taken, a name without a row is dropped, and a name listed twice gives two columns.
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
    // The end of the window is left out: 10000 ms at a period of 50 gives 200 lines, from 0 to
    // 9950. The period must be above 0, as it divides the window length.
    for (uint64_t i = 0, n = windowLength_ / period; i < n; ++i)
    {
        // Counted from the start of the file's samples, since the rows are read here directly and
        // not relative to a lap.
        const auto t = static_cast<uint32_t>(windowStart_ + i * period);
        for (int r : rows)
        {
            // Each row is interpolated with its own period, so channels of different rates share
            // one line.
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
    bool ok = true;
    // Exports first and combines afterwards, so one failed run does not stop the rest.
    for (auto& run : runs_)
        ok = run->ExportCsv() && ok;
    return ok;
}
