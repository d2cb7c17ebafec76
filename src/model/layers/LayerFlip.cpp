/*
 * Mirrors placements about an axis, for one layer or for a whole document. The canvas flip applies
 * the same placement formula to layers and to masks with their own placement, then reflects the
 * selection and guides to match.
 */
#include "model/layers/LayerFlip.h"

#include "model/document/GuideRange.h"
#include "model/layers/LayerArrangement.h"

#include <QTransform>

namespace velmora {

LayerTransform mirroredPlacement(const LayerTransform& placement, bool horizontal, double axis) {
  LayerTransform mirrored = placement;
  if (horizontal) {
    // The far edge becomes the near one, hence the size term: about axis 50, a box from 10 to 30
    // lands at 70 to 90.
    mirrored.origin.setX(2 * axis - placement.origin.x() - placement.size.width());
    mirrored.flipX = !placement.flipX;
  } else {
    mirrored.origin.setY(2 * axis - placement.origin.y() - placement.size.height());
    mirrored.flipY = !placement.flipY;
  }
  // A reflection reverses the sense of turning, so the angle changes sign for either direction.
  mirrored.rotation = -placement.rotation;
  return mirrored;
}

ImageLayer flippedLayer(const ImageLayer& layer, bool horizontal, double axis) {
  return withTransformFollowedByMask(layer, mirroredPlacement(layer.transform, horizontal, axis));
}

CanvasDocument flippedCanvas(const CanvasDocument& document, bool horizontal) {
  const double axis = (horizontal ? document.width : document.height) / 2.0;
  CanvasDocument flipped = document;
  for (qsizetype i = 0; i < flipped.layers.size(); ++i) {
    ImageLayer& layer = flipped.layers.edit(i);
    layer.transform = mirroredPlacement(layer.transform, horizontal, axis);
    // A mask with no placement of its own gets none here; linked or not, one that has it is
    // mirrored with the canvas.
    if (layer.mask && layer.mask->placement)
      layer.mask->placement = mirroredPlacement(*layer.mask->placement, horizontal, axis);
  }
  if (flipped.selection) {
    const QTransform mirror = horizontal ? QTransform(-1, 0, 0, 1, document.width, 0)
                                         : QTransform(1, 0, 0, -1, 0, document.height);
    flipped.selection->path = mirror.map(document.selection->path);
  }
  // Only guides crossing the flip direction move: on a canvas 100 wide, a vertical guide at 30
  // goes to 70.
  for (CanvasGuide& guide : flipped.guides) {
    if (horizontal && guide.axis == CanvasGuide::Axis::vertical)
      guide.position = document.width - guide.position;
    if (!horizontal && guide.axis == CanvasGuide::Axis::horizontal)
      guide.position = document.height - guide.position;
  }
  keepGuidesInRange(flipped.guides);
  return flipped;
}

} // namespace velmora
