/*
 * Connects CParserPLM to two users: the format table, which gets a factory building one parser per
 * request, and the sibling importer, which runs a short-lived parser over another session and
 * copies five texts out of it.
 */
#include "kel-lib-streams-db/src/formats/plm/parser/PlmSessionFormat.h"

#include "kel-lib-streams-db/src/formats/ISiblingSessionImporter.h"
#include "kel-lib-streams-db/src/formats/SessionFormats.h"
#include "kel-lib-streams-db/src/formats/plm/parser/ParserPLM.h"

namespace
{
std::unique_ptr<ILmParser> CreatePlmParser(const SSessionParserRequest& request)
{
    return std::make_unique<CParserPLM>(request.workFolder, request.path);
}

class CPlmSiblingImporter final : public ISiblingSessionImporter
{
public:
    bool ReadSessionTexts(const std::wstring& path, const std::wstring& workFolder,
                          SSiblingSessionTexts& texts) override
    {
        // An exception anywhere from construction to the last copy becomes false. Texts assigned
        // before the throw stay in the struct, so its content counts only when the answer is true.
        try
        {
            CParserPLM sibling(workFolder, path);
            if (!sibling.ImportPlmSessionInfo())
                return false;
            texts.racer = sibling.GetRacerName();
            texts.championship = sibling.GetChampionshipName();
            texts.vehicle = sibling.GetVehicleName();
            texts.sessionType = sibling.GetSessionTypeName();
            texts.notes = sibling.GetNotes();
            return true;
        }
        catch (...)
        {
            return false;
        }
    }
};
} // namespace

void RegisterPlmSessionFormats(CSessionFormats& formats)
{
    formats.Register({kSessionKindPlm, {L".plm"}, CreatePlmParser, L"", true});
}

ISiblingSessionImporter& GetPlmSiblingImporter()
{
    // Constructed on the first call; the class holds no data, so one object serves every caller.
    static CPlmSiblingImporter importer;
    return importer;
}
