#pragma once
// Taking wide path texts apart and putting them together. '/' and '\' are both separators;
// nothing here touches the file system.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kPathNotFound = std::wstring::npos;

size_t FindLastSeparator(const std::wstring& path);
size_t FindFirstSeparator(const std::wstring& path);
// first (less its trailing separators) + separator + second (less its leading separators);
// an empty first gives second less its leading separators.
std::wstring JoinPath(const std::wstring& first, const std::wstring& second, wchar_t separator);
std::wstring AppendSlash(const std::wstring& path);
std::wstring GetParentFolder(const std::wstring& path, bool keepSeparator);
std::wstring GetFileName(const std::wstring& path);
std::wstring GetFileExtension(const std::wstring& path);
std::wstring GetFileNameNoExt(const std::wstring& path);
void SplitPath(const std::wstring& path, std::wstring* folder, std::wstring* name, std::wstring* extension);
// Components from the innermost outwards ('C:/data/run.tlm' gives 'run.tlm', 'data', 'C:').
void SplitPathComponents(const std::wstring& path, std::vector<std::wstring>& components, bool withFileName);
std::wstring GetFirstComponent(const std::wstring& path, bool keepSeparator);
std::wstring GetAncestorFolder(const std::wstring& path, bool keepSeparator, int32_t levels);
std::wstring TextAfterIndex(const std::wstring& text, size_t index);
std::wstring RemoveTrailingSeparator(const std::wstring& path);
std::wstring AppendToLastComponent(const std::wstring& path, const std::wstring& suffix);
std::wstring ReplaceExtension(const std::wstring& path, const std::wstring& extension);
std::wstring EnsureExtension(const std::wstring& path, const std::wstring& extension);
// Whether the file name's extension (after its last '.', without it) is `extension`: ASCII case
// ignored, or as written when !foldCase.
bool HasExtension(const std::wstring& path, const std::wstring& extension, bool foldCase = true);
// The path cut before the last '.' of its file name, followed by `extension` (with its dot);
// `extension` appended when the file name has no '.'.
std::wstring ChangeExtension(const std::wstring& path, const std::wstring& extension);
// The stem of a session path: between its last separator and its last '.', everything after
// the separator when the '.' comes before it; empty when the path has no separator or no '.'.
std::wstring GetSessionStem(const std::wstring& path);
std::wstring TextAfterSubPath(const std::wstring& path, const std::wstring& part);
std::wstring TextBeforeSubPath(const std::wstring& path, const std::wstring& part, bool firstOccurrence);
std::wstring TruncateText(const std::wstring& text, uint64_t count);
// Resolves leading "./" and "../" segments of relative against base; only '/' separates here.
std::wstring ResolveRelativePath(const std::wstring& relative, const std::wstring& base, bool baseIsFolder,
                                 const std::wstring* prefix = nullptr);
std::wstring ToBackslashes(const std::wstring& path);
