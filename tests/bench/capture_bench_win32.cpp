// The cost of one check's pixel read on Windows (a BitBlt of that pixel into a 1x1 DIB
// section, and the compare), as this process's CPU time, printed for the benchmark.
//   capture_bench_win32 [reads]
#include <windows.h>

#include <cstdio>
#include <string>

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
    const int reads = argc > 1 ? std::stoi(argv[1]) : 200;
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    platform::win32::Win32Screen screen;
    screen.nextPixel(width / 2, height / 2);
    // Thread times tick in 15.6 ms steps: measure the whole run and divide. The reads are
    // paced to the display's frames as the watch's are; the waits cost no CPU.
    const double start = threadCpuMs();
    const ULONGLONG wallStart = GetTickCount64();
    int matches = 0;
    for (int i = 0; i < reads; ++i) {
        matches += calibration::colorText(screen.nextPixel(width / 2, height / 2)) == "(30, 144, 255)";
    }
    const double cpu = threadCpuMs() - start;
    const double wall = static_cast<double>(GetTickCount64() - wallStart);
    std::printf("BitBlt pixel read and compare under Wine at %dx%d, %d reads of the one pixel under test:\n", width,
                height, reads);
    std::printf("  CPU of this process   %.3f ms a read (wall %.3f ms)%s\n", cpu / reads, wall / reads,
                matches < 0 ? "!" : "");
    std::fflush(stdout);
    return 0;
}
