/*
 * Makes the recheck timer one-shot and destroys the state where ProjectWatcher is complete.
 */
#include "workspace/ExternalChangeState.h"

#include "project/ProjectWatcher.h"

namespace velmora {

ExternalChangeState::ExternalChangeState() {
  recheck.setSingleShot(true);
}

ExternalChangeState::~ExternalChangeState() = default;

} // namespace velmora
