#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/hooks/window.h"
#include "watch/attention.h"

namespace app {

// What an instance's restart hands on to the instance it starts, so that the restart is
// not seen: where the window stands, how many instances in a row failed soon after they
// began to watch, and what kept it from helping (so that the new window asks for attention
// again while that holds, and not again for what the agent has seen). A start by a person
// has none.
struct Handover {
    platform::WindowPlacement window;
    int failedInARow = 0;
    watch::Troubles troubles;
    friend bool operator==(const Handover&, const Handover&) = default;
};

// As it travels: "window=minimised failed=N" or "window=X,Y,WIDTHxHEIGHT failed=N".
std::string handoverText(const Handover& handover);
// nullopt for a text that is not one (an older version's, or none at all).
std::optional<Handover> parseHandover(std::string_view text);

}  // namespace app
