#pragma once

#include <string>

// The artwork and voice prompts compiled into the program as base64 text. The panel images
// carry white space around their text; the icon and the prompts carry none.
namespace assets {

std::string ICON_BASE64();
std::string IMAGE_BASE64();
std::string IMAGE_MICON_BASE64();
std::string IMAGE_MICOFF_BASE64();
std::string IMAGE_DIALER_BASE64();
std::string IMAGE_ATTENDANT_BASE64();
std::string VOICE_STEP1_BASE64();
std::string VOICE_STEP2_BASE64();

}  // namespace assets
