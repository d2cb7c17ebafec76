/*
 * Compares text styles field by field; the optional box size goes through a helper that compares
 * width and height exactly, where QSizeF's own equality tolerates small differences.
 */
#include "model/LayerTextStyle.h"

namespace velmora {

static bool sameSize(const std::optional<QSizeF>& a, const std::optional<QSizeF>& b) {
  // One set and one empty size differ; two empty ones are equal.
  if (a.has_value() != b.has_value())
    return false;
  return !a || (a->width() == b->width() && a->height() == b->height());
}

bool operator==(const LayerTextStyle& a, const LayerTextStyle& b) {
  return a.content == b.content && a.fontName == b.fontName && a.fontSize == b.fontSize &&
         a.red == b.red && a.green == b.green && a.blue == b.blue && a.alignment == b.alignment &&
         a.tracking == b.tracking && a.leading == b.leading && sameSize(a.boxSize, b.boxSize) &&
         a.colorRuns == b.colorRuns && a.fontRuns == b.fontRuns;
}

} // namespace velmora
