#include "session/core/ProjectLimitGuard.h"

#include "model/project/ProjectCapacity.h"
#include "session/core/CanvasFeedback.h"

namespace velmora {

bool refusedByProjectLimits(CanvasFeedback& feedback, const LayerList& layers,
                            const QString& commandName) {
  const std::optional<ProjectLimit> passed = passedProjectLimit(layers);
  if (!passed)
    return false;
  feedback.reportError(projectLimitRefusal(commandName, *passed));
  return true;
}

} // namespace velmora
