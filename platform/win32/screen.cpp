#include "platform/win32/screen.h"

#include <stdexcept>
#include <string>

#include "platform/win32/text.h"

namespace platform::win32 {
namespace {

// Releases the screen DC however the caller leaves.
struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc() {
        if (dc != nullptr) ReleaseDC(nullptr, dc);
    }
};

}  // namespace

Win32Screen::~Win32Screen() {
    if (memory_ != nullptr) {
        SelectObject(memory_, previous_);
        DeleteDC(memory_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

void Win32Screen::attach() {
    ScreenDc screen;
    if (screen.dc == nullptr) throw std::runtime_error(lastError("GetDC(NULL)"));
    // The virtual screen, in the coordinates of the low-level mouse hook, SetCursorPos and
    // GetPixel: its left and top are negative when a monitor lies left of or above the primary.
    left_ = GetSystemMetrics(SM_XVIRTUALSCREEN);
    top_ = GetSystemMetrics(SM_YVIRTUALSCREEN);
    width_ = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    height_ = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    pacer_.setRefreshRate(GetDeviceCaps(screen.dc, VREFRESH));  // 0 or 1 when unknown

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;  // top-down: row 0 is the top of the screen
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    memory_ = CreateCompatibleDC(screen.dc);
    if (memory_ == nullptr) throw std::runtime_error(lastError("CreateCompatibleDC"));
    bitmap_ = CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (bitmap_ == nullptr) throw std::runtime_error(lastError("CreateDIBSection"));
    previous_ = SelectObject(memory_, bitmap_);
}

Frame Win32Screen::capture() {
    if (memory_ == nullptr) attach();
    pacer_.waitForNextFrame();

    ScreenDc screen;
    if (screen.dc == nullptr) throw std::runtime_error(lastError("GetDC(NULL)"));
    // No CAPTUREBLT: it makes the pointer flicker at every capture on a real desktop, and
    // layered windows are in the DWM's composed image without it since Windows 8.
    if (!BitBlt(memory_, 0, 0, width_, height_, screen.dc, left_, top_, SRCCOPY)) {
        throw std::runtime_error(lastError("BitBlt of the screen"));
    }
    GdiFlush();
    return Frame{width_, height_, width_ * 4, static_cast<const std::uint8_t*>(bits_), left_, top_};
}

Rgb Win32Screen::readPixel(int x, int y) {
    ScreenDc screen;
    if (screen.dc == nullptr) throw std::runtime_error(lastError("GetDC(NULL)"));
    COLORREF colour = GetPixel(screen.dc, x, y);
    if (colour == CLR_INVALID) throw std::runtime_error("GetPixel" + pointText(x, y) + " returned CLR_INVALID: the point is off the screen");
    return Rgb{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

}  // namespace platform::win32
