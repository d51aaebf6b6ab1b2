#include "platform/install.h"

#include "platform/sdl_audio.h"
#include "platform/services.h"
#include "platform/std_services.h"
#include "platform/win32/input.h"
#include "platform/win32/mouse_listener.h"
#include "platform/win32/processes.h"
#include "platform/win32/screen.h"

namespace platform {

void installPlatformServices() {
    // Process-wide for the life of the process; never destroyed.
    static auto* screen = new win32::Win32Screen;
    static auto* input = new win32::Win32Input;
    static auto* listener = new win32::Win32MouseListener;
    static auto* processes = new win32::Win32Processes;
    static auto* audio = new SdlAudio;
    static auto* clock = new SteadyClock;
    static auto* output = new StdOutput;
    install({screen, input, listener, processes, audio, clock, output});
}

}  // namespace platform
