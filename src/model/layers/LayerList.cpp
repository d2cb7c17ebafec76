/*
 * Holds the list operations that work on handles rather than layers, so slicing and picking share
 * layers with the source instead of copying them.
 */
#include "model/layers/LayerList.h"

#include <algorithm>

namespace velmora {

LayerList::LayerList(std::initializer_list<ImageLayer> layers) {
  items_.reserve(static_cast<qsizetype>(layers.size()));
  for (const ImageLayer& layer : layers)
    append(layer);
}

ImageLayer LayerList::takeAt(qsizetype i) {
  // Moves the layer out when no other list holds it, else copies it.
  Handle handle = items_.takeAt(i);
  return std::move(handle->layer);
}

// The position is taken as a number first, because removing handles can invalidate both iterators;
// the result is built from the list afterwards.
LayerList::const_iterator LayerList::erase(const_iterator first, const_iterator last) {
  const qsizetype at = first.it_ - items_.cbegin();
  items_.remove(at, last.it_ - first.it_);
  return begin() + at;
}

LayerList LayerList::mid(qsizetype pos, qsizetype length) const {
  LayerList result;
  result.items_ = items_.mid(pos, length);
  return result;
}

LayerList LayerList::picked(const QList<qsizetype>& indices) const {
  LayerList result;
  result.items_.reserve(indices.size());
  for (const qsizetype i : indices)
    result.items_.append(items_.at(i));
  return result;
}

// Goes from cheap to costly: sizes, shared storage, then handles by pointer. After one edit in a
// copied list, only that layer is compared in full.
bool operator==(const LayerList& a, const LayerList& b) {
  if (a.size() != b.size())
    return false;
  if (a.isSharedWith(b))
    return true;
  return std::equal(a.items_.cbegin(), a.items_.cend(), b.items_.cbegin(),
                    [](const LayerList::Handle& x, const LayerList::Handle& y) {
                      return x == y || x->layer == y->layer;
                    });
}

} // namespace velmora
