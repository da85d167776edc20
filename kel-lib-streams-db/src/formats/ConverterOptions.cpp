/*
 * Loads switch lines from the options file, turns exact whole-line matches into flags and code
 * sets, and writes changed lines back. Construction only fills the line list; the flags and sets
 * mean nothing until ParseLines has run, and GetConverterOptions does both for the shared object.
 * The simulator setters edit the list together with their flag, and Save writes the list out
 * unless loading met a file it could not read. CollectDebugTags goes back to the lines themselves,
 * because tags and extensions are free text.
 */
#include "kel-lib-streams-db/src/formats/ConverterOptions.h"

#include <algorithm>

#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "platform/fs.h"
#include "platform/path-separators.h"

namespace
{
// These all end in 0 while ParseLines looks for the forms ending in 1, so a freshly written file
// and an empty line list give the same result: every flag off.
const char* const kDefaultLines[] = {
    "stat-misure=0", "stat-lap=0", "stat-gps=0", "gps-samples=0", "gps-samples-full=0", "stats-when-samples=0",
};

const char kIRacingLine[] = "iRacing=Advanced";
const char kAssettoCorsaLine[] = "AssettoCorsa=Advanced";
const char kAssettoCorsaCompetizioneLine[] = "AssettoCorsaCompetizione=Advanced";
const char kRFactor2Line[] = "rFactor2=Advanced";
const char kRFactor1Line[] = "rFactor1=Advanced";
const char kTlogLine[] = "kel-dbg-info=+TLOG;.tlog";
} // namespace

ConverterOptions::ConverterOptions()
    : ConverterOptions(CExePathName::GetInstance().GetBaseFolderW() + L"options-converter.txt")
{
}

ConverterOptions::ConverterOptions(const std::wstring& path) : path_(path) { Load(); }

ConverterOptions::~ConverterOptions() = default;

void ConverterOptions::Load()
{
    if (IFileSystem::LeggiFileAsTextLines(path_, lines))
        return;
    lines.clear();
    // Only when no file of that name exists: one that could not be read keeps what the user put in
    // it, and is never saved over with the lines of this process.
    if (platform::fs::WriteTextFileIfMissing(path_, kDefaultLines))
        return;
    // Attributes that can be read mean the file is there, which blocks Save. If there are none,
    // for instance because the folder does not exist, Save may still try to write.
    unread_ = platform::fs::GetAttributes(path_) != platform::fs::kInvalidAttributes;
}

bool ConverterOptions::HasLine(const char* text) const
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

void ConverterOptions::ParseLines()
{
    if (parsed)
        return;
    statMisure = HasLine("stat-misure=1");
    statLap = HasLine("stat-lap=1");
    statGps = HasLine("stat-gps=1");
    gpsSamples = HasLine("gps-samples=1");
    gpsSamplesFull = HasLine("gps-samples-full=1");
    statsWhenSamples = HasLine("stats-when-samples=1");
    iRacingAdvanced = HasLine(kIRacingLine);
    assettoCorsaAdvanced = HasLine(kAssettoCorsaLine);
    assettoCorsaCompetizioneAdvanced = HasLine(kAssettoCorsaCompetizioneLine);
    rFactor2Advanced = HasLine(kRFactor2Line);
    s3tAdvanced = HasLine("S3T=Advanced");
    mergeOutput = HasLine("merge-output=merge");
    filterSamples = HasLine("filter-samples=1");
    underscoreInstead = HasLine("underscore-instead!");
    // Only this exact pair sets the flag here. A line such as "kel-dbg-info=+TLOG;.bin" leaves it
    // off, yet CollectDebugTags still picks that line up.
    debugInfo = HasLine(kTlogLine);
    if (HasLine(kCameraDebugLogLine))
        debugInfo = true;

    static const struct
    {
        const char* line;
        int32_t code;
    } kOutputFormats[] = {
        {"output-fmt=csv", 1},      {"output-fmt=kml", 2},    {"output-fmt=s3t", 10}, {"output-fmt=mat", 3},
        {"output-fmt=tdm", 4},      {"output-fmt=tds", 5},    {"output-fmt=db0", 6},  {"output-fmt=csv_TN2A", 7},
        {"output-fmt=csv_SCCA", 8}, {"output-fmt=csv_FL", 9}, {kCustomerCsvLine, 11},
    };
    // Each matching line adds its code, so several formats can be requested at once; their order
    // in the file is lost in the set.
    for (const auto& format : kOutputFormats)
        if (HasLine(format.line))
            outputFormats.insert(format.code);

    static const struct
    {
        const char* line;
        int32_t code;
    } kSimulators[] = {
        {kIRacingLine, 13},  {kAssettoCorsaLine, 14}, {kAssettoCorsaCompetizioneLine, 17},
        {kRFactor2Line, 15}, {kRFactor1Line, 7},
    };
    for (const auto& simulator : kSimulators)
        if (HasLine(simulator.line))
            simulatorImports.insert(simulator.code);

    parsed = true;
}

bool ConverterOptions::Save() const { return !unread_ && IFileSystem::ScriviTextSuFile(path_, lines); }

// Keeps a flag and its line in step. ParseLines must have run first: until then the flag is false
// even when the line is present, and switching on would append the line again.
bool ConverterOptions::SetSwitch(bool& flag, const char* line, bool on)
{
    if (flag)
    {
        if (on)
            return false;
        flag = false;
        auto it = std::find(lines.begin(), lines.end(), line);
        if (it != lines.end())
            lines.erase(it);
        return true;
    }
    if (!on)
        return false;
    flag = true;
    lines.emplace_back(line);
    return true;
}

bool ConverterOptions::SetIRacingAdvanced(bool on) { return SetSwitch(iRacingAdvanced, kIRacingLine, on); }

bool ConverterOptions::SetAssettoCorsaAdvanced(bool on)
{
    return SetSwitch(assettoCorsaAdvanced, kAssettoCorsaLine, on);
}

bool ConverterOptions::SetAssettoCorsaCompetizioneAdvanced(bool on)
{
    return SetSwitch(assettoCorsaCompetizioneAdvanced, kAssettoCorsaCompetizioneLine, on);
}

bool ConverterOptions::SetRFactor2Advanced(bool on) { return SetSwitch(rFactor2Advanced, kRFactor2Line, on); }

bool ConverterOptions::AnyStatsOrGpsSamples() const
{
    return statMisure || statLap || statGps || gpsSamples || gpsSamplesFull;
}

bool ConverterOptions::IsPlainFileExtension(const std::string& extension)
{
    if (extension.empty() || extension.find("..") != std::string::npos)
        return false;
    // The unsigned type matters: as negative chars, bytes from 0x80 up would count as below 0x20
    // and be rejected as control characters.
    for (unsigned char c : extension)
        if (c < 0x20 || c == 0x7F || platform::IsPathSeparator(c) || c == ':')
            return false;
    return true;
}

void ConverterOptions::CollectDebugTags(std::map<std::string, std::string>& tags) const
{
    if (debugInfo)
        tags.emplace("TLOG", ".tlog");
    static const std::string kPrefix = "kel-dbg-info";
    for (const std::string& line : lines)
    {
        if (line.size() < 12 || line.compare(0, kPrefix.size(), kPrefix) != 0)
            continue;
        // The prefix fills positions 0 to 11, so the first '+' has to be at 13 and the tag starts
        // at 14.
        if (line.find('+') != 13)
            continue;
        const size_t semicolon = line.find(';');
        // Allows tags of 0 to 4 characters: in "kel-dbg-info=+TLOG;.tlog" the semicolon is at 18,
        // giving tag "TLOG" and extension ".tlog".
        if (semicolon == std::string::npos || semicolon < 14 || semicolon > 18)
            continue;
        std::string extension = line.substr(semicolon + 1);
        if (!IsPlainFileExtension(extension))
            continue;
        // The first entry for a tag stays, so with debugInfo on a later TLOG line cannot change
        // ".tlog".
        tags.emplace(line.substr(14, semicolon - 14), std::move(extension));
    }
}

ConverterOptions* GetConverterOptions()
{
    static ConverterOptions options;
    if (!options.parsed)
        options.ParseLines();
    return &options;
}
