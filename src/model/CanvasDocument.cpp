/*
 * Compares documents field by field and finds layers by a linear search on their id.
 */
#include "model/CanvasDocument.h"

namespace velmora {

template <typename T> static bool sameList(const QList<T>& a, const QList<T>& b) {
  if (a.size() != b.size())
    return false;
  // Lists that share storage are equal without visiting their elements, which keeps comparing a
  // document with its barely changed copy cheap.
  if (a.isSharedWith(b))
    return true;
  return std::equal(a.cbegin(), a.cend(), b.cbegin());
}

bool operator==(const CanvasDocument& a, const CanvasDocument& b) {
  return a.id == b.id && a.width == b.width && a.height == b.height &&
         a.resolution == b.resolution && sameList(a.layers, b.layers) &&
         sameList(a.guides, b.guides) && a.selection == b.selection;
}

// The pointer refers into the layers list, so changing that list can invalidate it.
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

} // namespace velmora
