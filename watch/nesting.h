#pragma once

#include <stdexcept>

namespace watch {

// The nesting limit: how many levels of nested calls a thread may open. Each thread counts
// its own depth; a level that would pass the limit fails with NestingLimitError.
inline constexpr int kNestingLimit = 3000;

class NestingLimitError : public std::runtime_error {
public:
    NestingLimitError() : std::runtime_error("maximum nesting depth exceeded") {}
};

void setNestingLimit(int levels);
int nestingLimit();
int nestingDepth();  // the calling thread's open levels

// One open level for as long as it lives.
class NestingLevel {
public:
    NestingLevel();
    ~NestingLevel();
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

// While the limit is being handled, the handling itself needs a few levels more than the
// limit allows; this lends them for as long as it lives.
class NestingHeadroom {
public:
    NestingHeadroom();
    ~NestingHeadroom();
    NestingHeadroom(const NestingHeadroom&) = delete;
    NestingHeadroom& operator=(const NestingHeadroom&) = delete;
};

}  // namespace watch
