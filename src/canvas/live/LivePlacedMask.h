// LivePlacedMask: the mask a stroke paints, kept laid into its layer's pixel grid while the stroke
// runs.
#pragma once

#include "canvas/live/KeptGreyPicture.h"
#include "model/transform/LayerTransform.h"

#include <QRect>
#include <QSize>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class BrushStroke;
struct CanvasDrafts;

/// The mask a mask stroke commits placed apart from its layer: its
/// rectangle in the stroke's grid and its placement.
struct CommittedStrokeMask {
  QRect bounds;
  LayerTransform placement;
  friend bool operator==(const CommittedStrokeMask&, const CommittedStrokeMask&) = default;
};

/// Where the mask `stroke` paints lies once committed, when the canvas keeps
/// it laid into its layer's grid: a pixel layer without effects whose mask
/// the commit places apart from the layer, stored pixel for pixel in the
/// stroke's grid. Apart means a placement of its own, or a grid grown past
/// the stored mask by the tiles made (the commit then keeps the whole grown
/// rectangle placed where it lies, also for a mask that followed the
/// layer). None when the canvas draws the stroke from its tiles.
std::optional<CommittedStrokeMask> committedStrokeMask(const BrushStroke& stroke);

/// While a brush paints the mask of a pixel layer without effects and the
/// commit will place that mask apart from the layer (a placement of its
/// own, or tiles grown past the stored mask), keeps the mask as it will be
/// committed laid into the layer's pixel grid as the committed canvas lays
/// it (placedMaskImage at the canvas's mask side), and hands it to the
/// drafts as their `strokePlacedMask`. Each update writes only the painted
/// mask's pixels under the tiles changed since the last, carries the halved
/// copy the laying reads over them, lays again only the part of the grid
/// they reach and carries the laid mask's own halved copies over that part:
/// a frame costs what its dabs reach, never the mask's or the layer's size.
/// A tile that grows the committed mask lays it again whole (a few times a
/// stroke). Kept while the stroke's grid holds the stored mask pixel for
/// pixel. Main thread only; the pictures handed out stay as they are while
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
    /// Where the stored mask and the committed one lie in the stroke's grid.
    QRect stored;
    QRect bounds;
    QSize layerPixels;
    float border = 0;
    friend bool operator==(const Target&, const Target&) = default;
  };

  /// Lays the mask for `target` whole, the tiles so far in it. False when
  /// it cannot be laid.
  bool start(const CanvasDrafts& drafts, const Target& target);
  /// Writes the mask as painted over `changed` (the stroke's grid) and
  /// lays the grid part it reaches again. False when a bitmap cannot be had.
  bool apply(const CanvasDrafts& drafts, const QRect& changed);
  void clear();

  double maxSide_;
  Target target_;
  /// The tiles the kept mask holds: (rectangle, serial of the image).
  std::vector<std::pair<QRect, std::uint64_t>> tiles_;
  /// The mask as it will be committed, at full size, and laid into the
  /// layer's grid.
  KeptGreyPicture painted_;
  KeptGreyPicture placed_;
};

} // namespace velmora
