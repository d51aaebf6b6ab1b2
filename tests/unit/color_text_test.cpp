#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "calibration/color_text.h"

namespace {

using calibration::parseColorText;
using calibration::quoted;
using platform::Rgb;
using namespace std::string_literals;

TEST(ColorText, ReadsBackExactlyTheTextsThatColoursHave) {
    for (int value : {0, 1, 9, 10, 99, 100, 254, 255}) {
        const Rgb colour{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(255 - value), 30};
        EXPECT_EQ(parseColorText(calibration::colorText(colour)), colour);
    }
    const std::string never[] = {"(256, 0, 0)", "(0, 0, 1000)", "(-1, 0, 0)", "(+1, 0, 0)", "(01, 0, 0)",
                                 "(00, 0, 0)",  "(1, 2)",       "(1, 2, 3, 4)", "(1,2,3)",  "( 1, 2, 3)",
                                 "(1, 2, 3) ",  "1, 2, 3",      "(a, b, c)",  "",         "(",
                                 "(1, 2, 3",    "(1, 2\0, 3)"s, "(1, 2, 3)\0"s, "(1,  2, 3)", "(1, 2, 3))"};
    for (const auto& text : never) EXPECT_EQ(parseColorText(text), std::nullopt) << quoted(text);
}

TEST(Quoted, ShowsEveryByteReadablyAndCutsLongValues) {
    EXPECT_EQ(quoted("abc"), "\"abc\"");
    EXPECT_EQ(quoted(""), "\"\"");
    EXPECT_EQ(quoted("a\0b\xff\r\"\\"s), "\"a\\x00b\\xff\\x0d\\\"\\\\\"");
    EXPECT_EQ(quoted(std::string(41, 'y')), "\"" + std::string(40, 'y') + "\"... (41 bytes in all)");
    EXPECT_EQ(quoted(std::string(40, 'y')), "\"" + std::string(40, 'y') + "\"");
}

}  // namespace
