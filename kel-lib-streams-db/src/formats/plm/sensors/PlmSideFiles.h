#pragma once
// The side files that the computations of a PLM session read from the application folder
// ("FIA.txt", "VOR-limiter.txt", "Exporter.txt"): brace sections, keys compared without regard to
// case, numbers read as a stream extraction in the classic locale reads them, and the notes the
// computations append to their output files. A side file that cannot be read reads as no lines;
// a note that cannot be written is skipped: neither ever fails the open.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plm_side
{
// From a "{" line to the next "}" line: the key is the first line after "{" (empty for a
// section with no lines), lines run from the key line up to the line before "}".
struct SSection
{
    std::string key;
    std::vector<std::string> lines;
};

// The lines of a text file (CR LF read as LF); none when it cannot be read.
std::vector<std::string> ReadLines(const std::wstring& path);
// Every section in file order, repeated keys included. A "{" with no later "}" ends the search;
// lines outside sections (a stray "}" among them) belong to none.
std::vector<SSection> CollectSections(const std::vector<std::string>& lines);
// The first section whose key line equals the key exactly; null when none.
const SSection* FindFirstSection(const std::vector<SSection>& sections, std::string_view key);

// The line in ASCII lower case starts with (equals) the key, which is given in lower case.
bool StartsWithNoCase(std::string_view line, std::string_view lowerKey);
bool EqualsNoCase(std::string_view line, std::string_view lowerKey);

// The number at the start of the text as `stream >> value` in the classic locale takes it:
// leading blanks skipped, the longest numeric prefix; an empty text or one of blanks only keeps
// the preset, a text that does not begin with a number gives 0.
float ReadFloat(const std::string& text, float preset);
int32_t ReadInt(const std::string& text, int32_t preset);
// A float in the stream's default form (six significant digits, the shorter of fixed and
// scientific, no trailing zeros).
std::string FormatFloat(float value);

// folder + "/" + name.
std::wstring SideFilePath(const std::wstring& folder, std::wstring_view name);
// A plain file name: not empty, no separator, no "..", no control character.
bool IsPlainFileName(std::wstring_view name);

} // namespace plm_side
