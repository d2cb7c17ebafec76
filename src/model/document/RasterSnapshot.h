// RasterSnapshot: a layer bitmap kept as a base image plus the patches painted since.
#pragma once

#include "model/tools/BrushPatch.h"
#include "platform/PixelImage.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

struct ImportedImage;

/// The picture of a layer (or layer mask) after brush edits: `base` (the
/// pixels before the strokes, none for transparent or the `fill` grey) drawn
/// at `baseRect` of a `width` × `height` bitmap, with `patches` laid over it.
/// Never changed once an asset holds it, except that the full bitmap is made
/// once, on the first request for its bytes, and kept; any thread may ask.
///
/// Rectangles are in pixels, origin top-left, y down. Patches are pairwise
/// disjoint, inside the bitmap, each image exactly its rectangle's size;
/// later strokes' patches come after earlier ones. `alignment` is where the
/// base's pixel (0, 0) lies, which anchors the grid of reduced copies.
struct RasterSnapshot {
  int width = 0;
  int height = 0;
  std::optional<PixelImage> base;
  QRect baseRect;
  std::vector<BrushPatch> patches;
  /// 8-bit grey without alpha (a layer mask) rather than premultiplied RGBA8.
  bool isMask = false;
  /// Grey level (0 … 1) under the base of a mask.
  double fill = 0;
  QPoint alignment;

  /// Side of the cells that index patches while building.
  static constexpr int gridCell = 256;

  /// The snapshot of `source` (an asset whose pixels lie at `sourceRect` of
  /// the stroke's grid) after `newPatches` (in grid pixels), framed by
  /// `bounds` (grid pixels). A source carrying a snapshot (and an image)
  /// lends its base and its patches, newer paint winning; the old snapshot is
  /// not referenced. Patches reaching past `bounds` are cropped, those
  /// outside dropped, as are crops that cannot be made. Never builds the full
  /// bitmap.
  static std::shared_ptr<const RasterSnapshot> build(const ImportedImage& source,
                                                     const std::vector<BrushPatch>& newPatches,
                                                     bool isMask, const QRect& sourceRect,
                                                     const QRect& bounds, double fill);

  /// The 256-pixel cells (column, row) that `rect` touches, row by row.
  static std::vector<std::pair<int, int>> gridCells(const QRect& rect);

  /// The format of the snapshot's bitmap: Format_Grayscale8 for a mask, else
  /// Format_RGBA8888_Premultiplied.
  QImage::Format format() const;

  /// Draws the picture scaled into `rect` (pixels of `target`, which must be
  /// in format()), only within `clip` (target pixels) and the target: a
  /// mask's fill, then the base, then the patches, each by the nearest pixel
  /// and replacing what lies there. Reads only the parts of the base and the
  /// patches that land in the clip. Throws ExportError::render for a target
  /// of another format or a conversion that cannot be made.
  void draw(QImage& target, const QRectF& rect, const QRect& clip) const;
  void draw(QImage& target, const QRectF& rect) const { draw(target, rect, target.rect()); }

  /// The full bitmap, made on the first call and kept (one thread makes it,
  /// others wait for it). Throws ExportError::render when it cannot be made;
  /// nothing is kept then and the next call tries again.
  QImage materializedImage() const;
  /// Whether the full bitmap has been made.
  bool isMaterialized() const;
  /// Copies up to `count` bytes of the full bitmap, its rows packed (4 ×
  /// width bytes a row, or width for a mask), from `position` into `buffer`;
  /// the count copied, 0 at or past the end. Throws as materializedImage.
  std::size_t copyBytes(void* buffer, std::int64_t position, std::size_t count) const;
  /// The packed length of the full bitmap in bytes.
  std::int64_t byteLength() const;

  /// A copy whose longer side is at most 96 pixels (each side ⌊s × side⌋,
  /// at least 1, s = min(96 / longer side, 1)). Throws ExportError::render.
  QImage thumbnail() const;

  /// Whether `image` is an image makeSnapshotImage made of this snapshot,
  /// so that drawing the snapshot draws exactly that image.
  bool isPictureOf(const PixelImage& image) const;

  /// Guards `materialized`.
  mutable std::mutex lock;
  mutable std::optional<QImage> materialized;
  /// Serial of the first image makeSnapshotImage made; 0 before.
  mutable std::atomic<std::uint64_t> pictureSerial = 0;
};

/// An image of `snapshot`'s pixels, made only when its bytes are first read
/// (and then once), keeping the snapshot alive. A failure to make them throws
/// ExportError::render to the reader. Null for an empty snapshot.
PixelImage makeSnapshotImage(std::shared_ptr<const RasterSnapshot> snapshot);

/// The asset of a layer (or mask) whose pixels are `snapshot`: its image
/// made by makeSnapshotImage, its thumbnail drawn from the snapshot's pieces
/// (so the full bitmap is still not built), the snapshot as its raster.
/// Throws ExportError::render when the thumbnail cannot be made.
ImportedImage makeSnapshotAsset(const std::shared_ptr<const RasterSnapshot>& snapshot,
                                const QString& name);

/// The indices of patches by the 256-pixel cells they touch; a cell's key
/// is patchGridKey(column, row).
using PatchGridIndex = std::unordered_map<std::uint64_t, std::vector<std::size_t>>;
std::uint64_t patchGridKey(int column, int row);

/// The fragments of `patch` that none of `newPatches` at the indices `index`
/// lists for its cells covers: strips above, below, left and right of each
/// overlap, their images cropped from the patch's (a failed crop drops one).
std::vector<BrushPatch> subtractPatches(const BrushPatch& patch, const PatchGridIndex& index,
                                        const std::vector<BrushPatch>& newPatches);

} // namespace velmora
