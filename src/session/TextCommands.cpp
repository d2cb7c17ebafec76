// The session's side of the type tool.
#include "session/EditorSession.h"

namespace velmora {

bool EditorSession::commitTextDraft() {
  // Until the type tool is built a draft holds no text, so committing it
  // only ends it.
  if (textDraft_)
    setTextDraft(std::nullopt);
  return true;
}

} // namespace velmora
