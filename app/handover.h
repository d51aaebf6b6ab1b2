#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calibration/shell.h"
#include "watch/attention.h"
#include "watch/stale_setup.h"

namespace app {

// What an instance's restart hands on to the instance it starts, so that the restart is
// not seen: where the window stands, how many instances in a row failed soon after they
// began to watch, and what kept it from helping (so that the new window asks for attention
// again while that holds, and not again for what the agent has seen), and how long each
// stored point has gone unmatched. A start by a person has none.
// Failed instances in a row count no further: the restart's wait is at its longest long
// before, and a count handed on from outside must not overflow.
inline constexpr int kLongestFailureStreak = 100;

// What an instance hands on to the one its restart starts, in the new instance's environment:
// only a restart sets it, so a start by a person never has it.
inline constexpr const char* kHandoverVariable = "CLERIVO_HANDOVER";

struct Handover {
    calibration::WindowPlacement window;
    int failedInARow = 0;
    watch::Troubles troubles;
    watch::StaleClocks staleClocks;
    friend bool operator==(const Handover&, const Handover&) = default;
};

// As it travels: "window=minimised failed=N troubles=H/S unmatched=U3/U4 searched=S3/S4", or
// with "window=X,Y,WIDTHxHEIGHT"; an older version's text ends after failed= or troubles=.
std::string handoverText(const Handover& handover);
// nullopt for a text that is not one (an older version's, or none at all); a failure count
// past kLongestFailureStreak counts as that.
std::optional<Handover> parseHandover(std::string_view text);

}  // namespace app
