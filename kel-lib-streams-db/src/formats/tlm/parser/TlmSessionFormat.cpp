/*
 * Adds two rows to the session-format table, one for plain and one for compressed files, both
 * served by the same factory. The factory builds a parser from the request and gives it the debug
 * tags, sibling importer and output path before handing over ownership.
 */
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmSessionFormat.h"

#include <map>

#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/SessionFormats.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/SessionInfoWriter.h"

namespace
{
std::unique_ptr<ILmParser> CreateTlmParser(const SSessionParserRequest& request)
{
    auto parser = std::make_unique<CParserKel_2Gv4>(request.progress, request.workFolder, request.path);
    std::map<std::string, std::string> tags;
    GetConverterOptions()->CollectDebugTags(tags);
    parser->SetDebugTags(tags);
    parser->SetSiblingImporter(request.sibling);
    // Without an output path of its own, the request's input path takes that role.
    parser->SetOutputPath(request.outputPath.empty() ? request.path : request.outputPath);
    return parser;
}
} // namespace

void RegisterTlmSessionFormats(CSessionFormats& formats)
{
    formats.Register({kSessionKindTlm, {L".tlm", L".hlm"}, CreateTlmParser, L"", true, AppendSessionInfoTags});
    // Both compressed forms expand into ".tlm", the ".hlz" one too.
    formats.Register({kSessionKindTlz, {L".tlz", L".hlz"}, CreateTlmParser, L".tlm", true, AppendSessionInfoTags});
}
