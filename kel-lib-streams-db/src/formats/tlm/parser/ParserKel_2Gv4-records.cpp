// The sample record readers of the TLM parser ('S', 'M', 'G', 'A'), the piece readers of cut
// records ('c', 'C') with the rebuilding of the whole record, and the timeline lines.
//
// Every reader checks the bytes that remain before it reads a field, and a record's layout (its
// length and closing ')') before it converts a value. Lengths are computed in 64 bits.
#include <algorithm>
#include <cstring>
#include <new>

#include "kel-lib-progress-msgs/src/IGestInfoWIP.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-util-func/src/text/byte-order.h"

namespace
{
std::string RecordedName(const CCanaleTLM* channel)
{
    const SChannelDescriptor& d = channel->GetDescriptor();
    const void* nul = std::memchr(d.name, 0, sizeof d.name);
    const size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - d.name) : sizeof d.name;
    return std::string(d.name, n);
}

template <class T>
T* Lookup(const std::vector<T*>& index, uint16_t key)
{
    return key < index.size() ? index[key] : nullptr;
}

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The set a 'G' or 'A' record names, or null when the record is too short for it or not closed
// behind its values. setId is 0 when the record cannot hold one.
inline SChannelSet* SoundSet(const std::vector<SChannelSet*>& index, const uint8_t* record, uint64_t remaining,
                             uint16_t& setId)
{
    setId = remaining >= 8 ? ReadLE16(record + 6) : 0;
    SChannelSet* set = remaining >= 8 ? Lookup(index, setId) : nullptr;
    if (set == nullptr || remaining < set->total + 9 || record[8 + set->total] != ')')
        return nullptr;
    return set;
}

// Books what adding a sample gave: a rejected one is noted at the record, a full storage ends the
// level. False when reading has to stop.
inline bool Booked(int code, SStatMisura& stats, uint64_t noteOffset, IGestInfoWIP* progress, uint32_t level)
{
    if (code == kAddValoreRejected)
        stats.RecordValue(noteOffset);
    else if (code == kAddValoreNoStorage)
    {
        progress->FineLivello(level, false);
        return false;
    }
    return true;
}
} // namespace

// ---- Timeline -----------------------------------------------------------------------------------

void SStatQuandoTlm::Begin(uint32_t timeMs, uint32_t& family)
{
    log << timeMs << ", " << static_cast<int32_t>(timeMs - lastEventClock) << ", "
        << static_cast<int32_t>(timeMs - family);
    lastEventClock = timeMs;
    family = timeMs;
}

void SStatQuandoTlm::AddSampleLine(uint32_t timeMs, const std::string& items)
{
    Begin(timeMs, lastSampleClock);
    log << items << '\n';
}

void SStatQuandoTlm::AddGpsLine(uint32_t timeMs, const std::string& text)
{
    Begin(timeMs, lastGpsClock);
    log << ' ' << text << '\n';
}

void SStatQuandoTlm::AddLapLine(uint32_t timeMs, uint32_t session, uint32_t lap, uint32_t split)
{
    Begin(timeMs, lastLapClock);
    log << " Sess " << session << " Lap " << lap << " Split " << split << '\n';
}

void CParserKel_2Gv4::AddLapLine(uint32_t timeMs, uint8_t session, uint16_t lap, uint8_t split)
{
    if (statsWhenSamples_ && timeline_ != nullptr)
        timeline_->AddLapLine(timeMs, session, lap, split);
}

void CParserKel_2Gv4::SampleLine(char kind, uint32_t timeMs, uint16_t setId, CCanaleTLM* channel, const uint8_t* value,
                                 uint32_t count)
{
    if (timeline_ == nullptr)
        return;
    std::string valueText;
    std::string items = ", ";
    items += kind;
    items += " -> ";
    if (kind == 'M')
    {
        channel->LogValori(count, value, valueText);
        items += RecordedName(channel) + " [" + std::to_string(count) + "] " + valueText;
    }
    else
    {
        channel->LogValore(value, valueText);
        if (kind != 'S')
            items += std::to_string(setId) + ", ";
        items += RecordedName(channel) + ", " + valueText;
    }
    timeline_->AddSampleLine(timeMs, items);
}

// ---- Whole records --------------------------------------------------------------------------------

uint64_t CParserKel_2Gv4::RecordReach(const uint8_t* p, uint64_t available) const
{
    // The pieces of cut records, and records naming nothing, are read within their first bytes;
    // so is a record whose header the bytes at hand do not hold (the reader refuses it).
    constexpr uint64_t kShort = 32;
    if (available < 10)
        return kShort;
    const uint16_t key = ReadLE16(p + 6);
    switch (p[1])
    {
    case 'S':
    {
        const CCanaleTLM* c = Lookup(channelIndex_, key);
        return c != nullptr ? 9 + uint64_t{c->GetSampleSize()} : kShort;
    }
    case 'M':
    {
        const CCanaleTLM* c = Lookup(channelIndex_, key);
        return c != nullptr ? 11 + uint64_t{ReadLE16(p + 8)} * c->GetSampleSize() : kShort;
    }
    case 'G':
    case 'A':
    {
        const SChannelSet* set = Lookup(p[1] == 'G' ? groupIndex_ : acquisitionIndex_, key);
        return set != nullptr ? set->total + 9 : kShort;
    }
    default: return kShort;
    }
}

int64_t CParserKel_2Gv4::ReadRecordS(const uint8_t* record, const uint8_t* buffer, size_t length, const uint8_t* note)
{
    if (buffer == file_ && !StepProgress(record))
        return -1;
    const uint64_t remaining = static_cast<uint64_t>(buffer + length - record);
    CCanaleTLM* channel = remaining >= 8 ? Lookup(channelIndex_, ReadLE16(record + 6)) : nullptr;
    if (channel == nullptr)
    {
        RecordErrorOffset(m_errS, note);
        return 1;
    }
    const uint64_t size = channel->GetSampleSize();
    if (remaining < size + 9 || record[8 + size] != ')')
    {
        RecordErrorOffset(m_errS, note);
        return 1;
    }
    if (buffer == file_ && !statsWhenSamples_ && channel->DecodesInRuns())
        return ReadRunS(record, channel);
    const uint32_t timeMs = ReadLE32(record + 2);
    const uint64_t t = static_cast<uint64_t>(timeMs) * 1000;
    if (statsWhenSamples_)
        SampleLine('S', timeMs, 0, channel, record + 8, 0);
    SStatMisura* stats = channel->GetStats();
    const uint64_t noteOffset = static_cast<uint64_t>(note - file_);
    if (IsFar(t))
    {
        stats->RecordValue(noteOffset);
        return static_cast<int64_t>(size + 9);
    }
    ++stats->count1;
    RaiseClock(t);
    if (!Booked(channel->ConvertiAndAddValore(t, record + 8), *stats, noteOffset, progress_, level_))
        return -1;
    return static_cast<int64_t>(size + 9);
}

int64_t CParserKel_2Gv4::ReadRecordM(const uint8_t* record, const uint8_t* buffer, size_t length, const uint8_t* note)
{
    if (buffer == file_ && !StepProgress(record))
        return -1;
    const uint64_t remaining = static_cast<uint64_t>(buffer + length - record);
    CCanaleTLM* channel = remaining >= 10 ? Lookup(channelIndex_, ReadLE16(record + 6)) : nullptr;
    if (channel == nullptr)
    {
        RecordErrorOffset(m_errM, note);
        return 1;
    }
    const uint32_t count = ReadLE16(record + 8);
    const uint64_t data = static_cast<uint64_t>(count) * channel->GetSampleSize();
    if (remaining < data + 11 || record[10 + data] != ')')
    {
        RecordErrorOffset(m_errM, note);
        return 1;
    }
    if (buffer == file_ && !stepsWatched_ && !statsWhenSamples_ && count > 0 && channel->DecodesInRuns())
    {
        const int64_t used = ReadRunM(record, channel);
        if (used > 0)
            return used;
    }
    const uint32_t timeMs = ReadLE32(record + 2);
    if (statsWhenSamples_)
        SampleLine('M', timeMs, 0, channel, record + 10, count);
    const uint64_t t = static_cast<uint64_t>(timeMs) * 1000;
    SStatMisura* stats = channel->GetStats();
    const uint64_t noteOffset = static_cast<uint64_t>(note - file_);
    if (IsFar(t))
    {
        stats->RecordValue(noteOffset);
        return static_cast<int64_t>(data + 11);
    }
    ++stats->count2;
    const int code = channel->ConvertiAndAddValori(t, count, record + 10);
    if (!Booked(code, *stats, noteOffset, progress_, level_))
        return -1;
    if (code != kAddValoreRejected && count > 0)
    {
        // An empty block holds no sample, so it does not move the clock.
        RaiseClock(t + static_cast<uint64_t>(count - 1) * channel->GetDescriptor().period_us);
    }
    return static_cast<int64_t>(data + 11);
}

int64_t CParserKel_2Gv4::ReadRecordG(const uint8_t* record, const uint8_t* buffer, size_t length, const uint8_t* note)
{
    if (buffer == file_ && !StepProgress(record))
        return -1;
    const uint64_t remaining = static_cast<uint64_t>(buffer + length - record);
    uint16_t setId = 0;
    SChannelSet* set = SoundSet(groupIndex_, record, remaining, setId);
    if (set == nullptr)
    {
        RecordErrorOffset(m_errG, note);
        return 1;
    }
    if (buffer == file_ && !statsWhenSamples_ && DecodesInRuns(*set))
        return ReadRunG(record, *set);
    const uint32_t timeMs = ReadLE32(record + 2);
    const uint64_t t = static_cast<uint64_t>(timeMs) * 1000;
    const bool far = IsFar(t);
    if (far)
        RecordErrorOffset(m_errG, note);
    // A far group still moves the clock: later records are judged against it.
    RaiseClock(t);
    const uint64_t noteOffset = static_cast<uint64_t>(note - file_);
    uint64_t offset = 8;
    for (CCanaleTLM* member : set->members)
    {
        if (member == nullptr)
        {
            RecordErrorOffset(m_errG, note);
            continue;
        }
        if (statsWhenSamples_)
            SampleLine('G', timeMs, setId, member, record + offset, 0);
        if (!far)
        {
            SStatMisura* stats = member->GetStats();
            ++stats->count4;
            const int code = member->ConvertiAndAddValore(t, record + offset);
            if (!Booked(code, *stats, noteOffset, progress_, level_))
                return -1;
        }
        offset += member->GetSampleSize();
    }
    return static_cast<int64_t>(set->total + 9);
}

int64_t CParserKel_2Gv4::ReadRecordA(const uint8_t* record, const uint8_t* buffer, size_t length, const uint8_t* note)
{
    if (buffer == file_ && !StepProgress(record))
        return -1;
    const uint64_t remaining = static_cast<uint64_t>(buffer + length - record);
    uint16_t setId = 0;
    SChannelSet* set = SoundSet(acquisitionIndex_, record, remaining, setId);
    if (set == nullptr)
    {
        RecordErrorOffset(m_errA, note);
        return 1;
    }
    const int64_t used = static_cast<int64_t>(set->total + 9);
    const uint64_t t = static_cast<uint64_t>(ReadLE32(record + 2)) * 1000;
    constexpr uint64_t kFar = 60000000;
    const uint64_t m = masterClock_;
    if (m != 0 && t > m + kFar)
    {
        RecordErrorOffset(m_errA, note);
        return used;
    }
    if (m > kFar && t < m - kFar)
        return used;
    RaiseClock(t);
    uint64_t step = 0;
    switch (set->timeStepCode)
    {
    case 100: step = 1000000; break;
    case 103: step = 1000; break;
    case 106: step = 1; break;
    default: break;
    }
    const uint64_t noteOffset = static_cast<uint64_t>(note - file_);
    uint64_t offset = 8;
    for (size_t i = 0; i < set->members.size(); ++i)
    {
        CCanaleTLM* member = set->members[i];
        if (member == nullptr)
        {
            RecordErrorOffset(m_errA, note);
            continue;
        }
        const uint64_t ti = t + i * step;
        RaiseClock(ti);
        if (statsWhenSamples_)
            SampleLine('A', static_cast<uint32_t>(ti / 1000), setId, member, record + offset, 0);
        SStatMisura* stats = member->GetStats();
        ++stats->count3;
        if (!Booked(member->ConvertiAndAddValore(ti, record + offset), *stats, noteOffset, progress_, level_))
            return -1;
        offset += member->GetSampleSize();
    }
    return used;
}

// ---- Runs of whole records ----------------------------------------------------------------------
//
// 'S' records often follow each other in the file, of one channel or of channels taking turns:
// they are read in one loop, without going back through the walk for each. Records of one set
// ('G') also often follow each other; their values lie a record's length apart, so a run of them
// is decoded with one decoder call per member, and only the stores are made per sample.
// Everything else (progress, the far-time rule, the clock, the counts and the notes) goes record
// by record, in file order, as for a single record.

namespace
{
// How many records of `size` bytes, like the first at `record`, follow each other (the first
// included, at most `most`): each starts "(<kind>", carries `key` at byte 6 and is closed by a ')'
// at its last byte, before `end` (what has been read of the file).
uint32_t RunLength(const uint8_t* record, const uint8_t* end, uint8_t kind, uint16_t key, uint64_t size, uint32_t most)
{
    uint32_t n = 1;
    for (const uint8_t* p = record + size; n < most && end - p >= static_cast<ptrdiff_t>(size); p += size, ++n)
    {
        if (p[0] != '(' || p[1] != kind || ReadLE16(p + 6) != key || p[size - 1] != ')')
            break;
    }
    return n;
}

constexpr uint32_t kRunRecords = 256;
constexpr uint32_t kRunValues = 256;
} // namespace

bool CParserKel_2Gv4::DecodesInRuns(const SChannelSet& set) const
{
    for (const CCanaleTLM* member : set.members)
        if (member == nullptr || !member->DecodesInRuns())
            return false;
    return true;
}

CCanaleTLM* CParserKel_2Gv4::RunChannelS(const uint8_t* record) const
{
    if (reachedEnd_ - record < 10 || record[0] != '(' || record[1] != 'S')
        return nullptr;
    CCanaleTLM* channel = Lookup(channelIndex_, ReadLE16(record + 6));
    if (channel == nullptr)
        return nullptr;
    const uint64_t size = uint64_t{channel->GetSampleSize()} + 9;
    if (static_cast<uint64_t>(reachedEnd_ - record) < size || record[size - 1] != ')' || !channel->DecodesInRuns())
        return nullptr;
    return channel;
}

int64_t CParserKel_2Gv4::ReadRunS(const uint8_t* record, CCanaleTLM* channel)
{
    const uint8_t* const end = reachedEnd_;
    const uint8_t* p = record;
    uint16_t key = ReadLE16(p + 6);
    uint64_t size = uint64_t{channel->GetSampleSize()} + 9;
    SStatMisura* stats = channel->GetStats();
    for (;;)
    {
        // p is a whole record of `channel`, its progress step taken.
        const uint64_t t = static_cast<uint64_t>(ReadLE32(p + 2)) * 1000;
        const uint64_t noteOffset = static_cast<uint64_t>(p - file_);
        if (IsFar(t))
            stats->RecordValue(noteOffset);
        else
        {
            const float value = channel->DecodeOne(p + 8);
            ++stats->count1;
            RaiseClock(t);
            if (!Booked(channel->StoreDecoded(t, value), *stats, noteOffset, progress_, level_))
                return -1;
        }
        p += size;
        if (end - p < 10 || p[0] != '(' || p[1] != 'S')
            break;
        if (const uint16_t next = ReadLE16(p + 6); next != key)
        {
            // Records of other channels often come next: taken here on the reader's terms,
            // without a way back through the walk for each.
            CCanaleTLM* other = RunChannelS(p);
            if (other == nullptr)
                break;
            channel = other;
            key = next;
            size = uint64_t{channel->GetSampleSize()} + 9;
            stats = channel->GetStats();
        }
        else if (static_cast<uint64_t>(end - p) < size || p[size - 1] != ')')
            break;
        if (!StepProgress(p))
            return -1;
    }
    return static_cast<int64_t>(p - record);
}

int64_t CParserKel_2Gv4::ReadRunM(const uint8_t* record, CCanaleTLM* channel)
{
    const uint64_t period = channel->GetDescriptor().period_us;
    const uint64_t sampleSize = channel->GetSampleSize();
    const uint16_t key = ReadLE16(record + 6);
    // The records in order, each judged against the clock the ones before it left; every one but
    // the first starts where the samples before it would go on.
    float values[kRunValues];
    uint32_t total = 0;
    uint32_t records = 0;
    uint64_t clock = masterClock_;
    const uint64_t start = static_cast<uint64_t>(ReadLE32(record + 2)) * 1000;
    const uint8_t* p = record;
    while (reachedEnd_ - p >= 11 && p[0] == '(' && p[1] == 'M' && ReadLE16(p + 6) == key)
    {
        const uint32_t count = ReadLE16(p + 8);
        const uint64_t t = static_cast<uint64_t>(ReadLE32(p + 2)) * 1000;
        const uint64_t bytes = 11 + count * sampleSize;
        if (count == 0 || count > kRunValues - total || static_cast<uint64_t>(reachedEnd_ - p) < bytes ||
            p[bytes - 1] != ')' || t != start + total * period || IsFarFrom(clock, t))
            break;
        channel->DecodeRun(p + 10, static_cast<uint32_t>(sampleSize), count, values + total);
        clock = std::max(clock, t + (count - 1) * period);
        total += count;
        ++records;
        p += bytes;
    }
    if (records == 0 || !channel->StoreDecodedBlock(start, period, total, values))
        return 0;
    masterClock_ = clock;
    channel->GetStats()->count2 += records;
    return p - record;
}

int64_t CParserKel_2Gv4::ReadRunG(const uint8_t* record, const SChannelSet& set)
{
    const uint64_t size = set.total + 9;
    uint32_t n = RunLength(record, reachedEnd_, 'G', ReadLE16(record + 6), size, kRunRecords);
    // The records in order: progress, the far-time rule and the clock, which the stores do not
    // move. A stop ends the run before the record that asked for it.
    bool far[kRunRecords];
    bool stopped = false;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint8_t* r = record + i * size;
        if (i > 0 && !StepProgress(r))
        {
            n = i;
            stopped = true;
            break;
        }
        const uint64_t t = static_cast<uint64_t>(ReadLE32(r + 2)) * 1000;
        far[i] = IsFar(t);
        if (far[i])
            RecordErrorOffset(m_errG, r);
        // A far group still moves the clock: later records are judged against it.
        RaiseClock(t);
    }
    // Then channel by channel: each member's values of the run in one decoder call.
    float values[kRunRecords];
    uint64_t offset = 8;
    for (CCanaleTLM* member : set.members)
    {
        member->DecodeRun(record + offset, static_cast<uint32_t>(size), n, values);
        SStatMisura* stats = member->GetStats();
        for (uint32_t i = 0; i < n; ++i)
        {
            if (far[i])
                continue;
            const uint8_t* r = record + i * size;
            ++stats->count4;
            const uint64_t t = static_cast<uint64_t>(ReadLE32(r + 2)) * 1000;
            if (!Booked(member->StoreDecoded(t, values[i]), *stats, static_cast<uint64_t>(r - file_), progress_,
                        level_))
                return -1;
        }
        offset += member->GetSampleSize();
    }
    return stopped ? -1 : static_cast<int64_t>(n * size);
}

// ---- Pieces of cut records ----------------------------------------------------------------------

SCanMsgAssembler* CParserKel_2Gv4::GetCanMsgAssembler(uint32_t kind, uint32_t key)
{
    if (kind > 3)
        return nullptr;
    // Piece words carry 9-bit keys: those collections are also reached through a flat index.
    constexpr uint32_t kKeys = 512;
    SCanMsgAssembler** slot = nullptr;
    if (key < kKeys)
    {
        if (canMsgIndex_.empty())
            canMsgIndex_.assign(4 * kKeys, nullptr);
        slot = &canMsgIndex_[kind * kKeys + key];
        if (*slot != nullptr)
            return *slot;
    }
    const int32_t mapKey = static_cast<int32_t>(kind * 65535 + key);
    auto it = canMsgMap_.find(mapKey);
    if (it != canMsgMap_.end())
        return it->second.get();
    std::unique_ptr<SCanMsgAssembler> made(new (std::nothrow) SCanMsgAssembler());
    if (made == nullptr)
        return nullptr;
    SCanMsgAssembler* assembler = made.get();
    canMsgMap_[mapKey] = std::move(made);
    if (slot != nullptr)
        *slot = assembler;
    return assembler;
}

namespace
{
struct SPieceWord
{
    uint32_t index;
    bool last;
    uint16_t key;
    uint32_t kind;
};

SPieceWord DecodePieceWord(uint32_t word)
{
    return {word & 0x3FFu, (word & 0x400u) != 0, static_cast<uint16_t>((word >> 11) & 0x1FFu), (word >> 20) & 0xFu};
}
} // namespace

// The common part of both piece readers once a piece's data and length are known to be sound.
// Returns the reader's result: `size` to move on, or -1.
static int64_t TakePiece(CParserKel_2Gv4& parser, SCanMsgAssembler& assembler, const SPieceWord& w,
                         const uint8_t* record, const uint8_t* data, uint8_t n, int64_t size)
{
    if (assembler.Holds(w.index))
        parser.RecordErrorOffset(assembler.m_err_frame_n_gia_presente, record);
    else
    {
        if (assembler.pieces.size() <= w.index)
            assembler.pieces.resize(w.index + 1);
        // The piece's bytes are copied: the walk's window moves on before the record is whole.
        if (assembler.kept.size() < assembler.pieces.size())
        {
            assembler.kept.resize(assembler.pieces.size());
            for (size_t i = 0; i < assembler.pieces.size(); ++i)
                if (assembler.pieces[i].data != nullptr)
                    assembler.pieces[i].data = assembler.kept[i].data();
        }
        std::memcpy(assembler.kept[w.index].data(), data, n);
        assembler.pieces[w.index] = {assembler.kept[w.index].data(), n};
        ++assembler.held;
        if (static_cast<int32_t>(w.index) > assembler.highest)
            assembler.highest = static_cast<int32_t>(w.index);
    }
    if (!w.last)
        return size;
    if (assembler.held != static_cast<uint32_t>(assembler.highest + 1))
    {
        parser.RecordErrorOffset(assembler.m_err_highest_frame, record);
        return size;
    }
    bool rebuilt = false;
    switch (w.kind)
    {
    case 0: rebuilt = parser.RebuildSRecord(w.key, assembler); break;
    case 1: rebuilt = parser.RebuildMRecord(w.key, assembler); break;
    case 2: rebuilt = parser.RebuildGRecord(assembler); break;
    default: rebuilt = parser.RebuildARecord(w.key, assembler); break;
    }
    if (!rebuilt)
    {
        assembler.m_err_riscostruisci_ich.push_back(w.key);
        parser.RecordErrorOffset(assembler.m_err_riscostruisci_ptr, record);
    }
    else
    {
        const uint8_t* r = assembler.rebuilt.data();
        const size_t length = assembler.rebuilt.size();
        int64_t result;
        switch (w.kind)
        {
        case 0: result = parser.ReadRecordS(r, r, length, record); break;
        case 1: result = parser.ReadRecordM(r, r, length, record); break;
        case 2: result = parser.ReadRecordG(r, r, length, record); break;
        default: result = parser.ReadRecordA(r, r, length, record); break;
        }
        if (result == -1)
            return -1;
        if (result == 1)
            parser.RecordErrorOffset(assembler.m_err_interpreta, record);
    }
    assembler.Reset();
    return size;
}

// The assembler a piece record's word names, or null when the record is shorter than `minimum` or
// the word names no collection.
static SCanMsgAssembler* PieceAssembler(CParserKel_2Gv4& parser, const uint8_t* record, uint64_t remaining,
                                        uint64_t minimum, SPieceWord& w)
{
    if (remaining < minimum)
        return nullptr;
    w = DecodePieceWord(ReadLE32(record + 2));
    return parser.GetCanMsgAssembler(w.kind, w.key);
}

// A piece's data stand at record + at, n bytes, then the closing ')'. Checks both before the
// piece is taken.
static int64_t TakeSoundPiece(CParserKel_2Gv4& parser, SCanMsgAssembler& assembler, const SPieceWord& w,
                              const uint8_t* record, uint64_t remaining, uint64_t at, uint64_t n)
{
    if (n < 1 || n > 8)
    {
        parser.RecordErrorOffset(assembler.m_err_dim_trama, record);
        return 1;
    }
    if (remaining < n + at + 1)
    {
        parser.RecordErrorOffset(assembler.m_err_lun_residua, record);
        return 1;
    }
    if (record[at + n] != ')')
    {
        parser.RecordErrorOffset(assembler.m_err_parentesi, record);
        return 1;
    }
    return TakePiece(parser, assembler, w, record, record + at, static_cast<uint8_t>(n),
                     static_cast<int64_t>(n + at + 1));
}

int64_t CParserKel_2Gv4::ReadPieceRecord(const uint8_t* record)
{
    if (!StepProgress(record))
        return -1;
    const uint64_t remaining = static_cast<uint64_t>(file_ + fileSize_ - record);
    SPieceWord w{};
    SCanMsgAssembler* assembler = PieceAssembler(*this, record, remaining, 7, w);
    if (assembler == nullptr)
    {
        RecordErrorOffset(m_errC, record);
        return 1;
    }
    return TakeSoundPiece(*this, *assembler, w, record, remaining, 7, record[6]);
}

int64_t CParserKel_2Gv4::ReadPieceRecordNoLength(const uint8_t* record)
{
    if (!StepProgress(record))
        return -1;
    const uint64_t remaining = static_cast<uint64_t>(file_ + fileSize_ - record);
    SPieceWord w{};
    SCanMsgAssembler* assembler = PieceAssembler(*this, record, remaining, 6, w);
    if (assembler == nullptr)
    {
        RecordErrorOffset(m_errC, record);
        return 1;
    }
    // The data run to the first ')', looked for among at most 9 bytes inside the file.
    const uint64_t limit = remaining - 6 < 9 ? remaining - 6 : 9;
    uint64_t n = 0;
    while (n < limit && record[6 + n] != ')')
        ++n;
    return TakeSoundPiece(*this, *assembler, w, record, remaining, 6, n);
}

// ---- Rebuilding ---------------------------------------------------------------------------------

namespace
{
// Head (the first min(4, length) bytes of piece 0) and tail (the rest, then every later piece).
void AppendHead(const SCanMsgAssembler& a, std::vector<uint8_t>& out)
{
    const SCanMsgAssembler::Piece& first = a.pieces[0];
    const uint8_t n = first.length < 4 ? first.length : 4;
    out.insert(out.end(), first.data, first.data + n);
}

void AppendTail(const SCanMsgAssembler& a, std::vector<uint8_t>& out)
{
    const SCanMsgAssembler::Piece& first = a.pieces[0];
    if (first.length > 4)
        out.insert(out.end(), first.data + 4, first.data + first.length);
    for (int32_t i = 1; i <= a.highest; ++i)
        out.insert(out.end(), a.pieces[i].data, a.pieces[i].data + a.pieces[i].length);
}

// '(' kind, head, key, tail, ')': the layout of a rebuilt 'S' or 'A' record.
void PutKeyedRecord(char kind, uint16_t key, SCanMsgAssembler& a)
{
    std::vector<uint8_t>& out = a.rebuilt;
    out.push_back('(');
    out.push_back(static_cast<uint8_t>(kind));
    AppendHead(a, out);
    PutU16(out, key);
    AppendTail(a, out);
    out.push_back(')');
}
} // namespace

bool CParserKel_2Gv4::RebuildSRecord(uint16_t key, SCanMsgAssembler& assembler)
{
    if (FindChannelConverter(key) == nullptr || assembler.highest < 0)
        return false;
    PutKeyedRecord('S', key, assembler);
    return true;
}

bool CParserKel_2Gv4::RebuildARecord(uint16_t key, SCanMsgAssembler& assembler)
{
    if (FindAcquisitionSet(key) == nullptr || assembler.highest < 0)
        return false;
    PutKeyedRecord('A', key, assembler);
    return true;
}

bool CParserKel_2Gv4::RebuildGRecord(SCanMsgAssembler& assembler)
{
    if (assembler.highest < 0)
        return false;
    const SCanMsgAssembler::Piece& first = assembler.pieces[0];
    // The group id stands at bytes 4 and 5 of the first piece: a shorter piece names no group.
    if (first.length < 6 || FindChannelGroup(ReadLE16(first.data + 4)) == nullptr)
        return false;
    std::vector<uint8_t>& out = assembler.rebuilt;
    out.push_back('(');
    out.push_back('G');
    for (int32_t i = 0; i <= assembler.highest; ++i)
        out.insert(out.end(), assembler.pieces[i].data, assembler.pieces[i].data + assembler.pieces[i].length);
    out.push_back(')');
    return true;
}

bool CParserKel_2Gv4::RebuildMRecord(uint16_t key, SCanMsgAssembler& assembler)
{
    CCanaleTLM* channel = FindChannelConverter(key);
    if (channel == nullptr || channel->GetSampleSize() == 0 || assembler.highest < 0)
        return false;
    const uint64_t s = channel->GetSampleSize();
    std::vector<uint8_t>& tail = rebuildScratch_;
    tail.clear();
    AppendTail(assembler, tail);
    const uint64_t firstSize = tail.size() < s ? tail.size() : s;
    const uint64_t restSize = tail.size() - firstSize;
    const uint16_t count = static_cast<uint16_t>(restSize / s + 1);
    std::vector<uint8_t>& out = assembler.rebuilt;
    out.push_back('(');
    out.push_back('M');
    AppendHead(assembler, out);
    PutU16(out, key);
    PutU16(out, count);
    // The first sample after the head is moved behind all the others.
    out.insert(out.end(), tail.begin() + static_cast<ptrdiff_t>(firstSize), tail.end());
    out.insert(out.end(), tail.begin(), tail.begin() + static_cast<ptrdiff_t>(firstSize));
    out.push_back(')');
    return true;
}
