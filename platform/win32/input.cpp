#include "platform/win32/input.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/win32/text.h"

namespace platform::win32 {
namespace {

INPUT mouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return input;
}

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

void Win32Input::pressLeft() {
    INPUT down = mouse(MOUSEEVENTF_LEFTDOWN);
    send(&down, 1, "SendInput(left down)");
}

void Win32Input::releaseLeft() {
    INPUT up = mouse(MOUSEEVENTF_LEFTUP);
    send(&up, 1, "SendInput(left up)");
}

void Win32Input::pressEscape() {
    INPUT keys[] = {key(VK_ESCAPE, false), key(VK_ESCAPE, true)};
    send(keys, 2, "SendInput(Escape down, Escape up)");
}

}  // namespace platform::win32
