#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plm_side
{
// A note of one run: the header "Run <id> of file <path>" and message lines, each after a tab.
// Appended to its file (created when missing) with CR LF line ends; false when it could not be.
class CRunNote
{
public:
    CRunNote(int32_t runId, const std::wstring& sessionPath);
    // The message's own LFs become line ends of the note.
    void Add(std::string_view message);
    // One more line as written (no tab), e.g. the empty line closing a limiter note.
    void AddRaw(std::string_view line);
    const std::string& Text() const { return text_; }
    bool AppendTo(const std::wstring& path) const;

private:
    std::string text_;
};
} // namespace plm_side
