// The busy state of the session and the callers waiting on it.
#include "session/EditorSession.h"

namespace velmora {

bool EditorSession::resumeFileRequestsIfIdle() {
  if (!isIdle())
    return false;
  const QList<std::function<void()>> waiters = std::exchange(fileRequestWaiters, {});
  for (const std::function<void()>& resume : waiters)
    resume();
  return true;
}

} // namespace velmora
