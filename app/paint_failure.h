#pragma once

namespace app {

// On a display whose screen Qt cannot paint on (8 bits a pixel, say), every redraw of the
// window makes Qt warn of its painter, hundreds of lines a minute that bury the one reason:
// the first such warning passes, the reason follows it once on standard error and in the
// start-error log, and the warnings after it are dropped. Once the application object exists.
void reportUnpaintableDisplay();

}  // namespace app
