#include "kel-lib-streams-db/src/formats/SessionBytes.h"

#include <algorithm>

#include "platform/read-ahead.h"

namespace
{
// Read ahead of the walk, never mapped (see platform::ReadAheadFile), and given back behind it.
class CReadSessionFile : public ISessionBytes
{
public:
    // What is read when the bytes are first asked for: a file of at most kWholeFile bytes whole,
    // so that its descriptor is given back before the parse opens its channels' files; of a larger
    // one a large page, so that a reader that goes on with a smaller window never holds more.
    static constexpr uint64_t kWholeFile = 8u << 20;
    static constexpr uint64_t kFirstWindow = 2u << 20;

    CReadSessionFile(const std::wstring& path, std::wstring_view kind, const SFileState* state)
        : path_(path), kind_(kind), state_(state != nullptr ? *state : SFileState{}), checked_(state != nullptr)
    {
    }
    ~CReadSessionFile() override { Release(); }
    CReadSessionFile(const CReadSessionFile&) = delete;
    CReadSessionFile& operator=(const CReadSessionFile&) = delete;

    const uint8_t* Data() const override
    {
        Load();
        return file_.Data();
    }
    uint64_t Size() const override
    {
        Load();
        return size_;
    }
    std::wstring Error() const override { return error_; }
    void Release() override
    {
        Drop();
        loaded_ = false;
    }
    uint64_t Reached() const override
    {
        Load();
        return reached_;
    }
    bool Reach(uint64_t end) override
    {
        Load();
        return file_.Data() != nullptr && end <= size_ && Fill(end);
    }
    void Forget(uint64_t offset) override
    {
        // Whole large pages only, so that the page at the window's start stays whole.
        constexpr uint64_t kPage = 2u << 20;
        const uint64_t to = std::min(offset, reached_) / kPage * kPage;
        if (file_.Data() != nullptr && to > forgotten_)
        {
            file_.Discard(forgotten_, to);
            forgotten_ = to;
        }
    }

private:
    void Load() const
    {
        if (loaded_)
            return;
        loaded_ = true;
        reached_ = 0;
        forgotten_ = 0;
        error_.clear();
        const bool opened = file_.Open(path_);
        size_ = file_.Size();
        // A file read before must be the one it was then, whole: gone, emptied or another.
        const platform::SysError gone = file_.Error();
        if (checked_ && (opened ? size_ != state_.size || file_.LastWriteTime() != state_.lastWriteTime
                                : !file_.MemoryRefused() &&
                                      (gone == platform::SysError::None || gone == platform::SysError::NotFound)))
        {
            error_ = FileChangedText(kind_, path_);
            Drop();
            return;
        }
        if (opened)
        {
            Fill(size_ <= kWholeFile ? size_ : kFirstWindow);
            return;
        }
        const platform::SysError cause = file_.Error();
        if (file_.MemoryRefused())
            error_ = FileFailureText(L"reserve memory for reading", path_, cause);
        else if (cause != platform::SysError::NotFound)
            error_ = FileFailureText(L"open", path_, cause);
    }

    // Reads [reached_, end); on a short read, or a file that no longer has the size and last
    // write it was opened with, the bytes are dropped and the error set.
    bool Fill(uint64_t end) const
    {
        if (end <= reached_)
            return true;
        if (!file_.Read(reached_, end))
        {
            error_ =
                FileFailureText(file_.MemoryRefused() ? L"reserve memory for reading" : L"read", path_, file_.Error());
            if (error_.empty())
                error_ = FileChangedText(kind_, path_);
            Drop();
            return false;
        }
        reached_ = end;
        if (reached_ == size_)
            file_.CloseFile();
        return true;
    }

    void Drop() const
    {
        file_.Close();
        reached_ = 0;
        forgotten_ = 0;
    }

    std::wstring path_;
    std::wstring kind_;
    SFileState state_;
    bool checked_;
    // Read on first use, and again after a Release.
    mutable bool loaded_ = false;
    mutable platform::ReadAheadFile file_;
    mutable uint64_t size_ = 0; // kept after a failed read, for the error
    mutable uint64_t reached_ = 0;
    mutable uint64_t forgotten_ = 0;
    mutable std::wstring error_;
};

class CBorrowedSessionBytes : public ISessionBytes
{
public:
    CBorrowedSessionBytes(const uint8_t* data, size_t size) : data_(data), size_(data != nullptr ? size : 0) {}
    const uint8_t* Data() const override { return data_; }
    uint64_t Size() const override { return size_; }

private:
    const uint8_t* data_;
    uint64_t size_;
};
} // namespace

std::wstring FileFailureText(std::wstring_view step, const std::wstring& path, platform::SysError cause)
{
    if (cause == platform::SysError::None)
        return {};
    std::wstring text = L"Cannot ";
    text.append(step).append(L" ").append(path).append(L": ");
    for (const char* c = platform::SysErrorText(cause); *c != '\0'; ++c)
        text.push_back(static_cast<unsigned char>(*c));
    return text;
}

std::wstring FileChangedText(std::wstring_view kind, const std::wstring& path)
{
    std::wstring text = L"The ";
    return text.append(kind).append(L" file changed while it was read: ").append(path);
}

std::unique_ptr<ISessionBytes> ReadSessionFile(const std::wstring& path)
{
    return std::make_unique<CReadSessionFile>(path, L"session", nullptr);
}

std::unique_ptr<ISessionBytes> ReadWorkFile(const std::wstring& path, const SFileState& state)
{
    return std::make_unique<CReadSessionFile>(path, L"work", &state);
}

std::unique_ptr<ISessionBytes> BorrowSessionBytes(const uint8_t* data, size_t size)
{
    return std::make_unique<CBorrowedSessionBytes>(data, size);
}
