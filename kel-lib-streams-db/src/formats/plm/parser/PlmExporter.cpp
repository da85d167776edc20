/*
 * Reads the export settings from a text file and builds the names of the CSV files. The rate is
 * taken from the whole file before the channels are chosen by racer, so a missing racer section
 * still leaves the period updated.
 */
#include "kel-lib-streams-db/src/formats/plm/parser/PlmExporter.h"

#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmSideFiles.h"

int8_t ReadExporterConfig(const std::wstring& path, const std::string& racer, SExporterSettings& settings)
{
    const std::vector<std::string> lines = plm_side::ReadLines(path);
    for (const std::string& line : lines)
        if (plm_side::StartsWithNoCase(line, "frq="))
            if (const int32_t rate = plm_side::ReadInt(line.substr(4), 0); rate != 0)
            {
                // A period of 0 ms (or below) would give no rows to step by.
                const double period = 1000.0 / rate + 0.5;
                // Adding 0.5 rounds to the nearest millisecond: 30 gives 33.83, stored as 33,
                // while 3000 gives 0.83 and a negative rate falls below 1, so the earlier period
                // stays.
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

// Swapping with a temporary frees the capacity too, which clear() need not do.
void DestroyTextVector(SExporterSettings& settings) { std::vector<std::string>().swap(settings.channels); }

std::wstring ExportCsvPath(const std::wstring& sessionPath, size_t position)
{
    return sessionPath + (position <= 1 ? L".export.csv" : L".export." + std::to_wstring(position) + L".csv");
}
