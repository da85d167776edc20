#pragma once
// Operating-system error texts.
#include <string>

namespace platform
{
// The calling thread's last error code (errno on POSIX).
int LastErrorCode();
// The system's message for an error code, or an empty text when it has none.
std::wstring ErrorText(int code);
} // namespace platform
