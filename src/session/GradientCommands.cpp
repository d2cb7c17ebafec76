// The session's side of the gradient tool.
#include "session/EditorSession.h"

namespace velmora {

void EditorSession::updateGradientPreview() {
  if (!gradientEdit_)
    return;
  setBrushRevision(brushRevision_ + 1);
}

} // namespace velmora
