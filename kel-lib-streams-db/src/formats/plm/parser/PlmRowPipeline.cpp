#include "kel-lib-streams-db/src/formats/plm/parser/PlmRowPipeline.h"

#include "platform/remover.h"

void CPlmRowPipeline::Reset()
{
    deferSamples_ = false;
    rowsHandedAway_ = false;
    convertedSamples_.reset();
    decltype(pieces_)().swap(pieces_);
    DropScratch();
}

bool CPlmRowPipeline::MakeScratch(const std::wstring& folder)
{
    DropScratch();
    for (int k = 0; k < 2; ++k)
    {
        scratchPath_[k] = folder + (k == 0 ? L"LOWPASS1.PLW" : L"LOWPASS2.PLW");
        // A file left by a process that ended before removing it is not this read's; anything
        // else of that name stays, and the rows load whole.
        platform::fs::FileStat st;
        if (platform::fs::Stat(scratchPath_[k], st) == platform::SysError::None && st.isRegular)
            static_cast<void>(platform::RemoveFileLater(scratchPath_[k]));
        if (!scratch_[k].Open(scratchPath_[k], platform::fs::File::Mode::CreateNew))
        {
            DropScratch();
            return false;
        }
    }
    return true;
}

void CPlmRowPipeline::DropScratch()
{
    for (int k = 0; k < 2; ++k)
    {
        if (scratch_[k].IsOpen())
        {
            static_cast<void>(scratch_[k].Close());
            static_cast<void>(platform::RemoveFileLater(scratchPath_[k])); // its space is given back later
        }
        scratchPath_[k].clear();
    }
}

CPlmRowPipeline::Pass::Pass(CPlmRowPipeline& pipeline) : pipeline_(pipeline)
{
    pipeline_.sums_.emplace();
    pipeline_.handOver_.emplace();
}

CPlmRowPipeline::Pass::~Pass()
{
    // The hand-over ends first, then the sum, as a pass that ends normally ends them.
    pipeline_.handOver_.reset();
    pipeline_.sums_.reset();
    Unplace();
}

void CPlmRowPipeline::Pass::PlaceRaw(int row, const uint8_t* raw)
{
    pipeline_.rowInPlace_ = row;
    // Only ever read: the loader takes raw rows through a pointer it may also write elsewhere.
    pipeline_.rawInPlace_ = reinterpret_cast<uint16_t*>(const_cast<uint8_t*>(raw));
}

void CPlmRowPipeline::Pass::Unplace()
{
    pipeline_.rowInPlace_ = -1;
    pipeline_.rawInPlace_ = nullptr;
}

void CPlmRowPipeline::Pass::Finish()
{
    pipeline_.handOver_->Wait();
    pipeline_.sums_->Settle();
}
