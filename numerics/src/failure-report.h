#pragma once
// The failure report of the numeric routines: an empty line, "NAME - Fatal error!", then one
// line per Line call, written to the standard error stream in one piece when the report ends.
#include <iostream>
#include <sstream>

namespace numerics_detail
{
class FailureReport
{
public:
    explicit FailureReport(const char* routine) { text_ << "\n" << routine << " - Fatal error!\n"; }
    ~FailureReport() { std::cerr << text_.str() << std::flush; }
    FailureReport(const FailureReport&) = delete;
    FailureReport& operator=(const FailureReport&) = delete;

    template <class... Parts>
    FailureReport& Line(const Parts&... parts)
    {
        (text_ << ... << parts);
        text_ << "\n";
        return *this;
    }

private:
    std::ostringstream text_;
};
} // namespace numerics_detail
