// The parts of the TLM parse that plug into the parse loop and the tag dispatch from outside the
// channel and record code: lap tags and lap packets, GPS tags and traces, events, time tags,
// identities, the sibling PLM session and the report's file name and start. Each is called at its
// place in the parse; the sibling session is read through the importer the PLM reader provides.
// The report itself and the debug-tag files are in TlmReport.cpp and TlmDebugTags.cpp.
#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/ISiblingSessionImporter.h"
#include "kel-lib-streams-db/src/formats/gps/GpsTraces.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmGpsTags.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmLaps.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmReport.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmTagRecords.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/files/path-helpers.h"

void CParserKel_2Gv4::AddLapV3(const uint8_t* payload, uint32_t length)
{
    STlmLapState state{*this, *this, currentSessionNumber_, lapCounter_, masterClock_, file_, fileSize_};
    const STlmLapLine line = HandleTlmLapTag(state, payload, length, 3);
    if (line.due)
        AddLapLine(line.timeMs, line.session, line.lap, line.split);
}

void CParserKel_2Gv4::AddLapV2(const uint8_t* payload, uint32_t length)
{
    STlmLapState state{*this, *this, currentSessionNumber_, lapCounter_, masterClock_, file_, fileSize_};
    const STlmLapLine line = HandleTlmLapTag(state, payload, length, 2);
    if (line.due)
        AddLapLine(line.timeMs, line.session, line.lap, line.split);
}

void CParserKel_2Gv4::GestioneLap2GV2(const uint8_t* position, uint32_t a, const uint8_t* record)
{
    STlmLapState state{*this, *this, currentSessionNumber_, lapCounter_, masterClock_, file_, fileSize_};
    HandleTlmLapRecord(state, position, a, ReadLapRecordV2Short(record));
}

void CParserKel_2Gv4::GestioneLap2GV3(const uint8_t* position, uint32_t a, const uint8_t* record)
{
    STlmLapState state{*this, *this, currentSessionNumber_, lapCounter_, masterClock_, file_, fileSize_};
    HandleTlmLapRecord(state, position, a, ReadLapRecordV3(record));
}

void CParserKel_2Gv4::FoundGpsTag(const SAtomTagInfo& tag)
{
    uint32_t timeMs = 0;
    if (ApplyGpsTag(gpsTraces_, tag, file_, masterClock_, timeMs) && statsWhenSamples_ && timeline_ != nullptr)
        timeline_->AddGpsLine(timeMs, tag.name + "v1");
}

ILmGpsTrace* CParserKel_2Gv4::ReadGpsTag(const std::string& name, uint8_t version, const uint8_t* fileStart)
{
    return FindOrMakeGpsTrace(gpsTraces_, name, version, fileStart);
}

void CParserKel_2Gv4::FoundTagEvent(const uint8_t* payload, uint32_t length)
{
    ApplyTlmEventTag(payload, length, events_);
}

void CParserKel_2Gv4::ReadTimeTags(const std::list<SAtomTagInfo>& tags) { ReadTlmTimeTags(tags, *this); }

void CParserKel_2Gv4::EstraiIdents(const std::list<SAtomTagInfo>& tags, LmIdentMap& target)
{
    ExtractTlmIdents(tags, target);
}

void CParserKel_2Gv4::ParseIdentFields() { ParseTlmEcuIdents(enfTags_, deviceInfo_); }

void CParserKel_2Gv4::ImportSiblingPlmSession()
{
    // The PLM reader provides the importer; without one no sibling session is read. The sibling
    // lies beside the session the host named: the file parsed may be its expansion or its copy in
    // the work folder.
    const std::wstring& session = outputPath_.empty() ? filePath_ : outputPath_;
    if (siblingImporter_ == nullptr || session.empty())
        return;
    std::wstring folder, name;
    SplitPath(session, &folder, &name, nullptr);
    // "RUN.TLM" finds "run.plm" too: the extension and the name are compared without case.
    const std::wstring candidate = IFileSystem::FindFileNoCase(folder + name + L".plm");
    if (candidate.empty())
        return; // no regular file of that name
    const std::wstring plmFolder = workFolder_ + L"plm/";
    IFileSystem::CreateMissingFolders(plmFolder, true);
    SSiblingSessionTexts texts;
    if (!siblingImporter_->ReadSessionTexts(candidate, plmFolder, texts))
        return;
    // The track name stays this session's own.
    if (!texts.racer.empty())
        SetRacerName(texts.racer);
    if (!texts.championship.empty())
        SetChampionshipName(texts.championship);
    if (!texts.vehicle.empty())
        SetVehicleName(texts.vehicle);
    if (!texts.sessionType.empty())
        SetSessionTypeName(texts.sessionType);
    if (!texts.notes.empty())
        SetNotes(texts.notes);
}

void CParserKel_2Gv4::DescribeVersions(const SLmIdentRecord& record, std::wstring& name, std::wstring& serial,
                                       std::wstring& firmware, std::wstring& hardware)
{
    DescribeIdentVersions(record, name, serial, firmware, hardware);
}

std::wstring CParserKel_2Gv4::GetLogFilePath(const std::wstring& sessionPath)
{
    // Without a session path there is nowhere beside it to write.
    if (!GetConverterOptions()->AnyStatsOrGpsSamples() || sessionPath.empty())
        return {};
    std::wstring path = sessionPath + L".";
    if (!loggerIdents_.empty() && !loggerIdents_.begin()->second.empty())
    {
        std::wstring texts[4];
        DescribeVersions(loggerIdents_.begin()->second.front(), texts[0], texts[1], texts[2], texts[3]);
        for (const std::wstring& text : texts)
            if (!text.empty())
                path += text + L".";
    }
    return path + L"log";
}

void CParserKel_2Gv4::WriteTlmReport(const std::wstring& sessionPath)
{
    if (!GetConverterOptions()->AnyStatsOrGpsSamples())
        return;
    CTlmReport(*this).Write(GetLogFilePath(sessionPath));
}
