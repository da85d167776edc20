/*
 * Hands out short identifiers and builds numbers and texts from the UTC time plus a counter. Both
 * managers search from the start of the counting order on each request, so a released identifier
 * is reused before a later one. They hold no lock, so a manager shared between threads needs one
 * around its calls. The counter-based Get functions read the clock, draw from an atomic
 * process-wide counter and pass both to the matching Make function, whose result depends only on
 * its arguments.
 */
#include "kel-lib-utils/src/units/identifier-managers.h"

#include "kel-lib-progress-msgs/src/empty-wstring.h"
#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/number-text.h"
#include "kel-lib-utils/src/units/UnitProfile/rounding-math.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

namespace
{

constexpr std::wstring_view kAlphabet = L"0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int32_t kAlphabetSize = static_cast<int32_t>(kAlphabet.size());
constexpr wchar_t kNoIdChar = L'_';

std::atomic<uint32_t> gTimeIdCounter{0};
std::atomic<uint32_t> gTimeId64Counter{0};
std::atomic<uint32_t> gTimeStampCounter{0};

// Advances the counter modulo `modulus` and gives the value it held before.
uint32_t TakeCounter(std::atomic<uint32_t>& counter, uint32_t modulus)
{
    uint32_t value = counter.load(std::memory_order_relaxed);
    // A failed exchange reloads value with the current count, so the next value is worked out
    // afresh on each try. With a modulus of 100, a held 99 is returned and 0 is stored. Relaxed
    // order is enough because the counter guards no other data.
    while (!counter.compare_exchange_weak(value, (value + 1) % modulus, std::memory_order_relaxed))
    {
    }
    return value;
}

} // namespace

const std::wstring& GetIdAlphabet()
{
    static const std::wstring alphabet(kAlphabet);
    return alphabet;
}
int32_t GetIdAlphabetSize() { return kAlphabetSize; }
wchar_t GetNoIdChar() { return kNoIdChar; }
bool IsNoIdChar(wchar_t c) { return c == kNoIdChar; }

// ---- One character ----

CSingleCharIDMngr::CSingleCharIDMngr() { Init(); }

void CSingleCharIDMngr::Init()
{
    // A second call must not rebuild the table, since that would mark characters in use as free
    // again.
    if (table_)
        return;
    table_ = std::make_unique<CCharBool[]>(kAlphabet.size());
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        table_[i] = CCharBool(kAlphabet[i], true);
}

CCharBool* CSingleCharIDMngr::Find(wchar_t id) const
{
    if (!table_)
        return nullptr;
    for (size_t i = 0; i < kAlphabet.size(); ++i)
    {
        if (table_[i].GetChar() == id)
            return &table_[i];
    }
    return nullptr;
}

wchar_t CSingleCharIDMngr::GetNewId()
{
    for (size_t i = 0; table_ && i < kAlphabet.size(); ++i)
    {
        if (table_[i].IsFree())
        {
            table_[i].SetFree(false);
            return table_[i].GetChar();
        }
    }
    return kNoIdChar;
}

bool CSingleCharIDMngr::ReleaseId(wchar_t id)
{
    CCharBool* entry = Find(id);
    if (entry == nullptr)
        return false;
    entry->SetFree(true);
    return true;
}

bool CSingleCharIDMngr::IsIdFree(wchar_t id) const
{
    const CCharBool* entry = Find(id);
    return entry != nullptr && entry->IsFree();
}

// ---- Fixed length ----

CMultiCharIDMngr::CMultiCharIDMngr(uint32_t length) : length_(length)
{
    UpdateCapacity();
    ResetNullId();
}

void CMultiCharIDMngr::ResetNullId() { nullId_.assign(length_, kNoIdChar); }

void CMultiCharIDMngr::UpdateCapacity()
{
    // The first factor stands for the first character, so a length of 0 counts as 1.
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t capacity = kAlphabetSize;
    // Stopping at the limit keeps the product within 64 bits for long lengths. Length 5 gives
    // 60,466,176; length 6 reaches 2,176,782,336, which is cut to the 32-bit maximum.
    for (uint32_t i = 1; i < length_ && capacity < kMax; ++i)
        capacity *= kAlphabetSize;
    capacity_ = static_cast<int32_t>(capacity < kMax ? capacity : kMax);
}

std::wstring CMultiCharIDMngr::GetNewId()
{
    // The digits run one step ahead of the candidate: for length 2, "00" is checked while they
    // already hold 0 and 1, and "zz" after they have wrapped to 0 and 0. Each call counts from the
    // start, so it takes longer the more identifiers are in use ahead of the first free one.
    std::vector<int32_t> digits(length_, 0);
    std::wstring candidate(length_, kAlphabet[0]);
    for (;;)
    {
        // Advance first: the candidate in hand is still checked when the counter runs out.
        bool exhausted = true;
        for (size_t i = digits.size(); i-- > 0;)
        {
            if (++digits[i] < kAlphabetSize)
            {
                exhausted = false;
                break;
            }
            digits[i] = 0;
        }
        // A length of 0 is exhausted at once with an empty candidate, so the call enters nothing
        // and returns the empty null identifier.
        if (!candidate.empty())
        {
            // One lookup covers both cases: an unknown identifier goes in as used, while a known
            // one is taken only if it is marked free.
            auto [it, inserted] = ids_.try_emplace(candidate, false);
            if (inserted || it->second)
            {
                it->second = false;
                return candidate;
            }
        }
        if (exhausted)
            return nullId_;
        for (size_t i = 0; i < digits.size(); ++i)
            candidate[i] = kAlphabet[static_cast<size_t>(digits[i])];
    }
}

bool CMultiCharIDMngr::ReleaseId(const std::wstring& id)
{
    // GetNewId treats a free entry and a missing one alike, so releasing an unknown identifier
    // does not change what it hands out next.
    ids_[id] = true;
    return true;
}

bool CMultiCharIDMngr::IsIdFree(const std::wstring& id) const
{
    if (id.empty())
        return false;
    const auto it = ids_.find(id);
    return it == ids_.end() || it->second;
}

// ---- From the time ----

uint32_t MakeTimeBasedId(const std::tm& utc, uint32_t counter)
{
    const auto field = [](int v) { return static_cast<uint32_t>(v); };
    // Each month takes 31 day slots, which keeps times within a year in order; the year itself is
    // left out. 31 December 23:59:59 with counter 99 has day slot 371 and gives 3,214,079,999,
    // which fits 32 bits only when unsigned.
    uint32_t id = field(utc.tm_mon) * 31u + field(utc.tm_mday) - 1u;
    id = id * 24u + field(utc.tm_hour);
    id = id * 60u + field(utc.tm_min);
    id = id * 60u + field(utc.tm_sec);
    return id * 100u + counter;
}

uint64_t MakeTimeBasedId64(const std::tm& utc, uint32_t counter)
{
    const auto field = [](int v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); };
    uint64_t id = field(utc.tm_year) + 1900u;
    id = id * 100u + field(utc.tm_mon) + 1u;
    id = id * 100u + field(utc.tm_mday);
    id = id * 100u + field(utc.tm_hour);
    id = id * 100u + field(utc.tm_min);
    id = id * 100u + field(utc.tm_sec);
    // The counter has to stay below 1000, or it would carry into the seconds.
    return id * 1000u + counter;
}

std::wstring MakeTimeStampText(const std::tm& utc, uint32_t counter)
{
    const auto two = [](int v) { return IntToWStringZeroPadded(v, 2); };
    return IntToWStringZeroPadded(utc.tm_year + 1900, 4) + two(utc.tm_mon + 1) + two(utc.tm_mday) + two(utc.tm_hour) +
           two(utc.tm_min) + two(utc.tm_sec) + UIntToWStringZeroPadded(counter, 3);
}

uint32_t GetTimeBasedId()
{
    std::tm utc{};
    GetUtcTimeTm(utc);
    // Adding 1 after the draw makes the first identifier end in 01, and a draw of 99 ends in 00.
    return MakeTimeBasedId(utc, (TakeCounter(gTimeIdCounter, 100) + 1) % 100);
}

uint64_t GetTimeBasedId64()
{
    std::tm utc{};
    GetUtcTimeTm(utc);
    return MakeTimeBasedId64(utc, TakeCounter(gTimeId64Counter, 1000));
}

std::wstring GetTimeStampText()
{
    std::tm utc{};
    GetUtcTimeTm(utc);
    return MakeTimeStampText(utc, TakeCounter(gTimeStampCounter, 1000));
}

const std::wstring& GetRandomTimeStampText()
{
    static std::mutex mutex;
    static std::wstring text;
    const std::unique_ptr<IMathOps> math(CreateMathOps());
    if (!math)
        return EmptyWString();
    const uint32_t number = math->RandomTimeSeeded(1000, 10000);
    // Callers on other threads may hold the reference: the lock keeps two writes from interleaving.
    const std::lock_guard<std::mutex> lock(mutex);
    text = GetUtcTimeStampWithCounter(number);
    return text;
}
