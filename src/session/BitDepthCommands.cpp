// The commands that convert layers to 16 or 8 bits per channel.
#include "session/EditorSession.h"

#include <QHash>

#include <algorithm>

namespace velmora {

/// Ancestors a layer's choice is looked for in, the layer itself included.
static constexpr int chosenAncestorDepth = 64;

static bool isHalfFloat(const PixelImage& image) {
  return image.format() == QImage::Format_RGBA16FPx4_Premultiplied;
}

/// Whether the layer or a folder above it is among `chosen`.
static bool isChosen(const ImageLayer& layer, const QSet<QUuid>& chosen,
                     const QHash<QUuid, const ImageLayer*>& byID) {
  // The walk starts at the layer itself (level 0) and goes up to level 63, so a chosen folder 64
  // levels above is not found. The limit also ends the walk if parent ids form a loop, and a
  // parent id that no layer has ends it with false.
  const ImageLayer* current = &layer;
  for (int level = 0; current && level < chosenAncestorDepth; ++level) {
    if (chosen.contains(current->id))
      return true;
    if (!current->parentID)
      return false;
    current = byID.value(*current->parentID, nullptr);
  }
  return false;
}

static bool hasConvertiblePixels(const ImageLayer& layer) {
  const LayerKind kind = layer.kind();
  return (kind == LayerKind::pixel || kind == LayerKind::shape) && !layer.gifAnimation;
}

QList<ImageLayer> EditorSession::bitDepthTargetLayers() const {
  if (transformEdit_ || !canBeginEdit() || !document_)
    return {};
  // The active layer counts as chosen even when the selection does not contain it.
  QSet<QUuid> chosen = selectedLayerIDs_;
  if (activeLayerID_)
    chosen.insert(*activeLayerID_);
  // The map points into the document's own layers, so it must not outlive this call. When two
  // layers share an id, the first one is kept.
  QHash<QUuid, const ImageLayer*> byID;
  for (const ImageLayer& layer : document_->layers) {
    if (!byID.contains(layer.id))
      byID.insert(layer.id, &layer);
  }
  QList<ImageLayer> targets;
  for (const ImageLayer& layer : document_->layers) {
    if (hasConvertiblePixels(layer) && isChosen(layer, chosen, byID))
      targets.append(layer);
  }
  return targets;
}

// A layer qualifies when it has no deep pixels or has half-float ones. Without targets the answer
// is false, as any_of is for an empty range.
bool EditorSession::canConvertToSixteenBit() const {
  const QList<ImageLayer> targets = bitDepthTargetLayers();
  return std::any_of(targets.begin(), targets.end(), [](const ImageLayer& layer) {
    return !layer.asset || !layer.asset->deep || isHalfFloat(*layer.asset->deep);
  });
}

// Both conversions can be on offer at once: a half-float layer has deep pixels, so it satisfies
// this test and the 16-bit one.
bool EditorSession::canConvertToEightBit() const {
  const QList<ImageLayer> targets = bitDepthTargetLayers();
  return std::any_of(targets.begin(), targets.end(),
                     [](const ImageLayer& layer) { return layer.asset && layer.asset->deep; });
}

} // namespace velmora
