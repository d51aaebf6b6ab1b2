#pragma once

namespace platform {

// Installs this platform's real adapters as the process-wide services.
void installPlatformServices();

}  // namespace platform
