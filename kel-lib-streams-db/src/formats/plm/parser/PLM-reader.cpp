// CPLM::ReadPlmFile and the steps every version reader shares: checks, table allocation, the
// sample-size rules and the channel, lap and run-sheet fix-ups.
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "kel-lib-streams-db/src/formats/SessionBytes.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMMisura.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowPipeline.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PLMGestMathChan.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmSideFiles.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"
#include "platform/fs.h"
#include "platform/path-separators.h"

namespace
{
// The header blocks of every version lie within this many first bytes.
constexpr uint64_t kHeaderBytes = 64u << 10;

} // namespace

int CPLM::ReadPlmFile(const std::wstring& path, int readData, int preRead, int loadFlag, int& resultCode,
                      const SPlmValueDescriptor* runDescriptor, int runMode)
{
    // Only a regular file is read; anything else cannot be opened.
    platform::fs::FileStat stat;
    if (platform::fs::Stat(path, stat) != platform::SysError::None || !stat.isRegular)
    {
        resultCode = kPlmErrorOpening;
        return 0;
    }
    std::unique_ptr<ISessionBytes> bytes = ReadSessionFile(path);
    int result = 0;
    // A file that cannot be opened reads as empty; it is not an empty session of unknown version.
    if (stat.size != 0 && bytes->Size() == 0)
    {
        failureCause_.clear();
        resultCode = kPlmErrorOpening;
    }
    else
        result = ReadPlmBytes(*bytes, path, readData, preRead, loadFlag, resultCode, runDescriptor, runMode);
    // The session's own bytes that could not be had say why.
    if (result == 0 && resultCode == kPlmErrorOpening && failureCause_.empty())
        failureCause_ = bytes->Error();
    return result;
}

int CPLM::ReadPlmBytes(ISessionBytes& bytes, const std::wstring& path, int readData, int preRead, int loadFlag,
                       int& resultCode, const SPlmValueDescriptor* runDescriptor, int runMode)
{
    packedVersionText_.clear();
    loggerVersionText_.clear();
    failureCause_.clear();
    resultCode = kPlmOk;
    if (sensori_ && sensori_->GetUnits())
        speedFactor_ = *sensori_->GetUnits()->GetSpeedInverseFactorPtr();
    // The measure objects point into the tables freed here: a read that fails must not leave
    // them behind.
    measureSet_.reset();
    FreeTables();
    FreeDistanceTable();
    header_.fill(0);
    session_.fill(0);
    names_.fill(0);
    event_.fill(0);
    identity_.fill(0);
    rows_->Reset();
    // The session is only read: no backup copy is made beside it. With a sink only the header
    // blocks are read first; the rest follows as far as the version's reader needs it.
    const uint64_t size = bytes.Size();
    const uint8_t* data = size ? bytes.Data() : nullptr;
    if (size && (!data || !bytes.Reach(rows_->HasSink() && readData ? std::min(size, kHeaderBytes) : size)))
    {
        resultCode = kPlmErrorOpening;
        return 0;
    }
    const std::span<const uint8_t> file(data, data ? size : 0);
    int result = ReadSource(file, bytes, path, readData, preRead, loadFlag, resultCode);
    if (result && readData)
    {
        // Version 500's converted file is let go on every way out of the loading.
        const std::shared_ptr<ISessionBytes> converted = rows_->TakeConvertedSamples();
        ISessionBytes& samples = converted ? *converted : bytes;
        // A converted file that failed underneath names itself.
        auto failConverted = [&] {
            if (converted && failureCause_.empty())
                failureCause_ = converted->Error();
            return 0;
        };
        if (rows_->DefersSamples() && !PlaceSamples(samples, runMode, resultCode))
            return failConverted();
        BuildRunSet(runDescriptor, runMode);
        RebuildMeasureSet();
        if (!LoadRows(samples, loadFlag, resultCode))
            return failConverted();
        dataLoaded_ = 1;
        headerRead_ = 1;
        FindBestLaps();
        BuildLapSummary(true);
        BringInMathChannels();
        AddDerivedChannels();
        AddSideFileChannels();
    }
    return result;
}

int CPLM::ReadSource(std::span<const uint8_t> file, ISessionBytes& bytes, const std::wstring& path, int readData,
                     int preRead, int /*loadFlag*/, int& resultCode)
{
    const uint64_t size = file.size();
    auto copyBlock = [&](uint8_t* to, size_t length, uint64_t at) {
        // A block the file does not hold whole reads as what there is, the rest zero.
        std::memset(to, 0, length);
        if (at < size)
            std::memcpy(to, file.data() + at, static_cast<size_t>(std::min<uint64_t>(length, size - at)));
        return at + length <= size;
    };
    bool whole = copyBlock(header_.data(), plm::kHeaderSize, 0);
    const uint16_t version = Version();
    // A chunked file carries its magic twice, in its first bytes and in the header of its first
    // chunk; both must be the signature.
    const bool leadingMagic = plm::Get<uint16_t>(header_.data(), plm::hdr::kMagic) == plm::kMagic;
    if (plm::IsOldestVersion(version) || plm::IsFlatVersion(version))
        whole = copyBlock(names_.data(), plm::kNamesBlockSize, plm::kHeaderSize) && whole;
    else if (version == plm::kVersion500 || version == plm::kVersion550)
    {
        whole = copyBlock(session_.data(), plm::kSessionBlockSize, plm::kHeaderSize) && whole;
        whole = copyBlock(names_.data(), plm::kNamesBlockSize, 1024) && whole;
        whole = copyBlock(event_.data(), plm::kEventBlockSize, 1384) && whole;
    }
    else if (plm::IsChunkedVersion(version))
    {
        bool sumError = false;
        if (!ReadChunkedHeaderBlocks(file, sumError))
        {
            resultCode = kPlmWrongLength;
            return 0;
        }
        if (sumError)
        {
            resultCode = kPlmChecksum;
            return 0;
        }
    }
    else
    {
        resultCode = kPlmUnknownVersion;
        return 0;
    }

    const int16_t rows = plm::Get<int16_t>(header_.data(), plm::hdr::kRowCount);
    const int16_t laps = plm::Get<int16_t>(header_.data(), plm::hdr::kLapCount);
    const uint32_t stored = plm::Get<uint32_t>(header_.data(), plm::hdr::kStoredLength);
    if (!leadingMagic || plm::Get<uint16_t>(header_.data(), plm::hdr::kMagic) != plm::kMagic)
        resultCode = kPlmUnknownSignature;
    else if (version < 600 && (stored != size || !whole))
        resultCode = kPlmWrongLength;
    else if (laps <= 0)
        resultCode = kPlmNoLaps;
    else if (version < 600 && rows <= 0)
        resultCode = kPlmNoMeasures;
    else if (version >= 600 && plm::Get<uint16_t>(session_.data(), plm::ses::kRunSheetCount) == 0)
        resultCode = kPlmNoRuns;
    else if (rows > 0 && ((version > 320 && plm::Get<uint32_t>(header_.data(), plm::hdr::kRawBlockSize) == 0) ||
                          plm::Get<uint32_t>(header_.data(), plm::hdr::kFloatAreaSize) == 0))
        resultCode = kPlmNoData;
    if (resultCode != kPlmOk)
        return 0;
    // Flat and chunked files keep their samples in one block after the tables, which a sink
    // takes row by row; every other file is read whole. Version 500's block is the sample area
    // its memory image converts to, outside the session.
    const bool memoryImage = version == plm::kVersion500;
    rows_->SetDefersSamples(rows_->HasSink() && readData &&
                            (plm::IsFlatVersion(version) || plm::IsChunkedVersion(version) || memoryImage));
    // Version 500's tables are read now, its memory image as it converts.
    const uint64_t tablesEnd =
        memoryImage ? plm::TwoBlockTablesEnd(uint64_t(rows), uint64_t(laps)) : SampleBlockOffset();
    if (!bytes.Reach(rows_->DefersSamples() ? std::min(size, tablesEnd) : size))
    {
        resultCode = kPlmErrorOpening;
        return 0;
    }

    SetPathTexts(path);
    if (preRead && version >= 400)
    {
        // The tables-only read repairs the header and blocks as it goes (a version-400 file loses
        // its old calculated rows), but the full read below must start from the file's own
        // counts, or it finds its records at the wrong offsets.
        const auto header = header_;
        const auto session = session_;
        const auto names = names_;
        const auto event = event_;
        const auto identity = identity_;
        resultCode = kPlmOk;
        ReadTablesOnly(file, resultCode);
        header_ = header;
        session_ = session;
        names_ = names;
        event_ = event;
        identity_ = identity;
    }
    headerRead_ = 1;
    packedVersionText_ = plm::PackedVersionText(plm::Get<uint32_t>(header_.data(), plm::hdr::kPackedVersion));
    loggerVersionText_ = plm::LoggerVersionText(header_[plm::hdr::kLoggerVersion1], header_[plm::hdr::kLoggerVersion2],
                                                header_[plm::hdr::kLoggerVersion3]);
    readData_ = static_cast<uint32_t>(readData);
    if (!readData)
        return 1;
    int dropped = 0;
    struct BytesInUse
    {
        ISessionBytes*& in;
        ~BytesInUse() { in = nullptr; }
    } inUse{sessionBytes_};
    sessionBytes_ = &bytes;
    const int result = ReadVersion(file, dropped, 0, resultCode);
    if (!result)
    {
        dataLoaded_ = 0;
        return 0;
    }
    FixUnitTexts();
    ChooseReferenceSpeedRow(1);
    return result;
}

bool CPLM::CanHandRowsAway(int runMode) const
{
    // Calculated rows, math definitions and derived channels read other rows after they were
    // loaded, the runs' timing reads rows by name, and a thermocouple row converts the reference
    // temperature row again, the side files' rows and export read rows by name: such reads keep
    // every row.
    if (!rows_->HasSink() || runMode != -1 || RowCount() != PhysicalCount() || HasDerivedChannels() ||
        (mathChannels_ && !mathChannels_->Definitions().empty()))
        return false;
    for (const wchar_t* name : {L"FIA.txt", L"VOR-limiter.txt", L"Exporter.txt"})
        if (HasSideFile(name))
            return false;
    if (FindReferenceTemperatureRow() >= 0)
        for (int row = 0; row < PhysicalCount(); ++row)
        {
            if (IsThermocouple(plm::Get<int16_t>(ChannelRecord(row), plm::chan::kSensorId)))
                return false;
        }
    return true;
}

bool CPLM::PlaceSamples(ISessionBytes& bytes, int runMode, int& resultCode)
{
    rows_->SetRowsHandedAway(CanHandRowsAway(runMode));
    // Rows handed away get their rooms when they load (PlaceRooms).
    if (rows_->RowsHandedAway())
        return true;
    try
    {
        // The samples must lie inside what the bytes give, whatever became of the file since its
        // size was checked.
        const uint64_t need = 2 * rawElements_;
        if (!bytes.Reach(bytes.Size()) || bytes.Size() < rows_->RawAt() || bytes.Size() - rows_->RawAt() < need)
        {
            resultCode = kPlmErrorOpening;
            return false;
        }
        raw_.assign(static_cast<size_t>(rawElements_), 0);
        floats_.assign(static_cast<size_t>(floatElements_), 0.0f);
        if (rawElements_)
            std::memcpy(raw_.data(), bytes.Data() + rows_->RawAt(), static_cast<size_t>(2 * rawElements_));
    }
    catch (const std::bad_alloc&)
    {
        FreeTables();
        resultCode = kPlmErrorOpening;
        return false;
    }
    return true;
}

bool CPLM::PlaceRooms(int& resultCode)
{
    try
    {
        // Two rooms, even rows in the first and odd rows in the second: a row loads into one while
        // the row before is handed over from the other. The distance table's speed row keeps its
        // own after them, since the lap summary and the runs read it again.
        const int reference = ReferenceRow();
        PlacePieces();
        uint32_t widest[2] = {0, 0};
        for (int row = 0; row < RowCount(); ++row)
            if (row != reference && !LoadsInPieces(row))
                widest[row % 2] = std::max(widest[row % 2], RowSampleCount(row));
        const size_t rooms = size_t{widest[0]} + widest[1];
        // Raw rows are read where the bytes hold them; a copy is made only for a row whose words
        // are not aligned there.
        decltype(raw_)().swap(raw_);
        floats_.assign(rooms + (reference >= 0 ? RowSampleCount(reference) : 0), 0.0f);
        rows_->SetRoomSize(widest[0]);
        std::fill(rawRowStart_.begin(), rawRowStart_.end(), kNoSamples);
        std::fill(floatRowStart_.begin(), floatRowStart_.end(), kNoSamples);
        if (reference >= 0 && static_cast<size_t>(reference) < floatRowStart_.size())
            floatRowStart_[reference] = rooms;
    }
    catch (const std::bad_alloc&)
    {
        FreeTables();
        resultCode = kPlmErrorOpening;
        return false;
    }
    return true;
}

bool CPLM::LoadRows(ISessionBytes& bytes, int loadFlag, int& resultCode)
{
    if (!rows_->RowsHandedAway())
    {
        for (int row = 0; row < RowCount(); ++row)
            LoadChannel(row, loadFlag);
        return true;
    }
    const int reference = ReferenceRow();
    uint64_t at = rows_->RawAt();
    // The work files of the low pass runs go once the rows are loaded.
    struct ScratchInUse
    {
        CPlmRowPipeline& rows;
        ~ScratchInUse() { rows.DropScratch(); }
    } scratch{*rows_};
    if (!PlaceRooms(resultCode))
        return false;
    // A row's sum and its hand-over run on threads of their own (in place on one processor) while
    // the next row loads into the other room; both end before a row loads into their room again.
    CPlmRowPipeline::Pass pass(*rows_);
    for (int row = 0; row < RowCount(); ++row)
    {
        const uint32_t n = RowSampleCount(row);
        const uint64_t end = at + 2 * uint64_t{n};
        if (LoadsInPieces(row))
        {
            if (!LoadRowInPieces(bytes, row, at, loadFlag, resultCode))
                return false;
            at = end;
            continue;
        }
        if (!bytes.Reach(end))
        {
            resultCode = kPlmErrorOpening;
            return false;
        }
        // The row's raw samples are read where they are when their words are aligned there.
        const uint8_t* const from = bytes.Data() + at;
        if (n && reinterpret_cast<uintptr_t>(from) % alignof(uint16_t) == 0)
            pass.PlaceRaw(row, from);
        else if (n && !CopyRaw(from, n, n, resultCode))
            return false;
        rawRowStart_[row] = 0;
        // The row's load writes each of its floats, so what the row before left is never seen.
        if (row != reference)
            floatRowStart_[row] = rows_->RoomStart(row);
        // A row is never handed over without the room its samples load into.
        if (n && !RowFloats(row))
        {
            resultCode = kPlmErrorOpening;
            return false;
        }
        pass.SettleRoom(RowFloats(row));
        LoadChannel(row, loadFlag);
        pass.Hand(row, RowFloats(row), n);
        rawRowStart_[row] = kNoSamples;
        if (row != reference)
            floatRowStart_[row] = kNoSamples;
        pass.Unplace();
        bytes.Forget(end);
        at = end;
    }
    pass.Finish();
    return true;
}

bool CPLM::CopyRaw(const uint8_t* from, uint32_t n, uint32_t room, int& resultCode)
{
    try
    {
        if (raw_.size() < n)
            raw_.resize(room);
    }
    catch (const std::bad_alloc&)
    {
        resultCode = kPlmErrorOpening;
        return false;
    }
    std::memcpy(raw_.data(), from, 2 * size_t{n});
    return true;
}

int CPLM::ReadVersion(std::span<const uint8_t> file, int& dropped, int tablesOnly, int& resultCode)
{
    switch (Version())
    {
    case plm::kVersion100:
    case plm::kVersion200:
    case plm::kVersion320: return ReadLornFileVers100(file, dropped, tablesOnly, resultCode);
    case plm::kVersion400:
    case plm::kVersion450:
    case plm::kVersion451: return ReadLornFileVers400(file, dropped, tablesOnly, resultCode);
    case plm::kVersion500: return ReadLornFileVers500(file, dropped, tablesOnly, resultCode);
    case plm::kVersion550: return ReadLornFileVers550(file, dropped, tablesOnly, resultCode);
    case plm::kVersion600: return ReadLornFileVers600(file, dropped, tablesOnly, resultCode);
    case plm::kVersion700: return ReadLornFileVers700(file, dropped, tablesOnly, resultCode);
    default: resultCode = kPlmUnknownVersion; return 0;
    }
}

int CPLM::ReadTablesOnly(std::span<const uint8_t> file, int& resultCode)
{
    int dropped = 0;
    return ReadVersion(file, dropped, 1, resultCode);
}

void CPLM::SetPathTexts(const std::wstring& path)
{
    size_t cut = std::wstring::npos;
    for (size_t i = path.size(); i-- > 0;)
        if (platform::IsPathSeparator(path[i]))
        {
            cut = i;
            break;
        }
    if (cut == std::wstring::npos)
    {
        fileName_ = path;
        folder_.clear();
        folderName_.clear();
        return;
    }
    fileName_ = path.substr(cut + 1);
    folder_ = path.substr(0, cut + 1);
    size_t begin = cut;
    while (begin > 0 && !platform::IsPathSeparator(path[begin - 1]))
        --begin;
    folderName_ = path.substr(begin, cut - begin);
}

void CPLM::FixUnitTexts()
{
    // In the system code page, as the unit field is read back: UTF-8 bytes read as a Windows code
    // page would reach the host as two other characters.
    static const std::string kDegreeC = WStringToAnsi(L"\u00B0C");
    static const std::string kDegreeF = WStringToAnsi(L"\u00B0F");
    for (int row = 0; row < RowCount(); ++row)
    {
        uint8_t* rec = ChannelRecord(row);
        if (!rec)
            continue;
        const std::string unit = plm::FieldText(rec, plm::chan::kSensorField, plm::chan::kSensorFieldSize);
        if (unit == "C")
            plm::PutFieldText(rec, plm::chan::kSensorField, plm::chan::kSensorFieldSize, kDegreeC);
        else if (unit == "F")
            plm::PutFieldText(rec, plm::chan::kSensorField, plm::chan::kSensorFieldSize, kDegreeF);
        else if (unit.rfind("\xCE\xBB", 0) == 0)
            plm::PutFieldText(rec, plm::chan::kSensorField, plm::chan::kSensorFieldSize, "lambda");
    }
}

bool CPLM::ChooseReferenceSpeedRow(int keep)
{
    // Without tables (a read of the header alone) there is no row to look at.
    if (channels_.empty())
        return false;
    const int rows = RowCount();
    int reference = ReferenceRow();
    auto kind = [&](int row) { return plm::Get<int16_t>(ChannelRecord(row), plm::chan::kKind); };
    auto preferred = [&](int row) {
        const uint8_t* cal = CalibrationRecord(row);
        return cal && plm::Get<uint32_t>(cal, plm::cal::kSensorCode) == 95 &&
               plm::Get<uint32_t>(cal, plm::cal::kSubCode) == 0;
    };
    if (loggerVersionText_.rfind(L"41", 0) == 0)
    {
        const bool keepIt = keep && reference >= 0 && reference < rows && kind(reference) == 3 && preferred(reference);
        if (!keepIt)
        {
            reference = -1;
            for (int row = 0; row < rows; ++row)
            {
                if (kind(row) != 3)
                    continue;
                reference = row;
                if (preferred(row))
                    break;
            }
        }
    }
    else if (!keep || reference < 0 || reference >= rows || kind(reference) != 3)
        reference = -1;
    plm::Put<int16_t>(header_.data(), plm::hdr::kReferenceRow, static_cast<int16_t>(reference));
    return reference >= 0;
}

uint64_t CPLM::PhysicalSampleSum() const
{
    uint64_t sum = 0;
    for (int row = 0; row < PhysicalCount(); ++row)
        sum += RowSampleCount(row);
    return sum;
}

uint64_t CPLM::AllSampleSum() const
{
    uint64_t sum = 0;
    for (int row = 0; row < RowCount(); ++row)
        sum += RowSampleCount(row);
    return sum;
}

int CPLM::AllocateTables(int withRaw, int withFloats)
{
    FreeTables();
    try
    {
        const size_t rows = RowCount(), laps = LapCount();
        channels_.assign(rows * plm::kChannelRecordSize, 0);
        calibrations_.assign(rows * plm::kCalibrationRecordSize, 0);
        channelHeaders_.assign(rows, SPlmChannelHeader{});
        floatRowStart_.assign(rows, 0);
        laps_.assign(laps * plm::kLapRecordSize, 0);
        lapExtensions_.assign(laps * plm::kLapExtensionSize, 0);
        lapSummary_.assign(laps, SPlmLapSummary{});
        if (Version() >= 600)
        {
            const size_t sheets = plm::Get<uint16_t>(session_.data(), plm::ses::kRunSheetCount);
            runSheets_.assign(sheets * plm::kRunSheetSize, 0);
            runBest_.assign(sheets, SPlmRunBestLaps{});
            records64_.assign(plm::Get<uint16_t>(session_.data(), plm::ses::kRecord64Count) * plm::kRecord64Size, 0);
        }
        // The sample areas hold what the rows use, whatever larger size the header stores.
        // Samples that wait for the tables get their areas then (PlaceSamples).
        if (withRaw && !rows_->DefersSamples())
            raw_.assign(static_cast<size_t>(rawElements_), 0);
        rawRowStart_.assign(static_cast<size_t>(PhysicalCount()), 0);
        if (withFloats)
        {
            if (floatElements_ > kPlmMaxFloatSamples)
                throw std::bad_alloc();
            if (!rows_->DefersSamples())
                floats_.assign(static_cast<size_t>(floatElements_), 0.0f);
        }
    }
    catch (const std::bad_alloc&)
    {
        FreeTables();
        return 0;
    }
    return 1;
}

void CPLM::FreeTables()
{
    std::vector<uint8_t>().swap(channels_);
    std::vector<uint8_t>().swap(calibrations_);
    std::vector<uint8_t>().swap(laps_);
    std::vector<uint8_t>().swap(lapExtensions_);
    std::vector<uint8_t>().swap(runSheets_);
    std::vector<uint8_t>().swap(records64_);
    decltype(raw_)().swap(raw_);
    std::vector<size_t>().swap(rawRowStart_);
    decltype(floats_)().swap(floats_);
    std::vector<size_t>().swap(floatRowStart_);
    std::vector<SPlmChannelHeader>().swap(channelHeaders_);
    std::vector<SPlmLapSummary>().swap(lapSummary_);
    std::vector<SPlmRunBestLaps>().swap(runBest_);
    FreeDistanceTable();
    dataLoaded_ = 0;
    headerRead_ = 0;
}

int32_t CPLM::SampleCountAtRate(double scale) const
{
    uint64_t best = 0;
    for (int row = 0; row < PhysicalCount() && ChannelRecord(row); ++row)
    {
        const int16_t rate = plm::RateOf(plm::Get<int16_t>(ChannelRecord(row), plm::chan::kRateCode)).rateHz;
        if (rate == 0) // no span: rate codes 10, 14 and unknown ones
            continue;
        const double count = static_cast<double>(RowSampleCount(row)) * scale / rate + 0.5;
        // The answer is an int32: a larger count (any scale a caller passes) converts as its limit.
        const double limit = std::numeric_limits<int32_t>::max();
        best = std::max<uint64_t>(best, count > 0 ? static_cast<uint64_t>(std::min(count, limit)) : 0);
    }
    return static_cast<int32_t>(std::min<uint64_t>(best, std::numeric_limits<int32_t>::max()));
}

void CPLM::CheckSampleSizes()
{
    const int rows = RowCount(), physical = PhysicalCount();
    plm::Put<int16_t>(header_.data(), plm::hdr::kCalculatedCount, static_cast<int16_t>(rows - physical));
    rawDerivedNegative_ = false;
    if (!channels_.empty())
    {
        const uint64_t need = 2 * PhysicalSampleSum();
        uint32_t raw = plm::Get<uint32_t>(header_.data(), plm::hdr::kRawBlockSize);
        if (Version() >= 500)
            raw = static_cast<uint32_t>(std::max<uint64_t>(raw, std::min<uint64_t>(need, UINT32_MAX)));
        else
        {
            const int64_t derived = static_cast<int64_t>(plm::Get<uint32_t>(header_.data(), plm::hdr::kStoredLength)) -
                                    510 - 668 * static_cast<int64_t>(rows) - 134 * static_cast<int64_t>(LapCount());
            rawDerivedNegative_ = derived < 0;
            raw = derived < 0 ? 0 : static_cast<uint32_t>(derived);
        }
        plm::Put<uint32_t>(header_.data(), plm::hdr::kRawBlockSize, raw);
        if (rows > 0 && physical > 0)
        {
            uint64_t physicalRates = 0, calculatedRates = 0;
            for (int row = 0; row < rows; ++row)
                (row < physical ? physicalRates : calculatedRates) += static_cast<uint16_t>(
                    plm::RateOf(plm::Get<int16_t>(ChannelRecord(row), plm::chan::kRateCode)).rateHz);
            uint64_t floatSize = plm::Get<uint32_t>(header_.data(), plm::hdr::kFloatAreaSize);
            if (physicalRates > 0)
            {
                const float ratio =
                    static_cast<float>(calculatedRates + physicalRates) / static_cast<float>(physicalRates);
                const float size = ratio * static_cast<float>(raw) * 2.0f;
                floatSize =
                    std::max<uint64_t>(floatSize, size >= 4294967295.0f ? UINT32_MAX : static_cast<uint64_t>(size));
            }
            for (int row = physical; row < rows; ++row)
            {
                const int16_t rate = plm::RateOf(plm::Get<int16_t>(ChannelRecord(row), plm::chan::kRateCode)).rateHz;
                plm::Put<uint32_t>(ChannelRecord(row), plm::chan::kSampleCount,
                                   static_cast<uint32_t>(SampleCountAtRate(rate)));
            }
            uint64_t duration = 0;
            for (int row = 0; row < rows; ++row)
                duration = std::max<uint64_t>(
                    duration, static_cast<uint64_t>(
                                  plm::RateOf(plm::Get<int16_t>(ChannelRecord(row), plm::chan::kRateCode)).periodMs) *
                                  RowSampleCount(row));
            plm::Put<uint32_t>(header_.data(), plm::hdr::kDuration,
                               static_cast<uint32_t>(std::min<uint64_t>(duration, UINT32_MAX)));
            floatSize = std::max<uint64_t>(floatSize, 4 * AllSampleSum());
            plm::Put<uint32_t>(header_.data(), plm::hdr::kFloatAreaSize,
                               static_cast<uint32_t>(std::min<uint64_t>(floatSize, UINT32_MAX)));
        }
    }
    rawElements_ = PhysicalSampleSum();
    floatElements_ = AllSampleSum();
}

void CPLM::FixChannelTable()
{
    const int rows = RowCount(), physical = PhysicalCount();
    if (rows <= 0 || channels_.empty())
        return;
    for (int row = physical; row < rows; ++row)
    {
        const int16_t rate = plm::RateOf(plm::Get<int16_t>(ChannelRecord(row), plm::chan::kRateCode)).rateHz;
        plm::Put<uint32_t>(ChannelRecord(row), plm::chan::kSampleCount, static_cast<uint32_t>(SampleCountAtRate(rate)));
    }
    for (int row = 0; row < rows; ++row)
    {
        uint8_t* rec = ChannelRecord(row);
        std::string name = plm::FieldText(rec, plm::chan::kName, plm::chan::kNameSize);
        name.erase(name.find_last_not_of(' ') + 1);
        name.erase(0, name.find_first_not_of(' ') == std::string::npos ? 0 : name.find_first_not_of(' '));
        if (name.empty())
            name = "ch_" + std::to_string(row);
        plm::PutFieldText(rec, plm::chan::kName, plm::chan::kNameSize, name);
        const int16_t sensor = plm::Get<int16_t>(rec, plm::chan::kSensorId);
        if (sensor == 0)
            plm::Put<int16_t>(rec, plm::chan::kKind, 4);
        else if (sensor == 1 || sensor == 2 || sensor == 38 || sensor == 49 || sensor == 50 || sensor == 93 ||
                 sensor == 111 || sensor == 3001)
            plm::Put<int16_t>(rec, plm::chan::kKind, 3);
        SPlmChannelHeader& h = channelHeaders_[row];
        const plm::SPlmRateCode rate = plm::RateOf(plm::Get<int16_t>(rec, plm::chan::kRateCode));
        h.periodMs = rate.periodMs;
        h.rateHz = rate.rateHz;
        if (plm::Get<int32_t>(rec, plm::chan::kKeepHeaderWords) != 1)
            h.word0 = h.word1 = 0;
        h.displayMin = plm::Get<float>(rec, plm::chan::kDisplayMin);
        h.displayMax = plm::Get<float>(rec, plm::chan::kDisplayMax);
    }
    if (header_[plm::hdr::kLoggerKind] == 4 && rows >= 2)
    {
        uint8_t* rec = ChannelRecord(1);
        const int16_t sensor = plm::Get<int16_t>(rec, plm::chan::kSensorId);
        if (sensor != 91 && sensor != 95)
        {
            plm::Put<int16_t>(rec, plm::chan::kSensorId, 91);
            plm::Put<int16_t>(rec, plm::chan::kKind, 1);
        }
    }
}

void CPLM::FixLapTable()
{
    const int laps = laps_.empty() ? 0 : LapCount();
    const uint8_t kind = header_[plm::hdr::kLoggerKind];
    const uint16_t version = Version();
    uint64_t rateSum = 0;
    for (int row = 0; row < PhysicalCount() && ChannelRecord(row); ++row)
        rateSum +=
            static_cast<uint16_t>(plm::RateOf(plm::Get<int16_t>(ChannelRecord(row), plm::chan::kRateCode)).rateHz);
    if (PhysicalCount() > 0 && rateSum > 0)
    {
        if (version == plm::kVersion500 && kind >= 4)
            for (int i = 0; i < laps; ++i)
            {
                uint8_t* lap = LapRecord(i);
                const uint64_t bySamples = uint64_t{plm::Get<uint32_t>(lap, plm::lap::kSamples)} * 1000 / rateSum;
                const int64_t diff =
                    static_cast<int64_t>(plm::Get<uint32_t>(lap, plm::lap::kTime)) - static_cast<int64_t>(bySamples);
                if (diff > 100 || diff < -100)
                    plm::Put<uint32_t>(lap, plm::lap::kTime, static_cast<uint32_t>(bySamples));
            }
        if (kind >= 3)
        {
            const uint64_t duration = Duration();
            uint64_t end = 0;
            for (int i = 0; i < laps; ++i)
            {
                uint8_t* lap = LapRecord(i);
                const uint32_t time = plm::Get<uint32_t>(lap, plm::lap::kTime);
                if (end + time > duration)
                {
                    const uint32_t cut = end < duration ? static_cast<uint32_t>(duration - end) : 0;
                    plm::Put<uint32_t>(lap, plm::lap::kTime, cut);
                    plm::Put<uint32_t>(lap, plm::lap::kSamples, static_cast<uint32_t>(rateSum * cut / 1000));
                }
                end += plm::Get<uint32_t>(lap, plm::lap::kTime);
            }
        }
    }
    for (int i = 0; i < laps; ++i)
    {
        uint8_t* lap = LapRecord(i);
        const uint32_t time = plm::Get<uint32_t>(lap, plm::lap::kTime);
        const uint32_t trueTime = plm::Get<uint32_t>(lap, plm::lap::kTrueTime);
        if (trueTime == 0 || trueTime == plm::lap::kUnsetTrueTime)
            plm::Put<uint32_t>(lap, plm::lap::kTrueTime, time);
        if (time == 0)
            plm::Put<int32_t>(lap, plm::lap::kCleared, 0);
    }
    uint32_t start = 0;
    for (int i = 0; i < laps; ++i)
    {
        uint8_t* lap = LapRecord(i);
        plm::Put<uint32_t>(lap, plm::lap::kStart, start);
        start += plm::Get<uint32_t>(lap, plm::lap::kTime);
    }
    if (version == plm::kVersion500 || version == plm::kVersion550)
    {
        const uint32_t packed = plm::Get<uint32_t>(header_.data(), plm::hdr::kPackedVersion);
        const uint16_t loggerVersion = plm::Get<uint16_t>(header_.data(), plm::hdr::kLoggerVersion2);
        const bool single =
            packed <= 0x20000F || kind == 3 || ((kind == 5 || kind == 9 || kind == 10) && loggerVersion <= 310);
        if (single)
            for (int i = 0; i < laps; ++i)
                plm::Put<int16_t>(LapRecord(i), plm::lap::kRun, 1);
    }
    auto runOf = [&](int i) { return plm::Get<uint16_t>(LapRecord(i), plm::lap::kRun); };
    if (laps >= 2)
        for (int i = 1; i < laps; ++i)
        {
            const uint16_t previous = runOf(i - 1), own = runOf(i);
            if (own >= previous)
                continue;
            const uint16_t next = static_cast<uint16_t>(previous + 1);
            for (int j = i; j < laps && runOf(j) == own; ++j)
                plm::Put<uint16_t>(LapRecord(j), plm::lap::kRun, next);
        }
    for (int i = 1; i < laps; ++i)
    {
        const int16_t previousNumber = plm::Get<int16_t>(LapRecord(i - 1), plm::lap::kNumber);
        if (runOf(i) == runOf(i - 1) && plm::Get<int16_t>(LapRecord(i), plm::lap::kNumber) <= previousNumber)
            plm::Put<int16_t>(LapRecord(i), plm::lap::kNumber, static_cast<int16_t>(previousNumber + 1));
    }
    FindBestLaps();
}

int CPLM::RebuildRunSheets()
{
    const int laps = LapCount();
    if (laps <= 0 || laps_.empty())
        return 0;
    // Looked up in sets rather than searched: a file may name as many runs as it has laps.
    std::vector<uint16_t> collected;
    std::unordered_set<uint16_t> seen;
    for (int i = 0; i < laps; ++i)
    {
        const uint16_t run = plm::Get<uint16_t>(LapRecord(i), plm::lap::kRun);
        const bool changed = i == 0 || run != plm::Get<uint16_t>(LapRecord(i - 1), plm::lap::kRun);
        if (changed && seen.insert(run).second)
            collected.push_back(run);
    }
    if (collected.back() == 0)
        return 0;
    std::unordered_map<uint16_t, int> stored; // the first stored sheet of each run number
    for (int k = 0; k < RunSheetCount(); ++k)
        stored.emplace(plm::Get<uint16_t>(RunSheet(k), plm::run::kNumber), k);
    // The table runs up to the last run number, but every run is named by a lap: past as many
    // sheets as laps there would only be empty ones, which a damaged lap table (run 65535 in a
    // file of one lap) would have made by the thousand. Every sheet starts zero-filled, so run
    // numbers that skip values leave empty sheets.
    const uint16_t n = static_cast<uint16_t>(std::min<int>(collected.back(), laps));
    std::vector<uint8_t> sheets(size_t{n} * plm::kRunSheetSize, 0);
    std::vector<SPlmRunBestLaps> best(n);
    for (size_t j = 0; j < collected.size() && j < n; ++j)
    {
        uint8_t* to = sheets.data() + j * plm::kRunSheetSize;
        if (const auto it = stored.find(collected[j]); it != stored.end())
        {
            std::memcpy(to, RunSheet(it->second), plm::kRunSheetSize);
            if (static_cast<size_t>(it->second) < runBest_.size())
                best[j] = runBest_[it->second];
        }
        else
            plm::Put<uint16_t>(to, plm::run::kNumber, collected[j]);
    }
    runSheets_.swap(sheets);
    runBest_.swap(best);
    plm::Put<uint16_t>(session_.data(), plm::ses::kRunSheetCount, n);
    if (Version() >= 600)
        plm::Put<uint32_t>(header_.data(), plm::hdr::kStoredLength, ComputeStoredLength());
    return 1;
}

void CPLM::SetSampleBlockPointers(int raw, int floats)
{
    size_t offset = 0;
    for (int row = 0; row < RowCount(); ++row)
    {
        if (raw && row < PhysicalCount() && static_cast<size_t>(row) < rawRowStart_.size())
            rawRowStart_[row] = offset;
        if (floats && static_cast<size_t>(row) < floatRowStart_.size())
            floatRowStart_[row] = offset;
        offset += RowSampleCount(row);
    }
}

uint32_t CPLM::ComputeStoredLength() const
{
    const uint64_t length =
        plm::StoredLengthOf(Version(), RowCount(), LapCount(), RunSheetCount(), Record64Count(),
                            plm::Get<uint32_t>(header_.data(), plm::hdr::kRawBlockSize), trailingLength_);
    return static_cast<uint32_t>(length);
}

int CPLM::DropOldCalculatedRows(std::span<const uint8_t> records)
{
    const int rows = RowCount(), physical = PhysicalCount();
    if (plm::Get<int16_t>(header_.data(), plm::hdr::kCalculatedCount) == 0 || physical >= rows ||
        records.size() < static_cast<size_t>(physical + 1) * plm::kChannelRecordSize)
        return 0;
    const uint8_t* first = records.data() + static_cast<size_t>(physical) * plm::kChannelRecordSize;
    if (plm::Get<int32_t>(first, plm::chan::kCalculatedMarker) == 1)
        return 0;
    // The reference row is repaired against the records in the file: the tables are not read yet.
    int reference = ReferenceRow();
    if (reference >= physical)
    {
        reference = -1;
        for (int row = 0; row < physical; ++row)
            if (plm::Get<int16_t>(records.data() + row * plm::kChannelRecordSize, plm::chan::kKind) == 3)
            {
                reference = row;
                break;
            }
        plm::Put<int16_t>(header_.data(), plm::hdr::kReferenceRow, static_cast<int16_t>(reference));
    }
    RemoveMathRows();
    return rows - physical;
}

void CPLM::RemoveMathRows()
{
    const int physical = PhysicalCount();
    plm::Put<int16_t>(header_.data(), plm::hdr::kRowCount, static_cast<int16_t>(physical));
    plm::Put<int16_t>(header_.data(), plm::hdr::kCalculatedCount, 0);
    plm::Put<uint32_t>(header_.data(), plm::hdr::kFloatAreaSize,
                       2 * plm::Get<uint32_t>(header_.data(), plm::hdr::kRawBlockSize));
    if (ReferenceRow() >= physical)
    {
        int reference = -1;
        for (int row = 0; row < physical && ChannelRecord(row); ++row)
            if (plm::Get<int16_t>(ChannelRecord(row), plm::chan::kKind) == 3)
            {
                reference = row;
                break;
            }
        plm::Put<int16_t>(header_.data(), plm::hdr::kReferenceRow, static_cast<int16_t>(reference));
        BuildDistanceTable();
    }
    plm::Put<uint32_t>(header_.data(), plm::hdr::kStoredLength, ComputeStoredLength());
    modified_ = 1;
    if (measureSet_)
        RebuildMeasureSet();
}
