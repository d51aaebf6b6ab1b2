#include "platform/screen.h"

#include <cstddef>
#include <stdexcept>

namespace platform {

std::string pointText(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

Rgb Frame::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        throw std::out_of_range("point " + pointText(x, y) + " is outside the captured " + std::to_string(width) + "x" +
                                std::to_string(height) + " image");
    }
    const std::uint8_t* p = data + static_cast<std::ptrdiff_t>(y) * stride + x * 4;
    return Rgb{p[2], p[1], p[0]};
}

}  // namespace platform
