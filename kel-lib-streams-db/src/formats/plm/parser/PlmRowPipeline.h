#pragma once
// The hand-over of an open's rows to a row sink while they load, and the state of it that the
// file object's read consults.
//
// Threads: the thread that reads the file (the caller's) does everything here but two jobs. It
// decides whether the rows are handed away, loads each row into one of two rooms in turn (even rows
// in the first, odd rows in the second) and reads a row's raw samples in place in the session's
// bytes. While the next row loads, a second thread sums the row before in sample order
// (CPlmRowSums) and another hands it to the sink (CPlmRowHandOver); on one processor the reading
// thread does both in place. The reading thread waits for both before a row loads into their room
// again, and at the end of every pass. The sink therefore never sees a room being written. The jobs
// read only the row they were given and touch none of the state below; the row's means are stored,
// and what the sink threw is thrown, on the reading thread. A long row whose steps go sample by
// sample (or through the low pass's work files) loads in pieces instead, through two piece rooms in
// turn, each piece summed and handed over while the next one loads, so that an open never holds
// such a row whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowHandOver.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowSums.h"
#include "platform/fs.h"

class ISessionBytes;
class IPlmRowSink;

class CPlmRowPipeline
{
public:
    CPlmRowPipeline() = default;
    ~CPlmRowPipeline() { DropScratch(); }
    CPlmRowPipeline(const CPlmRowPipeline&) = delete;
    CPlmRowPipeline& operator=(const CPlmRowPipeline&) = delete;

    void SetSink(IPlmRowSink* sink) { sink_ = sink; }
    bool HasSink() const { return sink_ != nullptr; }

    // A new read: no samples wait, no row is handed away, no converted samples are kept.
    void Reset();

    // With a sink, flat, chunked and memory-image files make their sample areas after the tables
    // and read the raw block from RawAt then.
    bool DefersSamples() const { return deferSamples_; }
    void SetDefersSamples(bool defer) { deferSamples_ = defer; }
    uint64_t RawAt() const { return rawAt_; }
    void SetRawAt(uint64_t at) { rawAt_ = at; }

    // Version 500: the converted file whose sample area the rows are loaded from, in place of the
    // session's bytes (shared, so that no complete type is needed to drop it).
    void KeepConvertedSamples(std::shared_ptr<ISessionBytes> samples) { convertedSamples_ = std::move(samples); }
    std::shared_ptr<ISessionBytes> TakeConvertedSamples() { return std::move(convertedSamples_); }

    // Whether this read hands its rows away, each room's size when it does, and where a row's
    // floats start then.
    bool RowsHandedAway() const { return rowsHandedAway_; }
    void SetRowsHandedAway(bool handed) { rowsHandedAway_ = handed; }
    void SetRoomSize(size_t samples) { roomSize_ = samples; }
    size_t RoomStart(int row) const { return static_cast<size_t>(row % 2) * roomSize_; }

    // A long row whose every step goes sample by sample loads in pieces of this many samples, two
    // piece rooms in turn, so that neither its floats nor its raw samples are ever held whole.
    // Smaller pieces only to test that the pieces join up.
    static constexpr uint32_t kPieceSamples = 1u << 18;
    uint32_t PieceSamples() const { return pieceSamples_; }
    void SetPieceSamples(uint32_t samples) { pieceSamples_ = samples > 0 ? samples : kPieceSamples; }
    // Makes the two piece rooms (throws std::bad_alloc); piece k loads into PieceRoom(k).
    void MakePieceRooms() { pieces_.resize(2 * size_t{pieceSamples_}); }
    bool HasPieceRooms() const { return !pieces_.empty(); }
    // The rooms take the pieces in turn across rows: a piece never loads into the room whose
    // piece is still being handed over or summed, since each waits for the one before.
    float* PieceRoom0() { return pieces_.data(); }
    float* NextPieceRoom() { return pieces_.data() + (nextPiece_++ % 2) * size_t{pieceSamples_}; }

    // Two work files in `folder` that the low pass runs of a row loaded in pieces go through, run
    // k writing file k % 2 and the next run reading it back; false, with none, when they cannot
    // be made (such rows then load whole). Dropped (closed and removed) by DropScratch, Reset and
    // the destructor.
    bool MakeScratch(const std::wstring& folder);
    bool HasScratch() const { return scratch_[0].IsOpen() && scratch_[1].IsOpen(); }
    platform::fs::File& Scratch(int run) { return scratch_[run % 2]; }
    const std::wstring& ScratchPath(int run) const { return scratchPath_[run % 2]; }
    void DropScratch();
    // Waits until no piece is handed over or summed any more (throws what a hand-over threw).
    void SettlePieces()
    {
        handOver_->Wait();
        sums_->Settle();
    }

    // The second thread a row of `n` samples is summed on, while a pass runs and the row is long
    // enough to be worth it; null: sum in place.
    CPlmRowSums* SumsFor(uint32_t n) { return sums_ && sums_->Takes(n) ? &*sums_ : nullptr; }
    // While a pass runs: a piece of a row handed to the sink once the piece before has gone, and
    // the sums of a row loaded in pieces.
    void HandPiece(int row, uint32_t first, uint32_t total, const float* v, uint32_t n)
    {
        handOver_->HandPiece(*sink_, row, first, total, v, n);
    }
    CPlmRowSums& PieceSums() { return *sums_; }
    // The raw samples of `row` where the session's bytes hold them, while it loads; else null.
    uint16_t* RawInPlace(int row) const { return row == rowInPlace_ ? rawInPlace_ : nullptr; }

    // One pass over the rows that hands them away. Both jobs have ended on every way out of it.
    class Pass
    {
    public:
        explicit Pass(CPlmRowPipeline& pipeline);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        // Before a row loads into the room that starts at `room`: its sum has ended.
        void SettleRoom(const float* room) noexcept { pipeline_.sums_->SettleReading(room); }
        // The row's raw samples are read at `raw` while it loads, until Unplace.
        void PlaceRaw(int row, const uint8_t* raw);
        void Unplace();
        // Hands the loaded row to the sink once the row before has gone.
        void Hand(int row, const float* v, uint32_t n) { pipeline_.handOver_->Hand(*pipeline_.sink_, row, v, n); }

        // Waits for both jobs; throws what a hand-over threw.
        void Finish();

    private:
        CPlmRowPipeline& pipeline_;
    };

private:
    IPlmRowSink* sink_ = nullptr;
    bool deferSamples_ = false;
    bool rowsHandedAway_ = false;
    uint64_t rawAt_ = 0;
    size_t roomSize_ = 0;
    uint32_t pieceSamples_ = kPieceSamples;
    std::vector<float> pieces_;
    uint32_t nextPiece_ = 0;
    platform::fs::File scratch_[2];
    std::wstring scratchPath_[2];
    std::shared_ptr<ISessionBytes> convertedSamples_;
    // While a pass runs.
    std::optional<CPlmRowSums> sums_;
    std::optional<CPlmRowHandOver> handOver_;
    int rowInPlace_ = -1;
    uint16_t* rawInPlace_ = nullptr;
};
