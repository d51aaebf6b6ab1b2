// Prints the cost of one check's pixel read and compare in the watch cycle on the X server
// named by DISPLAY: the CPU this process spends on it (median, p95), its wall time, and the
// X server's CPU for it when its process id is given.
//   capture_bench [reads] [x-server-pid]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calibration/color_text.h"
#include "platform/x11/connection.h"
#include "platform/x11/screen.h"

namespace {

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double processCpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14 || number == 15) ticks += std::stod(field);
    }
    return ticks / sysconf(_SC_CLK_TCK);
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * (values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    const int reads = argc > 1 ? std::stoi(argv[1]) : 300;
    const int server = argc > 2 ? std::stoi(argv[2]) : 0;
    platform::x11::initThreads();
    platform::x11::installErrorHandlers();
    platform::x11::X11Screen screen;
    screen.nextPixel(960, 540);

    std::vector<double> cpu, wall;
    const double serverBefore = server ? processCpuSeconds(server) : 0;
    for (int i = 0; i < reads; ++i) {
        // Past the frame interval, so that the read does not wait for pacing.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double cpuStart = threadCpuMs();
        const auto wallStart = std::chrono::steady_clock::now();
        const bool match = calibration::colorText(screen.nextPixel(960, 540)) == "(30, 144, 255)";
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count());
        cpu.push_back(threadCpuMs() - cpuStart);
        if (match) std::printf("%s", "");
    }
    std::printf("pixel read and compare, %d reads of the one pixel under test:\n", reads);
    std::printf("  CPU of this process   median %.3f ms   p95 %.3f ms\n", percentile(cpu, 0.5), percentile(cpu, 0.95));
    std::printf("  wall time             median %.3f ms   p95 %.3f ms\n", percentile(wall, 0.5), percentile(wall, 0.95));
    if (server) {
        std::printf("  X server CPU          mean   %.3f ms a read\n",
                    (processCpuSeconds(server) - serverBefore) * 1e3 / reads);
    }
    // Back to back, each read waits for the display's next frame.
    const auto pacedStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 60; ++i) screen.nextPixel(960, 540);
    const double pacedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pacedStart).count();
    std::printf("  back-to-back reads    %.1f a second (paced to the display's refresh)\n", 60 / pacedSeconds);
    return 0;
}
