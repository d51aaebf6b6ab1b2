#include "platform/win32/services.h"

#include "platform/std_services.h"
#include "platform/win32/attention.h"
#include "platform/win32/input.h"
#include "platform/win32/mouse_listener.h"
#include "platform/win32/processes.h"
#include "platform/win32/screen.h"
#include "platform/win32/system.h"

#include <shobjidl.h>

namespace platform::win32 {

Services services() {
    // Process-wide for the life of the process; never destroyed.
    static auto* screen = new Win32Screen;
    static auto* input = new Win32Input;
    static auto* listener = new Win32MouseListener;
    static auto* processes = new Win32Processes;
    static auto* clock = new SteadyClock;
    static auto* output = new StdOutput;
    static auto* files = new Win32Files;
    static auto* threads = new Win32Threads;
    static auto* attention = new Win32Attention;
    return {.screen = screen, .input = input, .mouseListener = listener, .processes = processes,
            .clock = clock, .output = output, .files = files, .threads = threads,
            .attention = attention, .executableFileName = "Clerivo.exe"};
}

void setAppUserModelId(const wchar_t* id) { (void)SetCurrentProcessExplicitAppUserModelID(id); }

}  // namespace platform::win32
