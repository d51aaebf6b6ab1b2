#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace platform {

// Paces screen reads to the display: a display shows nothing new faster than its refresh
// rate, so a read waits until one refresh interval has passed since the previous one. The
// rate is asked for at the first wait, on the thread that reads, and kept.
class FramePacer {
public:
    // refreshRate gives the display's rate in hertz, or 0 or 1 when it does not tell: 60 Hz then.
    void waitForNextFrame(const std::function<double()>& refreshRate) {
        if (!interval_) {
            const double hertz = refreshRate();
            interval_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(1.0 / (hertz > 1 ? hertz : 60.0)));
        }
        const auto due = last_ + *interval_;
        if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
        last_ = std::chrono::steady_clock::now();
    }

private:
    std::optional<std::chrono::steady_clock::duration> interval_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace platform
