// WarpStroke: the running smudge or liquify stroke.
#pragma once

#include "kernels/warp/WarpSurface.h"
#include "model/layers/ImageLayer.h"
#include "model/tools/BrushSettings.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"
#include "session/paint/BlurToolMode.h"

#include <QImage>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmora {

class BrushStroke;

/// A smudge or liquify stroke: a copy of the active layer's pixels covering
/// the whole canvas at document resolution, changed dab by dab as the
/// pointer moves, and the dab centres that the commit replays as a hard
/// brush to clone the result into the layer.
///
/// The dabs run on a WarpSurface (at the layer's depth, liquifying through a
/// displacement field) when one can be made, else on the 8-bit bitmap
/// itself (WarpDabs). The surface may take 24 bytes a document pixel for a
/// liquify stroke, 16 for a smudge, besides the bitmap; the stroke checks
/// that before making anything. Main thread only.
class WarpStroke {
public:
  /// An empty stroke with nothing to warp; where only the presence of a
  /// stroke matters.
  WarpStroke() = default;

  /// The stroke for `layer`, whose 8-bit pixels are `image` and deep pixels
  /// (16-bit or half float) `deep`, drawn as the canvas draws them at
  /// `placement` into a `width` × `height` bitmap. The diameter is at least
  /// 2, the hardness within 0 … 0.98 and the strength (the opacity) within
  /// 0.01 … 1. With `usesSurface` false the dabs always run on the 8-bit
  /// bitmap. Throws ExportError::render, allocating nothing, when the stroke
  /// would take more memory than the machine can spare
  /// (`fitsInMemory`), and when a bitmap cannot be made.
  WarpStroke(const ImageLayer& layer, const PixelImage& image,
             const std::optional<PixelImage>& deep, const LayerTransform& placement,
             BlurToolMode mode, const BrushSettings& settings, int width, int height,
             bool usesSurface = true);
  ~WarpStroke();
  WarpStroke(const WarpStroke&) = delete;
  WarpStroke& operator=(const WarpStroke&) = delete;

  /// The bytes a stroke of `mode` over a `width` × `height` canvas holds
  /// at most, with a deep layer or not.
  static std::int64_t bytesNeeded(int width, int height, BlurToolMode mode, bool deep);
  /// Whether that is at most half the machine's physical memory.
  static bool fitsInMemory(int width, int height, BlurToolMode mode, bool deep);

  /// The layer as it was when the stroke began.
  ImageLayer layer;
  BlurToolMode mode = BlurToolMode::liquify;
  double diameter = 2;
  double hardness = 0;
  double strength = 1;
  /// The canvas size; the bitmap covers it at document resolution.
  int width = 0;
  int height = 0;
  /// The working pixels: 8-bit premultiplied RGBA, or 16-bit or half-float
  /// RGBA for a deep layer on the surface. With a surface it holds the layer
  /// as it began, which the surface reads (the layer's own image when it
  /// covers the canvas pixel for pixel), and the dabs' pixels are the
  /// surface's.
  QImage context;
  /// The dab centres laid so far, in order.
  std::vector<QPointF> points;
  /// Where the dabs run when not on the bitmap; none on the 8-bit path.
  std::optional<WarpSurface> gpu;
  /// The pointer position at which the last run of dabs ended.
  std::optional<QPointF> last;
  /// The colour a smudge carries and the liquify window (8-bit path).
  std::vector<float> carried;
  std::vector<float> scratch;

  /// Adds a pointer position (document pixels): lays a run of evenly spaced
  /// dabs from `last` to it once it is a full spacing away (a smudge picks
  /// its colour up at the first position). Positions that are not finite
  /// are dropped.
  void addPoint(QPointF point);
  /// The current pixels as an image (the working bitmap's depth), made
  /// anew only when dabs ran since the last call; null for an empty stroke.
  PixelImage syncFromGPU();
  /// What the canvas shows in place of the layer while the stroke runs: a
  /// raster of the canvas's size whose tiles hold, at 8 bits, the pixels
  /// the dabs changed so far over the layer as it began. Only tiles changed
  /// since the last call are read again. None for an empty stroke.
  std::shared_ptr<const BrushStroke> displayStroke();
  /// The dab spacing in document pixels, at least 1.
  double spacing() const;

private:
  void dab(QPointF from, QPointF to);
  void markChanged(QPointF centre);
  void refreshTile(std::int64_t key);

  /// The half side of the square a dab visits.
  int radius_ = 1;
  /// The layer as it began at 8 bits, under the display tiles.
  PixelImage displayBase_;
  std::map<std::int64_t, PixelImage> displayTiles_;
  std::set<std::int64_t> staleTiles_;
  PixelImage cpuImage_;
  std::shared_ptr<const BrushStroke> display_;
};

} // namespace velmora
