#include "app/start_error.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <mutex>

#include "storage/storage.h"

namespace app {

void appendStartErrorLine(const std::string& line) {
    // localtime's result is shared by the threads that call it.
    static std::mutex mutex;
    try {
        char stamp[32];
        {
            std::lock_guard lock(mutex);
            const std::time_t now = std::time(nullptr);
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        }
        std::ofstream log(storage::SCRIPT_DIR() / kStartErrorFile, std::ios::binary | std::ios::app);
        log << stamp << " " << line << "\n";
    } catch (const std::exception&) {
        // Standard error or the console has it; there is nowhere else to put it.
    }
}

void reportStartError(const std::string& reason) {
    const std::string line = "Clerivo could not start: " + reason;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    appendStartErrorLine(line);
}

}  // namespace app
