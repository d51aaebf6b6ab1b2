// The block of memory advised for large pages that the decoded pictures lie in.
#include "platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

// The flags of the mapping that holds this address ("hg": large pages advised), or "" when
// no mapping holds it.
std::string mappingFlags(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream words(line);
        if (words >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
            inside = at >= start && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + " ";
        }
    }
    return "";
}

TEST(LargePages, ABlockStartsAtALargePageZeroedAdvisedAndGoesWithItsLastHolder) {
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no large pages here";
    const void* address = nullptr;
    {
        auto block = platform::largePageBlock(3 << 20);
        ASSERT_NE(block, nullptr);
        address = block.get();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(address) % kLargePage, 0u);
        EXPECT_NE(mappingFlags(address).find(" hg "), std::string::npos) << mappingFlags(address);
        // Rounded up to whole large pages: the last byte asked for is there, and zero.
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.get());
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[(3 << 20) - 1], 0);
        auto holder = block;
        block.reset();
        EXPECT_NE(mappingFlags(address), "");
    }
    EXPECT_EQ(mappingFlags(address), "");
}

}  // namespace
