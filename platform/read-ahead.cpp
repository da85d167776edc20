// What a read-ahead file does alike on every system.
#include "platform/read-ahead.h"

namespace platform
{
void ReadAheadFile::Close()
{
    if (data_ != nullptr)
        Release();
    data_ = nullptr;
    size_ = 0;
    spareFrom_ = 0;
    spareTo_ = 0;
    recycledTo_ = 0;
    CloseFile();
}

bool ReadAheadFile::FailOpen(SysError error, bool memory, uint64_t size)
{
    Close();
    error_ = error;
    memoryRefused_ = memory;
    size_ = size;
    return false;
}
} // namespace platform
