// SceneAnalysis: where the light filters learn a picture's subject and depth: the vision
// library's subject mask and depth model, or stand-ins that tests and the application install.
#pragma once

#include "platform/PixelImage.h"

#include <QImage>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

/// A depth estimate: width × height values 0 … 1 row by row from the top,
/// larger nearer.
struct DepthEstimate {
  std::vector<float> values;
  int width = 0;
  int height = 0;

  /// Each value moved `strength` of the way towards its rank position r /
  /// (n − 1) among the sorted values (ties keep their order); unchanged
  /// when strength is not above 0 or there are fewer than 2 values.
  DepthEstimate withContrast(float strength) const;
};

/// The services; each may be called from any thread.
struct SceneAnalysis {
  /// The subject's coverage of `picture`: an 8-bit grey image of its size.
  /// Throws a UserError (no subject found, the model failed).
  std::function<QImage(const PixelImage& picture)> subjectMask;
  /// The depth model's estimate of `picture`; none when the model is not
  /// ready (this never loads it) or the estimate fails.
  std::function<std::optional<DepthEstimate>(const PixelImage& picture)> depthMap;
  /// Makes the depth model ready, loading it when needed; whether it is.
  /// Blocks: call it off the main thread.
  std::function<bool()> prepareDepth;
};

/// The services in use: those installed last, else the vision library's.
SceneAnalysis sceneAnalysis();
/// Replaces the services (a missing function keeps the one in use).
void installSceneAnalysis(const SceneAnalysis& analysis);
/// Goes back to the vision library's services.
void resetSceneAnalysis();

} // namespace velmora
