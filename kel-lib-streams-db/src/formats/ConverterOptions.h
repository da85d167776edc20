#pragma once
// Diagnostic and conversion switches of the library, read once per process from
// "options-converter.txt" in the application's root folder. Each switch is a whole line of the
// file, compared byte for byte; lines that match nothing are ignored.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class ConverterOptions
{
public:
    // Reads "options-converter.txt" from the application's root folder, writing the default file
    // when none exists. Does not parse.
    ConverterOptions();
    // The same with an explicit path of the options file.
    explicit ConverterOptions(const std::wstring& path);
    virtual ~ConverterOptions();

    // Sets every flag and both code sets from `lines`; runs once.
    void ParseLines();
    // Writes `lines` back to the options file; false when it cannot be opened, and without writing
    // when the file was there but could not be read (its lines are not these).
    bool Save() const;

    // Simulator switches; each returns true when the switch changed. They change `lines` and the
    // flag only (Save writes the lines).
    bool SetIRacingAdvanced(bool on);
    bool SetAssettoCorsaAdvanced(bool on);
    bool SetAssettoCorsaCompetizioneAdvanced(bool on);
    bool SetRFactor2Advanced(bool on);

    bool IsStatLap() const { return statLap; }
    bool IsStatGps() const { return statGps; }
    bool IsGpsSamples() const { return gpsSamples; }
    bool IsGpsSamplesFull() const { return gpsSamplesFull; }
    bool IsStatsWhenSamples() const { return statsWhenSamples; }
    bool IsAssettoCorsaCompetizioneAdvanced() const { return assettoCorsaCompetizioneAdvanced; }
    bool IsS3tAdvanced() const { return s3tAdvanced; }
    bool IsDebugInfo() const { return debugInfo; }
    // True when any of the switches that ask for the diagnostic report is on (stat-misure,
    // stat-lap, stat-gps, gps-samples, gps-samples-full).
    bool AnyStatsOrGpsSamples() const;

    // Debug-tag pairs (tag name -> file extension) for the session parser: ("TLOG", ".tlog")
    // first when `debugInfo` is on, then every "kel-dbg-info=+TAG;ext" line in file order. An
    // existing tag is never replaced. Extensions that are not plain (see IsPlainFileExtension)
    // are skipped, since they are appended to the session's path to name a file that is written.
    void CollectDebugTags(std::map<std::string, std::string>& tags) const;
    // A non-empty text without path separators, drive or stream colons, control characters or
    // "..": appended to a path it cannot leave the session file's folder or name the file itself.
    static bool IsPlainFileExtension(const std::string& extension);

    const std::wstring& GetPath() const { return path_; }

    std::vector<std::string> lines;
    bool parsed = false;
    bool statMisure = false;
    bool statLap = false;
    bool statGps = false;
    bool gpsSamples = false;
    bool gpsSamplesFull = false;
    bool statsWhenSamples = false;
    bool iRacingAdvanced = false;
    bool assettoCorsaAdvanced = false;
    bool assettoCorsaCompetizioneAdvanced = false;
    bool rFactor2Advanced = false;
    bool s3tAdvanced = false;
    bool mergeOutput = false;
    bool filterSamples = false;
    bool underscoreInstead = false;
    bool debugInfo = false;
    std::set<int32_t> outputFormats;
    std::set<int32_t> simulatorImports;

    // The customer CSV layout line (output format 11) and the on-board camera's debug-log line
    // (which also sets `debugInfo`).
    static constexpr const char* kCustomerCsvLine = "output-fmt=csv_RC";
    static constexpr const char* kCameraDebugLogLine = "extract_cam_tlog=1";

private:
    void Load();
    bool HasLine(const char* text) const;
    bool SetSwitch(bool& flag, const char* line, bool on);

    std::wstring path_;
    bool unread_ = false; // the file was there but could not be read
};

// The process-wide options (never null), built and parsed on first use.
ConverterOptions* GetConverterOptions();
