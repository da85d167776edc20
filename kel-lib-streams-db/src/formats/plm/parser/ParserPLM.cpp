#include "kel-lib-streams-db/src/formats/plm/parser/ParserPLM.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "kel-lib-streams-db/src/formats/ParsedChannel.h"
#include "kel-lib-streams-db/src/formats/SessionRecords.h"
#include "kel-lib-streams-db/src/formats/SessionVocabularies.h"
#include "kel-lib-streams-db/src/formats/gpk-wlm/ParserGPKWLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMvers500.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/DBSensori.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PLMGestMathChan.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmRates.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/SensorUnits.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/identity/identity-record.h"
#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"
#include "platform/path-separators.h"

// Hands each row the file object loads to the parser as a channel.
class CPlmRowChannels final : public IPlmRowSink
{
public:
    CPlmRowChannels(CParserPLM& parser, const CPLM& plm, bool wlmUsed) : parser_(parser), plm_(plm), wlmUsed_(wlmUsed)
    {
    }
    void TakeRow(int row, const float* samples, uint32_t) override
    {
        parser_.AddRowChannel(plm_, row, samples, wlmUsed_);
    }
    // A row's channel is made by its first piece and closed after its last one.
    void TakePiece(int row, uint32_t first, uint32_t total, const float* samples, uint32_t count) override
    {
        if (first == 0)
            channel_ = parser_.OpenRowChannel(plm_, row, wlmUsed_, count_, periodUs_);
        if (channel_ == nullptr)
            return;
        if (first < count_)
            channel_->AddValori(first * periodUs_, periodUs_, std::min(count, count_ - first), samples);
        if (first + count >= total)
            parser_.CloseRowChannel(*std::exchange(channel_, nullptr));
    }

private:
    CParsedChannel<float>* channel_ = nullptr;
    uint32_t count_ = 0;
    uint64_t periodUs_ = 0;
    CParserPLM& parser_;
    const CPLM& plm_;
    bool wlmUsed_;
};

namespace
{
const wchar_t kGenericFailure[] = L"Generic exception caught while opening plm file";
// The text of an open whose channel stores failed, as the TLM parser gives it.
const wchar_t kStorageFailure[] = L"Something went bad: ";

std::wstring AppFolder() { return CExePathName::GetInstance().GetExeFolderW(); }

std::wstring AppFolderWithoutSeparator()
{
    std::wstring folder = AppFolder();
    while (folder.size() > 1 && platform::IsPathSeparator(folder.back()))
        folder.pop_back();
    return folder;
}
} // namespace

SPlmValueDescriptor& InitPlmValueDescriptor(SPlmValueDescriptor& d, int32_t kind, int32_t value)
{
    d = SPlmValueDescriptor{};
    d.kind = kind;
    ClampPlmDescriptorType(d.kind);
    if (d.kind <= 2)
    {
        d.values[d.kind] = value;
        ClampPlmFlagValue(d.values[d.kind]);
    }
    else if (d.kind == 3)
    {
        d.values[3] = value;
        ClearPlmReservedValue(d.values[3]);
    }
    else
    {
        d.values[4] = value;
        ClampPlmLevelValue(d.values[4]);
    }
    return d;
}

SPlmDateFields ParsePlmDateFields(const std::string& text)
{
    SPlmDateFields f;
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &f.day, &f.month, &f.year, &f.hour, &f.minute, &f.second);
    // A year of three or more digits is a full year; two digits are 1990 to 2089.
    if (f.year < 90)
        f.year += 2000;
    else if (f.year < 100)
        f.year += 1900;
    f.year = std::clamp(f.year, 1900, 2100);
    f.month = std::clamp(f.month, 1, 12);
    f.day = std::clamp(f.day, 1, 31);
    f.hour = std::clamp(f.hour, 0, 23);
    f.minute = std::clamp(f.minute, 0, 59);
    f.second = std::clamp(f.second, 0, 59);
    return f;
}

std::tm PlmDateTimeRecord(const std::string& text)
{
    const SPlmDateFields f = ParsePlmDateFields(text);
    std::tm record = ZeroCalendarTime();
    record.tm_sec = f.second;
    record.tm_min = f.minute;
    record.tm_hour = f.hour;
    record.tm_mday = f.day;
    record.tm_mon = f.month - 1;
    record.tm_year = f.year - 1900;
    record.tm_isdst = 0;
    std::tm copy = record;
    if (MkTime64(copy) != -1)
    {
        record.tm_wday = copy.tm_wday;
        record.tm_yday = copy.tm_yday;
    }
    NormalizeTm(record);
    return record;
}

const SIdentTextTriple& PlmResultMessage(int32_t code)
{
    if (code <= 1000)
        return CPLM::Message(code);
    // The logger-memory converter's codes, whose table its last entry ends.
    return CPLMvers500::Message(static_cast<uint32_t>(code));
}

bool IsPlmDragModel(uint32_t model)
{
    constexpr uint32_t kModels[] = {18, 48, 59, 60, 70, 317, 318, 431, 433, 436, 20001};
    return std::find(std::begin(kModels), std::end(kModels), model) != std::end(kModels);
}

CParserPLM::CParserPLM(const std::wstring& workFolder, const std::wstring& path) : CParser(workFolder, path) {}

CParserPLM::~CParserPLM() = default;

std::wstring CParserPLM::SiblingPath(const wchar_t* extension) const
{
    // The stem keeps the path's final '.', whatever the extension was.
    const std::wstring stem = filePath_.size() >= 3 ? filePath_.substr(0, filePath_.size() - 3) : std::wstring();
    return IFileSystem::FindFileNoCase(stem + extension);
}

SParseResult CParserPLM::ParsaFile()
{
    try
    {
        SParseResult result = ParseWithFileObject();
        if (!result.ok)
            DropChannels();
        return result;
    }
    catch (...)
    {
        DropChannels();
        return {false, kGenericFailure};
    }
}

bool CParserPLM::NoteStorageFailure(const ILmChannel& channel)
{
    std::wstring failure = channel.GetStorageFailure();
    if (failure.empty())
        return false;
    if (storageFailure_.empty())
        storageFailure_ = std::move(failure);
    return true;
}

void CParserPLM::DropChannels() noexcept
{
    for (ILmChannel*& channel : channels_)
        delete std::exchange(channel, nullptr);
    channels_.clear();
}

void CParserPLM::ReadSiblings(bool& wlmUsed, bool& gpkPresent)
{
    wlmUsed = false;
    gpkPresent = false;
    const std::wstring wlm = SiblingPath(L"wlm");
    if (!wlm.empty())
    {
        const std::wstring folder = workFolder_ + L"wlm/";
        IFileSystem::CreateMissingFolders(folder, true);
        CParserWLM reader(folder, wlm);
        wlmUsed = reader.ReadIntoParser(*this).ok;
    }
    // A raw log that cannot be used leaves the positions file to give the speed.
    if (!wlmUsed)
        gpkPresent = !SiblingPath(L"gpk").empty();
}

SParseResult CParserPLM::ParseWithFileObject()
{
    bool wlmUsed = false, gpkPresent = false;
    ReadSiblings(wlmUsed, gpkPresent);

    // Declared in this order so that they go in the reverse one: file object, math-channel
    // manager, sensor converter, sensor database.
    auto database = std::make_unique<CDBSensori>();
    if (!database->IsReady())
        return {false, PlmResultMessage(kPlmErrorOpening).text};
    auto sensori = std::make_unique<CSensori>(GetUserUnitsOfMeasureMgr(), database.get());
    SPlmValueDescriptor descriptor;
    InitPlmValueDescriptor(descriptor, 0, 0);
    auto mathChannels = std::make_unique<CPLMGestMathChan>(GetUserUnitsOfMeasureMgr(), AppFolderWithoutSeparator());
    auto plm = std::make_unique<CPLM>(AppFolder(), workFolder_, &descriptor, sensori.get(), mathChannels.get(), -1);
    // Rows the file object needs no more become channels while it reads, and leave its memory.
    CPlmRowChannels sink(*this, *plm, wlmUsed);
    plm->SetRowSink(&sink);
    int code = kPlmOk;
    const bool read = plm->ReadPlmFile(std::wstring(filePath_), 1, 1, 0, code, &descriptor, -1) != 0;
    // A store that failed while the rows were handed over failed first.
    if (!storageFailure_.empty())
        return {false, kStorageFailure + storageFailure_};
    if (!read)
    {
        // The code's text as the table gives it, then what the system said, when it said anything.
        std::wstring text = PlmResultMessage(code).text;
        if (!plm->FailureCause().empty())
            text += L" " + plm->FailureCause();
        return {false, text};
    }

    if (!plm->RowsHandedAway())
        AddChannels(*plm, wlmUsed);
    if (gpkPresent && storageFailure_.empty())
        AddGpkSpeedChannel(plm->RowCount());
    if (!storageFailure_.empty())
        return {false, kStorageFailure + storageFailure_};
    AddLaps(*plm);
    AddTexts(*plm);
    SetDateTime(PlmDateTimeRecord(plm->DateTimeText()));
    if (IsPlmDragModel(plm::Get<uint32_t>(plm->SessionBlock(), plm::ses::kLoggerModel)))
    {
        ApplyDeviceChannelDefaults();
        ReadFirstRunSheet(*plm);
    }
    AddIdentity(*plm);
    return {true, L""};
}

void CParserPLM::AddChannels(CPLM& plm, bool wlmUsed)
{
    for (int row = 0; row < plm.RowCount() && storageFailure_.empty(); ++row)
        AddRowChannel(plm, row, plm.RowFloats(row), wlmUsed);
}

void CParserPLM::AddRowChannel(const CPLM& plm, int row, const float* samples, bool wlmUsed)
{
    uint32_t count = 0;
    uint64_t periodUs = 0;
    CParsedChannel<float>* channel = samples ? OpenRowChannel(plm, row, wlmUsed, count, periodUs) : nullptr;
    if (channel == nullptr)
        return;
    channel->AddValori(0, periodUs, count, samples);
    CloseRowChannel(*channel);
}

void CParserPLM::CloseRowChannel(CParsedChannel<float>& channel)
{
    // The last window reaches the file only as the store closes.
    channel.CloseStorage();
    NoteStorageFailure(channel);
}

CParsedChannel<float>* CParserPLM::OpenRowChannel(const CPLM& plm, int row, bool wlmUsed, uint32_t& count,
                                                  uint64_t& periodUs)
{
    if (!storageFailure_.empty())
        return nullptr; // the open fails: no more backing files
    CPLMMisuraSet* measures = plm.MeasureSet();
    const CPLMMisura* measure = measures ? measures->At(static_cast<size_t>(row)) : nullptr;
    if (measure == nullptr || measure->ChannelRecord() == nullptr || measure->ChannelHeader() == nullptr)
        return nullptr;
    if (wlmUsed && measure->IsSkipMarked())
        return nullptr;
    // Never past the samples the file object holds for the row.
    count = std::min(plm::Get<uint32_t>(measure->ChannelRecord(), plm::chan::kSampleCount), plm.RowSampleCount(row));
    const int16_t periodMs = measure->ChannelHeader()->periodMs;
    if (count == 0 || periodMs <= 0)
        return nullptr;
    const std::string name = plm.RowName(row);
    periodUs = uint64_t{static_cast<uint16_t>(periodMs)} * 1000;
    auto channel = std::make_unique<CParsedChannel<float>>(name, row, workFolder_);
    // A store without a file (no work folder) would refuse every sample.
    if (NoteStorageFailure(*channel))
        return nullptr;
    channel->SetPeriod(periodUs);
    // The host reads units as UTF-8.
    channel->SetUnit(WStringToUtf8(measure->UnitText()));
    FID fid = 0;
    GetPlmChannelFid(fid, plm::Get<int16_t>(measure->ChannelRecord(), plm::chan::kSensorId), measure->UnitText(),
                     Utf8ToWString(name));
    channel->SetFpCode(fid);
    CParsedChannel<float>* kept = channel.get();
    // Given up only once the list holds it: a failed insertion would leave its backing file.
    AddChannel(kept);
    channel.release();
    return kept;
}

void CParserPLM::AddGpkSpeedChannel(int rowCount)
{
    const std::wstring folder = workFolder_ + L"gpk/";
    IFileSystem::CreateMissingFolders(folder, true);
    CParserGPK reader(folder, SiblingPath(L"gpk"));
    if (!reader.ParsaFile().ok)
        return;
    auto channel = std::make_unique<CParsedChannel<float>>("GPS Speed - GPK", rowCount, workFolder_);
    if (NoteStorageFailure(*channel))
        return;
    channel->SetUnit("km/h");
    CParsedChannel<float>* kept = channel.get();
    // Given up only once the list holds it: a failed insertion would leave its backing file.
    AddChannel(kept);
    channel.release();
    std::map<int32_t, uint32_t> intervals;
    int32_t previous = 0;
    int64_t lastKept = kGpkNoTimeKept;
    for (const SGpkPoint& p : reader.GetPoints())
    {
        if (!IsGpkTimeKept(p.timeMs, lastKept))
            continue;
        lastKept = p.timeMs;
        if (kept->AddValore(uint64_t{static_cast<uint32_t>(p.timeMs)} * 1000, static_cast<float>(p.speed)) ==
            kAddValoreNoStorage)
            break;
        // The first point at time 0 gives no interval.
        if (p.timeMs > previous)
            ++intervals[p.timeMs - previous];
        previous = p.timeMs;
    }
    uint32_t best = 0;
    int32_t period = 0;
    for (const auto& [interval, n] : intervals)
        if (n > best)
        {
            best = n;
            period = interval;
        }
    if (best > 0)
        kept->SetPeriod(uint64_t{static_cast<uint32_t>(period)} * 1000);
    kept->CloseStorage();
    NoteStorageFailure(*kept);
}

void CParserPLM::AddLaps(const CPLM& plm)
{
    uint16_t number = 1;
    for (int j = 0; j < plm.LapCount(); ++j)
    {
        const uint8_t* rec = plm.LapRecord(j);
        if (rec == nullptr)
            continue;
        SLmLap* lap = GetOrCreateLap(1, number);
        if (lap == nullptr)
            continue;
        const uint64_t start = plm::Get<uint32_t>(rec, plm::lap::kStart);
        const uint64_t time = plm::Get<uint32_t>(rec, plm::lap::kTime);
        const uint32_t trueTime = plm::Get<uint32_t>(rec, plm::lap::kTrueTime);
        lap->start = start * 1000;
        // Summed in 64 bits: a lap may end past 2^32 ms.
        lap->end = (start + time) * 1000;
        lap->duration = uint64_t{trueTime != 0 ? trueTime : static_cast<uint32_t>(time)} * 1000;
        lap->timeStamp = lap->end;
        lap->session = rec[plm::lap::kRun];
        lap->index = 0;
        lap->lapNumber = number;
        lap->source1 = 7;
        lap->source2 = 2;
        ++number;
    }
}

void CParserPLM::AddTexts(const CPLM& plm)
{
    SetRacerName(plm.RacerName());
    SetVehicleName(plm.VehicleName());
    SetChampionshipName(plm.ChampionshipName());
    SetTrackName(plm.TrackName());
    SetSessionTypeName(
        SessionTypeName(this, static_cast<int32_t>(plm::Get<uint32_t>(plm.EventBlock(), plm::event::kSessionType))));
}

void CParserPLM::ReadFirstRunSheet(const CPLM& plm)
{
    // Without run sheets there is no first one to read.
    if (plm.RunSheetCount() == 0)
        return;
    std::wstring ignored;
    ReadRunSheet(ignored, plm.RunSheet(0));
}

void CParserPLM::AddIdentity(const CPLM& plm)
{
    SIdentityRecord record;
    InitIdentityRecord(record);
    record.deviceCode = plm::Get<uint32_t>(plm.IdentityBlock(), plm::ident::kDeviceType);
    record.serialNumber = plm::Get<uint32_t>(plm.IdentityBlock(), plm::ident::kSerial);
    SVersionBytes version{};
    ParseVersionText(plm.LoggerVersionText(), version);
    SetIdentityFirmwareVersion(record, version);
    SetIdentityChecksum(record, ComputeIdentityChecksum(record));
    SLmIdentRecord stored;
    std::memcpy(stored.data(), &record, stored.size());
    loggerIdents_.emplace(record.serialNumber, std::vector<SLmIdentRecord>{stored});
}

bool CParserPLM::ImportPlmSessionInfo()
{
    SPlmValueDescriptor descriptor;
    InitPlmValueDescriptor(descriptor, 0, 0);
    CPLM plm(AppFolder(), workFolder_, &descriptor, nullptr, nullptr, -1);
    int code = kPlmOk;
    // Tables without samples: the run sheets are there, the channels are not loaded.
    if (plm.ReadPlmFile(std::wstring(filePath_), 0, 1, 0, code, &descriptor, -1) == 0)
        return false;
    AddTexts(plm);
    // No channel defaults here: the importing parser's channels are its own.
    if (IsPlmDragModel(plm::Get<uint32_t>(plm.SessionBlock(), plm::ses::kLoggerModel)))
        ReadFirstRunSheet(plm);
    return true;
}
