#pragma once

#include <string>

namespace watch {

// What keeps Clerivo from helping for good, most pressing first: while one holds, the status
// says it in words (the first that holds), and the window asks for attention the desktop's
// way until the agent opens it. Nothing holds while Clerivo watches normally.
enum class Trouble : unsigned {
    MonitoringStopped = 1u << 0,  // "Monitoring stopped: …"; for the rest of the instance
    StaleMarker = 1u << 1,        // the dialer marker's surroundings show elsewhere: a stale setup
    StaleButton = 1u << 2,        // the default button's surroundings show elsewhere: a stale setup
    LongestWait = 1u << 3,        // watching fails at every start; restarts at the longest wait
    WaylandSession = 1u << 4,     // native Wayland windows cannot be seen
    CountsNotSaved = 1u << 5,     // the statistics file cannot be written
};

// The troubles that hold, and those whose request for attention the agent has seen (by
// opening the window while they held) and that have not gone since, each a set of Trouble
// bits. A restart hands both
// on: the new instance asks again for what holds and was not seen, and only for that.
struct Troubles {
    unsigned holding = 0;
    unsigned seen = 0;
    friend bool operator==(const Troubles&, const Troubles&) = default;
};

// The status text that says a trouble.
std::string troubleStatus(Trouble trouble);

// A trouble holds: the window asks for attention when it begins to hold (or holds again after
// it was gone). Any thread.
void troubleHolds(Trouble trouble);
// Whether a trouble holds. Any thread.
bool troubleHolding(Trouble trouble);
// A trouble is gone: the request for it ends, and it asks again when it holds again.
void troubleGone(Trouble trouble);
// The agent opened the window: the request ends for every trouble that holds now. UI thread.
void agentOpenedTheWindow();

// What a restart hands on: all but "Monitoring stopped", which the new instance's coordinate
// check finds again or not. And what the new instance takes at start, once its window exists.
Troubles troublesToHandOn();
void takeHandedOnTroubles(const Troubles& handedOn);

}  // namespace watch
