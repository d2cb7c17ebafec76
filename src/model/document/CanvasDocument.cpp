/*
 * Compares documents, finds layers by id, and derives the drawing order and the effective
 * opacities from the flat layer array. Nothing is cached: each query walks `layers` again, so a
 * result does not follow later edits of the document. Both derived results go through a temporary
 * hash keyed by layer id.
 */
#include "model/document/CanvasDocument.h"

#include "model/layers/LayerOrder.h"
#include "model/layers/OpacityThroughAncestors.h"

namespace velmora {

template <typename T> static bool sameList(const QList<T>& a, const QList<T>& b) {
  if (a.size() != b.size())
    return false;
  // Lists that share storage hold the same elements, so unedited copies compare without visiting a
  // guide.
  if (a.isSharedWith(b))
    return true;
  return std::equal(a.cbegin(), a.cend(), b.cbegin());
}

bool operator==(const CanvasDocument& a, const CanvasDocument& b) {
  return a.id == b.id && a.width == b.width && a.height == b.height &&
         a.resolution == b.resolution && a.layers == b.layers && sameList(a.guides, b.guides) &&
         a.selection == b.selection;
}

const ImageLayer* CanvasDocument::layer(const QUuid& layerID) const {
  const qsizetype index = indexOfLayer(layerID);
  return index < 0 ? nullptr : &layers[index];
}

qsizetype CanvasDocument::indexOfLayer(const QUuid& layerID) const {
  for (qsizetype i = 0; i < layers.size(); ++i)
    if (layers[i].id == layerID)
      return i;
  return -1;
}

LayerList CanvasDocument::layersInDrawingOrder() const {
  const LayerOrder::Resolution resolution = LayerOrder::resolve(layers);
  QHash<QUuid, qsizetype> indexByID;
  indexByID.reserve(layers.size());
  // If an id occurred twice, the hash would keep the later position, while indexOfLayer finds the
  // first.
  for (qsizetype i = 0; i < layers.size(); ++i)
    indexByID.insert(layers[i].id, i);
  LayerList drawn;
  drawn.reserve(resolution.drawable.size());
  for (const QUuid& id : resolution.drawable)
    drawn.appendSharedFrom(layers, indexByID.value(id));
  return drawn;
}

QHash<QUuid, double> CanvasDocument::effectiveOpacities() const {
  struct Link {
    double opacity;
    std::optional<QUuid> parentID;
  };
  QHash<QUuid, Link> links;
  links.reserve(layers.size());
  // All links go in before any opacity is computed, so it does not matter whether a parent stands
  // before or after its child.
  for (const ImageLayer& layer : layers)
    links.insert(layer.id, {layer.opacity, layer.parentID});
  QHash<QUuid, double> result;
  result.reserve(layers.size());
  for (const ImageLayer& layer : layers)
    result.insert(layer.id, opacityThroughAncestors(layer.opacity, layer.parentID, links,
                                                    [](const Link& link) { return link.opacity; }));
  return result;
}

} // namespace velmora
