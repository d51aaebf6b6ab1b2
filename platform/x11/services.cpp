#include "platform/x11/services.h"

#include "platform/posix/processes.h"
#include "platform/posix/system.h"
#include "platform/std_services.h"
#include "platform/x11/attention.h"
#include "platform/x11/connection.h"
#include "platform/x11/input.h"
#include "platform/x11/mouse_listener.h"
#include "platform/x11/screen.h"

namespace platform::x11 {

Services services() {
    initThreads();
    // Process-wide for the life of the process; never destroyed.
    static auto* screen = new X11Screen;
    static auto* input = new X11Input;
    static auto* listener = new X11MouseListener;
    static auto* processes = new posix::LinuxProcesses;
    static auto* clock = new SteadyClock;
    static auto* output = new StdOutput;
    static auto* files = new posix::PosixFiles;
    static auto* threads = new posix::PosixThreads;
    static auto* attention = new X11Attention;
    return {.screen = screen, .input = input, .mouseListener = listener, .processes = processes,
            .clock = clock, .output = output, .files = files, .threads = threads,
            .attention = attention, .executableFileName = "Clerivo"};
}

}  // namespace platform::x11
