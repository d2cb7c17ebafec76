/*
 * Both checks return true only after reporting the passed limit; the single-layer form first lets
 * through edits that do not enlarge the record, then hands a trial list to the whole-list form.
 */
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

bool refusedByProjectLimits(CanvasFeedback& feedback, const LayerList& layers, qsizetype index,
                            const ImageLayer& edited, const QString& commandName) {
  // The name is measured in UTF-8 bytes, not characters, so "é" counts as two.
  const bool grows = manifestRecordBytes(edited) > manifestRecordBytes(layers[index]) ||
                     edited.name.toUtf8().size() > projectLayerNameByteLimit;
  if (!grows)
    return false;
  // The edit goes into a copy because the limits are judged on the whole resulting list.
  LayerList result = layers;
  result.replace(index, edited);
  return refusedByProjectLimits(feedback, result, commandName);
}

} // namespace velmora
