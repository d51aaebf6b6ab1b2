#include "platform/input.h"

#include "platform/services.h"

namespace platform {

void Input::click(int x, int y) {
    moveTo(x, y);
    pressLeft();
    releaseLeft();
}

void Input::doubleClick(int x, int y) {
    moveTo(x, y);
    pressLeft();
    releaseLeft();
    clock().sleep(kDoubleClickGapSeconds);
    pressLeft();
    releaseLeft();
}

}  // namespace platform
