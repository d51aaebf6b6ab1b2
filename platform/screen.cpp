#include "platform/screen.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

std::string pointText(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

bool ScreenArea::holds(int x, int y) const {
    const long long column = static_cast<long long>(x) - left;
    const long long row = static_cast<long long>(y) - top;
    return column >= 0 && row >= 0 && column < width && row < height;
}

ScreenArea overlap(const ScreenArea& wanted, const ScreenArea& screen) {
    const long long left = std::max<long long>(wanted.left, screen.left);
    const long long top = std::max<long long>(wanted.top, screen.top);
    const long long right = std::min<long long>(static_cast<long long>(wanted.left) + wanted.width,
                                                static_cast<long long>(screen.left) + screen.width);
    const long long bottom = std::min<long long>(static_cast<long long>(wanted.top) + wanted.height,
                                                 static_cast<long long>(screen.top) + screen.height);
    if (right <= left || bottom <= top) return ScreenArea{static_cast<int>(left), static_cast<int>(top), 0, 0};
    return ScreenArea{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                      static_cast<int>(bottom - top)};
}

void requireOnScreen(int x, int y, const ScreenArea& area) {
    if (area.holds(x, y)) return;
    std::string origin = area.left == 0 && area.top == 0 ? "" : " from " + pointText(area.left, area.top);
    throw std::out_of_range("point " + pointText(x, y) + " is outside the " + std::to_string(area.width) + "x" +
                            std::to_string(area.height) + " screen" + origin);
}

}  // namespace platform
