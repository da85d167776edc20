#include "platform/locales.h"

#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

TEST(SystemLocales, ReadsCountryCodesFromLocaleDefinitions)
{
    testsupport::TempDir dir;
    std::vector<platform::SystemLocale> locales;
    EXPECT_FALSE(platform::ListSystemLocalesIn(dir.str() + "none", locales));
    EXPECT_FALSE(platform::ListSystemLocalesIn(dir.str(), locales));

    dir.Write("it_IT", "comment_char %\n% a comment\nLC_ADDRESS\ncountry_name \"Italia\"\ncountry_ab2 \"IT\"\n"
                       "END LC_ADDRESS\n");
    dir.Write("old_XX", "LC_ADDRESS\ncountry_ab2 \"<U0046><U0052>\"\nEND LC_ADDRESS\n");
    dir.Write("fur_IT", "LC_ADDRESS\ncopy \"it_IT\"\nEND LC_ADDRESS\n");
    dir.Write("i18n", "LC_CTYPE\nEND LC_CTYPE\n");
    dir.Write("loop_A", "LC_ADDRESS\ncopy \"loop_B\"\nEND LC_ADDRESS\n");
    dir.Write("loop_B", "LC_ADDRESS\ncopy \"loop_A\"\nEND LC_ADDRESS\n");
    dir.Write("bad_copy", "LC_ADDRESS\ncopy \"../escape\"\nEND LC_ADDRESS\n");
    // A copy names a file of the folder, never one below it, whatever the separator.
    dir.Write("sub/inner", "LC_ADDRESS\ncountry_ab2 \"XX\"\nEND LC_ADDRESS\n");
    dir.Write("below", "LC_ADDRESS\ncopy \"sub\\inner\"\nEND LC_ADDRESS\n");
#if !defined(_WIN32)
    // A copy of something that is no file is left out, and opening it must not block.
    ASSERT_EQ(::mkfifo((dir.str() + "pipe").c_str(), 0600), 0);
    dir.Write("pipe_copy", "LC_ADDRESS\ncopy \"pipe\"\nEND LC_ADDRESS\n");
#else
    // A copy of a device is left out, and opening it must not block.
    dir.Write("con_copy", "LC_ADDRESS\ncopy \"CON\"\nEND LC_ADDRESS\n");
#endif
    ASSERT_TRUE(platform::ListSystemLocalesIn(dir.str(), locales));
    ASSERT_EQ(locales.size(), 3u);
    EXPECT_EQ(locales[0].countryCode, "IT"); // fur_IT
    EXPECT_TRUE(locales[0].hasCountryName);
    EXPECT_EQ(locales[1].countryCode, "IT");
    EXPECT_EQ(locales[2].countryCode, "FR");
    EXPECT_FALSE(locales[2].hasCountryName);
}

TEST(SystemLocales, TheSystemListHasCodes)
{
    std::vector<platform::SystemLocale> locales;
    if (!platform::ListSystemLocales(locales))
        GTEST_SKIP() << "no locale definitions on this system";
    for (const platform::SystemLocale& locale : locales)
        EXPECT_FALSE(locale.countryCode.empty());
}
