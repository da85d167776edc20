/*
 * Records how exchanges with devices went and puts the records into words. A transfer gets its end
 * time, duration and mean rate when it is added to the store, while an exchange takes its times in
 * its own constructor and is merely stored afterwards. Both kinds sit in bounded lists, oldest
 * first, each list under its own mutex; the rates and last times they are measured against are
 * shared by the whole process. The rest turns codes into display texts and fills a 64-byte time
 * stamp with local and UTC time.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/comm-stats/comm-stats.h"

#include "kel-lib-funzioni/src/checksums.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "logging/log.h"
#include "platform/clock.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <numeric>

namespace
{
// Rates kept for one key: the mean covers the latest 20 at most, and the 21st pushes out the
// oldest.
constexpr size_t kMaxRates = 20;

// A command code is group * 65536 + number, so {4, 290} stands for 262434. CommandName finds
// entries by binary search on that value, so a new entry must go in at its sorted place or lookups
// may miss it and others.
struct SCommandName
{
    int32_t group;
    int32_t number;
    const wchar_t* name;
};

// In code order.
constexpr SCommandName kCommands[] = {
    {0, 1, L"Db-Loopback"},
    {0, 2, L"Db-Reset"},
    {0, 3, L"Db-Command"},
    {0, 4, L"Db-Polling"},
    {0, 5, L"Db-DoTout"},
    {0, 6, L"Db-USBReset"},
    {0, 7, L"Db-USBStop"},
    {0, 8, L"Db-DispDump"},
    {0, 9, L"Db-ShowLogo"},
    {0, 10, L"Db-PrintDB"},
    {0, 11, L"Db-ADCfix"},
    {0, 12, L"Db-OTFfwType"},
    {0, 13, L"Db-OTFtxFW"},
    {0, 14, L"Db-DoutTest"},
    {0, 15, L"Db-RIODoutOFF"},
    {0, 16, L"Db-PCUdrlOFF"},
    {0, 17, L"Db-GPSReplay"},
    {0, 18, L"Db-BatchGInit"},
    {0, 32, L"Db-DemoDel"},
    {1, 1, L"ID-Main"},
    {1, 2, L"ID-Net"},
    {1, 3, L"ID-2nd"},
    {1, 6, L"ID-SysTime"},
    {1, 7, L"ID-RxMain"},
    {1, 8, L"ID-RxHWnfo"},
    {1, 9, L"ID-TxHWnfo"},
    {1, 16, L"ID-ssima"},
    {1, 18, L"ID-Blink"},
    {1, 19, L"ID-HWIChReg"},
    {2, 8, L"St-LMAppdx"},
    {2, 33, L"St-MemOff"},
    {2, 34, L"St-MemoCtrl"},
    {2, 35, L"St-MakeMemNfo"},
    {2, 36, L"St-GetMemNfo"},
    {2, 65, L"St-ClrBusy"},
    {2, 81, L"St-LMSuFine"},
    {2, 82, L"St-LMSuSetVal"},
    {2, 83, L"St-LMSuChList"},
    {2, 84, L"St-LMSuGetAll"},
    {2, 257, L"St-LVStop"},
    {2, 258, L"St-LVKa"},
    {3, 32, L"GPS-LoadTkk"},
    {3, 49, L"GPS-SetTrackId"},
    {4, 6, L"DaFi-DelFile"},
    {4, 16, L"DaFi-Tree"},
    {4, 21, L"DaFi-MountPart"},
    {4, 22, L"DaFi-UnmountPart"},
    {4, 23, L"DaFi-RMDirNBlk"},
    {4, 24, L"DaFi-RMDirNBlkStatus"},
    {4, 25, L"DaFi-ABSTreeNBlk"},
    {4, 26, L"DaFi-ABSTreeNBlkStatus"},
    {4, 33, L"DaFi-PathTracks"},
    {4, 35, L"DaFi-PathMedia"},
    {4, 36, L"DaFi-PathLog"},
    {4, 40, L"DaFi-PathSettings"},
    {4, 41, L"DaFi-PathSw"},
    {4, 290, L"DaFi-PathOvly"},
    {4, 293, L"DaFi-PathECU"},
    {4, 294, L"DaFi-PathCh"},
    {4, 295, L"DaFi-PathAlrm"},
    {4, 296, L"DaFi-PathMath"},
    {4, 297, L"DaFi-Vidrec"},
    {4, 320, L"DaFi-Unif"},
    {4, 336, L"DaFi-ClrDB"},
    {5, 17, L"FUp-2nd"},
    {5, 18, L"FUp-2ndComp"},
    {5, 33, L"FUp-Net"},
    {5, 34, L"FUp-NetComp"},
    {5, 35, L"FUp-WriteMagic"},
    {5, 36, L"FUp-OTFErase"},
    {5, 37, L"FUp-OTFWrite"},
    {5, 38, L"BUp-OTFErase"},
    {5, 39, L"BUp-OTFWrite"},
    {5, 4097, L"FUp-DoFUp"},
    {5, 4098, L"FUp-DoFUp2nd"},
    {5, 4099, L"FUp-Reset"},
    {5, 4100, L"FUp-DoFUpNet"},
    {6, 33, L"Cfg-UserParam"},
    {6, 35, L"Cfg-Settings"},
    {6, 36, L"Cfg-RxOdo"},
    {6, 37, L"Cfg-TxOdo"},
    {6, 38, L"Cfg-FactoryReset"},
    {6, 39, L"Cfg-WriteSettings"},
    {6, 40, L"Cfg-RxOdoExtra"},
    {6, 41, L"Cfg-TxOdoExtra"},
    {6, 257, L"Cfg-FtrDoApply"},
    {6, 258, L"Cfg-NewCfg"},
    {8, 2, L"Calib-GetVal"},
    {8, 26, L"Calib-SampleMin"},
    {8, 27, L"Calib-SampleMax"},
    {8, 28, L"Calib-CalReverse"},
    {8, 29, L"Calib-SampleZero"},
    {8, 30, L"Calib-SetMin"},
    {8, 31, L"Calib-SetMax"},
    {8, 32, L"Calib-Autocal"},
    {8, 33, L"Calib-AutocalVal"},
    {8, 34, L"Calib-AutocalVals"},
    {8, 35, L"Calib-InertCal"},
    {8, 36, L"Calib-AutocalReverse"},
    {9, 6, L"Duty-PopupEnter"},
    {9, 16, L"Duty-ForceEcuCh"},
    {9, 17, L"Duty-InsertLap"},
    {9, 18, L"Duty-OffDisp"},
    {9, 19, L"Duty-EraseAllSPI"},
    {9, 20, L"Duty-GearCalcReset"},
    {9, 21, L"Duty-PagePrev"},
    {9, 22, L"Duty-ResetAlrm"},
    {9, 23, L"Duty-PageCameraN"},
    {9, 24, L"Duty-PageN"},
    {9, 33, L"Duty-MenuExit"},
    {9, 34, L"Duty-KeyDwn"},
    {9, 35, L"Duty-KeyUp"},
    {9, 36, L"Duty-KeyHold"},
    {9, 37, L"Duty-KeyDblk"},
    {9, 38, L"Duty-WizardEnter"},
    {9, 39, L"Duty-TrkNewEnter"},
    {9, 65, L"Duty-RecallExit"},
    {9, 66, L"Duty-SettsSave"},
    {9, 67, L"Duty-Night"},
    {9, 68, L"Duty-ResetFirstOdo"},
    {9, 69, L"Duty-SetDispContrast"},
    {9, 70, L"Duty-ServiceEnter"},
    {9, 71, L"Duty-PageRecall"},
    {9, 72, L"Duty-ResetResOdo"},
    {9, 96, L"Duty-LapTime"},
    {9, 97, L"Duty-LapGap"},
    {9, 98, L"Duty-LapPersonal"},
    {9, 99, L"Duty-ResumeEnter"},
    {9, 100, L"Duty-ResumeExit"},
    {9, 101, L"Duty-ResumeTmgEnter"},
    {9, 102, L"Duty-ResumeTmgExit"},
    {9, 103, L"Duty-UpdateLapsToGo"},
    {9, 104, L"Duty-TmgAuth"},
    {9, 105, L"Duty-TmgConn"},
    {9, 112, L"Duty-LapCAN"},
    {9, 113, L"Duty-SyncRTC"},
    {11, 3, L"CAN-GoToFw"},
    {11, 4, L"CAN-PrintSlaveList"},
    {11, 14, L"CAN-ReqIdnMain"},
    {11, 17, L"CAN-IdnNet"},
    {11, 18, L"CAN-ReqTrackNear"},
    {11, 19, L"CAN-TrackNear"},
    {11, 20, L"CAN-ReqNumTrk"},
    {11, 21, L"CAN-NumTrk"},
    {11, 22, L"CAN-ReqTrkFixed"},
    {11, 23, L"CAN-TrkFixed"},
    {11, 24, L"CAN-SetTrkId"},
    {11, 25, L"CAN-CmdGen"},
    {11, 26, L"CAN-ReqCfgGUID"},
    {11, 27, L"CAN-CfgGUID"},
    {11, 28, L"CAN-ReqTrackSelector"},
    {11, 29, L"CAN-TrackSelector"},
    {11, 30, L"CAN-ReqRecoFileList"},
    {11, 31, L"CAN-RecoFileList"},
    {11, 33, L"CAN-ReqRecoFile"},
    {11, 34, L"CAN-RxFile"},
    {11, 35, L"CAN-ReqCfg"},
    {13, 2, L"Sim-RPMoff"},
    {13, 12, L"Sim-RPMCrankOn"},
    {14, 6, L"MMedia-FOFRecovery"},
    {17, 1, L"SD-Event"},
    {17, 2, L"SD-Sync"},
    {17, 3, L"SD-CompFName"},
    {17, 4, L"SD-LogTail"},
    {17, 5, L"SD-ImportConf"},
    {17, 6, L"SD-ReloadDefConf"},
    {17, 7, L"SD-ReadFilesList"},
    {17, 8, L"SD-ReadFilesInfoList"},
    {17, 9, L"SD-AddRecInfo"},
    {17, 10, L"SD-GetRecInfo"},
};

// The rates of each key, and the last time of each exchange; each under a lock of its own, as
// any thread may finish a transfer or make an exchange record.
struct SRateHistory
{
    std::mutex mutex;
    std::map<int32_t, std::deque<double>> rates;
};
// The static is built on the first call, which C++ makes thread-safe; after that, access to the
// map needs the mutex.
SRateHistory& RateHistory()
{
    static SRateHistory history;
    return history;
}

struct SLastTimes
{
    std::mutex mutex;
    // Keyed by direction text, second and third text joined; the value is the time of the latest
    // such exchange.
    std::map<std::wstring, double> times;
};
SLastTimes& LastTimes()
{
    static SLastTimes last;
    return last;
}

// Adds at the back and drops the oldest once the limit is passed. It takes the mutex itself, so a
// caller must not already hold it.
template <class T>
void Append(std::mutex& mutex, std::deque<T>& list, const T& record)
{
    const std::lock_guard<std::mutex> lock(mutex);
    list.push_back(record);
    if (list.size() > CCommStats::kMaxRecords)
        list.pop_front();
}

// Appends to out without clearing it, starting from the oldest record. A count of 0 is taken as 1,
// and a count above the size gives the whole list: with 5 records, 3 gives the three oldest and 10
// gives all five. An empty list adds nothing.
template <class T>
void CopyOldest(std::mutex& mutex, const std::deque<T>& list, size_t count, std::vector<T>& out)
{
    const std::lock_guard<std::mutex> lock(mutex);
    const size_t n = std::min(list.size(), std::max<size_t>(count, 1));
    out.insert(out.end(), list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n));
}

// Lowest byte first, whatever the byte order of the machine: 2024 (0x07E8) in 4 bytes is E8 07 00
// 00. More than 4 bytes would shift a 32-bit value too far.
void PutLE(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Fills one 32-byte half: year, month, day, hour, minute and a constant 0 as 32-bit fields from
// offset 8, then a checksum at offset 6. The 16-bit length at offset 4 is read, not written. If
// the time cannot be converted, all six fields are 0.
void FillHalf(uint8_t* half, bool local, int64_t now)
{
    std::tm t{};
    const bool converted = local ? platform::BreakLocalTime(now, t) : platform::BreakUtcTime(now, t);
    const uint32_t fields[6] = {
        converted ? static_cast<uint32_t>(t.tm_year + 1900) : 0, converted ? static_cast<uint32_t>(t.tm_mon + 1) : 0,
        converted ? static_cast<uint32_t>(t.tm_mday) : 0,        converted ? static_cast<uint32_t>(t.tm_hour) : 0,
        converted ? static_cast<uint32_t>(t.tm_min) : 0,         0};
    for (int i = 0; i < 6; ++i)
        PutLE(half + 8 + 4 * i, fields[i], 4);
    // The caller's length, bounded to the payload of this half.
    const size_t length = std::min<size_t>(static_cast<size_t>(ReadLE16(half + 4)), 24);
    // Must come after the fields, since it sums their bytes. The 24-byte bound keeps the sum
    // inside this half (32 less the 8 before the fields).
    PutLE(half + 6, ChecksumSum8(half + 8, length), 2);
}
} // namespace

// Seconds on the process clock, so 1500 ms gives 1.5. Use these values for differences, not as
// dates.
double CommStatsNow() { return static_cast<double>(platform::ProcessMilliseconds()) * 0.001; }

// The key is not compared, and the times must match exactly, without a tolerance.
bool STransferStats::operator==(const STransferStats& o) const
{
    return command == o.command && result == o.result && start == o.start && end == o.end && bytesOut == o.bytesOut &&
           bytesIn == o.bytesIn && duration == o.duration && meanRate == o.meanRate;
}

// The kind is fixed at 2, device to PC. The times are computed in the body because they depend on
// kind, second and third being set.
SKaStats::SKaStats(int32_t subCode, const std::wstring& first, const std::wstring& second, const std::wstring& third,
                   int32_t answer)
    : kind(2), subCode(subCode), first(first), second(second), third(third), answer(answer)
{
    ComputeDoneAtTime();
}

// The answer is a uint8_t here, so the negative answers that ExchangeStatusText knows can only
// come through the other constructor.
SKaStats::SKaStats(int32_t kind, uint8_t answer, const std::wstring& first, const std::wstring& second,
                   const std::wstring& third, double reference)
    : kind(kind), first(first), second(second), third(third), answer(answer), reference(reference)
{
    ComputeDoneAtTime();
}

// Sets doneTime to now and previousTime to the last time of the same direction and texts. The
// first time both are equal, giving a gap of 0; exchanges at 10.0 and then 12.5 give the second
// one a previousTime of 10.0, a gap of 2.5 s. Kinds 1 and 3 share a direction text, so they share
// an entry too.
void SKaStats::ComputeDoneAtTime()
{
    try
    {
        doneTime = previousTime = CommStatsNow();
        const std::wstring key = DirectionName(kind) + second + third;
        SLastTimes& last = LastTimes();
        {
            const std::lock_guard<std::mutex> lock(last.mutex);
            // One lookup does both jobs: a new key stores the time, while a known key leaves the
            // old value in place to be read before it is replaced.
            const auto [at, added] = last.times.emplace(key, doneTime);
            if (!added)
            {
                previousTime = at->second;
                at->second = doneTime;
            }
        }
        // Logged after the inner block has released the lock, so other threads do not wait for the
        // log.
        LogMessage(klog::kUtilFunc, klog::kCritical, "SKaStats::ComputeDoneAtTime", L"%s - %s - %lf - %lf",
                   second.c_str(), third.c_str(), doneTime, previousTime);
    }
    catch (...)
    {
        // Building the key or adding the entry may throw. The record is still constructed then,
        // with both times 0 and so a gap of 0.
        doneTime = previousTime = 0;
    }
}

// Times and reference are left out, so the same exchange repeated later compares equal.
bool SKaStats::operator==(const SKaStats& o) const
{
    return kind == o.kind && subCode == o.subCode && first == o.first && second == o.second && third == o.third &&
           answer == o.answer;
}

// The caller must have set start, the byte counts and the key. The result does not matter to the
// rate, so failed transfers count in the mean as well. Example: 3000 bytes in and 1000 out over 2
// s give 2000 bytes per second; with one earlier rate of 1000 the mean becomes 1500.
void FinishTransfer(STransferStats& record, int32_t result)
{
    record.result = result;
    record.end = CommStatsNow();
    record.duration = record.end - record.start;
    // Avoids dividing by zero when start and end fall on the same clock value. Such a transfer
    // adds no rate and its meanRate stays as it was.
    if (record.duration == 0)
        return;
    const double rate = (static_cast<double>(record.bytesIn) + record.bytesOut) / record.duration;
    SRateHistory& history = RateHistory();
    const std::lock_guard<std::mutex> lock(history.mutex);
    // A key not seen before gets an empty list here; the push below ensures that the mean never
    // divides by zero.
    std::deque<double>& rates = history.rates[record.key];
    rates.push_back(rate);
    if (rates.size() > kMaxRates)
        rates.pop_front();
    record.meanRate = std::accumulate(rates.begin(), rates.end(), 0.0) / static_cast<double>(rates.size());
}

// Completes the caller's record, then stores a copy. Append cannot be used, as it would lock the
// same non-recursive mutex again. The rate lock is taken while this one is held, so code holding
// the rate lock must never ask for this one.
void CCommStats::AddTransfer(int32_t result, STransferStats& record)
{
    const std::lock_guard<std::mutex> lock(transfersMutex_);
    FinishTransfer(record, result);
    transfers_.push_back(record);
    if (transfers_.size() > kMaxRecords)
        transfers_.pop_front();
}

// The record took its times when it was constructed, so with several threads the list order may
// differ from the order of doneTime.
void CCommStats::AddExchange(const SKaStats& record) { Append(exchangesMutex_, exchanges_, record); }

void CCommStats::CopyTransfers(size_t count, std::vector<STransferStats>& out)
{
    CopyOldest(transfersMutex_, transfers_, count, out);
}

void CCommStats::CopyExchanges(size_t count, std::vector<SKaStats>& out)
{
    CopyOldest(exchangesMutex_, exchanges_, count, out);
}

CCommStats& GetCommStats()
{
    static CCommStats store;
    return store;
}

// Splits the code into its high and low 16 bits: 331777 is group 5, number 4097, "FUp-DoFUp".
const wchar_t* CommandName(int32_t command)
{
    const int32_t group = command >> 16;
    const int32_t number = command & 0xFFFF;
    const auto* found =
        std::lower_bound(std::begin(kCommands), std::end(kCommands), command,
                         [](const SCommandName& c, int32_t code) { return c.group * 65536 + c.number < code; });
    // The search gives the first entry not below the code, which may be another command: 131075
    // (group 2, number 3) lands on {2, 8} and must answer "- ? -".
    return found != std::end(kCommands) && found->group == group && found->number == number ? found->name : L"- ? -";
}

const wchar_t* CommandName(const STransferStats& record) { return CommandName(record.command); }

size_t CommandNameCount() { return std::size(kCommands); }

// The result is the index into the names, so their order matters: 3 is "Disconnected". Values
// outside 0 to 8 give an empty text.
const wchar_t* ResultName(const STransferStats& record)
{
    static const wchar_t* const kNames[] = {
        L"All OK",         L"Internal Error",     L"Communication Error", L"Disconnected", L"Protocol Error",
        L"External Break", L"Dev Says: Not Now!", L"Bad Passowrd",        L"Can't Open"};
    return record.result >= 0 && record.result < static_cast<int32_t>(std::size(kNames)) ? kNames[record.result] : L"";
}

// The text is also part of the key in ComputeDoneAtTime, so changing it changes which exchanges
// are timed against each other.
const wchar_t* DirectionName(int32_t kind)
{
    switch (kind)
    {
    case 1:
    case 3: return L"PC->Dev";
    case 2: return L"Dev->PC";
    default: return L"";
    }
}

std::wstring ExchangeStatusText(const SKaStats& r)
{
    // Seconds since the previous exchange of the same direction and texts, 0 for the first one.
    const double d = r.doneTime - r.previousTime;
    std::wstring text;
    switch (r.kind)
    {
    case 0: return L"Undefined Stat!";
    case 1:
        if (r.answer != 1)
            return L"KO sending";
        FormatWString(text, L"OK, sent (%.3lf s (%.3lf))", d, r.reference);
        return text;
    case 2:
        switch (r.answer)
        {
        case -1005: return L"Nothing to be read in KA";
        case -1004: return L"Invalid network while reading KA";
        case -1003: return L"Read error in KA";
        case -1002: return L"OK, waiting for KA";
        case -1001: return L"Select error in KA";
        case -236: return L"OK, normal request from another PC";
        case -15: return L"Device has an old firmware";
        case -12: return L"Device sending bad versioned data";
        case -2: return L"Device sending a bad source IP";
        case -1: return L"Device sending a bad logger code";
        case 1: return L"Busy";
        case 668: return L"Device wrongly telling it's busy with me";
        case 669: return L"Device needs reset via \"Service Tool\"";
        default:
            // Answers without a text of their own are split by sign: -500 is a generic mistake,
            // while 0 or 5 counts as OK.
            if (r.answer < 0)
                return L"Generic mistake in KA";
            FormatWString(text, L"OK from device (%.3lf s)", d);
            return text;
        }
    case 3:
        if (r.answer != 1)
            return L"Errors";
        FormatWString(text, L"OK, Network scan (%.3lf s (%.3lf))", d, r.reference);
        return text;
    default: return L"OMG!";
    }
}

// Local time goes into the first 32 bytes and UTC into the second, both from one clock reading so
// that they describe the same instant.
void FillTimeStamp(std::vector<uint8_t>& buffer)
{
    // Bytes the caller already set, such as the length in each half, are kept; missing ones become
    // 0 and anything past 64 is cut off. An empty buffer thus has lengths of 0, and its checksums
    // cover no bytes.
    buffer.resize(64, 0);
    const int64_t now = platform::CurrentTime();
    FillHalf(buffer.data(), true, now);
    FillHalf(buffer.data() + 32, false, now);
}
