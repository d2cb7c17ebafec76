// LayerEffectsSurface: a layer with its effects kept up to date under a brush
// stroke, re-rendering only what the stroke's new tiles can reach.
#pragma once

#include "model/effects/LayerEffects.h"
#include "model/tools/BrushPatch.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"
#include "render/composite/RecycledBitmaps.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTransform>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

/// The picture of a layer and its effects over a frame of the layer's pixel
/// grid (the whole grid unless told otherwise) plus a margin on every side:
/// grid point (x, y) is surface pixel (x - frame.x + margin,
/// y - frame.y + margin). Each update re-renders only the part the changed
/// pixels' effects reach, through the layer-effects pass, and copies it in.
/// All six effects are drawn. Main thread only.
class LayerEffectsSurface {
public:
  /// A stroke painting the layer's mask: its tiles (in the stroke's own
  /// coordinates, only marking what changed), the map from those into the
  /// grid, and the mask's coverage over a grid rectangle as a grey image of
  /// exactly that rectangle's size (null when it cannot be had).
  struct MaskStroke {
    std::vector<BrushPatch> patches;
    QTransform toGrid;
    std::function<QImage(const QRect&)> coverage;
    /// How far (grid pixels) beyond a tile's mapped rectangle the coverage
    /// changes with it: the reach of the resampling that lays the mask.
    int reach = 1;
  };

  /// The largest surface, in pixels.
  static constexpr std::int64_t maxPixels = 80'000'000;

  /// A surface for the layer `layerID` with `effects` (its active form),
  /// a `grid` of pixels whose base image lies at `sourceRect`; nothing when
  /// the bitmap would be empty, too large or cannot be had.
  static std::unique_ptr<LayerEffectsSurface>
  make(const QUuid& layerID, const LayerEffects& effects, QSize grid, const QRect& sourceRect);
  /// The same over `frame` of the grid only (the layer's pixels beyond it
  /// are transparent): nothing also when `frame` is empty.
  static std::unique_ptr<LayerEffectsSurface> make(const QUuid& layerID,
                                                   const LayerEffects& effects, QSize grid,
                                                   const QRect& sourceRect, const QRect& frame);

  /// A surface over `frame`, which holds this one's frame, carrying this
  /// one's picture over: the layer's pixels beyond this frame were
  /// transparent at the last update, so its next update renders only what
  /// changed since. Nothing when this one has no picture yet, `frame` does
  /// not hold its frame, or the bitmap is too large or cannot be had.
  std::unique_ptr<LayerEffectsSurface> grownTo(const QRect& frame) const;

  const QUuid& layerID() const { return layerID_; }
  QSize grid() const { return grid_; }
  const QRect& sourceRect() const { return sourceRect_; }
  /// The part of the grid the surface covers within its margin.
  const QRect& frame() const { return frame_; }
  int margin() const { return margin_; }
  const LayerEffects& effects() const { return effects_; }
  /// The surface after the last update; null before the first.
  const PixelImage& image() const { return image_; }
  /// Where the drawing code last drew `image` on the canvas.
  std::optional<LayerTransform> placement;

  /// How far, in pixels, a change of the layer's pixels moves its rendered
  /// effects: ceil of the largest of 1, stroke size + 2, drop shadow and
  /// inner shadow distance + 3 × blur + 2, 3 × glow size + 2 (outer and
  /// inner), and never less than the pass reads.
  int effectReach() const { return reachOf(effects_); }
  /// effectReach of a surface rendering `effects`.
  static int reachOf(const LayerEffects& effects);
  /// How far, in grid pixels, a change of the layer's pixels over a
  /// rectangle changes the surface around it: the rectangle grown by this
  /// holds every surface pixel an update re-renders for it.
  static int changeReachOf(const LayerEffects& effects);

  /// Brings `image` up to date: the tiles examined are the mask stroke's
  /// when one is given, else `patches` (grid pixels); a tile whose key
  /// (its rectangle's top-left corner) now holds another image object marks
  /// the pixels where it differs from the image it held (all of its
  /// rectangle when it is new or its size or format changed) changed, a
  /// mask stroke's mapped into the grid and grown by its reach. The first update renders the whole
  /// surface; an update with nothing changed renders nothing and keeps `image`. `mask`, when not
  /// null, is the layer's grey mask over `sourceRect`. The reduced copies of
  /// the last image the canvas drew small (DownsampleCache) pass to the new
  /// one, halved again only where it changed.
  void updateMaskStroke(const PixelImage& base, const std::vector<BrushPatch>& patches,
                        const QImage& mask, std::optional<MaskStroke> maskStroke);

  /// Brings `image` up to date with a layer whose pixels (`base` at
  /// `sourceRect`, through `mask` when not null) changed only over `dirty`
  /// (grid pixels) since the last update: as updateMaskStroke, without tiles.
  void update(const PixelImage& base, const QImage& mask, const QRect& dirty);

  /// Re-renders the part of the surface the effects of a change over
  /// `dirty` (grid pixels) reach.
  void render(const PixelImage& base, const std::vector<BrushPatch>& patches, const QImage& mask,
              const QRect& dirty);

  /// A surface as `make` makes it, that leaves its whole render to be made
  /// apart (wholeRender, on any thread): until `complete` is given that
  /// render, each update renders only what its change reaches and the
  /// strips that keep `exactArea` one rectangle, and `image` holds the
  /// right pixels over `exactArea` alone (its other pixels are never read,
  /// and their memory is not touched).
  static std::unique_ptr<LayerEffectsSurface> makeDeferred(const QUuid& layerID,
                                                           const LayerEffects& effects, QSize grid,
                                                           const QRect& sourceRect,
                                                           const QRect& frame);
  /// Whether `image` holds the whole surface (not while a whole render is
  /// awaited).
  bool isComplete() const { return !exact_.has_value(); }
  /// The grid pixels whose surface pixels `image` holds while the surface
  /// is not complete (empty before the first update); the whole surface
  /// once it is.
  QRect exactArea() const { return exact_ ? *exact_ : wholeSurface(); }
  /// The whole surface of the layer's pixels `base` (at `sourceRect`,
  /// through `mask` when not null) without any tile, over `whole` (grid
  /// pixels) with `effects`: what the first update of a surface with no
  /// change renders. Any thread. Null when it cannot be had.
  static PixelImage wholeRender(const PixelImage& base, const QImage& mask, const QRect& sourceRect,
                                const LayerEffects& effects, const QRect& whole);
  /// The grid rectangle a whole render of this surface covers.
  QRect wholeArea() const { return wholeSurface(); }
  /// Completes a surface that awaits its whole render: `whole` (this
  /// surface's wholeRender of the layer as it was before its first update,
  /// whose pixels the surface takes over: no other holder may read them
  /// after) fills all of `image` but `exactArea`, the reduced copies held
  /// for `whole` passing to the new picture. False, with nothing changed,
  /// when the surface is complete already or `whole` does not fit it.
  bool complete(PixelImage&& whole);
  /// Has the reduced copies held for `whole` copied ahead, in the
  /// background, for the `complete` that takes it.
  void prepareToComplete(const PixelImage& whole);

  /// The layer's current pixels over `region` (grid pixels), premultiplied
  /// RGBA8: the base at `sourceRect`, the tiles over it; through the mask
  /// stroke's coverage, or through `mask` within `sourceRect` (tiles beyond
  /// it unmasked). Null when `region` is empty or a picture cannot be had.
  QImage sourceImage(const PixelImage& base, const std::vector<BrushPatch>& patches,
                     const QImage& mask, const QRect& region) const;

  /// The surface rectangle (grid pixels) the last render cleared and drew,
  /// and the number of renders so far.
  const QRect& lastRendered() const { return lastRendered_; }
  int renderCount() const { return renderCount_; }

private:
  LayerEffectsSurface() = default;
  /// A surface holding `bitmap`, the frame grown by `margin`, for the layer
  /// and the grid given.
  static std::unique_ptr<LayerEffectsSurface> holding(QImage bitmap, const QUuid& layerID,
                                                      const LayerEffects& effects, QSize grid,
                                                      const QRect& sourceRect, const QRect& frame,
                                                      int margin);
  QRect wholeSurface() const;
  /// Where grid point (0, 0) lies in the surface bitmap.
  QPoint gridOrigin() const { return QPoint(margin_ - frame_.x(), margin_ - frame_.y()); }
  /// Renders what a change over `dirty` reaches (the whole surface at first)
  /// and hands the reduced copies of the last picture on.
  void renderChange(const PixelImage& base, const std::vector<BrushPatch>& patches,
                    const QImage& mask, QRect dirty);
  /// Renders the surface pixels over `changed` (grid pixels, within the
  /// surface) from the layer's pixels around them.
  void renderExactly(const PixelImage& base, const std::vector<BrushPatch>& patches,
                     const QImage& mask, const QRect& changed);
  /// renderChange of a surface awaiting its whole render.
  void renderPart(const PixelImage& base, const std::vector<BrushPatch>& patches,
                  const QImage& mask, const QRect& dirty);
  QUuid layerID_;
  QSize grid_;
  QRect sourceRect_;
  QRect frame_;
  int margin_ = 0;
  LayerEffects effects_;
  /// The surface bitmap: each render writes into one no picture handed
  /// out still shows, so that it never copies the whole surface.
  RecycledBitmaps bitmaps_;
  /// The bitmaps of the surface's reduced copies (DownsampleCache), level 1
  /// first, written in place where a render changed the surface.
  std::vector<RecycledBitmaps> levelBitmaps_;
  /// The tile images of the last update by key, to tell what a new one changed.
  QHash<QString, PixelImage> taken_;
  PixelImage image_;
  std::optional<MaskStroke> maskStroke_;
  QRect lastRendered_;
  int renderCount_ = 0;
  /// While the whole render is awaited: the grid pixels rendered so far.
  std::optional<QRect> exact_;
};

} // namespace velmora
