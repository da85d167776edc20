#pragma once
// Statistics of the exchanges with data loggers: one record per timed data transfer, with a rate
// averaged per key over its last 20 transfers, and one per exchange event (send, receive, network
// scan) with the time since the same exchange last happened. One store per process holds the last
// 1000 of each; any thread may add and copy. Times are seconds of the process clock.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Seconds of the process clock.
double CommStatsNow();

struct STransferStats
{
    int32_t key = 0;     // transfer kind: rates are averaged per key
    int32_t command = 0; // protocol command code: group * 65536 + number
    int32_t result = 1;  // 1 until the transfer is finished
    double start = 0;
    double end = 0;
    uint32_t bytesOut = 0;
    uint32_t bytesIn = 0;
    double duration = 0;
    double meanRate = 0; // bytes per second

    STransferStats() : start(CommStatsNow()) {}
    STransferStats(int32_t key, int32_t command) : key(key), command(command), start(CommStatsNow()) {}
    // Every field but the key.
    bool operator==(const STransferStats& other) const;
};

struct SKaStats
{
    int32_t kind = 0; // 1 send, 2 receive, 3 network scan
    int32_t subCode = 0;
    std::wstring first;
    std::wstring second;
    std::wstring third;
    int32_t answer = 0;
    double doneTime = 0;
    double previousTime = 0; // when the same direction, second and third text were last recorded
    double reference = 0;

    SKaStats() { ComputeDoneAtTime(); }
    // A receive event.
    SKaStats(int32_t subCode, const std::wstring& first, const std::wstring& second, const std::wstring& third,
             int32_t answer);
    SKaStats(int32_t kind, uint8_t answer, const std::wstring& first, const std::wstring& second,
             const std::wstring& third, double reference);
    // Done time = now; previous time = when the same exchange was last recorded (now the first
    // time), and now is recorded for the next one. Both 0 when the record cannot be made.
    void ComputeDoneAtTime();
    // Kind, sub-code, texts and answer.
    bool operator==(const SKaStats& other) const;
};

class CCommStats
{
public:
    static constexpr size_t kMaxRecords = 1000;

    // Finishes the transfer with `result` and keeps a copy.
    void AddTransfer(int32_t result, STransferStats& record);
    void AddExchange(const SKaStats& record);
    // Appends copies of the oldest records, at most `count` (one when `count` is 0).
    void CopyTransfers(size_t count, std::vector<STransferStats>& out);
    void CopyExchanges(size_t count, std::vector<SKaStats>& out);

private:
    std::mutex transfersMutex_;
    std::deque<STransferStats> transfers_;
    std::mutex exchangesMutex_;
    std::deque<SKaStats> exchanges_;
};

// The store of the process, made at first use.
CCommStats& GetCommStats();

// Result stored, end = now, duration = end - start; a transfer that took time adds its rate to its
// key's last 20 and takes their mean.
void FinishTransfer(STransferStats& record, int32_t result);

// The command table's name of the code, "- ? -" for a code it does not hold.
const wchar_t* CommandName(int32_t command);
const wchar_t* CommandName(const STransferStats& record);
size_t CommandNameCount();
const wchar_t* ResultName(const STransferStats& record);
// "PC->Dev" (kinds 1 and 3), "Dev->PC" (2), else empty.
const wchar_t* DirectionName(int32_t kind);
std::wstring ExchangeStatusText(const SKaStats& record);

// Makes the buffer 64 bytes: two halves, local time then UTC, each keeping its first 4 bytes and
// its payload length (+4), with the byte sum of that many payload bytes (at most the half's 24)
// at +6 and year, month, day, hour, minute and 0 as six 32-bit words from +8.
void FillTimeStamp(std::vector<uint8_t>& buffer);
