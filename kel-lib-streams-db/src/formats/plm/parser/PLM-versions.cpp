// The version readers of CPLM: every count, offset and size the file announces is checked
// against the bytes it holds (in 64 bits) before a table is allocated or read; a file that does
// not hold what it announces fails with code 5.
#include <algorithm>
#include <cstring>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowPipeline.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "kel-lib-util-func/src/text/byte-cursor.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log.h"

namespace
{
// Empty tables have no storage: a copy of nothing touches no pointer.
void CopyBytes(void* to, const void* from, size_t length)
{
    if (length)
        std::memcpy(to, from, length);
}

// Where the record chunks of a chunked file start: after the three header chunks.
constexpr uint64_t kChunkedTablesAt = 3 * plm::kChunkHeaderSize + plm::kHeaderSize + plm::kSessionBlockSize +
                                      plm::kNamesBlockSize + plm::kEventBlockSize + plm::kIdentityBlockSize;

// Stores the code and yields false, which the int readers hand on as 0, so a failure takes one
// return statement.
bool Fails(int& resultCode, int code)
{
    resultCode = code;
    return false;
}
} // namespace

// Works only from the counts in the header and session blocks, so it answers for the tables as
// they are stored at the moment of the call. ReadFlat must ask before DropOldCalculatedRows can
// change the row count.
uint64_t CPLM::SampleBlockOffset() const
{
    // The counts are held in 64 bits, so the products below cannot wrap at 32 bits.
    const uint64_t rows = RowCount(), laps = LapCount();
    if (!plm::IsChunkedVersion(Version()))
        return plm::kHeaderSize + plm::kNamesBlockSize + rows * plm::kChannelRecordSize + laps * plm::kLapRecordSize;
    const uint64_t h = plm::kChunkHeaderSize;
    // These two counts come from the session block, so ReadChunkedHeaderBlocks must have filled it
    // first.
    const uint64_t sheets = plm::Get<uint16_t>(session_.data(), plm::ses::kRunSheetCount);
    const uint64_t records = plm::Get<uint16_t>(session_.data(), plm::ses::kRecord64Count);
    // Each record carries its own chunk header; rows, laps, run sheets and 64-byte-record chunks
    // follow one another in the order in which ReadChunked walks them.
    return kChunkedTablesAt + rows * (h + plm::kChannelRecordSize + plm::kCalibrationRecordSize) +
           laps * (h + plm::kLapRecordSize + plm::kLapExtensionSize) + sheets * (h + plm::kRunSheetSize) +
           records * (h + plm::kRecord64Size);
}

// Callers have already checked that the whole block lies in the file at this offset; there is no
// bounds check here.
void CPLM::TakeRawBlock(std::span<const uint8_t> file, uint64_t at)
{
    // When samples are deferred, only the position is noted and nothing is copied, so raw_ is left
    // alone.
    if (rows_->DefersSamples())
        rows_->SetRawAt(at);
    else
        CopyBytes(raw_.data(), file.data() + at, 2 * rawElements_);
}

// Returns false only when the file is too short. A wrong sum sets sumError and the reading goes
// on, which lets the caller tell a length error from a checksum error. The flag is never cleared
// here, so the caller must start it at false.
bool CPLM::ReadChunkedHeaderBlocks(std::span<const uint8_t> file, bool& sumError)
{
    // The other layouts have no chunk headers at their start, so there is nothing to take or add
    // up.
    if (!plm::IsChunkedVersion(Version()))
        return true;
    ByteCursor c(file, 0);
    struct Part
    {
        uint8_t* to;
        size_t size;
    };
    // Two blocks share a chunk and one sum; the last chunk has a single block, and the null
    // destination marks the part to skip.
    const Part chunks[3][2] = {{{header_.data(), plm::kHeaderSize}, {session_.data(), plm::kSessionBlockSize}},
                               {{names_.data(), plm::kNamesBlockSize}, {event_.data(), plm::kEventBlockSize}},
                               {{identity_.data(), plm::kIdentityBlockSize}, {nullptr, 0}}};
    for (const auto& chunk : chunks)
    {
        const uint8_t* head = c.Take(plm::kChunkHeaderSize);
        if (!head)
            return false;
        uint32_t sum = 0;
        for (const Part& part : chunk)
        {
            if (!part.to)
                continue;
            const uint8_t* p = c.Take(part.size);
            if (!p)
                return false;
            CopyBytes(part.to, p, part.size);
            // The running sum is passed back in, so it covers both parts of the chunk but not the
            // chunk header itself.
            sum = plm::ChunkByteSum(p, part.size, sum);
        }
        if (sum != plm::Get<uint32_t>(head, plm::kChunkSum))
            sumError = true;
    }
    // The first chunk header repeats the version outside the sum. A header that names another
    // version than the one the file is laid out by would have its tables read by a layout they
    // are not in: the file is damaged as one whose sums disagree is.
    if (Version() != plm::Get<uint16_t>(file.data(), plm::hdr::kVersion))
        sumError = true;
    return true;
}

// The channel tables are empty of file data after this call: each caller must read its records
// again before using them.
bool CPLM::Reallocate(bool fits, int& resultCode)
{
    // The first reading of the channel tables settled the sizes; the tables are made again at
    // those sizes once the file is known to hold what they announce.
    FreeTables();
    // The tables are already freed at this point, so a file that is refused leaves none of the
    // first reading behind.
    if (!fits)
        return Fails(resultCode, kPlmWrongLength);
    return AllocateTables(1, 1) || Fails(resultCode, kPlmErrorOpening);
}

// The only version reader that reports dropped rows; the others leave that argument untouched.
int CPLM::ReadLornFileVers400(std::span<const uint8_t> file, int& droppedRows, int tablesOnly, int& resultCode)
{
    return ReadFlat(file, droppedRows, tablesOnly, resultCode);
}

// Versions 500 and 550 share their tables; ReadTwoBlock parts them by version only when it comes
// to the samples.
int CPLM::ReadLornFileVers500(std::span<const uint8_t> file, int&, int tablesOnly, int& resultCode)
{
    return ReadTwoBlock(file, tablesOnly, resultCode);
}

int CPLM::ReadLornFileVers550(std::span<const uint8_t> file, int&, int tablesOnly, int& resultCode)
{
    return ReadTwoBlock(file, tablesOnly, resultCode);
}

// Same layout as version 700; the flag only adds the note text and the lap times to the log.
int CPLM::ReadLornFileVers600(std::span<const uint8_t> file, int&, int tablesOnly, int& resultCode)
{
    return ReadChunked(file, tablesOnly, resultCode, true);
}

int CPLM::ReadLornFileVers700(std::span<const uint8_t> file, int&, int tablesOnly, int& resultCode)
{
    return ReadChunked(file, tablesOnly, resultCode, false);
}

// Reads the layout without chunk headers: channel records, lap records, then the raw block. The
// channel records are read twice, first to learn the sample sizes and then into the tables made at
// those sizes.
int CPLM::ReadFlat(std::span<const uint8_t> file, int& droppedRows, int tablesOnly, int& resultCode)
{
    // Counts left from before must not carry into the first allocation; the sizes are settled only
    // once the channel records are in.
    rawElements_ = floatElements_ = 0;
    const uint64_t first = plm::kHeaderSize + plm::kNamesBlockSize;
    // The stored count is kept apart from the later row count, because dropping calculated rows
    // does not move anything in the file. With 10 stored rows and 2 dropped, 8 records are copied
    // but the laps still start after the tenth.
    const uint64_t storedRows = RowCount(), laps = LapCount();
    const uint64_t rawAt = SampleBlockOffset();
    // The raw block starts where the tables end, so this one check also covers the channel and lap
    // copies below.
    if (rawAt > file.size())
        return Fails(resultCode, kPlmWrongLength);
    // A stored length that disagrees is corrected rather than refused, and the session is marked
    // as modified. This comes before CheckSampleSizes, because the raw block size is derived from
    // the stored length.
    if (plm::Get<uint32_t>(header_.data(), plm::hdr::kStoredLength) != file.size())
    {
        plm::Put<uint32_t>(header_.data(), plm::hdr::kStoredLength, static_cast<uint32_t>(file.size()));
        modified_ = 1;
    }
    int dropped = 0;
    if (Version() == plm::kVersion400)
    {
        dropped = DropOldCalculatedRows(file.subspan(first, storedRows * plm::kChannelRecordSize));
        droppedRows = dropped;
    }
    // Asked again after the drop, so that only the rows that remain are copied.
    const uint64_t rows = RowCount();
    auto readRecords = [&]() { CopyBytes(channels_.data(), file.data() + first, rows * plm::kChannelRecordSize); };
    if (!AllocateTables(1, 1))
        return Fails(resultCode, kPlmErrorOpening);
    readRecords();
    CheckSampleSizes();
    // The raw block derived from the stored length holds every physical row's samples.
    const uint64_t rawNeed = 2 * rawElements_;
    // Samples take two bytes each: three rows of 1000 make 3000 elements and need 6000 bytes. Both
    // the derived block size and the bytes in the file must cover that, and the derivation must
    // not have gone below zero.
    if (!Reallocate(!rawDerivedNegative_ && plm::Get<uint32_t>(header_.data(), plm::hdr::kRawBlockSize) >= rawNeed &&
                        ByteCursor(file, rawAt).Fits(rawNeed),
                    resultCode))
        return 0;
    readRecords();
    if (dropped > 0)
        LogMessage(0, 6, "PLM", __LINE__, "CPLM::ReadLornFileVers400", L"Eliminati i canali matematici !!\n");
    FixChannelTable();
    CopyBytes(laps_.data(), file.data() + first + storedRows * plm::kChannelRecordSize, laps * plm::kLapRecordSize);
    // Every lap of a version 400 file is put in run 1, before the lap table is fixed and the run
    // sheets are rebuilt from it.
    if (Version() == plm::kVersion400)
        for (int i = 0; i < LapCount(); ++i)
            plm::Put<int16_t>(LapRecord(i), plm::lap::kRun, 1);
    FixLapTable();
    RebuildRunSheets();
    FindBestLaps();
    if (!tablesOnly)
    {
        // The offset is the one computed before any row was dropped, where the block really lies
        // in the file.
        TakeRawBlock(file, rawAt);
        SetSampleBlockPointers(1, 1);
    }
    return 1;
}

// Reads tables made of pairs: each channel record is followed by its calibration record, and each
// lap record by its extension. Version 550 then takes its samples from two fixed slots, version
// 500 from the memory image.
int CPLM::ReadTwoBlock(std::span<const uint8_t> file, int tablesOnly, int& resultCode)
{
    rawElements_ = floatElements_ = 0;
    const uint16_t version = Version();
    const uint64_t first = 2048;
    const uint64_t rows = RowCount(), laps = LapCount();
    const uint64_t pair = plm::kChannelRecordSize + plm::kCalibrationRecordSize;
    const uint64_t lapPair = plm::kLapRecordSize + plm::kLapExtensionSize;
    // The end of all the tables is checked once here, so the record and lap copies below do no
    // checks of their own.
    if (!ByteCursor(file, 0).Fits(plm::TwoBlockTablesEnd(rows, laps)))
        return Fails(resultCode, kPlmWrongLength);
    auto readRecords = [&]() {
        for (uint64_t i = 0; i < rows; ++i)
        {
            const uint8_t* p = file.data() + first + i * pair;
            CopyBytes(ChannelRecord(static_cast<int>(i)), p, plm::kChannelRecordSize);
            CopyBytes(CalibrationRecord(static_cast<int>(i)), p + plm::kChannelRecordSize, plm::kCalibrationRecordSize);
        }
    };
    if (!AllocateTables(1, 1))
        return Fails(resultCode, kPlmErrorOpening);
    readRecords();
    CheckSampleSizes();
    const uint64_t slots = plm::Version550SlotStart(static_cast<int64_t>(rows), static_cast<int64_t>(laps));
    const int physical = PhysicalCount();
    // The samples cannot take more bytes than the whole file, which keeps an absurd announced
    // count from sizing the allocation. Version 500 gets its exact check later, in
    // ReadMemoryImageSamples.
    bool fits = 2 * rawElements_ <= file.size();
    if (version == plm::kVersion550 && !tablesOnly)
        for (int slot = 0; slot < std::min(physical, 2); ++slot)
        {
            // A row must fit its own slot as well as the file; a longer one would run on into the
            // bytes of the next slot.
            const uint64_t bytes = 2 * uint64_t{RowSampleCount(slot)};
            fits = fits && bytes <= plm::kSlotSize && ByteCursor(file, slots + slot * plm::kSlotSize).Fits(bytes);
        }
    if (!Reallocate(fits, resultCode))
        return 0;
    readRecords();
    FixChannelTable();
    for (uint64_t i = 0; i < laps; ++i)
    {
        const uint8_t* p = file.data() + first + rows * pair + i * lapPair;
        CopyBytes(LapRecord(static_cast<int>(i)), p, plm::kLapRecordSize);
        CopyBytes(lapExtensions_.data() + i * plm::kLapExtensionSize, p + plm::kLapRecordSize, plm::kLapExtensionSize);
    }
    FixLapTable();
    RebuildRunSheets();
    FindBestLaps();
    if (tablesOnly)
        return 1;
    // The tables are complete by now, since ReadMemoryImageSamples relies on the element count and
    // on the session block.
    if (version == plm::kVersion500)
        return ReadMemoryImageSamples(file, resultCode);
    // Version 550: row 0's slot, then row 1's when there is a second row.
    size_t at = 0;
    // The slots lie a fixed distance apart in the file, but the rows are packed without gaps in
    // raw_. If row 0 has 300 samples, row 1 is read from the second slot and lands at element 300.
    for (int slot = 0; slot < std::min(physical, 2); ++slot)
    {
        const size_t count = RowSampleCount(slot);
        CopyBytes(raw_.data() + at, file.data() + slots + slot * plm::kSlotSize, 2 * count);
        at += count;
    }
    const uint64_t trailingAt = slots + 2 * plm::kSlotSize;
    // Both slots count as used even when there is only one physical row. The comparison keeps a
    // shorter file from wrapping the unsigned difference and gives 0 instead.
    trailingLength_ = file.size() > trailingAt ? static_cast<uint32_t>(file.size() - trailingAt) : 0;
    SetSampleBlockPointers(1, 1);
    return 1;
}

// Walks the chunks in file order: header blocks, rows, laps, run sheets, records, then the raw
// block. Each table's sums are checked, and the rows are read a second time after the tables are
// made again at their final sizes.
int CPLM::ReadChunked(std::span<const uint8_t> file, int tablesOnly, int& resultCode, bool logTexts)
{
    rawElements_ = floatElements_ = 0;
    bool sumError = false;
    if (!ReadChunkedHeaderBlocks(file, sumError))
        return Fails(resultCode, kPlmWrongLength);
    // Checked before the counts below are used, so they are taken only from blocks whose sums
    // agree.
    if (sumError)
        return Fails(resultCode, kPlmChecksum);
    const uint64_t rows = RowCount(), laps = LapCount();
    const uint64_t sheets = plm::Get<uint16_t>(session_.data(), plm::ses::kRunSheetCount);
    const uint64_t records = plm::Get<uint16_t>(session_.data(), plm::ses::kRecord64Count);
    const uint64_t h = plm::kChunkHeaderSize;
    const uint64_t rowChunk = h + plm::kChannelRecordSize + plm::kCalibrationRecordSize;
    const uint64_t lapChunk = h + plm::kLapRecordSize + plm::kLapExtensionSize;
    const uint64_t first = kChunkedTablesAt;
    const uint64_t rawAt = SampleBlockOffset();
    // All the table chunks lie before this offset, so once it is within the file, readChunks can
    // use what the cursor gives without testing for null.
    if (rawAt > file.size())
        return Fails(resultCode, kPlmWrongLength);

    // Reads `count` chunks of up to two parts each; a mismatch is reported after all were read.
    auto readChunks = [&](uint64_t at, uint64_t count, size_t sizeA, size_t sizeB, auto&& target) {
        bool mismatch = false;
        ByteCursor c(file, at);
        for (uint64_t i = 0; i < count; ++i)
        {
            const uint8_t* head = c.Take(h);
            const uint8_t* a = c.Take(sizeA);
            const uint8_t* b = c.Take(sizeB);
            uint8_t* toA = nullptr;
            uint8_t* toB = nullptr;
            // The destination is asked for chunk by chunk, so the second pass over the rows writes
            // into the tables that Reallocate made and not into the freed ones.
            target(static_cast<int>(i), toA, toB);
            CopyBytes(toA, a, sizeA);
            if (sizeB)
                CopyBytes(toB, b, sizeB);
            // The sum goes on from the first part into the second; for tables with a single part
            // the second length is 0 and adds nothing.
            const uint32_t sum = plm::ChunkByteSum(b, sizeB, plm::ChunkByteSum(a, sizeA));
            mismatch = mismatch || sum != plm::Get<uint32_t>(head, plm::kChunkSum);
        }
        return !mismatch;
    };
    auto rowTarget = [&](int i, uint8_t*& a, uint8_t*& b) {
        a = ChannelRecord(i);
        b = CalibrationRecord(i);
    };
    if (!AllocateTables(1, 1))
        return Fails(resultCode, kPlmErrorOpening);
    // The sums must agree before CheckSampleSizes works with the sample counts in these records.
    if (!readChunks(first, rows, plm::kChannelRecordSize, plm::kCalibrationRecordSize, rowTarget))
        return Fails(resultCode, kPlmChecksum);
    CheckSampleSizes();
    // The raw block after the last record holds every physical row's samples; bytes past it
    // are not read.
    const uint64_t rawNeed = 2 * rawElements_;
    if (!Reallocate(ByteCursor(file, rawAt).Fits(rawNeed), resultCode))
        return 0;
    // The result can be ignored: the same bytes passed their sums in the first pass.
    readChunks(first, rows, plm::kChannelRecordSize, plm::kCalibrationRecordSize, rowTarget);
    FixChannelTable();
    if (logTexts)
        LogMessage(0, 6, "PLM", __LINE__, "CPLM::ReadLornFileVers600", L"\n%s\n", Utf8ToWString(NoteText()).c_str());
    uint64_t at = first + rows * rowChunk;
    const bool lapsOk =
        readChunks(at, laps, plm::kLapRecordSize, plm::kLapExtensionSize, [&](int i, uint8_t*& a, uint8_t*& b) {
            a = LapRecord(i);
            b = lapExtensions_.data() + static_cast<size_t>(i) * plm::kLapExtensionSize;
        });
    // Runs before lapsOk is tested, so the lap times of a table with a wrong sum still reach the
    // log.
    if (logTexts)
    {
        int64_t accumulated = 0;
        uint64_t trueSum = 0;
        for (int i = 0; i < LapCount(); ++i)
        {
            const uint8_t* lap = LapRecord(i);
            const uint32_t time = plm::Get<uint32_t>(lap, plm::lap::kTime);
            const uint32_t trueTime = plm::Get<uint32_t>(lap, plm::lap::kTrueTime);
            // Subtracted as unsigned and then read as signed, so a shorter true time comes out
            // negative: 59990 against 60000 gives -10.
            const int32_t diff = static_cast<int32_t>(trueTime - time);
            trueSum += trueTime;
            LogMessage(0, 6, "PLM", __LINE__, "CPLM::ReadLornFileVers600",
                       L"Lap %d / %u -> tsulgiro %u dwTempoGiroVero %u diff (accum) %ld (%d) lunghezza %u "
                       L"lunghezzaVera %u\n",
                       static_cast<int>(plm::Get<int16_t>(lap, plm::lap::kNumber)),
                       static_cast<unsigned>(plm::Get<uint16_t>(lap, plm::lap::kRun)), time, trueTime,
                       static_cast<long>(diff), static_cast<int>(accumulated),
                       plm::Get<uint32_t>(lap, plm::lap::kStart) + time, static_cast<uint32_t>(trueSum));
            // Added after the log line, so each line shows the difference carried in from the laps
            // before it. With differences of 5 and -2, the lines show 0 and then 5, whereas
            // trueSum already includes the lap being logged.
            accumulated += diff;
        }
    }
    if (!lapsOk)
        return Fails(resultCode, kPlmChecksum);
    FixLapTable();
    at += laps * lapChunk;
    if (!readChunks(at, sheets, plm::kRunSheetSize, 0, [&](int i, uint8_t*& a, uint8_t*&) { a = RunSheet(i); }))
        return Fails(resultCode, kPlmChecksum);
    at += sheets * (h + plm::kRunSheetSize);
    if (!readChunks(at, records, plm::kRecord64Size, 0, [&](int i, uint8_t*& a, uint8_t*&) {
            a = records64_.data() + static_cast<size_t>(i) * plm::kRecord64Size;
        }))
        return Fails(resultCode, kPlmChecksum);
    // Here, unlike in the other readers, rebuilt run sheets mark the session as modified.
    if (RebuildRunSheets())
        modified_ = 1;
    FindBestLaps();
    if (!tablesOnly)
    {
        TakeRawBlock(file, rawAt);
        SetSampleBlockPointers(1, 1);
    }
    return 1;
}

// Turns a version 100 file into a version 451 session in memory: the header is rewritten, the
// smaller old records are spread into current ones, only the physical rows are kept, and their
// float samples are converted to 16-bit raw values.
int CPLM::ReadLornFileVers100(std::span<const uint8_t> file, int&, int tablesOnly, int& resultCode)
{
    const uint64_t rows = RowCount(), laps = LapCount();
    // Taken before the header is rewritten below, which replaces this field with the size for the
    // physical rows alone.
    const uint64_t dataBytes = plm::Get<uint32_t>(header_.data(), plm::hdr::kFloatAreaSize);
    const uint64_t first = plm::kHeaderSize + plm::kNamesBlockSize;
    const uint64_t lapsAt = first + rows * plm::kOldChannelRecordSize;
    const uint64_t dataAt = lapsAt + laps * plm::kLapRecordSize;
    // One check covers the channel records, the laps and the float data, so the copies below need
    // none.
    if (!ByteCursor(file, first).Fits(rows * plm::kOldChannelRecordSize + laps * plm::kLapRecordSize + dataBytes))
        return Fails(resultCode, kPlmWrongLength);
    // A working copy, because rate codes are corrected in place and the file bytes are read-only.
    std::vector<uint8_t> old(file.begin() + first, file.begin() + lapsAt);
    const uint32_t duration = Duration();
    // Every row holds duration / period values, which the announced float data must contain.
    std::vector<uint32_t> counts(rows);
    uint64_t values = 0;
    for (uint64_t i = 0; i < rows; ++i)
    {
        uint8_t* rec = old.data() + i * plm::kOldChannelRecordSize;
        // The stored code is one less than the code RateOf takes. A code above 5 is replaced by 1,
        // so a stored 7 is used as 2; writing it back lets the conversion loop arrive at the same
        // code.
        if (plm::Get<int16_t>(rec, plm::old::kRateCode) > 5)
            plm::Put<int16_t>(rec, plm::old::kRateCode, 1);
        const int16_t code = static_cast<int16_t>(plm::Get<int16_t>(rec, plm::old::kRateCode) + 1);
        // The division drops a last partial period: 60000 ms at a period of 10 ms gives 6000
        // values, and so does 60009 ms.
        counts[i] = duration / static_cast<uint32_t>(plm::RateOf(code).periodMs);
        values += counts[i];
    }
    // The float data must hold the values of every stored row, including those that are not kept.
    if (4 * values > dataBytes)
        return Fails(resultCode, kPlmWrongLength);
    const int physical = PhysicalCount();
    uint64_t physicalValues = 0;
    for (int i = 0; i < physical; ++i)
        physicalValues += counts[i];
    // From here on the header describes the converted session. The sizes count physical rows only:
    // two bytes per value in the raw block and four in the float area.
    plm::Put<uint16_t>(header_.data(), plm::hdr::kVersion, plm::kVersion451);
    plm::Put<uint32_t>(header_.data(), plm::hdr::kRawBlockSize, static_cast<uint32_t>(2 * physicalValues));
    plm::Put<int16_t>(header_.data(), plm::hdr::kCalculatedCount, 0);
    plm::Put<int16_t>(header_.data(), plm::hdr::kReferenceRow, -1);
    plm::Put<uint32_t>(header_.data(), plm::hdr::kFloatAreaSize, static_cast<uint32_t>(4 * physicalValues));
    plm::Put<int16_t>(header_.data(), plm::hdr::kRowCount, static_cast<int16_t>(physical));
    // For 2 physical rows with 12000 values together and 3 laps this gives 1336 + 24000 + 402 +
    // 510 = 26248.
    plm::Put<uint32_t>(header_.data(), plm::hdr::kStoredLength,
                       static_cast<uint32_t>(668 * physical + 2 * physicalValues + 134 * laps + 510));
    // The counts were worked out above, so the sizes are set directly and a single allocation is
    // enough.
    rawElements_ = floatElements_ = physicalValues;
    if (!AllocateTables(1, 1))
        return Fails(resultCode, kPlmErrorOpening);
    for (int i = 0; i < physical; ++i)
    {
        const uint8_t* from = old.data() + static_cast<size_t>(i) * plm::kOldChannelRecordSize;
        uint8_t* to = ChannelRecord(i);
        CopyBytes(to + plm::chan::kName, from + plm::old::kName, plm::chan::kNameSize);
        CopyBytes(to + plm::chan::kSensorField, from + plm::old::kSensorField, plm::chan::kSensorFieldSize);
        // The old fields have 16 bits and are read as unsigned, so a value such as 40000 stays
        // positive in the wider field.
        plm::Put<int32_t>(to, plm::chan::kWord30, plm::Get<uint16_t>(from, plm::old::kWord30));
        plm::Put<int32_t>(to, plm::chan::kWord34, plm::Get<uint16_t>(from, plm::old::kWord32));
        plm::Put<int32_t>(to, plm::chan::kWord38, 1);
        plm::Put<int32_t>(to, plm::chan::kWord42, 0);
        plm::Put<int16_t>(to, plm::chan::kSensorId, plm::Get<int16_t>(from, plm::old::kSensorId));
        plm::Put<float>(to, plm::chan::kDisplayMin, plm::Get<float>(from, plm::old::kDisplayMin));
        plm::Put<float>(to, plm::chan::kDisplayMax, plm::Get<float>(from, plm::old::kDisplayMax));
        // Uses the rate code as corrected in the working copy, so it matches the period from which
        // the row's sample count was derived.
        const int16_t code = static_cast<int16_t>(plm::Get<int16_t>(from, plm::old::kRateCode) + 1);
        plm::Put<int16_t>(to, plm::chan::kRateCode, code);
        plm::Put<int32_t>(to, plm::chan::kWord84, plm::Get<int32_t>(from, plm::old::kWord50));
        plm::Put<int32_t>(to, plm::chan::kWord88, plm::Get<int32_t>(from, plm::old::kWord54));
        CopyBytes(to + plm::chan::kSensorParams, from + plm::old::kSensorParams, plm::chan::kSensorParamsSize);
        plm::Put<uint32_t>(to, plm::chan::kSampleCount, counts[i]);
        plm::Put<float>(to, plm::chan::kScale, 1.0f);
        plm::Put<float>(to, plm::chan::kOffset, 0.0f);
        SPlmChannelHeader& h = *ChannelHeader(i);
        h.periodMs = plm::RateOf(code).periodMs;
        h.rateHz = plm::RateOf(code).rateHz;
        h.displayMin = plm::Get<float>(to, plm::chan::kDisplayMin);
        h.displayMax = plm::Get<float>(to, plm::chan::kDisplayMax);
    }
    CopyBytes(laps_.data(), file.data() + lapsAt, laps * plm::kLapRecordSize);
    // Settled before the loop, since the loop overwrites the number of lap 0. If the first lap is
    // number 0, all laps are numbered 1, 2, 3 and so on.
    const bool renumber = laps > 0 && plm::Get<int16_t>(LapRecord(0), plm::lap::kNumber) == 0;
    for (int i = 0; i < LapCount(); ++i)
    {
        uint8_t* lap = LapRecord(i);
        if (renumber)
            plm::Put<int16_t>(lap, plm::lap::kNumber, static_cast<int16_t>(i + 1));
        plm::Put<int16_t>(lap, plm::lap::kRun, 1);
        // The lap time serves as the true time too, so the two do not differ after conversion.
        plm::Put<uint32_t>(lap, plm::lap::kTrueTime, plm::Get<uint32_t>(lap, plm::lap::kTime));
    }
    SetSampleBlockPointers(1, 1);
    // The physical rows come first in the float data, so copying the size of floats_ leaves out
    // the values of the rows not kept.
    if (!floats_.empty())
        CopyBytes(floats_.data(), file.data() + dataAt, 4 * floats_.size());
    // The converted content is a version-451 session and gets the same clean-up of names, kinds,
    // lap starts and run sheets.
    FixChannelTable();
    FixLapTable();
    RebuildRunSheets();
    FindBestLaps();
    if (!tablesOnly)
    {
        // Every counted sample has its storage, or the tables do not describe this file.
        for (int i = 0; i < physical; ++i)
            if (RowSampleCount(i) > 0 && (!RowFloats(i) || !RowRaw(i)))
                return Fails(resultCode, kPlmWrongLength);
        if (sensori_)
            for (int i = 0; i < physical; ++i)
            {
                uint8_t* rec = ChannelRecord(i);
                int16_t sensor = plm::Get<int16_t>(rec, plm::chan::kSensorId);
                int16_t kind = plm::Get<int16_t>(rec, plm::chan::kKind);
                float params[5];
                // The parameters go through a float array of their own, so PhysicalToRaw is not
                // handed a float pointer into the packed bytes of the record.
                CopyBytes(params, rec + plm::chan::kSensorParams, sizeof params);
                sensori_->PhysicalToRaw(sensor, kind, RowFloats(i), reinterpret_cast<int16_t*>(RowRaw(i)), params,
                                        RowSampleCount(i));
                // Sensor, kind and parameters were passed as local variables; whatever the
                // conversion leaves in them is stored back in the record.
                plm::Put<int16_t>(rec, plm::chan::kSensorId, sensor);
                plm::Put<int16_t>(rec, plm::chan::kKind, kind);
                CopyBytes(rec + plm::chan::kSensorParams, params, sizeof params);
            }
        // Cleared only after the loop above has read the values it converts.
        std::fill(floats_.begin(), floats_.end(), 0.0f);
    }
    // The reference row was set to -1 above, so it is looked for unless a valid one has been set
    // since. The loop does not stop at the first match: with kind 3 in rows 2 and 5, row 5 is
    // taken. It runs last because the conversion can change a row's kind.
    if (ReferenceRow() < 0 || ReferenceRow() >= RowCount())
        for (int i = 0; i < RowCount(); ++i)
            if (plm::Get<int16_t>(ChannelRecord(i), plm::chan::kKind) == 3)
                plm::Put<int16_t>(header_.data(), plm::hdr::kReferenceRow, static_cast<int16_t>(i));
    return 1;
}
