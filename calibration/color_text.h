#pragma once

#include <string>

#include "platform/screen.h"

namespace calibration {

// The text form of a colour, as stored and compared: "(30, 30, 46)".
std::string colorText(const platform::Rgb& color);

}  // namespace calibration
