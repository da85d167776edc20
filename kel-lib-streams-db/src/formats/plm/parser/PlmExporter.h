#pragma once
// "Exporter.txt": the channels a racer's runs export to CSV and the rate of the rows.
#include <cstdint>
#include <string>
#include <vector>

struct SExporterSettings
{
    std::vector<std::string> channels; // as written, in file order
    uint32_t periodMs = 20;
};

// Sections exist but none is the racer's: 254 as a byte.
constexpr int8_t kExporterNoRacerSection = -2;

// Every "frq=" line sets the period (the last wins; a rate that gives no whole millisecond is
// ignored); the channels of the section "racer=<racer>", or of the whole file when it has no
// sections. 0, or kExporterNoRacerSection with no channel taken.
int8_t ReadExporterConfig(const std::wstring& path, const std::string& racer, SExporterSettings& settings);
void DestroyTextVector(SExporterSettings& settings);
// "<session path>.export.csv" for the first run of the set, "<session path>.export.<n>.csv" for
// the run at position n (2, 3, ...).
std::wstring ExportCsvPath(const std::wstring& sessionPath, size_t position);
