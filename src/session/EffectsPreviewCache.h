// EffectsPreviewCache: the layer-effect previews one session has rendered.
#pragma once

#include "model/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

namespace velmora {

struct ImageLayer;

/// Finished effect previews by layer, rendered no larger than `sideLimit`
/// pixels on a side. Each session makes its own, starting empty with the
/// largest side limit. Main thread only.
class EffectsPreviewCache {
public:
  /// The largest and smallest side a preview is rendered at.
  static constexpr int maximumSideLimit = 1536;
  static constexpr int minimumSideLimit = 32;
  /// The pixels all previews of a document may cover together.
  static constexpr double pixelBudget = 16'777'216;

  /// A finished preview: the image, how far it reaches beyond the layer's
  /// pixels on each side, and the placement it is drawn at.
  struct Result {
    PixelImage image;
    double inset = 0;
    std::optional<LayerTransform> placement;
  };

  int sideLimit() const { return sideLimit_; }
  /// The finished preview of the layer, if any.
  std::optional<Result> cachedResult(const QUuid& layerID) const;
  /// Stores the finished preview of the layer, replacing an older one.
  void storeResult(Result result, const QUuid& layerID);
  /// Drops the previews of layers not in `layers` and sets the side limit to
  /// clamp(√(16,777,216 ÷ number of layers), 32, 1536).
  void prune(const QList<ImageLayer>& layers);

private:
  int sideLimit_ = maximumSideLimit;
  QHash<QUuid, Result> entries_;
};

} // namespace velmora
