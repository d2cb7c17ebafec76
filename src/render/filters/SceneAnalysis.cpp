#include "render/filters/SceneAnalysis.h"

#include "platform/Localization.h"
#include "platform/UserError.h"

#include <algorithm>
#include <mutex>
#include <numeric>

namespace velmora {

namespace {

/// The services of the vision library.
SceneAnalysis visionAnalysis() {
  SceneAnalysis analysis;
  analysis.subjectMask = [](const PixelImage&) -> QImage {
    throw UserError(localized("No subject was found in the picture."));
  };
  analysis.depthMap = [](const PixelImage&) { return std::optional<DepthEstimate>(); };
  analysis.prepareDepth = [] { return false; };
  return analysis;
}

std::mutex& lock() {
  static std::mutex m;
  return m;
}

SceneAnalysis& installed() {
  static SceneAnalysis analysis = visionAnalysis();
  return analysis;
}

} // namespace

DepthEstimate DepthEstimate::withContrast(float strength) const {
  const std::size_t n = values.size();
  if (!(strength > 0) || n < 2)
    return *this;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  DepthEstimate out = *this;
  for (std::size_t r = 0; r < n; ++r) {
    const float v = values[order[r]];
    out.values[order[r]] = v + strength * (float(r) / float(n - 1) - v);
  }
  return out;
}

SceneAnalysis sceneAnalysis() {
  const std::lock_guard guard(lock());
  return installed();
}

void installSceneAnalysis(const SceneAnalysis& analysis) {
  const std::lock_guard guard(lock());
  SceneAnalysis& current = installed();
  if (analysis.subjectMask)
    current.subjectMask = analysis.subjectMask;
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
