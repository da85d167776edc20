#pragma once
// Constant texts shared by the device information, the date texts and the nations tables.
// Constant arrays: they exist before any static initialiser runs, so they are safe to read from one.

// Lines appended to the connection description of a device that reports a bad configuration.
inline constexpr wchar_t kDeviceBadConfigurationText[] = L"The device is running a bad configuration.";
inline constexpr wchar_t kDeviceSendConfigurationAgainText[] =
    L"Please send configuration again or try with a new one.";

// Connection description formats: connection name, (IP address,) firmware release, all wide.
inline constexpr wchar_t kConnectedViaFormat[] = L"Connected via %s\nFirmware release %s";
inline constexpr wchar_t kConnectedViaIpFormat[] = L"Connected via %s at IP %s\nFirmware release %s";

// Words of the relative-date and week texts.
inline constexpr wchar_t kWeekText[] = L"Week";
inline constexpr wchar_t kYesterdayText[] = L"yesterday";
inline constexpr wchar_t kTodayText[] = L"today";
inline constexpr wchar_t kEarlierText[] = L"earlier";
inline constexpr wchar_t kPastWeekText[] = L"past week";

// The name of a nation or continent that is not in the tables.
inline constexpr wchar_t kUnknownText[] = L"Unknown";
