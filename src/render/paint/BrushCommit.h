// BrushCommit: the one worker on which finished rasters become new layer pixels away from the main
// thread.
#pragma once

#include "model/pixels/ImportedImage.h"
#include "model/tools/BrushPatch.h"
#include "platform/PixelImage.h"

#include <QFuture>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QThreadPool;

namespace velmora {

class BrushStroke;
class DrawingContext;

/// Turns the layer's old pixels and a raster's painted patches into one new
/// flat asset. Jobs run one at a time on a single worker thread shared by
/// every open project (registered with the worker pools the application
/// waits for on exit); callers reach the result with `whenFinished`, so a
/// receiver that is gone receives nothing. Everything a job receives and
/// returns is immutable.
class BrushCommit {
public:
  /// What a raster's commit needs, copied on the main thread.
  struct Input {
    /// Size of the commit area.
    int width = 0;
    int height = 0;
    /// The layer's (or mask's) pixels before the edit.
    PixelImage source;
    /// The painted tiles, in area pixels.
    std::vector<BrushPatch> patches;
    /// The target is a mask: grey instead of RGBA.
    bool mask = false;
    /// The layer's name, given to the new asset.
    QString name;
    /// Where `source` lies in the area.
    QRect sourceRect;
    /// Grey (0 or 1) of the mask outside its pixels.
    double fill = 1;
    /// The layer's asset, present only for a pixel target with deep pixels.
    std::optional<ImportedImage> deepSource;
    /// Repaints a gradient or fill into a deep context laid out like the
    /// area; present only for a pixel target painted that way.
    std::function<void(DrawingContext&)> deepPaint;
  };

  struct Output {
    ImportedImage asset;
    /// The part of the area the asset covers.
    QRect pixelBounds;
  };

  /// The new asset: a mask covers the whole area, its outside `fill`; colour
  /// pixels are cropped to the box of pixels that are not transparent (the
  /// whole area when all are). With a deep source the asset is made from the
  /// deep result. Throws ExportError::render; errors of the deep painter
  /// pass through. Any thread.
  static Output render(const Input& input);

  /// `mask` re-based from the input's `sourceRect` onto `newBounds`: the old
  /// mask at its place, revealed (white) elsewhere; the same asset when the
  /// rectangles are equal. Throws ExportError::render.
  static ImportedImage rebaseMask(const ImportedImage& mask, const Input& input,
                                  const QRect& newBounds);

  /// The deep picture of `result` (the 8-bit area): the deep source brought
  /// up to date and laid at `sourceRect`, then the deep painter's content, or
  /// else every pixel that the edit changed from the old 8-bit pixels taken
  /// from `result`, the others keeping their deep values exactly. None when
  /// the source has no deep image. Throws ExportError::render.
  static std::optional<PixelImage> renderDeep(const ImportedImage& deepSource, const QImage& result,
                                              const Input& input);

  /// The deep picture of a blur or warp stroke's result over `result` (raster
  /// pixels) on a layer with deep pixels: the old deep pixels brought up to
  /// date, and over them, inside each painted tile's coverage, the
  /// selection and the stroke's opacity, the stroke's deep clone source
  /// (laid over, or replacing the pixels when the stroke replaces with its
  /// source). None when the layer has no deep pixels. Runs on the main
  /// thread inside the stroke's commit. Throws ExportError::render.
  static std::optional<PixelImage> paintDeepClone(const ImportedImage& oldAsset,
                                                  const QRect& result, const BrushStroke& stroke);

  /// The single-thread pool jobs run on, made on first use.
  static QThreadPool& pool();
  /// Starts `render` of `input` on the pool.
  static QFuture<Output> submit(Input input);
};

} // namespace velmora
