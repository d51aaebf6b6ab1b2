// The Win32 layer's decisions that need no desktop: which button flag a primary press is,
// the double-click as one request, which events are this program's own, when the user's
// desktop counts as shown, when a window is beyond the reach of this program's presses, and
// when a process opened by a listed id is the one listed.
#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/win32/input.h"
#include "platform/win32/processes.h"
#include "platform/win32/screen.h"

namespace {

using platform::win32::doubleClickEntries;
using platform::win32::isTheUsersDesktop;
using platform::win32::mouseEntry;
using platform::win32::primaryButtonFlag;

TEST(PrimaryButtonFlag, IsThePhysicalRightButtonWhileTheButtonsAreSwapped) {
    struct Case {
        bool swapped;
        bool down;
        DWORD flag;
    };
    const Case cases[] = {
        {false, true, MOUSEEVENTF_LEFTDOWN},
        {false, false, MOUSEEVENTF_LEFTUP},
        {true, true, MOUSEEVENTF_RIGHTDOWN},
        {true, false, MOUSEEVENTF_RIGHTUP},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(primaryButtonFlag(c.swapped, c.down), c.flag) << "swapped " << c.swapped << ", down " << c.down;
    }
}

TEST(DoubleClickEntries, AreFourPressesAndReleasesAtThePointTheSecondPairAGapLater) {
    const platform::ScreenArea desktop{-1920, 0, 3840, 1080};  // a monitor left of the primary
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "not swapped");
        const auto entries = doubleClickEntries(680, 350, swapped, 5000, desktop);
        const DWORD down = swapped ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
        const DWORD up = swapped ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
        const DWORD at = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
        const DWORD flags[] = {at | down, at | up, at | down, at | up};
        const DWORD times[] = {5000, 5000, 5003, 5003};
        const INPUT single = mouseEntry(680, 350, down, desktop);
        ASSERT_EQ(entries.size(), 4u);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(entries[i].type, static_cast<DWORD>(INPUT_MOUSE));
            EXPECT_EQ(entries[i].mi.dwFlags, flags[i]);
            EXPECT_EQ(entries[i].mi.time, times[i]);
            EXPECT_EQ(entries[i].mi.dwExtraInfo, platform::win32::kOwnInputMark);
            // Every entry puts the pointer at the point: (680 + 1920) of 3840, 350 of 1080,
            // aimed at the pixel's centre in 65536ths.
            EXPECT_EQ(entries[i].mi.dx, single.mi.dx);
            EXPECT_EQ(entries[i].mi.dy, single.mi.dy);
            EXPECT_EQ(entries[i].mi.dx, (2LL * 2600 + 1) * 65536 / (2 * 3840));
            EXPECT_EQ(entries[i].mi.dy, (2LL * 350 + 1) * 65536 / (2 * 1080));
        }
    }
    EXPECT_EQ(platform::kDoubleClickGapSeconds, 0.003);
}

// The listener takes every click but this program's own: an injected one of another program
// (a remote-support tool, a VNC server) too.
TEST(IsOwnInput, IsAnInjectedEventThatCarriesThisProgramsMark) {
    using platform::win32::isOwnInput;
    using platform::win32::kOwnInputMark;
    struct Case {
        const char* what;
        DWORD flags;
        ULONG_PTR extraInfo;
        bool own;
    };
    const Case cases[] = {
        {"the mouse", 0, 0, false},
        {"another program's SendInput", LLMHF_INJECTED, 0, false},
        {"another program's SendInput with extra information", LLMHF_INJECTED, 0x12345678, false},
        {"pen or touch input", LLMHF_INJECTED, 0xFF515700, false},
        {"this program's", LLMHF_INJECTED, kOwnInputMark, true},
        {"this program's from a lower integrity level", LLMHF_INJECTED | LLMHF_LOWER_IL_INJECTED, kOwnInputMark, true},
        {"a device's event that happens to carry the value", 0, kOwnInputMark, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isOwnInput(c.flags, c.extraInfo), c.own) << c.what;
}

// A process opened by the id of a listing counts only when its image has the name listed and it
// was made before the listing: an id reused in between is another program's, or a newer one.
TEST(IsTheListedProcess, HasTheListedNameAndWasMadeBeforeTheListing) {
    using platform::win32::isTheListedProcess;
    struct Case {
        const char* what;
        std::wstring listed;
        std::wstring image;
        double created;
        bool same;
    };
    const double listedAt = 1'800'000'000.5;
    const Case cases[] = {
        {"the process listed", L"Clerivo.exe", L"C:\\Users\\Zo\u00EB\\Clerivo\\Clerivo.exe", listedAt - 60, true},
        {"made the moment the listing was taken", L"Clerivo.exe", L"C:\\Clerivo\\Clerivo.exe", listedAt, true},
        {"the name in other capitals", L"CLERIVO.EXE", L"C:\\Clerivo\\clerivo.exe", listedAt - 1, true},
        {"its id reused by another program", L"Clerivo.exe", L"C:\\Windows\\notepad.exe", listedAt - 1, false},
        {"its id reused by a newer Clerivo", L"Clerivo.exe", L"C:\\Clerivo\\Clerivo.exe", listedAt + 0.001, false},
        {"a name that only ends the same", L"Clerivo.exe", L"C:\\x\\MyClerivo.exe", listedAt - 1, false},
        {"no image path to read", L"Clerivo.exe", L"", listedAt - 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isTheListedProcess(c.listed, c.image, c.created, listedAt), c.same) << c.what;
}

TEST(IsTheUsersDesktop, IsTheThreadsOwnDesktopTakingInputInAConnectedSession) {
    struct Case {
        const char* what;
        std::optional<std::wstring> input;
        std::wstring thread;
        std::optional<WTS_CONNECTSTATE_CLASS> session;
        bool shown;
    };
    const Case cases[] = {
        {"the usual desktop", L"Default", L"Default", WTSActive, true},
        {"a desktop of another name", L"Agent", L"Agent", WTSActive, true},
        {"the same name in other capitals", L"agent", L"AGENT", WTSActive, true},
        {"the session's state unknown", L"Default", L"Default", std::nullopt, true},
        {"the secure desktop (UAC)", L"Winlogon", L"Default", WTSActive, false},
        {"a desktop switcher showing another", L"Desktop2", L"Default", WTSActive, false},
        {"Default shown, this program on another", L"Default", L"Agent", WTSActive, false},
        {"locked: no input desktop to open", std::nullopt, L"Default", WTSActive, false},
        {"a disconnected remote session", L"Default", L"Default", WTSDisconnected, false},
        {"a session connecting", L"Default", L"Default", WTSConnectQuery, false},
        {"a session being reset", L"Default", L"Default", WTSReset, false},
        {"no name for this program's desktop", L"Default", L"", WTSActive, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isTheUsersDesktop(c.input, c.thread, c.session), c.shown) << c.what;
}

TEST(UnreachableReason, NamesAProgramOfAHigherIntegrityLevelOnly) {
    using platform::win32::unreachableReason;
    EXPECT_EQ(unreachableReason(SECURITY_MANDATORY_HIGH_RID, SECURITY_MANDATORY_MEDIUM_RID, "chrome.exe (PID 7)"),
              "chrome.exe (PID 7) runs at the high (administrator) integrity level, Clerivo at the medium one");
    EXPECT_EQ(unreachableReason(SECURITY_MANDATORY_SYSTEM_RID, SECURITY_MANDATORY_HIGH_RID, "x.exe"),
              "x.exe runs at the system integrity level, Clerivo at the high (administrator) one");
    EXPECT_EQ(unreachableReason(SECURITY_MANDATORY_MEDIUM_RID, SECURITY_MANDATORY_MEDIUM_RID, "chrome.exe"), "");
    EXPECT_EQ(unreachableReason(SECURITY_MANDATORY_MEDIUM_RID, SECURITY_MANDATORY_HIGH_RID, "chrome.exe"), "");
    EXPECT_EQ(unreachableReason(SECURITY_MANDATORY_LOW_RID, SECURITY_MANDATORY_MEDIUM_RID, "iexplore.exe"), "");
    const std::pair<DWORD, const char*> names[] = {
        {0, "untrusted"},
        {SECURITY_MANDATORY_LOW_RID, "low"},
        {SECURITY_MANDATORY_MEDIUM_RID, "medium"},
        {SECURITY_MANDATORY_MEDIUM_RID + 0x100, "medium plus"},
        {SECURITY_MANDATORY_HIGH_RID, "high (administrator)"},
        {SECURITY_MANDATORY_SYSTEM_RID, "system"},
        {SECURITY_MANDATORY_PROTECTED_PROCESS_RID, "protected process"},
    };
    for (auto [level, name] : names) EXPECT_EQ(platform::win32::integrityName(level), name) << level;
}

}  // namespace
