// LiveStrokeSurface: the canvas's live picture of a layer with effects while a stroke paints the
// layer or its mask.
#pragma once

#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>

namespace velmora {

class EditorSession;
class LayerEffectsSurface;
struct CanvasDrafts;
struct ImageLayer;

/// Keeps the layer under a running stroke shown with its effects
/// (LayerEffectsSurface), re-rendering only what the stroke's new tiles
/// reach: a stroke on the pixels of a layer with effects, masked or not,
/// and a stroke on the mask of a pixel layer with effects (whose coverage
/// is read from the stroke's tiles over the stored mask, greyMaskImage, and
/// laid into the layer's grid as the committed canvas lays a mask placed
/// apart).
/// When no stroke runs any more, the last picture becomes the layer's
/// effects preview and the surface goes. A stroke on the pixels of a large
/// upright layer whose effects preview is kept does not wait for the whole
/// surface: its first frame renders what the dab reaches, the whole surface
/// is rendered on the canvas's pool from the layer as it was, and until it
/// is taken in (at the next update after it is done, or when the stroke
/// ends) the layer shows its preview beyond the pixels rendered
/// (CanvasDrafts::strokeEffectsExact). Main thread only.
class LiveStrokeSurface {
public:
  LiveStrokeSurface();
  ~LiveStrokeSurface();
  LiveStrokeSurface(const LiveStrokeSurface&) = delete;
  LiveStrokeSurface& operator=(const LiveStrokeSurface&) = delete;

  /// Brings the surface in line with the stroke of `drafts` (the session's
  /// drafts now) and sets their `strokeEffects`; a stroke the surface
  /// cannot show leaves them unset (the stroke's layer is then drawn with
  /// its effects rendered whole).
  void update(CanvasDrafts& drafts, const EditorSession& session);

  /// The surface of the running stroke; null when none is kept.
  const LayerEffectsSurface* surface() const { return surface_.get(); }

  /// The fewest surface pixels whose whole render is made apart.
  static constexpr std::int64_t deferredPixels = 4'000'000;

private:
  /// The whole render a surface awaits.
  struct WholeRender;
  /// Starts the whole render of the surface from `base` through `mask`.
  void startWholeRender(const PixelImage& base, const QImage& mask);
  /// Takes a finished whole render into the surface; with `wait`, waits for
  /// it, rendering it here when it failed. A surface that cannot be
  /// completed goes.
  void takeWholeRender(bool wait);
  /// The grey mask of `layer` (displayed at `maskPlacement`) over its
  /// `size` pixel grid, kept while the mask and its placement stay; null
  /// when it cannot be laid out.
  const QImage& layerMaskOver(const ImageLayer& layer,
                              const std::optional<LayerTransform>& maskPlacement, QSize size);
  /// Hands the last picture to the effects previews as the layer's seed,
  /// unless the stroke left the layer as it was.
  void handOver(const EditorSession& session);

  std::unique_ptr<LayerEffectsSurface> surface_;
  std::shared_ptr<WholeRender> whole_;
  /// What the surface was made for besides its grid and effects.
  std::uint64_t baseSerial_ = 0;
  bool forMask_ = false;
  /// The serial of the pixels (or mask) the stroke paints, as they were
  /// when it began: still the layer's after the stroke, it was cancelled.
  std::uint64_t paintedSerial_ = 0;
  /// The kept grey mask and what it was laid out from.
  QImage mask_;
  std::uint64_t maskSerial_ = 0;
  std::optional<LayerTransform> maskPlacement_;
  QSize maskSize_;
};

} // namespace velmora
