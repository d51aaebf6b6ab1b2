#include "platform/screen.h"

#include <cstddef>
#include <stdexcept>

namespace platform {

std::string pointText(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

Rgb Frame::at(int x, int y) const {
    const long long column = static_cast<long long>(x) - left;
    const long long row = static_cast<long long>(y) - top;
    if (column < 0 || row < 0 || column >= width || row >= height) {
        std::string origin = left == 0 && top == 0 ? "" : " from " + pointText(left, top);
        throw std::out_of_range("point " + pointText(x, y) + " is outside the captured " + std::to_string(width) + "x" +
                                std::to_string(height) + " image" + origin);
    }
    const std::uint8_t* p = data + static_cast<std::ptrdiff_t>(row) * stride + static_cast<std::ptrdiff_t>(column) * 4;
    return Rgb{p[2], p[1], p[0]};
}

}  // namespace platform
