#include "platform/win32/input.h"

#include <windows.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/screen.h"
#include "platform/win32/text.h"

namespace platform::win32 {

bool isOwnInput(DWORD flags, ULONG_PTR extraInfo) {
    return (flags & LLMHF_INJECTED) != 0 && extraInfo == kOwnInputMark;
}

DWORD primaryButtonFlag(bool buttonsSwapped, bool down) {
    if (buttonsSwapped) return down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    return down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
}

// Absolute coordinates span the virtual desktop (every monitor) from 0 to 65535; screen points
// have their origin at the primary monitor's top-left corner. Aimed at the pixel's centre, the
// entry lands on the pixel whichever way the system rounds (Windows scales by 65536, Wine by
// 65535).
INPUT mouseEntry(int x, int y, DWORD button, const ScreenArea& desktop) {
    auto scaled = [](int offset, int size) {
        return size > 0 ? static_cast<LONG>((2LL * offset + 1) * 65536 / (2LL * size)) : 0;
    };
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = scaled(x - desktop.left, desktop.width);
    input.mi.dy = scaled(y - desktop.top, desktop.height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | button;
    input.mi.dwExtraInfo = kOwnInputMark;
    return input;
}

INPUT mouseAt(int x, int y, DWORD button) { return mouseEntry(x, y, button, virtualScreen()); }

std::array<INPUT, 4> doubleClickEntries(int x, int y, bool buttonsSwapped, DWORD time, const ScreenArea& desktop) {
    const auto gap = static_cast<DWORD>(std::lround(kDoubleClickGapSeconds * 1000));
    std::array<INPUT, 4> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = mouseEntry(x, y, primaryButtonFlag(buttonsSwapped, i % 2 == 0), desktop);
        entries[i].mi.time = i < 2 ? time : time + gap;
    }
    return entries;
}

std::string integrityName(DWORD level) {
    constexpr DWORD kMediumPlus = SECURITY_MANDATORY_MEDIUM_RID + 0x100;  // SECURITY_MANDATORY_MEDIUM_PLUS_RID
    if (level < SECURITY_MANDATORY_LOW_RID) return "untrusted";
    if (level < SECURITY_MANDATORY_MEDIUM_RID) return "low";
    if (level < kMediumPlus) return "medium";
    if (level < SECURITY_MANDATORY_HIGH_RID) return "medium plus";
    if (level < SECURITY_MANDATORY_SYSTEM_RID) return "high (administrator)";
    if (level < SECURITY_MANDATORY_PROTECTED_PROCESS_RID) return "system";
    return "protected process";
}

std::string unreachableReason(DWORD target, DWORD own, const std::string& program) {
    if (target <= own) return {};
    return program + " runs at the " + integrityName(target) + " integrity level, Clerivo at the " +
           integrityName(own) + " one";
}

namespace {

bool buttonsSwapped() { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }

// With its scan code, as a keyboard sends it: browsers read the scan code (KeyboardEvent.code).
INPUT key(WORD code, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(code, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    input.ki.dwExtraInfo = kOwnInputMark;
    return input;
}

// The entry that lets go of what an entry pressed, if it pressed anything.
std::optional<INPUT> releaseOf(const INPUT& entry) {
    INPUT release = entry;
    if (entry.type == INPUT_KEYBOARD) {
        if (entry.ki.dwFlags & KEYEVENTF_KEYUP) return std::nullopt;
        release.ki.dwFlags |= KEYEVENTF_KEYUP;
        return release;
    }
    const DWORD button = entry.mi.dwFlags & (MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_RIGHTDOWN);
    if (button == 0) return std::nullopt;
    release.mi.dwFlags = (entry.mi.dwFlags & ~button) |
                         (button == MOUSEEVENTF_LEFTDOWN ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP);
    return release;
}

// All of the entries or none: the system takes them in one piece, and when it took only a
// part, a press that part left held down is let go again. The system refuses input while
// its desktop is not the one shown (a locked workstation, a cut-off remote session).
void send(INPUT* inputs, UINT count, const std::string& call) {
    const UINT sent = SendInput(count, inputs, sizeof(INPUT));
    if (sent == count) return;
    const std::string failure = lastError(call);
    if (sent > 0) {
        if (auto release = releaseOf(inputs[sent - 1])) SendInput(1, &*release, sizeof(INPUT));
    }
    throw DesktopNotShown(failure);
}

HWND topLevelOf(HWND window) {
    if (window == nullptr) return nullptr;
    HWND root = GetAncestor(window, GA_ROOT);
    return root != nullptr ? root : window;
}

DWORD processOf(HWND window) {
    DWORD pid = 0;
    if (window != nullptr) GetWindowThreadProcessId(window, &pid);
    return pid;
}

// The integrity level of a process, from its token; none when the token is closed to this one.
std::optional<DWORD> integrityOf(HANDLE process) {
    Handle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token.value)) return std::nullopt;
    DWORD size = 0;
    GetTokenInformation(token.value, TokenIntegrityLevel, nullptr, 0, &size);
    if (size == 0) return std::nullopt;
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.value, TokenIntegrityLevel, buffer.data(), size, &size)) return std::nullopt;
    PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
    const UCHAR parts = *GetSidSubAuthorityCount(sid);
    if (parts == 0) return std::nullopt;
    return *GetSidSubAuthority(sid, parts - 1);
}

// The file name of a process's executable, or its id when that cannot be read.
std::string programName(HANDLE process, DWORD pid) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (process != nullptr && QueryFullProcessImageNameW(process, 0, path.data(), &length)) {
        path.resize(length);
        const auto separator = path.find_last_of(L"\\/");
        return narrow(separator == std::wstring::npos ? path : path.substr(separator + 1)) + " (PID " +
               std::to_string(pid) + ")";
    }
    return "process " + std::to_string(pid);
}

}  // namespace

void Win32Input::moveTo(int x, int y) {
    // SetCursorPos needs the input desktop to be this thread's.
    if (!SetCursorPos(x, y)) throw DesktopNotShown(lastError("SetCursorPos" + pointText(x, y)));
}

void Win32Input::pressLeftAt(int x, int y) {
    INPUT down = mouseAt(x, y, primaryButtonFlag(buttonsSwapped(), true));
    send(&down, 1, "SendInput(primary button down at " + pointText(x, y) + ")");
}

void Win32Input::releaseLeftAt(int x, int y) {
    INPUT up = mouseAt(x, y, primaryButtonFlag(buttonsSwapped(), false));
    send(&up, 1, "SendInput(primary button up at " + pointText(x, y) + ")");
}

void Win32Input::doubleClick(int x, int y) {
    auto entries = doubleClickEntries(x, y, buttonsSwapped(), GetTickCount(), virtualScreen());
    send(entries.data(), static_cast<UINT>(entries.size()), "SendInput(double-click at " + pointText(x, y) + ")");
}

bool Win32Input::buttonHeld() {
    // GetAsyncKeyState reads the physical buttons; every one of them counts, swapped or not.
    for (int button : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2}) {
        if (GetAsyncKeyState(button) & 0x8000) return true;
    }
    return false;
}

std::optional<Point> Win32Input::pointerPosition() {
    POINT pointer{};
    if (!GetCursorPos(&pointer)) return std::nullopt;  // the desktop is not the one shown
    return Point{pointer.x, pointer.y};
}

void Win32Input::pressEscape() {
    INPUT keys[] = {key(VK_ESCAPE, false), key(VK_ESCAPE, true)};
    send(keys, 2, "SendInput(Escape down, Escape up)");
}

WindowHandle Win32Input::keyboardOwnerApartFrom(int x, int y) {
    HWND owner = topLevelOf(GetForegroundWindow());
    if (owner == nullptr) return 0;
    HWND target = topLevelOf(WindowFromPoint(POINT{x, y}));
    // The window at the point itself, or another of its program's: the press keeps the
    // keyboard within that program, as the user's own click would.
    if (owner == target || (target != nullptr && processOf(owner) == processOf(target))) return 0;
    return reinterpret_cast<WindowHandle>(owner);
}

KeyboardBack Win32Input::giveKeyboardBack(WindowHandle owner) {
    HWND window = reinterpret_cast<HWND>(owner);
    if (window == nullptr || !IsWindow(window) || !IsWindowVisible(window) || IsIconic(window)) {
        return KeyboardBack::LeftAlone;
    }
    if (topLevelOf(GetForegroundWindow()) == window) return KeyboardBack::Given;
    // Allowed only under the foreground rules (this process made the last input event, no
    // menu is open, nobody locked the foreground). When the system refuses (the user's own
    // input came in between, say) it flashes the window's taskbar button instead; nothing
    // else is tried. Its answer is not taken on trust: the foreground itself is looked at.
    SetForegroundWindow(window);
    return topLevelOf(GetForegroundWindow()) == window ? KeyboardBack::Given : KeyboardBack::Refused;
}

void Win32Input::waitForKeyboardChange(double seconds) {
    const HWND before = GetForegroundWindow();
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::ceil(seconds * 1000));
    while (GetForegroundWindow() == before && GetTickCount64() < end) Sleep(1);
}

PressReach Win32Input::whetherPressesReach(int x, int y) {
    using Verdict = PressReach::Verdict;
    HWND window = WindowFromPoint(POINT{x, y});
    const DWORD pid = processOf(window);
    if (pid == 0 || pid == GetCurrentProcessId()) return {};
    Handle process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)};
    const std::string program = programName(process.value, pid);
    const auto own = integrityOf(GetCurrentProcess());
    const auto target = process.valid() ? integrityOf(process.value) : std::nullopt;
    if (own && target) {
        std::string why = unreachableReason(*target, *own, program);
        return {why.empty() ? Verdict::Reaches : Verdict::Blocked, why};
    }
    // The program's token is closed to this one: ask its window. A registered message of this
    // program's own is one that UIPI filters (a few system messages pass it) and that no
    // window acts on. A refusal with ERROR_ACCESS_DENIED is a finding; a message that went
    // through, or failed otherwise, proves nothing, since Microsoft's pages disagree on whether
    // the system tells the sender of a message it blocked.
    static const UINT probe = RegisterWindowMessageW(L"Clerivo.ReachProbe");
    DWORD_PTR answer = 0;
    SetLastError(ERROR_SUCCESS);
    if (probe != 0 && !SendMessageTimeoutW(window, probe, 0, 0, SMTO_ABORTIFHUNG, 200, &answer) &&
        GetLastError() == ERROR_ACCESS_DENIED) {
        return {Verdict::Blocked,
                program + " runs at a higher integrity level than Clerivo: its window refuses Clerivo's messages"};
    }
    return {Verdict::CannotTell,
            program + ": its integrity level cannot be read, and its window did not refuse Clerivo's message"};
}

}  // namespace platform::win32
