#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A top-level window of the desktop as a platform names it (an X window id, an HWND); 0 is
// none.
using WindowHandle = std::uint64_t;

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// What became of giving the keyboard back to a window.
enum class KeyboardBack {
    Given,      // the window has it (again), as far as the platform can tell
    Refused,    // the system kept it elsewhere: another window has it
    LeftAlone,  // the window has closed, is hidden or minimised: nothing was asked
};

// Whether a press at a point reaches the window shown there, as far as the system lets this
// program find out; `why` says what was found (Blocked) or what could not be (CannotTell).
struct PressReach {
    enum class Verdict { Reaches, Blocked, CannotTell };
    Verdict verdict = Verdict::Reaches;
    std::string why;
};

// Synthetic input in screen points. Every action has happened when the call returns; a
// failure throws std::runtime_error naming the call that failed, one that the system refused
// because the user's desktop is not the one shown platform::DesktopNotShown (screen.h). The
// left button is the primary one, whichever physical button the user has made it. A platform
// supplies the pointer's move, the left button's press and release each with the pointer put at a point
// in the same request (so that no movement of the user's hand can come between the two),
// Escape, a look at the user's mouse buttons and the double-click; the click is made of them
// the same way everywhere. Every call is the platform's to make: one that keeps the agent's
// keyboard or the presses safe has no answer that a platform could leave to chance.
class Input {
public:
    virtual ~Input() = default;
    virtual void moveTo(int x, int y) = 0;
    virtual void pressLeftAt(int x, int y) = 0;
    virtual void releaseLeftAt(int x, int y) = 0;
    virtual void pressEscape() = 0;
    // Whether a mouse button is held down right now (the user dragging or selecting).
    virtual bool buttonHeld() = 0;
    // Where the pointer is now, or nothing when it is on no screen of this program's.
    virtual std::optional<Point> pointerPosition() = 0;

    void click(int x, int y);  // move, press, release
    // Move, then two press/release pairs a short gap apart (kDoubleClickGapSeconds), handed
    // to the system at once, so that nothing on this side (a busy machine) can stretch the
    // moment between the last look at the button and the presses.
    virtual void doubleClick(int x, int y) = 0;

    // A press activates the window it lands in, and with it the keyboard goes there. Before
    // a click the watch notes who has the keyboard: the top-level window that has it when
    // that is another program's window than the one shown at (x, y), or 0 (nobody, or the
    // window at the point itself). After the click it gives the keyboard back to that window,
    // if it is still there and shown, and looks whether the window has it then.
    virtual WindowHandle keyboardOwnerApartFrom(int x, int y) = 0;
    virtual KeyboardBack giveKeyboardBack(WindowHandle owner) = 0;
    // Waits until the keyboard may have gone to another window, or at most `seconds`; only
    // while the watch follows the keyboard after a click, so it holds nothing between calls.
    virtual void waitForKeyboardChange(double seconds) = 0;

    // Whether a press at (x, y) reaches the window shown there: Blocked for a window of a
    // program that runs with higher rights, which the system shields from this one; CannotTell
    // when the system shows neither that nor the opposite.
    virtual PressReach whetherPressesReach(int x, int y) = 0;
};

// The gap between the two clicks of a double-click, in seconds. A hand leaves one; some
// toolkits drop a second press that carries the same server time as the first release.
inline constexpr double kDoubleClickGapSeconds = 0.003;

}  // namespace platform
