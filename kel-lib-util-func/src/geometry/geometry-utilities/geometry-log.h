#pragma once
// The log lines of the geometry: module kel-lib-util-func, the group's source file and its
// "IGeometryUtilities::" function names. LogMessage formats nothing while the line is switched off.
#include "logging/log.h"

namespace geolog
{
inline constexpr const char* kSourceFile = "geometry-utilities.cpp";

// Made where a line is logged, so the record names that line: geolog::Debug({geolog::kSourceFile, name}, ...).
template <class... Args>
void Debug(const klog::Site& site, const wchar_t* format, Args... args)
{
    LogMessage(klog::kUtilFunc, klog::kDebug, site, format, args...);
}

template <class... Args>
void Notice(const klog::Site& site, const wchar_t* format, Args... args)
{
    LogMessage(klog::kUtilFunc, klog::kNotice, site, format, args...);
}
} // namespace geolog
