/*
 * Checks how command lines are split and joined, how URLs and programs are recognised, and how
 * child processes are started and waited for. Starts go through the service that Processes()
 * returns, and the children are real, so exit codes come from actual processes. On POSIX, sh and a
 * scratch folder at the front of PATH serve to check argument passing and the browser query; on
 * Windows the tests of those names skip all or part of their checks. The last test swaps in
 * recording services and checks that the system's one returns.
 */
#include "platform/process.h"

#include "platform/known-folders.h"

#include "tests/support/short-program.h"
#include "tests/support/temp-dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{
using Args = std::vector<std::wstring>;

// The first option asks Run to wait, without which code comes back empty. A true result means the
// program started, whatever its exit code.
bool RunAndWait(const std::wstring& program, const Args& args, std::optional<int>& code)
{
    return platform::Processes().Run(program, args, platform::RunOptions{true, true}, &code);
}
} // namespace

TEST(PlatformProcess, SplitsByTheWindowsRules)
{
    // Blank text gives no argument at all, while a bare pair of quotes gives one empty argument,
    // so the expected lists {} and {L""} are different results.
    struct Case
    {
        const wchar_t* text;
        Args args;
    } cases[] = {
        {L"", {}},
        {L" \t ", {}},
        {L"a  b\tc ", {L"a", L"b", L"c"}},
        {L"\"a b\" c", {L"a b", L"c"}},
        {L"ab\"c d\"e", {L"abc de"}},
        {L"\"\"", {L""}},
        {L"a \"\" b", {L"a", L"", L"b"}},
        {L"C:\\dir\\file", {L"C:\\dir\\file"}},             // backslashes before no quote stay
        {L"a\\\"b", {L"a\"b"}},                             // an odd run escapes the quote
        {L"a\\\\\"b c\"", {L"a\\b c"}},                     // an even run halves, the quote groups
        {L"\"C:\\dir\\\\\" next", {L"C:\\dir\\", L"next"}}, // a folder's final '\' inside quotes
        {L"\"a\"\"b\"", {L"a\"b"}},                         // two quotes inside quotes are one
        {L"\"unclosed arg", {L"unclosed arg"}},
        {L"--url=\"file:///C:/A B/x.html\"", {L"--url=file:///C:/A B/x.html"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SplitCommandLine(c.text), c.args) << testing::PrintToString(std::wstring(c.text));
}

TEST(PlatformProcess, JoinedArgumentsSplitBack)
{
    // Each list holds what joining must protect: blanks, empty arguments, quotes and trailing
    // backslashes. If an argument gets quotes around it, its final backslashes must be doubled, or
    // splitting would read the closing quote as escaped.
    const Args cases[] = {
        {L"plain", L"two words", L""},
        {L"tab\there", L"quote\"inside", L"\"", L"\"\""},
        {L"C:\\folder\\", L"\\\\server\\share\\", L"trail\\\\"},
        {L"back\\\"quote", L"\\", L"new\nline"},
    };
    for (const Args& args : cases)
        EXPECT_EQ(platform::SplitCommandLine(platform::JoinCommandLine(args)), args);
    // The round trip would also hold if everything were quoted, so this pins the exact text: a
    // stays bare and b c gets quotes.
    EXPECT_EQ(platform::JoinCommandLine({L"a", L"b c"}), L"a \"b c\"");
}

TEST(PlatformProcess, Urls)
{
    for (const wchar_t* url : {L"https://example.org/", L"file:///opt/a.html", L"mailto:a@b", L"svn+ssh://h/r"})
        EXPECT_TRUE(platform::IsUrl(url)) << testing::PrintToString(std::wstring(url));
    // One letter before the colon is a drive, a scheme cannot start with a digit or be empty, and
    // a slash before the colon makes the text a path.
    for (const wchar_t* no :
         {L"C:\\a.txt", L"c:/a", L"/usr/share/doc", L"relative/a:b", L"1abc:x", L":x", L"", L"http"})
        EXPECT_FALSE(platform::IsUrl(no)) << testing::PrintToString(std::wstring(no));
}

TEST(PlatformProcess, RunWaitsAndGivesTheExitCode)
{
    // A non-zero code is needed beside 0, which a result that was merely zeroed would match too.
    for (int expected : {0, 3})
    {
        const testsupport::ShortProgram p = testsupport::ExitsWith(expected);
        std::optional<int> code;
        ASSERT_TRUE(RunAndWait(p.program, p.args, code));
        EXPECT_EQ(code, expected);
    }
    // Not waited for: started, and no code.
    const testsupport::ShortProgram p = testsupport::ExitsWith(0);
    // Starts with a value so that the check below sees Run clear it, not just leave an empty
    // optional alone.
    std::optional<int> code = 5;
    EXPECT_TRUE(platform::Processes().Run(p.program, p.args, platform::RunOptions{false, true}, &code));
    EXPECT_FALSE(code.has_value());
}

TEST(PlatformProcess, WhatCannotStartFails)
{
    testsupport::TempDir dir;
    const std::wstring document = dir.Write("notes.txt", "not a program").wstring();
    EXPECT_FALSE(platform::IsProgram(document));
    // A folder usually carries execute bits on POSIX, where they mean search, so the bits alone
    // must not make it a program.
    EXPECT_FALSE(platform::IsProgram(dir.wstr()));
    EXPECT_FALSE(platform::IsProgram(dir.wstr() + L"missing"));
    for (bool wait : {true, false})
    {
        // The detached start reports a failed start too, not only the waited one.
        for (const std::wstring& program :
             {document, dir.wstr() + L"missing", std::wstring(L"no-such-program-anywhere"), std::wstring()})
            EXPECT_FALSE(platform::Processes().Run(program, {}, platform::RunOptions{wait, true}, nullptr))
                << testing::PrintToString(program) << " wait " << wait;
        const testsupport::ShortProgram p = testsupport::ExitsWith(0);
        // The explicit length 3 keeps the null inside the string. Passed on as null-terminated
        // text the argument would arrive as just b, so Run must refuse the start although the
        // program itself is fine.
        EXPECT_FALSE(platform::Processes().Run(p.program, {L"a", std::wstring(L"b\0c", 3)},
                                               platform::RunOptions{wait, true}, nullptr));
    }
}

#if defined(_WIN32)
TEST(PlatformProcess, CommandScriptsAreNeverStarted)
{
    testsupport::TempDir dir;
    for (const char* name : {"tool.bat", "tool.CMD"})
    {
        const std::wstring script = dir.Write(name, "@exit 0\r\n").wstring();
        EXPECT_FALSE(platform::IsProgram(script));
        // Batch files are run by cmd.exe, which takes & as a command separator, so calc could
        // become a command of its own instead of an argument.
        EXPECT_FALSE(platform::Processes().Run(script, {L"&", L"calc"}, platform::RunOptions{true, true}, nullptr));
    }
}

TEST(PlatformProcess, ArgumentsArriveAsGivenWithoutAShell)
{
    GTEST_SKIP() << "no program every Windows has writes its arguments back; the round trip of the command-line "
                    "rules stands for it";
}

TEST(PlatformProcess, ProgramsByPermission)
{
    EXPECT_TRUE(platform::IsProgram(platform::ExecutablePath()));
    GTEST_SKIP() << "Windows knows programs by their extension, not by a permission bit";
}

TEST(PlatformProcess, BrowserCommand)
{
    GTEST_SKIP() << "the http association belongs to the user's registry, which a test does not change";
}
#else
TEST(PlatformProcess, ArgumentsArriveAsGivenWithoutAShell)
{
    testsupport::TempDir dir;
    const std::wstring out = dir.wstr() + L"out";
    const std::wstring text = L"a b\"c\\d $HOME `x` ; *";
    std::optional<int> code;
    // After -c and its script, sh takes the next argument as $0, so text is $1 and out is $2. The
    // quoted "$1" is not expanded again; a shell between Run and sh would already have replaced
    // $HOME and the backticks.
    ASSERT_TRUE(RunAndWait(L"sh", {L"-c", L"printf %s \"$1\" > \"$2\"", L"sh", text, out}, code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dir.Read("out"), "a b\"c\\d $HOME `x` ; *");
    // $# leaves out $0, so the three last arguments give 3. Dropping the empty ones would give 1,
    // and splitting two words would give 4.
    ASSERT_TRUE(RunAndWait(L"sh", {L"-c", L"exit $#", L"sh", L"", L"two words", L""}, code));
    EXPECT_EQ(code, 3);
}

TEST(PlatformProcess, ProgramsByPermission)
{
    testsupport::TempDir dir;
    const auto script = dir.Write("tool", "#!/bin/sh\nexit 7\n");
    EXPECT_FALSE(platform::IsProgram(script.wstring()));
    std::filesystem::permissions(script, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    EXPECT_TRUE(platform::IsProgram(script.wstring()));
    std::optional<int> code;
    ASSERT_TRUE(RunAndWait(script.wstring(), {}, code));
    EXPECT_EQ(code, 7);
}

// Puts a folder of the test's own in front of the search path, and $BROWSER aside.
class SearchPath
{
public:
    explicit SearchPath(const std::string& folder)
    {
        Save("PATH", path_);
        Save("BROWSER", browser_);
        // The folder comes first so that its tools are found before installed ones of the same
        // name. path_ must already be saved here, as the new value is built from it.
        setenv("PATH", (folder + ":" + path_.value_or("/bin:/usr/bin")).c_str(), 1);
        unsetenv("BROWSER");
    }
    ~SearchPath()
    {
        Restore("PATH", path_);
        Restore("BROWSER", browser_);
    }

private:
    // Leaves out empty when the variable is not set, which lets Restore tell an unset variable
    // from one set to an empty string.
    static void Save(const char* name, std::optional<std::string>& out)
    {
        if (const char* v = std::getenv(name))
            out = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& v)
    {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }
    std::optional<std::string> path_, browser_;
};

TEST(PlatformProcess, BrowserCommand)
{
    testsupport::TempDir dir;
    // Declared after dir, so it is destroyed first and PATH is restored before the folder goes.
    SearchPath path(dir.str());
    auto tool = [&](const std::string& body) {
        const auto p = dir.Write("xdg-settings", "#!/bin/sh\n" + body);
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    };
    // Answers only when asked for exactly get default-web-browser. The newline echo adds must not
    // reach the result.
    tool("[ \"$1 $2\" = 'get default-web-browser' ] && echo Firefox-ESR.desktop\n");
    EXPECT_EQ(platform::Processes().BrowserCommand(), L"Firefox-ESR.desktop");
    // Output of a tool that exits with an error is dropped, even though it printed something.
    tool("echo partial; exit 2\n");
    EXPECT_EQ(platform::Processes().BrowserCommand(), L"");
    // The tool still fails here, so the answer must come from the variable, arguments included.
    // SearchPath puts the old value back.
    setenv("BROWSER", "/opt/Chrome/chrome --incognito", 1);
    EXPECT_EQ(platform::Processes().BrowserCommand(), L"/opt/Chrome/chrome --incognito");
}
#endif

TEST(PlatformProcess, ReplacedServiceGetsTheCalls)
{
    struct Recorder : platform::ProcessService
    {
        bool Run(const std::wstring& program, const Args&, const platform::RunOptions&, std::optional<int>*) override
        {
            calls.push_back(L"run " + program);
            return true;
        }
        bool Open(const std::wstring& item) override
        {
            calls.push_back(L"open " + item);
            return true;
        }
        bool ShowItems(const std::wstring& folder, const Args&) override
        {
            calls.push_back(L"show " + folder);
            return true;
        }
        std::wstring BrowserCommand() override { return L"recorded"; }
        std::vector<std::wstring> calls;
    } outer, inner;
    {
        platform::ScopedProcessService a(outer);
        {
            // The innermost scope gets the calls, and its end hands them back to outer: x reaches
            // only inner, y only outer.
            platform::ScopedProcessService b(inner);
            platform::Processes().Open(L"x");
        }
        platform::Processes().Run(L"y", {}, {}, nullptr);
        EXPECT_EQ(platform::Processes().BrowserCommand(), L"recorded");
    }
    EXPECT_EQ(inner.calls, (Args{L"open x"}));
    EXPECT_EQ(outer.calls, (Args{L"run y"}));
    EXPECT_EQ(dynamic_cast<Recorder*>(&platform::Processes()), nullptr); // the system's again
}
