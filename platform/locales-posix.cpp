/*
 * Hands the system's fixed folder of locale sources to ListSystemLocalesIn, which parses them.
 */
#include "platform/locales.h"

namespace platform
{
namespace
{
constexpr char kLocaleDefinitions[] = "/usr/share/i18n/locales";
} // namespace

bool ListSystemLocales(std::vector<SystemLocale>& locales) { return ListSystemLocalesIn(kLocaleDefinitions, locales); }
} // namespace platform
