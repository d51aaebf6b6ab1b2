// The cost of one check's capture on Windows (BitBlt of the whole screen into a DIB section
// and the pixel compare), as this process's CPU time, printed for the benchmark.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/color_text.h"
#include "platform/win32/screen.h"

namespace {

double threadCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& t) {
        return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

}  // namespace

int main(int argc, char** argv) {
    const int captures = argc > 1 ? std::stoi(argv[1]) : 200;
    platform::win32::Win32Screen screen;
    screen.capture();
    // Thread times tick in 15.6 ms steps: measure the whole run and divide.
    const double start = threadCpuMs();
    const ULONGLONG wallStart = GetTickCount64();
    int matches = 0;
    for (int i = 0; i < captures; ++i) {
        const platform::Frame frame = screen.capture();
        matches += calibration::colorText(frame.at(frame.width / 2, frame.height / 2)) == "(30, 144, 255)";
    }
    const double cpu = threadCpuMs() - start;
    const double wall = static_cast<double>(GetTickCount64() - wallStart);
    std::printf("BitBlt capture-and-compare under Wine, %d captures of the whole screen:\n", captures);
    std::printf("  CPU of this process   %.3f ms a capture (wall %.3f ms)%s\n", cpu / captures, wall / captures,
                matches < 0 ? "!" : "");
    std::fflush(stdout);
    return 0;
}
