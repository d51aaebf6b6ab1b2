#include "platform/win32/input.h"

#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/win32/text.h"

namespace platform::win32 {
namespace {

INPUT mouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return input;
}

INPUT key(WORD code, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

void send(INPUT* inputs, UINT count, const std::string& call) {
    if (SendInput(count, inputs, sizeof(INPUT)) != count) throw std::runtime_error(lastError(call));
}

void leftClick() {
    INPUT pair[] = {mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP)};
    send(pair, 2, "SendInput(left down, left up)");
}

}  // namespace

void Win32Input::moveTo(int x, int y) {
    if (!SetCursorPos(x, y)) throw std::runtime_error(lastError("SetCursorPos(" + std::to_string(x) + ", " + std::to_string(y) + ")"));
}

void Win32Input::click(int x, int y) {
    moveTo(x, y);
    leftClick();
}

void Win32Input::doubleClick(int x, int y) {
    moveTo(x, y);
    leftClick();
    std::this_thread::sleep_for(std::chrono::milliseconds(kDoubleClickGapMs));
    leftClick();
}

void Win32Input::pressEscape() {
    INPUT keys[] = {key(VK_ESCAPE, false), key(VK_ESCAPE, true)};
    send(keys, 2, "SendInput(Escape down, Escape up)");
}

}  // namespace platform::win32
