// LivePlacedMask: the mask a stroke paints, kept laid into its layer's pixel grid while the stroke
// runs.
#pragma once

#include "canvas/live/KeptGreyPicture.h"
#include "model/transform/LayerTransform.h"

#include <QRect>
#include <QSize>
#include <QUuid>

#include <cstdint>
#include <utility>
#include <vector>

namespace velmora {

struct CanvasDrafts;

/// While a brush paints the mask of a pixel layer without effects, the mask
/// lying by a placement of its own, keeps that mask as painted laid into
/// the layer's pixel grid as the committed canvas lays it (placedMaskImage
/// at the canvas's mask side), and hands it to the drafts as their
/// `strokePlacedMask`. Each update writes only the painted mask's pixels
/// under the tiles changed since the last, carries the halved copy the
/// laying reads over them, lays again only the part of the grid they reach
/// and carries the laid mask's own halved copies over that part: a frame
/// costs what its dabs reach, never the mask's or the layer's size. Kept
/// while the stroke's grid holds the stored mask pixel for pixel and the
/// tiles stay within it (beyond it the stroke commits a larger mask, laid
/// otherwise). Main thread only; the pictures handed out stay as they are while
/// composites on other threads draw them.
class LivePlacedMask {
public:
  /// Lays masks at most `maxSide` pixels on the longer side.
  explicit LivePlacedMask(double maxSide);

  /// Brings the kept mask in line with the stroke of `drafts` and sets
  /// their `strokePlacedMask`; leaves it unset and keeps nothing when no
  /// such stroke runs or the mask cannot be laid.
  void update(CanvasDrafts& drafts);

private:
  /// What the kept mask was laid for, besides the tiles.
  struct Target {
    QUuid layerID;
    std::uint64_t storedSerial = 0;
    LayerTransform maskPlacement;
    LayerTransform layerPlacement;
    /// Where the stored mask lies in the stroke's grid.
    QRect stored;
    QSize layerPixels;
    float border = 0;
    friend bool operator==(const Target&, const Target&) = default;
  };

  /// Writes the mask as painted over `changed` (the stroke's grid) and
  /// lays the grid part it reaches again. False when a bitmap cannot be had.
  bool apply(const CanvasDrafts& drafts, const QRect& changed);
  void clear();

  double maxSide_;
  Target target_;
  /// The tiles the kept mask holds: (rectangle, serial of the image).
  std::vector<std::pair<QRect, std::uint64_t>> tiles_;
  /// The mask as painted, at full size, and laid into the layer's grid.
  KeptGreyPicture painted_;
  KeptGreyPicture placed_;
};

} // namespace velmora
