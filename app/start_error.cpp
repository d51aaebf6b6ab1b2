#include "app/start_error.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>

#include "calibration/store.h"

namespace app {

void reportStartError(const std::string& reason) {
    const std::string line = "Clerivo could not start: " + reason;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    try {
        const std::time_t now = std::time(nullptr);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));  // the main thread only
        std::ofstream log(calibration::SCRIPT_DIR() / kStartErrorFile, std::ios::binary | std::ios::app);
        log << stamp << " " << line << "\n";
    } catch (const std::exception&) {
        // Standard error has it; there is nowhere else to put it.
    }
}

}  // namespace app
