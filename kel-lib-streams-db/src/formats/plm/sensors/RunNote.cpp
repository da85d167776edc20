/*
 * Builds the text of one run in memory, starting with its header line, and writes it out in a
 * single append, so nothing reaches the file before AppendTo is called.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/RunNote.h"

#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

namespace plm_side
{
CRunNote::CRunNote(int32_t runId, const std::wstring& sessionPath)
    : text_("Run " + std::to_string(runId) + " of file " + WStringToUtf8(sessionPath) + "\n")
{
}

void CRunNote::Add(std::string_view message)
{
    text_ += '\t';
    text_ += message;
    text_ += '\n';
}

void CRunNote::AddRaw(std::string_view line)
{
    text_ += line;
    text_ += '\n';
}

bool CRunNote::AppendTo(const std::wstring& path) const { return IFileSystem::AppendTextToFile(path, text_); }
} // namespace plm_side
