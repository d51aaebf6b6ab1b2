// Looks at the Windows desktop for the tests under Wine, where the programs' windows are
// drawn inside Wine's virtual desktop and X tools cannot see them one by one:
//   windows             one line per visible top-level window with a title:
//                       window <state> frame L T R B client X Y W H title <title, UTF-8>
//                       (state: normal or minimised; client X Y is its place on the screen)
//   restore <prefix>    restores the window whose title starts with prefix and brings it to
//                       the front, as a user does from the taskbar
//   version             the Windows version the system reports: major.minor.build
//   foreground          until ended: "foreground <title>" for the window that has the
//                       keyboard, at once and again each time another one takes it
//   shown <prefix>      until ended: "ready" once looking, then every 20 ms "shown <title>"
//                       for each window whose title starts with prefix that is on screen
//                       (WS_VISIBLE and not minimised)
//   right-click X Y     a right-click at the point made with SendInput, as a script or a
//                       remote-support tool makes one (the system marks it injected)
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring titleOf(HWND window) {
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    return title;
}

std::vector<HWND> titledWindows() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            if (IsWindowVisible(window) && GetWindowTextLengthW(window) > 0) {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

int listWindows() {
    for (HWND window : titledWindows()) {
        RECT frame;
        RECT client;
        GetWindowRect(window, &frame);
        GetClientRect(window, &client);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        std::printf("window %s frame %ld %ld %ld %ld client %ld %ld %ld %ld title %s\n",
                    IsIconic(window) ? "minimised" : "normal", frame.left, frame.top, frame.right, frame.bottom,
                    origin.x, origin.y, client.right, client.bottom, utf8(titleOf(window)).c_str());
    }
    return 0;
}

int restore(const std::wstring& prefix) {
    for (HWND window : titledWindows()) {
        if (titleOf(window).rfind(prefix, 0) != 0) continue;
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        return 0;
    }
    std::fprintf(stderr, "no window titled %s...\n", utf8(prefix).c_str());
    return 1;
}

int version() {
    // RtlGetVersion reports the system's version whatever this program's manifest says.
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto get = reinterpret_cast<RtlGetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (get == nullptr || get(&info) != 0) return 1;
    std::printf("%lu.%lu.%lu\n", info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
    return 0;
}

int followForeground() {
    HWND shown = reinterpret_cast<HWND>(-1);
    for (;;) {
        if (HWND now = GetForegroundWindow(); now != shown) {
            shown = now;
            std::printf("foreground %s\n", now != nullptr ? utf8(titleOf(now)).c_str() : "");
            std::fflush(stdout);
        }
        Sleep(5);
    }
}

int followShown(const std::wstring& prefix) {
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        for (HWND window : titledWindows()) {
            if (titleOf(window).rfind(prefix, 0) == 0 && !IsIconic(window)) {
                std::printf("shown %s\n", utf8(titleOf(window)).c_str());
                std::fflush(stdout);
            }
        }
        Sleep(20);
    }
}

// The pointer put at the point with the press, in SendInput's 0 to 65535 across the
// virtual screen, aimed at the pixel's centre.
INPUT buttonAt(int x, int y, DWORD button) {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((2LL * (x - left) + 1) * 65536 / (2LL * width));
    input.mi.dy = static_cast<LONG>((2LL * (y - top) + 1) * 65536 / (2LL * height));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | button;
    return input;
}

int rightClick(int x, int y) {
    INPUT click[] = {buttonAt(x, y, MOUSEEVENTF_RIGHTDOWN), buttonAt(x, y, MOUSEEVENTF_RIGHTUP)};
    return SendInput(2, click, sizeof(INPUT)) == 2 ? 0 : 1;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);  // any title, in wide characters
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    int status = 2;
    if (mode == L"windows") status = listWindows();
    if (mode == L"restore" && argc > 2) status = restore(argv[2]);
    if (mode == L"version") status = version();
    if (mode == L"foreground") status = followForeground();
    if (mode == L"shown" && argc > 2) status = followShown(argv[2]);
    if (mode == L"right-click" && argc > 3) status = rightClick(_wtoi(argv[2]), _wtoi(argv[3]));
    std::fflush(stdout);
    return status;
}
