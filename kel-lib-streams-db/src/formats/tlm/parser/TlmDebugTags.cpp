// The debug-tag files: the payloads of each configured tag, back to back, in a file named after
// the session with the tag's suffix.
#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log.h"
#include "platform/fs.h"

void CParserKel_2Gv4::SalvaTagDiDebugSePresenti()
{
    // Without a session path a suffix alone would name a file in the current folder.
    if (outputPath_.empty())
        return;
    for (const auto& [name, entry] : debugTags_)
    {
        const auto& [suffix, bytes] = entry;
        // A suffix that is not a plain name could leave the session's folder or name the session.
        if (bytes.empty() || !ConverterOptions::IsPlainFileExtension(suffix))
            continue;
        const std::wstring path = outputPath_ + Utf8ToWString(suffix);
        if (!platform::fs::ReplaceFileContents(platform::fs::ToSystemPath(path), bytes.data(), bytes.size()))
        {
            const std::wstring tag(name.begin(), name.end());
            LogMessage(klog::kGlobal, klog::kError, "CParserKel_2Gv4::SalvaTagDiDebugSePresenti",
                       L"Can't open output stream for tag %s into file %s", tag.c_str(), path.c_str());
        }
    }
}
