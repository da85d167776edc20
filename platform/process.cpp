/*
 * Hands out the process service in use and converts between a command line and its argument list.
 * A replacement lives in one atomic pointer, which scoped objects swap and restore; while it is
 * null, callers get the system's service. Splitting and joining mirror each other's backslash and
 * quote rules, so a change to one needs the same change in the other.
 */
#include "platform/process.h"

#include "platform/detail/system.h"

#include <atomic>

namespace platform
{
namespace
{
std::atomic<ProcessService*> replacement{nullptr};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
} // namespace

ProcessService& Processes()
{
    ProcessService* service = replacement.load();
    return service != nullptr ? *service : detail::SystemProcesses();
}

// The exchange installs the new service and yields the old one in one step; nested scopes must
// therefore end in reverse order.
ScopedProcessService::ScopedProcessService(ProcessService& service) : previous_(replacement.exchange(&service)) {}

ScopedProcessService::~ScopedProcessService() { replacement.store(previous_); }

bool IsUrl(std::wstring_view text)
{
    // A scheme of one letter would be a drive.
    size_t i = 0;
    auto letter = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); };
    while (i < text.size() && (letter(text[i]) || (i > 0 && ((text[i] >= L'0' && text[i] <= L'9') || text[i] == L'+' ||
                                                             text[i] == L'-' || text[i] == L'.'))))
        ++i;
    // "C:" stops at i = 1 and fails, while "file:" stops at 4 on the colon and passes.
    return i >= 2 && i < text.size() && text[i] == L':';
}

std::vector<std::wstring> SplitCommandLine(std::wstring_view text)
{
    std::vector<std::wstring> args;
    size_t i = 0;
    const size_t n = text.size();
    for (;;)
    {
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i == n)
            return args;
        std::wstring arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(text[i])))
        {
            if (text[i] == L'\\')
            {
                size_t end = i;
                while (end < n && text[end] == L'\\')
                    ++end;
                const size_t count = end - i;
                // Backslashes are special only before a quote: three and a quote give one
                // backslash and a literal quote, while two give one backslash and leave the quote
                // to open or close a group.
                if (end < n && text[end] == L'"')
                {
                    arg.append(count / 2, L'\\');
                    if (count % 2 == 1)
                    {
                        arg.push_back(L'"');
                        ++end;
                    }
                }
                else
                    arg.append(count, L'\\');
                i = end;
            }
            else if (text[i] == L'"')
            {
                if (quoted && i + 1 < n && text[i + 1] == L'"')
                {
                    arg.push_back(L'"');
                    i += 2;
                }
                else
                {
                    quoted = !quoted;
                    ++i;
                }
            }
            else
                arg.push_back(text[i++]);
        }
        // Reached for "" too, so an empty quoted argument is kept; an unclosed quote runs to the
        // end of the text.
        args.push_back(std::move(arg));
    }
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& args)
{
    std::wstring out;
    for (const std::wstring& arg : args)
    {
        if (!out.empty())
            out.push_back(L' ');
        // An empty argument needs quotes, or it would vanish when split.
        if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        {
            out += arg;
            continue;
        }
        out.push_back(L'"');
        for (size_t i = 0; i < arg.size(); ++i)
        {
            // Backslashes are counted first because what follows decides their number: one before
            // a quote becomes three, one at the end two, and one before a letter stays single.
            size_t backslashes = 0;
            while (i < arg.size() && arg[i] == L'\\')
            {
                ++backslashes;
                ++i;
            }
            if (i == arg.size())
                out.append(backslashes * 2, L'\\'); // before the closing quote
            else if (arg[i] == L'"')
                out.append(backslashes * 2 + 1, L'\\').push_back(L'"');
            else
                out.append(backslashes, L'\\').push_back(arg[i]);
        }
        out.push_back(L'"');
    }
    return out;
}
} // namespace platform
