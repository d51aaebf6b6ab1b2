// Any bytes as the finished coordinates file, as a coordinate and as a colour: the loader
// either loads or throws std::runtime_error with a readable message, the conversion gives
// the number the text holds or throws std::invalid_argument, and a colour text is read back
// only when it is exactly the text of that colour.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "calibration/color_text.h"
#include "calibration/store.h"

namespace {

void require(bool holds, const char* what, const std::string& about) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s for %s\n", what, calibration::quoted(about).c_str());
    std::abort();
}

bool readable(const std::string& message) {
    for (char c : message) {
        if (c < 0x20 || c >= 0x7f) return false;
    }
    return message.size() < 400;
}

void convert(const std::string& text) {
    int number = 0;
    try {
        number = calibration::wholeNumber(text, "value");
    } catch (const std::invalid_argument& error) {
        require(readable(error.what()), "an unreadable conversion error", text);
        return;
    }
    // Whatever the conversion accepts, the C library reads as the same number.
    char* end = nullptr;
    require(std::strtoll(text.c_str(), &end, 10) == number, "a number the C library reads otherwise", text);
}

void readColour(const std::string& text) {
    if (const auto colour = calibration::parseColorText(text)) {
        require(calibration::colorText(*colour) == text, "a colour read from another text", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    using namespace calibration;
    for (auto* value : {&targetX3, &targetY3, &collectColor6, &targetX4, &targetY4, &collectColor8}) value->reset();
    try {
        loadCalibrationText(text, "ClerivoCoordinates.tmp");
    } catch (const std::runtime_error& error) {
        require(readable(error.what()), "an unreadable load error", text);
    }
    for (auto* value : {&targetX3, &targetY3, &targetX4, &targetY4}) {
        if (*value) convert(**value);
    }
    for (auto* value : {&collectColor6, &collectColor8}) {
        if (*value) readColour(**value);
    }
    convert(text);
    readColour(text);
    require(readable(quoted(text)), "an unreadable quoted value", text);
    return 0;
}
