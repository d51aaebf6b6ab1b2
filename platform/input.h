#pragma once

namespace platform {

// The gap between the two clicks of a double-click. A hand leaves one; some toolkits drop a
// second press that carries the same server time as the first release.
inline constexpr int kDoubleClickGapMs = 3;

// Synthetic input in screen points. Every action has happened when the call returns;
// a failure throws std::runtime_error naming the call that failed.
class Input {
public:
    virtual ~Input() = default;
    virtual void moveTo(int x, int y) = 0;
    virtual void click(int x, int y) = 0;        // left button, press and release
    virtual void doubleClick(int x, int y) = 0;  // left button, two press/release pairs
    virtual void pressEscape() = 0;
};

}  // namespace platform
