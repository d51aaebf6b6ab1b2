#include "platform/input.h"

#include "platform/services.h"

namespace platform {

void Input::click(int x, int y) {
    moveTo(x, y);
    pressLeftAt(x, y);
    releaseLeftAt(x, y);
}

}  // namespace platform
