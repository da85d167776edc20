#pragma once
// What a call writes to the standard error or output stream.
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <utility>

template <class F>
std::string StderrOf(F&& call)
{
    testing::internal::CaptureStderr();
    std::forward<F>(call)();
    std::cerr.flush();
    return testing::internal::GetCapturedStderr();
}

template <class F>
std::string StdoutOf(F&& call)
{
    testing::internal::CaptureStdout();
    std::forward<F>(call)();
    std::cout.flush();
    return testing::internal::GetCapturedStdout();
}

// The failure report of a routine with its detail lines.
inline std::string Report(const std::string& routine, const std::string& details)
{
    return "\n" + routine + " - Fatal error!\n" + details;
}
