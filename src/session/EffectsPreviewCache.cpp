/*
 * Keeps rendered effect previews in a hash by layer id, hands out copies of them, and shrinks the
 * allowed preview side as the layer count grows.
 */
#include "session/EffectsPreviewCache.h"

#include "model/ImageLayer.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace velmora {

std::optional<EffectsPreviewCache::Result>
EffectsPreviewCache::cachedResult(const QUuid& layerID) const {
  const auto found = entries_.constFind(layerID);
  if (found == entries_.constEnd())
    return std::nullopt;
  return *found;
}

void EffectsPreviewCache::storeResult(Result result, const QUuid& layerID) {
  entries_.insert(layerID, std::move(result));
}

void EffectsPreviewCache::prune(const QList<ImageLayer>& layers) {
  QSet<QUuid> present;
  for (const ImageLayer& layer : layers)
    present.insert(layer.id);
  entries_.removeIf([&](const auto& entry) { return !present.contains(entry.key()); });
  // With 16 layers the side is 1024; with 4 it is 2048, then cut to 1536. An empty list counts as
  // one layer, which avoids dividing by zero.
  const double side = std::sqrt(pixelBudget / std::max<qsizetype>(layers.size(), 1));
  sideLimit_ =
      static_cast<int>(std::clamp(side, double(minimumSideLimit), double(maximumSideLimit)));
}

} // namespace velmora
