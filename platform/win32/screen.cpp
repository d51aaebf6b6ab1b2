#include "platform/win32/screen.h"

#include <stdexcept>
#include <string>

#include "platform/win32/text.h"

namespace platform::win32 {
namespace {

// The screen DC, released however the caller leaves.
struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ScreenDc() {
        if (dc == nullptr) throw std::runtime_error(lastError("GetDC(NULL)"));
    }
    ~ScreenDc() { ReleaseDC(nullptr, dc); }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
};

// The virtual screen now, in the coordinates of the low-level mouse hook and SetCursorPos:
// its left and top are negative when a monitor lies left of or above the primary. Asked at
// every read, as monitors come and go.
ScreenArea virtualScreen() {
    return ScreenArea{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace

Win32Screen::~Win32Screen() {
    if (memory_ != nullptr) {
        SelectObject(memory_, previous_);
        DeleteDC(memory_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

void Win32Screen::attach(HDC screen) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    memory_ = CreateCompatibleDC(screen);
    if (memory_ == nullptr) throw std::runtime_error(lastError("CreateCompatibleDC"));
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_ == nullptr) throw std::runtime_error(lastError("CreateDIBSection(1x1)"));
    bits_ = static_cast<const std::uint8_t*>(bits);
    previous_ = SelectObject(memory_, bitmap_);
}

Rgb Win32Screen::readPixel(int x, int y) {
    requireOnScreen(x, y, virtualScreen());
    ScreenDc screen;
    if (memory_ == nullptr) attach(screen.dc);
    // No CAPTUREBLT: it makes the pointer flicker at every read on a real desktop, and
    // layered windows are in the DWM's composed image without it since Windows 8.
    if (!BitBlt(memory_, 0, 0, 1, 1, screen.dc, x, y, SRCCOPY)) {
        throw std::runtime_error(lastError("BitBlt at " + pointText(x, y)));
    }
    GdiFlush();
    // A DIB pixel: blue, green, red, unused.
    return Rgb{bits_[2], bits_[1], bits_[0]};
}

bool Win32Screen::showsTheUsersDesktop() {
    HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (desktop == nullptr) return false;
    wchar_t name[64] = {};
    const bool named = GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof name, nullptr);
    CloseDesktop(desktop);
    return named && std::wstring(name) == L"Default";
}

Rgb Win32Screen::nextPixel(int x, int y) {
    if (!paced_) {
        pacer_.setRefreshRate(GetDeviceCaps(ScreenDc().dc, VREFRESH));  // 0 or 1 when unknown
        paced_ = true;
    }
    pacer_.waitForNextFrame();
    return readPixel(x, y);
}

}  // namespace platform::win32
