#include "platform/install.h"

#include "platform/linux/processes.h"
#include "platform/sdl_audio.h"
#include "platform/services.h"
#include "platform/std_services.h"
#include "platform/x11/connection.h"
#include "platform/x11/input.h"
#include "platform/x11/mouse_listener.h"
#include "platform/x11/screen.h"

namespace platform {

void installPlatformServices() {
    x11::installErrorHandler();
    // Process-wide for the life of the process; never destroyed.
    static auto* screen = new x11::X11Screen;
    static auto* input = new x11::X11Input;
    static auto* listener = new x11::X11MouseListener;
    static auto* processes = new LinuxProcesses;
    static auto* audio = new SdlAudio;
    static auto* clock = new SteadyClock;
    static auto* output = new StdOutput;
    install({screen, input, listener, processes, audio, clock, output});
}

}  // namespace platform
