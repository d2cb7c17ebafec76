/*
 * Compares animations field by field, pairing edited frames in key order so that frame index and
 * image must both match.
 */
#include "model/GIFAnimation.h"

#include <algorithm>

namespace velmora {

static bool sameFramePixels(const std::map<int, ImportedImage>& a,
                            const std::map<int, ImportedImage>& b) {
  // With both end iterators given, maps of different sizes compare unequal instead of running past
  // the shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.first == y.first && x.second.image == y.second.image;
  });
}

bool operator==(const GIFAnimation& a, const GIFAnimation& b) {
  return a.source == b.source && a.selectedFrameIndex == b.selectedFrameIndex &&
         a.geometry == b.geometry && sameFramePixels(a.framePixels, b.framePixels) &&
         a.deletedFrameIndices == b.deletedFrameIndices && a.frameOrder == b.frameOrder &&
         a.timing == b.timing;
}

} // namespace velmora
