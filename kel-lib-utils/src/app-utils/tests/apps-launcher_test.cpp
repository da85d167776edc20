/*
 * Checks how requests to start a program, open a document or address, or show files in their
 * folder become calls of the platform's process service. A Recorder stands in for that service
 * while it exists, so the tests compare lists of calls and start nothing; the last test has no
 * Recorder and uses the real service. Targets named as failing drive the fallbacks, and a captured
 * log shows which launches leave lines. The Recorder has to exist before the code under test is
 * called.
 */
#include "kel-lib-utils/src/app-utils/apps-launcher/apps-launcher.h"

#include "kel-lib-util-func/src/files/exe_path_name.h"
#include "kel-lib-utils/src/utils/app-folders.h"
#include "platform/known-folders.h"
#include "platform/process.h"
#include "tests/support/log-capture.h"
#include "tests/support/short-program.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using Args = std::vector<std::wstring>;

// Equality covers the five fields, so an expected call without flags also states that the launch
// was neither waited for nor hidden. For "show" the target is the folder and the arguments are the
// items.
struct Call
{
    std::wstring kind; // "run", "open" or "show"
    std::wstring target;
    Args args;
    bool wait = false;
    bool hidden = false;
    bool operator==(const Call&) const = default;
};

// The test framework finds this by argument-dependent lookup, so it has to stay in the namespace
// of Call; without it a failed comparison would print raw bytes.
void PrintTo(const Call& c, std::ostream* os)
{
    *os << testing::PrintToString(c.kind + L" " + c.target) << " " << testing::PrintToString(c.args)
        << (c.wait ? " wait" : "") << (c.hidden ? " hidden" : "");
}

// Records what would have been started, and answers as told: a program in `failing` (or an
// empty one) does not start, everything else does.
class Recorder : public platform::ProcessService
{
public:
    Recorder() : scope_(*this) {}

    bool Run(const std::wstring& program, const Args& args, const platform::RunOptions& options,
             std::optional<int>*) override
    {
        // Noted before the answer is worked out, so a refused start is in the list too and a test
        // can see the attempt that led to a fallback. The exit code pointer is left unwritten.
        calls.push_back({L"run", program, args, options.wait, options.hidden});
        return !program.empty() && failing.count(program) == 0;
    }
    bool Open(const std::wstring& item) override
    {
        // Unlike an empty program in Run, an empty item succeeds here unless `failing` holds it.
        calls.push_back({L"open", item, {}});
        return failing.count(item) == 0;
    }
    bool ShowItems(const std::wstring& folder, const Args& items) override
    {
        calls.push_back({L"show", folder, items});
        return failing.count(folder) == 0;
    }
    std::wstring BrowserCommand() override { return browser; }

    std::vector<Call> calls;
    std::set<std::wstring> failing;
    std::wstring browser;

private:
    // Declared last, so it is built after the lists and destroyed before them: the object is not
    // in service while it has nowhere to record a call.
    platform::ScopedProcessService scope_;
};

Call RunCall(const std::wstring& program, Args args, bool wait = false, bool hidden = false)
{
    return {L"run", program, std::move(args), wait, hidden};
}
Call OpenCall(const std::wstring& item) { return {L"open", item, {}}; }
Call ShowCall(const std::wstring& folder, Args items) { return {L"show", folder, std::move(items)}; }

// Comparing with this value says nothing about the form of the address; the end of the manual page
// test checks that separately.
std::wstring ManualUrl(const wchar_t* page) { return CAppFolders::GetInstance().GetManualUrl(page); }

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); } // ASCII texts only
} // namespace

TEST(AppsLauncher, ProgramsRunAndEverythingElseOpens)
{
    testsupport::TempDir dir;
    const std::wstring document = dir.Write("notes.txt", "text").wstring();
    const std::wstring exe = platform::ExecutablePath();
    struct Case
    {
        std::wstring item, parameters;
        Call call;
    } cases[] = {
        // Parameter texts split as a Windows program would read them; no shell sees them.
        {L"tool", L"-v \"two words\" C:\\dir\\ a\\\"b", RunCall(L"tool", {L"-v", L"two words", L"C:\\dir\\", L"a\"b"})},
        {L"tool", L"$(rm -rf ~); `x` | y", RunCall(L"tool", {L"$(rm", L"-rf", L"~);", L"`x`", L"|", L"y"})},
        {exe, L"", RunCall(exe, {})},
        {exe, L"--x", RunCall(exe, {L"--x"})},
        {dir.wstr() + L"missing/tool", L"", RunCall(dir.wstr() + L"missing/tool", {})},
        {document, L"", OpenCall(document)},
        {document, L"--ignored", OpenCall(document)}, // as the shell does with a document
        {dir.wstr(), L"", OpenCall(dir.wstr())},
        {L"https://example.org/a b?c=\"d\"", L"", OpenCall(L"https://example.org/a b?c=\"d\"")},
        {L"mailto:someone@example.org", L"x", OpenCall(L"mailto:someone@example.org")},
    };
    for (const Case& c : cases)
    {
        // A new Recorder per case starts with an empty list, so the comparison also proves that
        // there was exactly one call.
        Recorder r;
        EXPECT_TRUE(LaunchApplication(c.item, c.parameters)) << Narrow(c.item);
        EXPECT_EQ(r.calls, std::vector<Call>{c.call}) << Narrow(c.item);
    }
}

TEST(AppsLauncher, LogLinesOfALaunch)
{
    Recorder r;
    r.failing = {L"broken"};
    testsupport::LogCapture log;
    EXPECT_TRUE(LaunchApplicationDefaultVerb(L"good", L""));
    EXPECT_FALSE(LaunchApplication(L"broken", L"x"));
    EXPECT_FALSE(ShellOpenIfNotEmpty(L"")); // no call, no line
    EXPECT_FALSE(ShellOpen(L""));           // tried, and logged
    const std::string text = log.Finish();
    for (const char* line : {"Launching good", "Launched good", "Launching broken", "Can't launch broken"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("Launched broken"), std::string::npos);
    // None of the calls above uses this name, so its presence shows that the other entry points do
    // their launch through that function.
    EXPECT_NE(text.find("LanciaApplicazioneFullSign"), std::string::npos);
    // Three launches leave a start line: good, broken and the empty text given to ShellOpen. The
    // search is case-sensitive, so "Can't launch" does not count.
    size_t launching = 0;
    for (size_t at = text.find("Launching"); at != std::string::npos; at = text.find("Launching", at + 1))
        ++launching;
    EXPECT_EQ(launching, 3u);
    // The empty text arrives as a program without a name, not as an item to open, and the Recorder
    // refuses it.
    EXPECT_EQ(r.calls, (std::vector<Call>{RunCall(L"good", {}), RunCall(L"broken", {L"x"}), RunCall(L"", {})}));
}

TEST(AppsLauncher, VerbsAndShowCommands)
{
    // The cast gives the list one element type; a plain nullptr among string literals would not
    // let it be deduced.
    for (const wchar_t* verb : {static_cast<const wchar_t*>(nullptr), L"", L"open", L"OPEN", L"Open"})
    {
        Recorder r;
        EXPECT_TRUE(LanciaApplicazioneFullSign(L"tool", L"a", verb, kShowNormal));
        EXPECT_EQ(r.calls, std::vector<Call>{RunCall(L"tool", {L"a"})});
    }
    // What nothing here can carry out is refused, not done as "open".
    for (const wchar_t* verb : {L"print", L"runas", L"edit", L"opened", L"ope"})
    {
        // "opened" and "ope" show that the verb is compared whole and not by its beginning. A
        // refused verb makes no call but still leaves the failure line.
        Recorder r;
        testsupport::LogCapture log;
        EXPECT_FALSE(LanciaApplicazioneFullSign(L"tool", L"a", verb, kShowNormal));
        EXPECT_TRUE(r.calls.empty());
        EXPECT_NE(log.Finish().find("Can't launch tool"), std::string::npos);
    }
    Recorder r;
    EXPECT_TRUE(LanciaApplicazioneFullSign(L"tool", L"", L"open", kShowHidden));
    EXPECT_TRUE(LanciaApplicazioneFullSign(L"tool", L"", L"open", kShowShow));
    EXPECT_EQ(r.calls, (std::vector<Call>{RunCall(L"tool", {}, false, true), RunCall(L"tool", {}, false, false)}));
}

TEST(AppsLauncher, RunProgramAndTheExeFolder)
{
    Recorder r;
    r.failing = {L"broken"};
    testsupport::LogCapture log;
    // The last argument says whether to wait. The window is hidden either way, unlike with
    // LaunchFromExeFolder below.
    EXPECT_TRUE(RunProgram(L"tool", L"\"a b\" c", true));
    EXPECT_TRUE(RunProgram(L"tool", L"", false));
    EXPECT_FALSE(RunProgram(L"broken", L"", true));
    // The log is read before LaunchFromExeFolder runs, so lines from that call cannot upset this
    // check.
    EXPECT_EQ(log.Finish().find("Launch"), std::string::npos); // RunProgram writes no lines
    const std::wstring tool = CExePathName::GetInstance().GetExeFolderSlashW() + L"bin/tool";
    EXPECT_TRUE(LaunchFromExeFolder(L"bin/tool", L"-x"));
    EXPECT_EQ(r.calls,
              (std::vector<Call>{RunCall(L"tool", {L"a b", L"c"}, true, true), RunCall(L"tool", {}, false, true),
                                 RunCall(L"broken", {}, true, true), RunCall(tool, {L"-x"})}));
}

TEST(AppsLauncher, ManualPageInTheBrowserTheDesktopNames)
{
    const std::wstring page = ManualUrl(L"laps.html");
    const std::wstring index = ManualUrl(L"index.html");
    // The command text is only searched, without regard to case, for three known program names;
    // its path and switches are not used, and the program is run by its bare name with the page as
    // the one argument. The names are tried in a fixed order, whatever their order in the text, up
    // to the first that starts. If none is found or none starts, the index page is opened and that
    // outcome is the result.
    struct Case
    {
        const wchar_t* command;
        std::set<std::wstring> failing;
        std::vector<Call> calls;
        bool ok;
    } cases[] = {
        {L"\"C:\\Program Files\\Mozilla Firefox\\FIREFOX.EXE\" -osint -url \"%1\"",
         {},
         {RunCall(L"firefox", {page})},
         true},
        {L"\"C:\\Program Files\\Google\\Chrome\\Application\\CHROME.exe\" -- \"%1\"",
         {},
         {RunCall(L"chrome", {page})},
         true},
        {L"google-Chrome.desktop", {}, {RunCall(L"chrome", {page})}, true},
        {L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\MSEdge.exe --single-argument %1",
         {},
         {RunCall(L"msedge", {page})},
         true},
        // Each named browser in turn, then the index page (not the asked one) with the opener.
        {L"firefox chrome msedge", {L"firefox"}, {RunCall(L"firefox", {page}), RunCall(L"chrome", {page})}, true},
        {L"MSEDGE firefox chrome",
         {L"firefox", L"chrome", L"msedge"},
         {RunCall(L"firefox", {page}), RunCall(L"chrome", {page}), RunCall(L"msedge", {page}), OpenCall(index)},
         true},
        {L"opera.desktop", {}, {OpenCall(index)}, true},
        {L"", {}, {OpenCall(index)}, true},
        {L"", {index}, {OpenCall(index)}, false},
    };
    for (const Case& c : cases)
    {
        Recorder r;
        r.browser = c.command;
        r.failing = c.failing;
        // The number is the length of the page name: the first 9 characters are "laps.html" and
        // the rest must not reach the address.
        EXPECT_EQ(OpenManualPage(L"laps.htmlIGNORED", 9), c.ok) << Narrow(c.command);
        EXPECT_EQ(r.calls, c.calls) << Narrow(c.command);
    }
    // Root folders from the file-system root give the URL its three slashes, not four.
    EXPECT_EQ(page.rfind(L"file:///", 0), 0u);
    EXPECT_EQ(page.find(L"file:////"), std::wstring::npos);
    // 26 is the length of the expected ending, so the part that depends on the root folder stays
    // out of the comparison.
    EXPECT_EQ(page.substr(page.size() - 26), L"Docs/Manual/html/laps.html");
}

TEST(AppsLauncher, ManualPageLogLines)
{
    Recorder r;
    r.browser = L"firefox chrome";
    r.failing = {L"firefox", L"chrome"};
    testsupport::LogCapture log;
    // The result is true although both browsers fail, because the index page opens.
    EXPECT_TRUE(OpenManualPage(L"a.html", 6));
    const std::string text = log.Finish();
    const std::string index = Narrow(ManualUrl(L"index.html"));
    const std::string lines[] = {"Launching firefox",   "Can't launch firefox", "Launching chrome",
                                 "Can't launch chrome", "Launching " + index,   "Launched " + index};
    // Checks that the lines are there, not their order.
    for (const std::string& line : lines)
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(AppsLauncher, ShowInFolder)
{
    testsupport::TempDir dir;
    const std::wstring folder = dir.path().wstring();
    const std::wstring file = dir.Write("run.tlm", "x").wstring();
    // Keeps the slash: "a/b.tlm" gives "a/". Without a slash npos + 1 is 0 and the result is
    // empty.
    auto parentOf = [](const std::wstring& path) { return path.substr(0, path.find_last_of(L"/\\") + 1); };
    Recorder r;
    EXPECT_TRUE(ShowInFolder(file));
    // The trailing slashes have to go before the parent is looked for, or the folder would be
    // taken for its own parent. The item expected below is the path without them.
    EXPECT_TRUE(ShowInFolder(folder + L"//")); // a folder is shown in its parent
    // A missing or empty path is refused before the service is asked, so the list below holds two
    // calls and not four.
    EXPECT_FALSE(ShowInFolder(folder + L"/missing.tlm"));
    EXPECT_FALSE(ShowInFolder(L""));
    EXPECT_EQ(r.calls, (std::vector<Call>{ShowCall(parentOf(file), {file}), ShowCall(parentOf(folder), {folder})}));
}

TEST(AppsLauncher, ShowFilesInFolders)
{
    testsupport::TempDir a, b;
    Recorder r;
    EXPECT_TRUE(ShowFilesInFolders({}));
    EXPECT_TRUE(r.calls.empty());
    // A folder with no names still gets its call, and the folder text is put straight before each
    // name, so it has to end in a slash.
    EXPECT_TRUE(ShowFilesInFolders({{a.wstr(), {L"x.tlm", L"y.tlm"}}, {b.wstr(), {}}}));
    // The missing folder makes no call and turns the result false, but the other folder is still
    // shown.
    EXPECT_FALSE(ShowFilesInFolders({{a.wstr() + L"missing/", {L"x.tlm"}}, {b.wstr(), {L"z.tlm"}}}));
    r.failing = {a.wstr()};
    EXPECT_FALSE(ShowFilesInFolders({{a.wstr(), {L"x.tlm"}}, {b.wstr(), {L"z.tlm"}}}));
    // The map sorts by folder text and the names of temporary folders are not known beforehand, so
    // the position of each call is worked out here.
    const std::wstring first = std::min(a.wstr(), b.wstr());
    // Two calls come from the first list, one from the second and two from the third, where the
    // refusal for one folder does not keep the other from being tried.
    ASSERT_EQ(r.calls.size(), 5u);
    EXPECT_EQ(r.calls[0].target, first); // in the map's order
    EXPECT_EQ(r.calls[a.wstr() == first ? 0 : 1], ShowCall(a.wstr(), {a.wstr() + L"x.tlm", a.wstr() + L"y.tlm"}));
    EXPECT_EQ(r.calls[2], ShowCall(b.wstr(), {b.wstr() + L"z.tlm"}));
}

// The one test that starts something: a program that ends at once, waited for and not.
TEST(AppsLauncher, RunProgramStartsARealProgram)
{
    // The exit code is not 0 on purpose: the result tells whether the program started, so it is
    // true for a program that ends with 3, even when waited for.
    const testsupport::ShortProgram p = testsupport::ExitsWith(3);
    EXPECT_TRUE(RunProgram(p.program, p.parameters, true));
    EXPECT_TRUE(RunProgram(p.program, p.parameters, false));
    EXPECT_FALSE(RunProgram(L"no-such-program-anywhere", p.parameters, true));
}
