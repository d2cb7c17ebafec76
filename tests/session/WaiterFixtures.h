// Waiters added straight to a session's list, for the busy-state tests.
#pragma once

#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"

#include <functional>
#include <utility>

namespace velmora::testing {

/// Appends `resume` to the session's waiting file requests as it is, without
/// the re-check on a later turn of the event loop that `waitForFileRequest` adds.
inline void addFileRequestWaiter(EditorSession& session, std::function<void()> resume) {
  BusyStateController& busy = session.busyState();
  QList<std::function<void()>> waiters = busy.fileRequestWaiters();
  waiters.append(std::move(resume));
  busy.setFileRequestWaiters(std::move(waiters));
}

} // namespace velmora::testing
