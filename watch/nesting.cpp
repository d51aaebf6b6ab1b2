#include "watch/nesting.h"

#include <atomic>

namespace watch {
namespace {

constexpr int kHeadroomLevels = 50;

std::atomic<int> limit{kNestingLimit};
thread_local int depth = 0;
thread_local int headroom = 0;

}  // namespace

void setNestingLimit(int levels) { limit = levels; }
int nestingLimit() { return limit; }
int nestingDepth() { return depth; }

NestingLevel::NestingLevel() {
    if (depth + 1 > limit + headroom) throw NestingLimitError();
    ++depth;
}

NestingLevel::~NestingLevel() { --depth; }

NestingHeadroom::NestingHeadroom() { headroom += kHeadroomLevels; }
NestingHeadroom::~NestingHeadroom() { headroom -= kHeadroomLevels; }

}  // namespace watch
