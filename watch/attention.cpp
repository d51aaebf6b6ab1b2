#include "watch/attention.h"

#include <bit>
#include <mutex>

#include "calibration/shell.h"
#include "platform/services.h"

namespace watch {
namespace {

// Monitor thread, UI thread and the restart all change it; the window is told outside the
// lock, since a call from another thread waits for the UI thread, which may be here too.
std::mutex mutex;
Troubles state;
unsigned changes = 0;  // counts every change, so that a teller can see it told an old state

struct Told {
    std::string status;
    bool asking = false;
};

Told whatToTell(const Troubles& troubles) {
    Told told;
    if (troubles.holding != 0) {
        told.status = troubleStatus(static_cast<Trouble>(1u << std::countr_zero(troubles.holding)));
    }
    told.asking = (troubles.holding & ~troubles.seen) != 0;
    return told;
}

// Tells the window the state as it stands, and again while another thread changed it in
// between (its own telling may have reached the window after this one's).
void tellTheWindow() {
    for (;;) {
        Told told;
        unsigned toldAt = 0;
        {
            std::lock_guard lock(mutex);
            told = whatToTell(state);
            toldAt = changes;
        }
        calibration::window().showTrouble(told.status, told.asking);
        std::lock_guard lock(mutex);
        if (changes == toldAt) return;
    }
}

// Changes the state under the lock; tells the window when it changed.
template <class Change>
void change(Change how) {
    {
        std::lock_guard lock(mutex);
        const Troubles before = state;
        how(state);
        if (state == before) return;
        ++changes;
    }
    tellTheWindow();
}

}  // namespace

std::string troubleStatus(Trouble trouble) {
    switch (trouble) {
    case Trouble::MonitoringStopped:
        return "MONITORING STOPPED";
    case Trouble::StaleMarker:
    case Trouble::StaleButton:
        return "SETUP OUT OF DATE";
    case Trouble::LongestWait:
        return "WATCHING FAILS";
    case Trouble::WaylandSession:
        return "WAYLAND SESSION";
    case Trouble::CountsNotSaved:
        return "COUNTS NOT SAVED";
    }
    return {};
}

void troubleHolds(Trouble trouble) {
    change([bit = static_cast<unsigned>(trouble)](Troubles& s) { s.holding |= bit; });
}

bool troubleHolding(Trouble trouble) {
    std::lock_guard lock(mutex);
    return (state.holding & static_cast<unsigned>(trouble)) != 0;
}

void troubleGone(Trouble trouble) {
    change([bit = static_cast<unsigned>(trouble)](Troubles& s) {
        s.holding &= ~bit;
        s.seen &= ~bit;
    });
}

void agentOpenedTheWindow() {
    change([](Troubles& s) { s.seen |= s.holding; });
}

Troubles troublesToHandOn() {
    std::lock_guard lock(mutex);
    constexpr unsigned kFoundAgain = static_cast<unsigned>(Trouble::MonitoringStopped);
    return {state.holding & ~kFoundAgain, state.seen & ~kFoundAgain};
}

void takeHandedOnTroubles(const Troubles& handedOn) {
    change([&](Troubles& s) {
        s.holding = handedOn.holding;
        s.seen = handedOn.seen;
    });
}

}  // namespace watch
