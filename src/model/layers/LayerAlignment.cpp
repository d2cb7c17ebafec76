/*
 * Gives each alignment its English text, its localized title and the offset that carries it out.
 * One switch supplies the text for both the raw value and the title, and parsing compares against
 * those same raw values, so a changed label changes all three together.
 */
#include "model/layers/LayerAlignment.h"

#include "platform/Localization.h"

namespace velmora {

static const char* rawText(LayerAlignment alignment) {
  switch (alignment) {
  case LayerAlignment::left:
    return VELMORA_TR_NOOP("Left Edges");
  case LayerAlignment::horizontalCenter:
    return VELMORA_TR_NOOP("Horizontal Centers");
  case LayerAlignment::right:
    return VELMORA_TR_NOOP("Right Edges");
  case LayerAlignment::top:
    return VELMORA_TR_NOOP("Top Edges");
  case LayerAlignment::verticalCenter:
    return VELMORA_TR_NOOP("Vertical Centers");
  case LayerAlignment::bottom:
    return VELMORA_TR_NOOP("Bottom Edges");
  }
  // Reached only by a value outside the enumerators; the switch has no default, which lets
  // compilers warn when a new enumerator lacks a case.
  return "";
}

QString layerAlignmentRawValue(LayerAlignment alignment) {
  return QString::fromUtf8(rawText(alignment));
}

QString layerAlignmentTitle(LayerAlignment alignment) {
  return localized(rawText(alignment));
}

// The comparison is case-sensitive and uses the unlocalized text, so a translated title that
// differs from it gives none.
std::optional<LayerAlignment> layerAlignmentFromRawValue(const QString& rawValue) {
  for (LayerAlignment alignment : allLayerAlignments)
    if (layerAlignmentRawValue(alignment) == rawValue)
      return alignment;
  return std::nullopt;
}

// Each offset is the reference's line minus the box's: with left edges at 10 and 25 the box moves
// by −15. QRectF's right and bottom are the true edges, so no one-pixel correction is needed as it
// would be with QRect.
QPointF alignmentOffset(LayerAlignment alignment, const QRectF& r, const QRectF& b) {
  switch (alignment) {
  case LayerAlignment::left:
    return {r.left() - b.left(), 0};
  case LayerAlignment::horizontalCenter:
    return {r.center().x() - b.center().x(), 0};
  case LayerAlignment::right:
    return {r.right() - b.right(), 0};
  case LayerAlignment::top:
    return {0, r.top() - b.top()};
  case LayerAlignment::verticalCenter:
    return {0, r.center().y() - b.center().y()};
  case LayerAlignment::bottom:
    return {0, r.bottom() - b.bottom()};
  }
  return {};
}

} // namespace velmora
