#pragma once

#include <chrono>
#include <thread>

namespace platform {

// Paces screen reads to the display: a display shows nothing new faster than its refresh
// rate, so a read waits until one refresh interval has passed since the previous one.
class FramePacer {
public:
    void setRefreshRate(double hertz) {
        interval_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / (hertz > 1 ? hertz : 60.0)));
    }

    void waitForNextFrame() {
        const auto due = last_ + interval_;
        if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
        last_ = std::chrono::steady_clock::now();
    }

private:
    std::chrono::steady_clock::duration interval_{};
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace platform
