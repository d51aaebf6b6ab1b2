#include "platform/screen.h"

#include <stdexcept>

namespace platform {

std::string pointText(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

bool ScreenArea::holds(int x, int y) const {
    const long long column = static_cast<long long>(x) - left;
    const long long row = static_cast<long long>(y) - top;
    return column >= 0 && row >= 0 && column < width && row < height;
}

void requireOnScreen(int x, int y, const ScreenArea& area) {
    if (area.holds(x, y)) return;
    std::string origin = area.left == 0 && area.top == 0 ? "" : " from " + pointText(area.left, area.top);
    throw std::out_of_range("point " + pointText(x, y) + " is outside the " + std::to_string(area.width) + "x" +
                            std::to_string(area.height) + " screen" + origin);
}

}  // namespace platform
