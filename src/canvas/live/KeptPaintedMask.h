// KeptPaintedMask: the mask a stroke paints on a folder or an adjustment layer, kept from one
// frame of the stroke to the next and changed only where the stroke's tiles changed.
#pragma once

#include "canvas/live/KeptGreyPicture.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QRect>
#include <QUuid>

#include <cstdint>
#include <utility>
#include <vector>

namespace velmora {

class BrushStroke;
class EditorSession;
struct CanvasDrafts;

/// While a mask stroke paints the mask of a folder or an adjustment layer,
/// keeps the painted mask as the composite clips with it: the stroke's grid
/// laid over the place the composite lays the layer's mask (the folder's
/// displayed placement, the adjustment layer's own), 8-bit grey. Each frame
/// writes only the tiles that changed since the last one into a bitmap
/// nobody else holds (RecycledBitmaps), lays out again only what they reach
/// when the stroke's grid lies elsewhere, and carries the halved copies of
/// the last picture to the new one where the change reaches them
/// (DownsampleCache::reuse): a frame's cost follows the dabs. The pictures
/// handed out are never written again, so a composite on another thread
/// reads them as they were. Main thread only.
class KeptPaintedMask {
public:
  KeptPaintedMask();
  ~KeptPaintedMask();
  KeptPaintedMask(const KeptPaintedMask&) = delete;
  KeptPaintedMask& operator=(const KeptPaintedMask&) = delete;

  /// Brings the kept mask in line with the stroke of `drafts` (the session's
  /// drafts now) and sets their `strokeMask` and `strokeMaskPlacement`; left
  /// unset (and the kept mask let go) when no mask stroke paints a folder or
  /// an adjustment layer, or the mask cannot be made.
  void update(CanvasDrafts& drafts, const EditorSession& session);

  /// The mask handed out last; null when none is kept.
  const PixelImage& picture() const;

private:
  /// Starts over for `stroke`: the painted grid and its layout over
  /// `target` made whole. False when they cannot be made.
  bool start(const BrushStroke& stroke, const LayerTransform& target);
  /// Writes the tiles changed since the last frame; false when the kept
  /// mask cannot follow them.
  bool follow(const BrushStroke& stroke);
  void reset();

  /// What the kept mask was made for.
  QUuid layerID_;
  QRect grid_;
  QRect sourceRect_;
  LayerTransform paintTransform_;
  LayerTransform target_;
  std::uint64_t storedSerial_ = 0;
  std::uint8_t background_ = 0;
  /// The stroke's tiles written: (rectangle in the grid, serial).
  std::vector<std::pair<QRect, std::uint64_t>> tiles_;
  /// The painted grid, and (when the grid lies elsewhere than `target_`)
  /// its layout over the target.
  KeptGreyPicture painted_;
  KeptGreyPicture placed_;
  bool placedApart_ = false;
};

} // namespace velmora
