// The Win32 adapters on a Windows desktop (Wine's, in the test command). Besides the tests,
// the program has modes that tests/win32/wine_test.py drives from outside:
//   idle      waits a minute (an older copy for the sweep to end)
//   listen    prints every mouse button event the listener sees; answers each right press
//             with a dismissal of its own input, as the setup does; stops at a click near (0, 0)
//   sweep     runs the instance sweep for this program's own name, then a restart
// and, started by a restart with RESTART_REPORT set, it reports its argument and ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/instance_sweep.h"
#include "app/monitor.h"
#include "app/self_restart.h"
#include "calibration/shell.h"
#include "calibration/store.h"
#include "environment.h"
#include "fakes.h"
#include "platform/std_services.h"
#include "platform/win32/input.h"
#include "platform/win32/mouse_listener.h"
#include "platform/win32/processes.h"
#include "platform/win32/screen.h"
#include "platform/win32/system.h"
#include "storage/storage.h"

namespace {

using namespace std::chrono_literals;

// A top-level window of one colour that records the mouse and key messages it gets.
class ColourWindow {
public:
    ColourWindow(COLORREF colour, int x, int y, int width, int height) : brush_(CreateSolidBrush(colour)) {
        WNDCLASSW type{};
        type.style = CS_DBLCLKS;
        type.lpfnWndProc = &ColourWindow::procedure;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"ColourWindow";
        RegisterClassW(&type);  // fails, harmlessly, for every window after the first
        // Each window paints its own colour: the class's brush would be the first window's.
        window_ = CreateWindowExW(WS_EX_TOPMOST, L"ColourWindow", L"colour", WS_POPUP | WS_VISIBLE, x, y, width, height,
                                  nullptr, nullptr, type.hInstance, brush_);
        SetForegroundWindow(window_);
        pump(500ms);
    }
    ~ColourWindow() {
        DestroyWindow(window_);
        DeleteObject(brush_);
    }

    void pump(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    // Pumps until `count` messages were recorded, or a few seconds passed.
    void pumpUntil(std::size_t count) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (messages.size() < count && std::chrono::steady_clock::now() < end) pump(10ms);
    }
    HWND handle() const { return window_; }
    static inline std::vector<UINT> messages;
    static inline std::vector<LPARAM> keyScanCodes;  // bits 16 to 23 of each WM_KEYDOWN

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_NCCREATE) {
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
        }
        if (message == WM_ERASEBKGND) {
            RECT area;
            GetClientRect(window, &area);
            FillRect(reinterpret_cast<HDC>(w), &area, reinterpret_cast<HBRUSH>(GetWindowLongPtrW(window, GWLP_USERDATA)));
            return 1;
        }
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK ||
            message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || (message == WM_KEYDOWN && w == VK_ESCAPE)) {
            messages.push_back(message);
        }
        if (message == WM_KEYDOWN) keyScanCodes.push_back((l >> 16) & 0xff);
        return DefWindowProcW(window, message, w, l);
    }
    HBRUSH brush_;
    HWND window_;
};

// Both reads at the four corner pixels of a window placed at (left, top).
void expectWindowCorners(platform::win32::Win32Screen& screen, int left, int top, int width, int height,
                         platform::Rgb colour) {
    for (auto [x, y] : {std::pair{left, top}, {left + width - 1, top}, {left, top + height - 1},
                        {left + width - 1, top + height - 1}}) {
        SCOPED_TRACE(platform::pointText(x, y));
        EXPECT_EQ(screen.readPixel(x, y), colour);
        EXPECT_EQ(screen.nextPixel(x, y), colour);
    }
}

TEST(Win32Screen, EachReadGivesThePixelAsTheScreenShowsItThen) {
    platform::win32::Win32Screen screen;
    {
        ColourWindow blue(RGB(30, 144, 255), 300, 200, 200, 120);
        expectWindowCorners(screen, 300, 200, 200, 120, {30, 144, 255});
        // Another window over it: the next read sees it, nothing is kept.
        ColourWindow green(RGB(22, 163, 74), 300, 200, 200, 120);
        expectWindowCorners(screen, 300, 200, 200, 120, {22, 163, 74});
    }
    // A point outside the virtual screen (every monitor) names itself and the screen.
    const platform::ScreenArea area{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                    GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const std::string origin = area.left == 0 && area.top == 0 ? "" : " from " + platform::pointText(area.left, area.top);
    for (auto [x, y] : {std::pair{area.left + area.width, 0}, {area.left - 1, 0}, {0, area.top + area.height}}) {
        try {
            screen.nextPixel(x, y);
            ADD_FAILURE() << "no error at " << platform::pointText(x, y);
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(error.what(), "point " + platform::pointText(x, y) + " is outside the " +
                                        std::to_string(area.width) + "x" + std::to_string(area.height) + " screen" +
                                        origin);
        }
    }
}

// A capture holds what single reads give, rows from the top, and only the part of the
// rectangle on the virtual screen.
TEST(Win32Screen, ACaptureShowsWhatReadsShowAndOnlyThePartOnTheScreen) {
    platform::win32::Win32Screen screen;
    ColourWindow blue(RGB(30, 144, 255), 300, 200, 200, 120);
    ColourWindow green(RGB(22, 163, 74), 300, 200, 100, 60);  // its top-left quarter
    const platform::Capture shot = screen.capture({280, 190, 240, 140});
    ASSERT_EQ(shot.pixels.size(), 240u * 140u);
    EXPECT_EQ(shot.at(310, 210), (platform::Rgb{22, 163, 74}));
    EXPECT_EQ(shot.at(480, 300), (platform::Rgb{30, 144, 255}));
    for (int y = shot.area.top; y < shot.area.top + shot.area.height; y += 7) {
        for (int x = shot.area.left; x < shot.area.left + shot.area.width; x += 9) {
            ASSERT_EQ(shot.at(x, y), screen.readPixel(x, y)) << platform::pointText(x, y);
        }
    }
    const platform::ScreenArea area = platform::win32::virtualScreen();
    const platform::Capture corner =
        screen.capture({area.left + area.width - 10, area.top + area.height - 5, 30, 30});
    EXPECT_EQ(corner.area.width, 10);
    EXPECT_EQ(corner.area.height, 5);
    EXPECT_EQ(corner.pixels.size(), 50u);
}

// Where the desktop has a monitor left of the primary, its pixels are at negative x.
TEST(Win32Screen, TheDesktopOfAnUnlockedSessionIsTheUsers) {
    // Wine has no lock screen or secure desktop to switch to: only the desktop as the user
    // has it can be shown here.
    EXPECT_TRUE(platform::win32::Win32Screen().showsTheUsersDesktop());
}

TEST(Win32Screen, AMonitorLeftOfThePrimaryIsReadAtNegativeCoordinates) {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    if (left >= 0) {
        GTEST_SKIP() << "this desktop has no monitor left of the primary: its screen spans "
                     << GetSystemMetrics(SM_CXVIRTUALSCREEN) << "x" << GetSystemMetrics(SM_CYVIRTUALSCREEN) << " from "
                     << platform::pointText(left, GetSystemMetrics(SM_YVIRTUALSCREEN)) << ", "
                     << GetSystemMetrics(SM_CMONITORS) << " monitor(s)";
    }
    platform::win32::Win32Screen screen;
    ColourWindow blue(RGB(30, 144, 255), left + 40, 100, 200, 120);
    RECT placed;
    GetWindowRect(blue.handle(), &placed);
    EXPECT_EQ(placed.left, left + 40);
    expectWindowCorners(screen, left + 40, 100, 200, 120, {30, 144, 255});
}

TEST(Win32Input, ADoubleClickArrivesAsADoubleClickAndEscapeAsAKey) {
    ColourWindow target(RGB(0, 200, 0), 600, 300, 160, 100);
    ColourWindow::messages.clear();
    platform::SteadyClock clock;
    platform::Services services;
    services.clock = &clock;
    platform::install(services);
    platform::win32::Win32Input input;
    input.doubleClick(680, 350);
    target.pumpUntil(4);
    EXPECT_EQ(ColourWindow::messages,
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    POINT where;
    GetCursorPos(&where);
    EXPECT_EQ(where.x, 680);
    EXPECT_EQ(where.y, 350);
    ColourWindow::messages.clear();
    ColourWindow::keyScanCodes.clear();
    input.pressEscape();
    target.pumpUntil(1);
    EXPECT_EQ(ColourWindow::messages, std::vector<UINT>{WM_KEYDOWN});
    EXPECT_EQ(ColourWindow::keyScanCodes, std::vector<LPARAM>{0x01});  // Escape's scan code
}

TEST(Win32Input, EachPressIsOneEntryThatPutsThePointerAtItsPoint) {
    const INPUT down = platform::win32::mouseAt(680, 350, MOUSEEVENTF_LEFTDOWN);
    EXPECT_EQ(down.type, static_cast<DWORD>(INPUT_MOUSE));
    EXPECT_EQ(down.mi.dwFlags,
              static_cast<DWORD>(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | MOUSEEVENTF_LEFTDOWN));
    // The pointer elsewhere (a hand on the mouse): the press still lands at its point.
    ColourWindow target(RGB(0, 200, 0), 600, 300, 160, 100);
    ColourWindow::messages.clear();
    platform::win32::Win32Input input;
    ASSERT_TRUE(SetCursorPos(20, 20));
    input.pressLeftAt(680, 350);
    input.releaseLeftAt(680, 350);
    target.pumpUntil(2);
    EXPECT_EQ(ColourWindow::messages, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    POINT where;
    GetCursorPos(&where);
    EXPECT_EQ(where.x, 680);
    EXPECT_EQ(where.y, 350);
    EXPECT_FALSE(input.buttonHeld());
}

// The primary button is asked for at every press. Wine applies no swap to injected input
// (Windows does, after SendInput), so here a window gets the very button that was sent: the
// physical right one while the buttons are swapped.
TEST(Win32Input, EveryPressAsksWhichButtonIsThePrimaryOne) {
    struct Unswap {
        ~Unswap() { SwapMouseButton(FALSE); }
    } unswap;
    ColourWindow target(RGB(0, 200, 0), 600, 300, 160, 100);
    platform::win32::Win32Input input;
    const std::pair<bool, std::vector<UINT>> cases[] = {
        {true, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {false, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    for (const auto& [swapped, messages] : cases) {
        SCOPED_TRACE(swapped ? "swapped" : "not swapped");
        SwapMouseButton(swapped);
        ASSERT_EQ(GetSystemMetrics(SM_SWAPBUTTON) != 0, swapped);
        ColourWindow::messages.clear();
        input.click(680, 350);
        target.pumpUntil(2);
        EXPECT_EQ(ColourWindow::messages, messages);
    }
}

// Nothing of this program's own is out of its reach, and a window of its own holds the
// keyboard for nobody else.
TEST(Win32Input, ItsOwnWindowIsWithinReachAndKeepsTheKeyboard) {
    ColourWindow target(RGB(0, 200, 0), 600, 300, 160, 100);
    platform::win32::Win32Input input;
    EXPECT_EQ(input.whetherPressesReach(680, 350).verdict, platform::PressReach::Verdict::Reaches);
    EXPECT_EQ(input.keyboardOwnerApartFrom(680, 350), 0u);
    EXPECT_EQ(input.giveKeyboardBack(0), platform::KeyboardBack::LeftAlone);  // nobody: nothing happens
    EXPECT_EQ(GetForegroundWindow(), target.handle());
}

// The sample dialer as another program beside this one, once it has said where its spots are.
class SampleDialer {
public:
    SampleDialer() {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        HANDLE write = nullptr;
        if (!CreatePipe(&read_, &write, &inheritable, 0)) {
            failure = "CreatePipe: error " + std::to_string(GetLastError());
            return;
        }
        SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        const std::wstring program = (std::filesystem::path(path).parent_path() / "sample_dialer.exe").wstring();
        std::wstring commandLine = L"\"" + program + L"\" steady";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = write;
        startup.hStdError = write;
        const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                            nullptr, &startup, &process_);
        const DWORD error = GetLastError();
        CloseHandle(write);
        if (!started) {
            failure = "CreateProcessW: error " + std::to_string(error) + " for " + std::filesystem::path(program).string();
            return;
        }
        // "ready marker X Y button X Y"
        std::string line;
        char c = 0;
        DWORD got = 0;
        while (ReadFile(read_, &c, 1, &got, nullptr) && got == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            int markerX, markerY;
            if (std::sscanf(line.c_str(), "ready marker %d %d button %d %d", &markerX, &markerY, &button.x, &button.y) == 4) {
                ready = true;
                return;
            }
            line.clear();
        }
        failure = "its output ended before the ready line: " + line;
    }
    ~SampleDialer() {
        if (process_.hProcess != nullptr) {
            TerminateProcess(process_.hProcess, 0);
            WaitForSingleObject(process_.hProcess, 5000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        if (read_ != nullptr) CloseHandle(read_);
    }
    bool ready = false;
    POINT button{};
    std::string failure;

private:
    HANDLE read_ = nullptr;
    PROCESS_INFORMATION process_{};
};

// The sample dialer as another program, beside a window of this program's that has the keyboard.
class Win32KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dialer.ready) << dialer.failure;
        std::this_thread::sleep_for(300ms);
        typing.emplace(RGB(30, 144, 255), 1700, 950, 100, 60);  // in front
        ASSERT_EQ(GetForegroundWindow(), typing->handle());
        services.clock = &clock;
        platform::install(services);
    }

    SampleDialer dialer;
    std::optional<ColourWindow> typing;
    platform::SteadyClock clock;
    platform::Services services;
    platform::win32::Win32Input input;
};

// Another program's window has the keyboard while the dialer is clicked: it is noted before
// the click and given the keyboard back after it, unless it was minimised in between.
TEST_F(Win32KeyboardTest, TheKeyboardGoesBackToTheWindowThatHadItBeforeTheClick) {
    // The window at the point itself keeps the keyboard anyway.
    EXPECT_EQ(input.keyboardOwnerApartFrom(1750, 980), 0u);
    const platform::WindowHandle owner = input.keyboardOwnerApartFrom(dialer.button.x, dialer.button.y);
    EXPECT_EQ(owner, reinterpret_cast<platform::WindowHandle>(typing->handle()));

    input.doubleClick(dialer.button.x, dialer.button.y);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (GetForegroundWindow() == typing->handle() && std::chrono::steady_clock::now() < end) typing->pump(20ms);
    ASSERT_NE(GetForegroundWindow(), typing->handle()) << "the click took no keyboard";
    typing->pump(500ms);  // the dialer has taken all four entries
    // Looked at right after the call: the foreground is the window given it.
    EXPECT_EQ(input.giveKeyboardBack(owner), platform::KeyboardBack::Given);
    typing->pump(200ms);
    EXPECT_EQ(GetForegroundWindow(), typing->handle());

    // Minimised since: left as it is.
    input.doubleClick(dialer.button.x, dialer.button.y);
    while (GetForegroundWindow() == typing->handle() && std::chrono::steady_clock::now() < end + 5s) typing->pump(20ms);
    typing->pump(500ms);
    ShowWindow(typing->handle(), SW_MINIMIZE);
    typing->pump(200ms);
    const HWND inFront = GetForegroundWindow();
    EXPECT_EQ(input.giveKeyboardBack(owner), platform::KeyboardBack::LeftAlone);
    typing->pump(200ms);
    EXPECT_EQ(GetForegroundWindow(), inFront);
    EXPECT_TRUE(IsIconic(typing->handle()));
}

// The wait after a click wakes when the dialer takes the foreground; the pointer is where the
// double-click put it, a point a monitor shows.
TEST_F(Win32KeyboardTest, TheKeyboardWaitWakesWhenTheDialerTakesTheForeground) {
    platform::win32::Win32Screen screen;
    EXPECT_TRUE(screen.shows(dialer.button.x, dialer.button.y));
    EXPECT_FALSE(screen.shows(GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) + 5, 10));

    // Waited for on a thread of its own, as the watch does, while this one clicks the dialer
    // 0.3 s into the wait and keeps its window going.
    // Its bound lies far past the test's patience, so that only the change can have woken it.
    std::atomic<bool> woke{false};
    const auto since = std::chrono::steady_clock::now();
    std::thread waiter([&] {
        input.waitForKeyboardChange(600);
        woke = true;
    });
    typing->pump(300ms);
    EXPECT_FALSE(woke) << "nothing changed yet";
    input.doubleClick(dialer.button.x, dialer.button.y);
    EXPECT_TRUE(input.pointerPosition() == (platform::Point{dialer.button.x, dialer.button.y}));
    while (!woke && std::chrono::steady_clock::now() < since + 60s) typing->pump(20ms);
    EXPECT_TRUE(woke) << "the wait did not wake when the dialer took the foreground";
    EXPECT_NE(GetForegroundWindow(), typing->handle());
    waiter.join();
}

// Starts a copy of this test program that only waits ("idle").
bool startIdleCopy(PROCESS_INFORMATION& child) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring commandLine = std::wstring(L"\"") + path + L"\" idle";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
}

TEST(Win32Processes, ListsThisProcessAndEndsAnotherWithExitCode9) {
    platform::win32::Win32Processes processes;
    const auto listed = processes.list({});
    auto self = std::find_if(listed.begin(), listed.end(),
                             [](const auto& p) { return p.pid == static_cast<std::int64_t>(GetCurrentProcessId()); });
    ASSERT_NE(self, listed.end());
    EXPECT_EQ(self->name, "win32_adapter_tests.exe");
    EXPECT_EQ(processes.thisProcess().pid, static_cast<std::int64_t>(GetCurrentProcessId()));
    EXPECT_EQ(processes.thisProcess().fileName, "win32_adapter_tests.exe");
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(self->startTime, now, 600);

    PROCESS_INFORMATION child{};
    ASSERT_TRUE(startIdleCopy(child));
    // Only a process of the last listing is ended, through the handle it was listed with.
    try {
        processes.kill(child.dwProcessId, 9);
        FAIL() << "ended a process that was not listed";
    } catch (const platform::KillError& error) {
        EXPECT_EQ(error.reason, platform::KillError::Reason::Other) << error.what();
    }
    const auto again = processes.list([](const std::string& name) { return name == "win32_adapter_tests.exe"; });
    ASSERT_TRUE(std::any_of(again.begin(), again.end(),
                            [&](const auto& p) { return p.pid == static_cast<std::int64_t>(child.dwProcessId); }));
    processes.kill(child.dwProcessId, 9);
    WaitForSingleObject(child.hProcess, 5000);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    EXPECT_EQ(code, 9u);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    try {
        processes.kill(child.dwProcessId, 9);
        FAIL() << "no error";
    } catch (const platform::KillError& error) {
        EXPECT_EQ(error.reason, platform::KillError::Reason::GoneOrDenied) << error.what();
    }
}

TEST(Win32Processes, QuotesArgumentsAsCommandLineToArgvReadsThem) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"plain", L"plain"},
        {L"C:\\Program Files\\Clerivo\\x.exe", L"\"C:\\Program Files\\Clerivo\\x.exe\""},
        {L"", L"\"\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"ends in \\", L"\"ends in \\\\\""},
    };
    for (const auto& [argument, quoted] : cases) EXPECT_EQ(platform::win32::quoteArgument(argument), quoted);
}

TEST(Win32Files, ReplaceFileRenamesOverTheOldFileAndNamesAFailedCall) {
    const auto dir = std::filesystem::temp_directory_path() / "replace-file-test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "new") << "complete";
    std::ofstream(dir / "old") << "before";
    platform::win32::Win32Files files;
    files.replaceFile(dir / "new", dir / "old");
    std::ifstream replaced(dir / "old");
    std::string content;
    std::getline(replaced, content);
    replaced.close();
    EXPECT_EQ(content, "complete");
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
    try {
        files.replaceFile(dir / "new", dir / "old");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("MoveFileExW(", 0), 0u) << error.what();
    }
    std::filesystem::remove_all(dir);
}

// Only a plain file on a disk of at most the size given is read, at once: a named pipe with
// nobody writing, a device or a directory is named instead.
TEST(Win32Files, ReadSmallFileReadsOnlyAPlainFileOfItsSize) {
    const auto dir = std::filesystem::temp_directory_path() / "read-small-file-test";
    std::filesystem::create_directories(dir / "directory");
    std::ofstream(dir / "fine", std::ios::binary) << "day=2027-01-02\r\n";
    std::ofstream(dir / "full", std::ios::binary) << std::string(64, 'x');
    std::ofstream(dir / "too large", std::ios::binary) << std::string(65, 'x');
    const std::filesystem::path pipe = L"\\\\.\\pipe\\read-small-file-test";
    HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    struct Case {
        std::filesystem::path path;
        std::optional<std::string> content;
        std::string error;
    };
    const std::vector<Case> cases{
        {dir / "fine", "day=2027-01-02\r\n", ""},
        {dir / "full", std::string(64, 'x'), ""},
        {dir / "missing", std::nullopt, ""},
        {dir / "missing folder" / "file", std::nullopt, ""},
        {dir / "too large", std::nullopt, "it holds 65 bytes, more than the 64 that such a file can hold"},
        {dir / "directory", std::nullopt, "it is a directory"},
        {pipe, std::nullopt, "it is a named pipe (FIFO), not a file"},
        {L"NUL", std::nullopt, "it is a device, not a file"},
    };
    platform::win32::Win32Files files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            EXPECT_EQ(files.readSmallFile(c.path, 64), c.content);
            EXPECT_EQ(c.error, "");
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "cannot read " + c.path.string() + ": " + c.error);
        }
    }
    CloseHandle(server);
    std::filesystem::remove_all(dir);
}

// The start-error log: appended at its end, read from a point on, and only as a plain file.
TEST(Win32Files, AppendToFileAndReadFilePartTakeOnlyAPlainFile) {
    const auto dir = std::filesystem::temp_directory_path() / "append-file-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "directory");
    platform::win32::Win32Files files;
    files.appendToFile(dir / "log", "one\n");
    files.appendToFile(dir / "log", "two\n");
    EXPECT_EQ(files.readFilePart(dir / "log", 0, 100), "one\ntwo\n");
    EXPECT_EQ(files.readFilePart(dir / "log", 4, 2), "tw");
    EXPECT_EQ(files.readFilePart(dir / "log", 8, 100), "");
    EXPECT_EQ(files.readFilePart(dir / "missing", 0, 100), std::nullopt);
    for (const std::filesystem::path& path : {dir / "directory", std::filesystem::path(L"NUL")}) {
        SCOPED_TRACE(path.string());
        EXPECT_THROW(files.appendToFile(path, "line\n"), std::runtime_error);
        EXPECT_THROW(files.readFilePart(path, 0, 100), std::runtime_error);
    }
    std::filesystem::remove_all(dir);
}

// LockFileEx holds the lock file against every other handle of it (another instance's), for
// a bounded wait, and lets go when the work ends, also by an exception.
TEST(Win32Files, WhileLockedWaitsBoundedlyForAnotherHolder) {
    const auto dir = std::filesystem::temp_directory_path() / "lock-file-test";
    std::filesystem::create_directories(dir);
    const auto lock = dir / "statistics.lock";
    platform::win32::Win32Files files;
    int runs = 0;
    files.whileLocked(lock, 1, [&] { ++runs; });
    EXPECT_THROW(files.whileLocked(lock, 1, [] { throw std::runtime_error("the work failed"); }), std::runtime_error);
    files.whileLocked(lock, 1, [&] {
        ++runs;
        try {
            files.whileLocked(lock, 0.2, [&] { ++runs; });
            ADD_FAILURE() << "ran while another held the lock";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "cannot lock " + lock.string() + ": another instance held it for more than 0 s");
        }
    });
    files.whileLocked(lock, 1, [&] { ++runs; });
    EXPECT_EQ(runs, 3);
    std::filesystem::remove_all(dir);
}

TEST(Win32Processes, IsRunningTellsARunningProcessFromAnEndedOne) {
    platform::win32::Win32Processes processes;
    EXPECT_TRUE(processes.isRunning(static_cast<std::int64_t>(GetCurrentProcessId())));
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(startIdleCopy(child));
    EXPECT_TRUE(processes.isRunning(child.dwProcessId));
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, 5000);
    EXPECT_FALSE(processes.isRunning(child.dwProcessId));
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

class Win32DataDirectoryTest : public fakes::FakeServicesTest {};

TEST_F(Win32DataDirectoryTest, LivesUnderLocalAppDataOrTheProfile) {
    EXPECT_EQ(storage::SCRIPT_DIR(), dataDir());
    fakes::unsetEnv("LOCALAPPDATA");
    const auto profile = fakes::getEnv("USERPROFILE");
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(storage::SCRIPT_DIR(), *profile / "Clerivo");
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// What the setup's dismissal does, with this program's own input: the pointer to (1, 1), a
// click there, once with the buttons swapped (Wine applies no swap to injected input, so that
// one is a right press at (1, 1) on its way to the hook), Escape; it holds the listener's
// thread as long as the dismissal does.
void ownDismissal(platform::win32::Win32Input& input) {
    input.moveTo(1, 1);
    SwapMouseButton(TRUE);
    input.click(1, 1);
    SwapMouseButton(FALSE);
    std::this_thread::sleep_for(200ms);
    input.click(1, 1);
    std::this_thread::sleep_for(200ms);
    input.pressEscape();
    std::this_thread::sleep_for(1420ms);
}

int listenMode() {
    platform::win32::Win32MouseListener listener;
    platform::win32::Win32Input input;
    listener.listen([&](int x, int y, platform::MouseButton button, bool pressed) {
        const char* names[] = {"left", "middle", "right", "other"};
        say("click " + std::to_string(x) + " " + std::to_string(y) + " " + names[static_cast<int>(button)] +
            (pressed ? " press" : " release"));
        if (button == platform::MouseButton::Right && pressed) {
            ownDismissal(input);
            return platform::Listening::Continue;
        }
        return x < 50 && y < 50 ? platform::Listening::Stop : platform::Listening::Continue;
    }, [] { say("listening"); });
    say("stopped");
    return 0;
}

int sweepMode(const char* argv0) {
    // The coordinate check after the sweep ends at once on a malformed file.
    platform::StdOutput output;
    platform::SteadyClock clock;
    platform::win32::Win32Processes processes;
    platform::win32::Win32Screen screen;
    fakes::Recorder recorder;
    fakes::FakeWindow window(recorder);
    app::SelfRestart restart(argv0);
    platform::Services services;
    services.processes = &processes;
    services.screen = &screen;
    services.output = &output;
    services.clock = &clock;
    services.files = &fakes::hostFiles();
    platform::install(services);
    calibration::installShell({.window = &window, .restart = &restart});
    std::filesystem::create_directories(storage::SCRIPT_DIR());
    std::ofstream(calibration::completed_coords_path()) << "malformed\r\n";
    try {
        // As the monitor thread runs them: the sweep, then the coordinate check.
        app::kill_old_processes("win32_adapter_tests.exe");
        app::checkCoords();
    } catch (const std::exception& error) {
        say(std::string("coordinate check: ") + error.what());
    }
    restart.restart_script();
    say("restart returned");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "idle") {
        say("idle");
        std::this_thread::sleep_for(60s);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "listen") return listenMode();
    if (argc == 2 && std::string(argv[1]) == "sweep") return sweepMode(argv[0]);
    if (const char* report = std::getenv("RESTART_REPORT"); report != nullptr && argc == 2) {
        std::ofstream(report) << argc << "\n" << argv[1] << "\n" << std::filesystem::current_path().string() << "\n";
        return 7;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
