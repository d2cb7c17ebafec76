// Deep (16-bit and floating-point) pixels through 8-bit edits.
#include "session/EditorSession.h"

namespace velmora {

void EditorSession::foldDeepImagesAfterEdit(const CanvasDocument& before) {
  if (convertsToEightBit)
    return;
  // Until the deep merge is built, an 8-bit edit of a deep layer keeps the
  // 8-bit asset the edit installed.
  (void)before;
}

} // namespace velmora
