/*
 * Keeps one process-wide set of subject and depth functions behind a mutex. Callers get a copy and
 * run it without the lock, so a slow analysis holds up nobody, and a later install or reset leaves
 * copies already taken as they are.
 */
#include "render/filters/SceneAnalysis.h"

#include "vision/DepthModel.h"
#include "vision/SubjectOutline.h"
#include "vision/SubjectRemoval.h"

#include <mutex>

namespace velmora {

namespace {

/// The services of the vision library.
SceneAnalysis visionAnalysis() {
  SceneAnalysis analysis;
  analysis.subjectMask = [](const PixelImage& picture) {
    return SubjectRemoval::subjectMask(picture.image());
  };
  analysis.subjectOutline = [](const PixelImage& picture) {
    return subjectOutline(picture.image());
  };
  analysis.depthMap = [](const PixelImage& picture) {
    return DepthModel::shared().depthMap(picture.image());
  };
  analysis.prepareDepth = [] { return DepthModel::shared().prepare(); };
  return analysis;
}

std::mutex& lock() {
  static std::mutex m;
  return m;
}

// Returns a reference to the shared set, so callers must hold the lock for as long as they use it.
// The vision library's functions are put in on first use.
SceneAnalysis& installed() {
  static SceneAnalysis analysis = visionAnalysis();
  return analysis;
}

} // namespace

SceneAnalysis sceneAnalysis() {
  const std::lock_guard guard(lock());
  return installed();
}

void installSceneAnalysis(const SceneAnalysis& analysis) {
  const std::lock_guard guard(lock());
  SceneAnalysis& current = installed();
  if (analysis.subjectMask)
    current.subjectMask = analysis.subjectMask;
  if (analysis.subjectOutline)
    current.subjectOutline = analysis.subjectOutline;
  if (analysis.depthMap)
    current.depthMap = analysis.depthMap;
  if (analysis.prepareDepth)
    current.prepareDepth = analysis.prepareDepth;
}

void resetSceneAnalysis() {
  const std::lock_guard guard(lock());
  installed() = visionAnalysis();
}

} // namespace velmora
