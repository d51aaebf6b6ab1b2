#include "platform/win32/input.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/win32/text.h"

namespace platform::win32 {

// One entry that puts the pointer at a screen point and presses or releases with it, so that
// no movement of the user's hand can come between the two. Absolute coordinates span the
// virtual desktop (every monitor) from 0 to 65535; screen points have their origin at the
// primary monitor's top-left corner. Aimed at the pixel's centre, the entry lands on the
// pixel whichever way the system rounds (Windows scales by 65536, Wine by 65535).
INPUT mouseAt(int x, int y, DWORD button) {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    auto scaled = [](int offset, int size) {
        return size > 0 ? static_cast<LONG>((2LL * offset + 1) * 65536 / (2LL * size)) : 0;
    };
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = scaled(x - left, width);
    input.mi.dy = scaled(y - top, height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | button;
    return input;
}

namespace {

// With its scan code, as a keyboard sends it: browsers read the scan code (KeyboardEvent.code).
INPUT key(WORD code, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(code, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

void send(INPUT* inputs, UINT count, const std::string& call) {
    if (SendInput(count, inputs, sizeof(INPUT)) != count) throw std::runtime_error(lastError(call));
}

}  // namespace

void Win32Input::moveTo(int x, int y) {
    if (!SetCursorPos(x, y)) throw std::runtime_error(lastError("SetCursorPos(" + std::to_string(x) + ", " + std::to_string(y) + ")"));
}

void Win32Input::pressLeftAt(int x, int y) {
    INPUT down = mouseAt(x, y, MOUSEEVENTF_LEFTDOWN);
    send(&down, 1, "SendInput(left down at " + std::to_string(x) + ", " + std::to_string(y) + ")");
}

void Win32Input::releaseLeftAt(int x, int y) {
    INPUT up = mouseAt(x, y, MOUSEEVENTF_LEFTUP);
    send(&up, 1, "SendInput(left up at " + std::to_string(x) + ", " + std::to_string(y) + ")");
}

bool Win32Input::buttonHeld() {
    for (int button : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2}) {
        if (GetAsyncKeyState(button) & 0x8000) return true;
    }
    return false;
}

void Win32Input::pressEscape() {
    INPUT keys[] = {key(VK_ESCAPE, false), key(VK_ESCAPE, true)};
    send(keys, 2, "SendInput(Escape down, Escape up)");
}

}  // namespace platform::win32
