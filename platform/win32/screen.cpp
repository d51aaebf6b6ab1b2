#include "platform/win32/screen.h"

#include <cwchar>
#include <cwctype>
#include <stdexcept>
#include <string>

#include "platform/win32/text.h"

namespace platform::win32 {
namespace {

// The screen DC, released however the caller leaves.
struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ScreenDc() {
        if (dc == nullptr) throw DesktopNotShown(lastError("GetDC(NULL)"));
    }
    ~ScreenDc() { ReleaseDC(nullptr, dc); }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
};

// The name of a desktop; none when it cannot be read.
std::optional<std::wstring> nameOf(HDESK desktop) {
    if (desktop == nullptr) return std::nullopt;
    DWORD bytes = 0;
    GetUserObjectInformationW(desktop, UOI_NAME, nullptr, 0, &bytes);
    if (bytes == 0) return std::nullopt;
    std::wstring name(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!GetUserObjectInformationW(desktop, UOI_NAME, name.data(), static_cast<DWORD>(name.size() * sizeof(wchar_t)),
                                   &bytes)) {
        return std::nullopt;
    }
    name.resize(std::wcslen(name.c_str()));
    return name;
}

std::optional<WTS_CONNECTSTATE_CLASS> connectState() {
    LPWSTR buffer = nullptr;
    DWORD bytes = 0;
    if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSConnectState, &buffer,
                                     &bytes)) {
        return std::nullopt;
    }
    std::optional<WTS_CONNECTSTATE_CLASS> state;
    if (buffer != nullptr && bytes >= sizeof(int)) state = static_cast<WTS_CONNECTSTATE_CLASS>(*reinterpret_cast<int*>(buffer));
    WTSFreeMemory(buffer);
    return state;
}

}  // namespace

ScreenArea virtualScreen() {
    return ScreenArea{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

bool isTheUsersDesktop(const std::optional<std::wstring>& inputDesktop, const std::wstring& threadDesktop,
                       std::optional<WTS_CONNECTSTATE_CLASS> session) {
    if (!inputDesktop || threadDesktop.empty() || inputDesktop->size() != threadDesktop.size()) return false;
    for (std::size_t i = 0; i < threadDesktop.size(); ++i) {
        if (std::towupper((*inputDesktop)[i]) != std::towupper(threadDesktop[i])) return false;
    }
    return !session || *session == WTSActive;
}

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
        throw DesktopNotShown(lastError("BitBlt at " + pointText(x, y)));
    }
    GdiFlush();
    // A DIB pixel: blue, green, red, unused.
    return Rgb{bits_[2], bits_[1], bits_[0]};
}

Capture Win32Screen::capture(const ScreenArea& wanted) {
    Capture shot;
    shot.area = overlap(wanted, virtualScreen());
    if (shot.area.width == 0) return shot;
    ScreenDc screen;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = shot.area.width;
    info.bmiHeader.biHeight = -shot.area.height;  // top-down: row 0 first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) throw std::runtime_error(lastError("CreateDIBSection for a capture"));
    HDC memory = CreateCompatibleDC(screen.dc);
    if (memory == nullptr) {
        DeleteObject(bitmap);
        throw std::runtime_error(lastError("CreateCompatibleDC for a capture"));
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    const BOOL copied = BitBlt(memory, 0, 0, shot.area.width, shot.area.height, screen.dc, shot.area.left,
                               shot.area.top, SRCCOPY);
    const std::string failure = copied ? "" : lastError("BitBlt of a capture at " + pointText(shot.area.left, shot.area.top));
    GdiFlush();
    if (copied) {
        const auto* pixel = static_cast<const std::uint8_t*>(bits);
        shot.pixels.resize(static_cast<std::size_t>(shot.area.width) * static_cast<std::size_t>(shot.area.height));
        for (Rgb& colour : shot.pixels) {  // blue, green, red, unused
            colour = Rgb{pixel[2], pixel[1], pixel[0]};
            pixel += 4;
        }
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    if (!copied) throw DesktopNotShown(failure);
    return shot;
}

bool Win32Screen::showsTheUsersDesktop() {
    std::optional<std::wstring> input;
    if (HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS); desktop != nullptr) {
        input = nameOf(desktop);
        CloseDesktop(desktop);
    }
    // The thread's desktop needs no closing.
    return isTheUsersDesktop(input, nameOf(GetThreadDesktop(GetCurrentThreadId())).value_or(L""), connectState());
}

bool Win32Screen::shows(int x, int y) { return MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONULL) != nullptr; }

Rgb Win32Screen::nextPixel(int x, int y) {
    pacer_.waitForNextFrame([] { return GetDeviceCaps(ScreenDc().dc, VREFRESH); });  // 0 or 1 when unknown
    return readPixel(x, y);
}

}  // namespace platform::win32
