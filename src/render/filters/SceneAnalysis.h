// SceneAnalysis: where the light filters learn a picture's subject and depth: the vision
// library's subject mask, subject outline and depth model, or stand-ins that tests install.
#pragma once

#include "platform/PixelImage.h"
#include "vision/DepthMap.h"

#include <QFuture>
#include <QImage>

#include <functional>
#include <optional>

namespace velmora {

/// The services; each may be called from any thread.
struct SceneAnalysis {
  /// The subject's coverage of `picture`: an 8-bit grey image of its size.
  /// Throws a UserError (no subject found) or ExportError::render.
  std::function<QImage(const PixelImage& picture)> subjectMask;
  /// The subject mask with a tightened edge (8-bit grey of the picture's
  /// size), none without a subject.
  std::function<std::optional<QImage>(const PixelImage& picture)> subjectOutline;
  /// The depth model's estimate of `picture`; none when the model is not
  /// ready (this never loads it) or the estimate fails.
  std::function<std::optional<DepthMap>(const PixelImage& picture)> depthMap;
  /// Makes the depth model ready, loading it when needed: whether it is.
  std::function<QFuture<bool>()> prepareDepth;
};

/// The services in use: those installed last, else the vision library's.
SceneAnalysis sceneAnalysis();
/// Replaces the services (a missing function keeps the one in use).
void installSceneAnalysis(const SceneAnalysis& analysis);
/// Goes back to the vision library's services.
void resetSceneAnalysis();

} // namespace velmora
