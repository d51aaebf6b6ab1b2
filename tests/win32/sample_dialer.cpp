// The sample dialer of tests/e2e/sample_dialer.cpp as a plain Win32 program, for the
// end-to-end tests under Wine: a logo that looks the same on and off a call (the marker)
// and a call-result panel whose default button ends the wrap-up when double-clicked. It
// reports on standard output, with the milliseconds since start:
//   ready marker X Y button X Y      screen points of the two spots
//   panel shown T covered 0          (no pop-up ever covers the logo here)
//   double-click T                   the default button was double-clicked
//   panel hidden T
//   press T X Y                      a left press on the dialer outside the button
// Modes: "steady" keeps the panel up until it is double-clicked; "calls" runs calls of
// --call-ms, each followed by a panel that stays until double-clicked (or --panel-ms
// passes). --open starts "calls" with a panel up that only a double-click ends, as after a
// call that came before the test. With --cover-calls a pop-up covers the logo during the
// calls (so that watching runs at full speed and reaches its restart sooner).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The sample dialers' colours and layout (client pixels).
const COLORREF kPage = RGB(0xe5, 0xe7, 0xeb);
const COLORREF kHeader = RGB(0x1f, 0x3a, 0x5f);
const COLORREF kLogo = RGB(0xf5, 0x9e, 0x0b);
const COLORREF kPopUp = RGB(0xff, 0xff, 0xff);
const COLORREF kButtonAway = RGB(0x16, 0xa3, 0x4a);
const COLORREF kButtonHover = RGB(0x0f, 0x7a, 0x34);
const RECT kHeaderRect{0, 0, 420, 60};
const RECT kLogoRect{12, 10, 72, 50};
const RECT kButtonRect{130, 200, 290, 260};
const int kWidth = 420;
const int kHeight = 400;
// Left of where Clerivo's window opens (centred, 1000 wide on a 1920-wide desktop), so
// that neither covers the other.
const int kLeft = 20;
const int kTop = 100;

enum Timer : UINT_PTR { kReady = 1, kCallEnds, kPanelTimesOut };

struct Dialer {
    bool calls = false;
    int callMs = 2000;
    int panelMs = 6000;
    bool open = false;
    bool coverCalls = false;
    bool logoCovered = false;
    HWND window = nullptr;
    HWND button = nullptr;
    bool hover = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
} dialer;

long long sinceStart() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - dialer.start)
        .count();
}

void report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);  // a pipe makes standard output fully buffered
}

void fill(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

POINT centreOnScreen(HWND window, const RECT& rect) {
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(window, &point);
    return point;
}

void coverLogo(bool covered) {
    dialer.logoCovered = covered;
    InvalidateRect(dialer.window, &kLogoRect, TRUE);
    UpdateWindow(dialer.window);
}

// A call: the logo under the pop-up when asked, the panel after --call-ms.
void startCall() {
    coverLogo(dialer.coverCalls);
    SetTimer(dialer.window, kCallEnds, static_cast<UINT>(dialer.callMs), nullptr);
}

void showPanel(bool timesOut) {
    coverLogo(false);
    ShowWindow(dialer.button, SW_SHOWNA);
    report("panel shown " + std::to_string(sinceStart()) + " covered 0");
    if (timesOut) SetTimer(dialer.window, kPanelTimesOut, static_cast<UINT>(dialer.panelMs), nullptr);
}

// The panel goes; in "calls" the next call starts.
void hidePanel() {
    KillTimer(dialer.window, kPanelTimesOut);
    ShowWindow(dialer.button, SW_HIDE);
    dialer.hover = false;
    report("panel hidden " + std::to_string(sinceStart()));
    if (dialer.calls) startCall();
}

LRESULT CALLBACK buttonProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_MOUSEMOVE:
        // Like a web button: darker under the pointer.
        if (!dialer.hover) {
            dialer.hover = true;
            TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, window, 0};
            TrackMouseEvent(&leave);
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case WM_MOUSELEAVE:
        dialer.hover = false;
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDBLCLK:
        report("double-click " + std::to_string(sinceStart()));
        hidePanel();
        return 0;
    case WM_ERASEBKGND: {
        RECT all;
        GetClientRect(window, &all);
        fill(reinterpret_cast<HDC>(w), all, dialer.hover ? kButtonHover : kButtonAway);
        return 1;
    }
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

LRESULT CALLBACK dialerProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT all;
        GetClientRect(window, &all);
        const HDC dc = reinterpret_cast<HDC>(w);
        fill(dc, all, kPage);
        fill(dc, kHeaderRect, kHeader);
        fill(dc, kLogoRect, dialer.logoCovered ? kPopUp : kLogo);
        return 1;
    }
    case WM_LBUTTONDOWN:
        report("press " + std::to_string(sinceStart()) + " " + std::to_string(static_cast<short>(LOWORD(l))) + " " +
               std::to_string(static_cast<short>(HIWORD(l))));
        return 0;
    case WM_TIMER:
        KillTimer(window, w);
        if (w == kReady) {
            const POINT marker = centreOnScreen(window, kLogoRect);
            const POINT target = centreOnScreen(window, kButtonRect);
            report("ready marker " + std::to_string(marker.x) + " " + std::to_string(marker.y) + " button " +
                   std::to_string(target.x) + " " + std::to_string(target.y));
            if (!dialer.calls || dialer.open) {
                showPanel(false);
            } else {
                startCall();
            }
        } else if (w == kCallEnds) {
            showPanel(true);
        } else if (w == kPanelTimesOut && IsWindowVisible(dialer.button)) {
            hidePanel();
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

int argument(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    }
    return fallback;
}

bool flag(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    dialer.calls = flag(argc, argv, "calls");
    dialer.callMs = argument(argc, argv, "--call-ms", 2000);
    dialer.panelMs = argument(argc, argv, "--panel-ms", 6000);
    dialer.open = flag(argc, argv, "--open");
    dialer.coverCalls = flag(argc, argv, "--cover-calls");
    const HINSTANCE instance = GetModuleHandleW(nullptr);

    WNDCLASSW page{};
    page.lpfnWndProc = dialerProcedure;
    page.hInstance = instance;
    page.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    page.lpszClassName = L"SampleDialer";
    RegisterClassW(&page);
    WNDCLASSW button{};
    button.style = CS_DBLCLKS;  // what makes a second press in time a WM_LBUTTONDBLCLK
    button.lpfnWndProc = buttonProcedure;
    button.hInstance = instance;
    button.hCursor = LoadCursorW(nullptr, IDC_HAND);
    button.lpszClassName = L"SampleDialerDefaultButton";
    RegisterClassW(&button);

    RECT frame{0, 0, kWidth, kHeight};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    dialer.window = CreateWindowW(L"SampleDialer", L"Sample Dialer", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kLeft,
                                  kTop, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  instance, nullptr);
    dialer.button = CreateWindowW(L"SampleDialerDefaultButton", L"Completed", WS_CHILD, kButtonRect.left,
                                  kButtonRect.top, kButtonRect.right - kButtonRect.left,
                                  kButtonRect.bottom - kButtonRect.top, dialer.window, nullptr, instance, nullptr);
    ShowWindow(dialer.window, SW_SHOWNORMAL);
    UpdateWindow(dialer.window);
    SetTimer(dialer.window, kReady, 800, nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
