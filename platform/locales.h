#pragma once
// The system's list of locales, as far as the nation tables need it: each locale's two-letter
// country code and whether its country name can be read.
#include <string>
#include <vector>

namespace platform
{
struct SystemLocale
{
    std::string countryCode; // ISO 3166-1 alpha-2, as the system gives it
    bool hasCountryName;
};

// False when the system gives no list at all (no locale definition could be read).
bool ListSystemLocales(std::vector<SystemLocale>& locales);
// The same from the locale definitions in one folder (the POSIX source form: an LC_ADDRESS
// section with country_ab2 and country_name, or a copy of another locale's section).
bool ListSystemLocalesIn(const std::string& folder, std::vector<SystemLocale>& locales);
} // namespace platform
