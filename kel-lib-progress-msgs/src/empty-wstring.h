#pragma once
// The one process-wide empty wide text, for getters that have nothing to return.
// Header-only so that every component can use it without linking the progress library.
#include <string>

inline const std::wstring& EmptyWString()
{
    static const std::wstring empty;
    return empty;
}
