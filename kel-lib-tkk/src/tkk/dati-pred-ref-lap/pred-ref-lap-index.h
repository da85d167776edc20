#pragma once
// The index files of a folder tree of reference laps: "all.idx" at the top, one line per lap, and
// a "default.idx" in each sub-folder naming the lap to use by default. Lines end in "|" CR LF,
// fields are joined by kIndexFieldSeparator.
#include "kel-lib-tkk/src/tkk/dati-pred-ref-lap/pred-ref-lap.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kIndexFieldSeparator = ",@Kel!,";
inline constexpr const char* kIndexLineEnd = "|\r\n";

class CPredRfLapIndex
{
public:
    using Laps = std::map<std::wstring, SPredRfLap>;

    // Reads every lap of the tree (the folder ends with a separator), writes "all.idx" and gives
    // every sub-folder holding laps a "default.idx" that names one of them.
    void BuildIndexes(const std::wstring& folder);
    bool WriteAllIdx(const std::wstring& path) const;
    // Names the lap (a path the last build read) in its folder's "default.idx".
    bool WriteDefaultIdx(const std::wstring& lapPath) const;
    bool IsDefaultLap(const Laps::value_type& entry) const;

    const Laps& GetAllLaps() const { return all_laps_; }
    const Laps& GetTodayBestLaps() const { return today_best_laps_; }

private:
    Laps today_best_laps_;
    Laps all_laps_;
};

// The second field of every line of a two-field index text; false at the first line that does
// not hold exactly two fields (the values before it stay) or when the file cannot be read.
bool ReadTwoFieldIndex(const std::wstring& path, std::vector<std::wstring>& values);
