#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "platform/input.h"
#include "platform/screen.h"

namespace platform::win32 {

// Pointer moves with SetCursorPos (while a low-level mouse hook exists, moves sent with
// SendInput may not reach the real pointer); clicks and keys with SendInput, each press and
// release in one entry with an absolute move to its point, a double-click as one request.
// The primary button is asked for at every press, as the user may swap the buttons at any
// time. Input that the system refuses (its desktop is not the one shown) throws
// DesktopNotShown. SendInput cannot tell when a window of higher integrity drops the input:
// whetherPressesReach looks first.
class Win32Input : public Input {
public:
    void moveTo(int x, int y) override;
    void pressLeftAt(int x, int y) override;
    void releaseLeftAt(int x, int y) override;
    void pressEscape() override;
    bool buttonHeld() override;
    std::optional<Point> pointerPosition() override;
    void doubleClick(int x, int y) override;
    WindowHandle keyboardOwnerApartFrom(int x, int y) override;
    KeyboardBack giveKeyboardBack(WindowHandle owner) override;
    // Looks at the foreground window at every tick of the system's timer until it changes.
    void waitForKeyboardChange(double seconds) override;
    PressReach whetherPressesReach(int x, int y) override;
};

// The mark on every entry this program sends with SendInput (each press and release with the
// move in it, the double-click, Escape), in its dwExtraInfo, which the low-level hook gets
// back as MSLLHOOKSTRUCT.dwExtraInfo: the listener leaves this program's own input out by it
// and takes every other program's, injected or not (a remote-support tool, a VNC server and
// some accessibility tools deliver the user's clicks with SendInput). A value of this
// program's own ("Clrv"), outside the range that pen and touch input carry (0xFF515700).
inline constexpr ULONG_PTR kOwnInputMark = 0x436C7276;

// Whether a low-level mouse event (its MSLLHOOKSTRUCT flags and dwExtraInfo) is input that
// this program made.
bool isOwnInput(DWORD flags, ULONG_PTR extraInfo);

// The SendInput flag of a press (down) or release of the primary button. SendInput names the
// physical buttons and the system applies the user's swap afterwards, so with the buttons
// swapped (a left-handed mouse) the primary button is the physical right one.
DWORD primaryButtonFlag(bool buttonsSwapped, bool down);

// The SendInput entry of a press or release (a MOUSEEVENTF_ button flag) at a screen point of
// the given virtual desktop (every monitor), which puts the pointer there in the same entry,
// marked as this program's own.
INPUT mouseEntry(int x, int y, DWORD button, const ScreenArea& desktop);
// The same on the virtual desktop as it is now.
INPUT mouseAt(int x, int y, DWORD button);

// A double-click at a screen point as one request: press, release, press, release of the
// primary button, each entry at the point. The first pair carries the time stamp `time` (in
// the milliseconds of GetTickCount), the second pair kDoubleClickGapSeconds later; the
// system puts the entries of one request into the input stream with nothing between them.
std::array<INPUT, 4> doubleClickEntries(int x, int y, bool buttonsSwapped, DWORD time, const ScreenArea& desktop);

// The name of a Windows integrity level, from the last part of its SID (SECURITY_MANDATORY_*).
std::string integrityName(DWORD level);

// Why a press cannot reach a window of `program` that runs at integrity level `target` while
// this program runs at `own`, or "" when it can: the system drops input sent into a window of a
// higher level (User Interface Privilege Isolation).
std::string unreachableReason(DWORD target, DWORD own, const std::string& program);

}  // namespace platform::win32
