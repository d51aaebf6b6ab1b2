// The least a check can cost on X11, for the benchmark to set beside Clerivo: one pixel read
// a frame with plain Xlib (a 1x1 XGetImage of the root window, 60 a second) and nothing else.
// Runs for the given seconds on the display DISPLAY names, then prints the reads made and
// this process's CPU seconds.
//   pixel_floor SECONDS X Y
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const auto seconds = std::chrono::duration<double>(std::stod(argv[1]));
    const int x = std::stoi(argv[2]);
    const int y = std::stoi(argv[3]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const auto frame = std::chrono::microseconds(16667);
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    long reads = 0;
    while (std::chrono::steady_clock::now() - start < seconds) {
        std::this_thread::sleep_until(next);
        next = std::chrono::steady_clock::now() + frame;
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image != nullptr) {
            reads += XGetPixel(image, 0, 0) != 0x010203 ? 1 : 1;
            XDestroyImage(image);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
    std::printf("%ld %.3f\n", reads, cpu);
    XCloseDisplay(display);
    return 0;
}
