#include "calibration/color_text.h"

namespace calibration {

std::string colorText(const platform::Rgb& color) {
    return "(" + std::to_string(color.r) + ", " + std::to_string(color.g) + ", " + std::to_string(color.b) + ")";
}

}  // namespace calibration
