/*
 * Keeps a layer's picture as a base image with patches over it and composes pixels only on demand.
 * build merges new patches with those of the source's snapshot, where subtractPatches cuts away
 * what newer paint covers. draw composes the pieces through copyNearest; materializedImage and
 * thumbnail both call it on a zeroed bitmap of their own. makeSnapshotImage wraps a snapshot in a
 * deferred image whose maker calls materializedImage, and that caches its result under the
 * snapshot's lock.
 */
#include "model/document/RasterSnapshot.h"

#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/ImportedImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace velmora {

namespace {

// Tells apart just the two formats RasterSnapshot::format can return; copyNearest asks it about
// the target, whose format draw has already checked.
int bytesPerPixel(QImage::Format format) {
  return format == QImage::Format_Grayscale8 ? 1 : 4;
}

/// The target pixels whose centres lie inside `rect`.
QRect pixelsInside(const QRectF& rect) {
  // The comparisons are negated so that a NaN width or height counts as empty too.
  if (!(rect.width() > 0) || !(rect.height() > 0) || !std::isfinite(rect.left()) ||
      !std::isfinite(rect.top()) || !std::isfinite(rect.right()) || !std::isfinite(rect.bottom()))
    return {};
  // Converting a double beyond the range of int is undefined, so the edges are held to ±2^30
  // before the casts.
  constexpr double limit = 1 << 30;
  // Pixel x has its centre at x + 0.5, so the first column inside is ceil(left − 0.5) and the
  // exclusive end is ceil(right − 0.5). A rectangle from 0.4 to 2.6 gives 0 and 3, that is pixels
  // 0, 1 and 2. Rectangles that share an edge do not both claim a pixel there.
  const double left = std::clamp(std::ceil(rect.left() - 0.5), -limit, limit);
  const double top = std::clamp(std::ceil(rect.top() - 0.5), -limit, limit);
  const double right = std::clamp(std::ceil(rect.right() - 0.5), -limit, limit);
  const double bottom = std::clamp(std::ceil(rect.bottom() - 0.5), -limit, limit);
  if (right <= left || bottom <= top)
    return {};
  // This QRect constructor takes an inclusive bottom-right corner, hence the − 1.
  return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

/// `image` in `format`, converted only when it is in another.
QImage inFormat(const QImage& image, QImage::Format format) {
  if (image.format() == format)
    return image;
  QImage converted = image.convertToFormat(format);
  if (converted.isNull())
    throw ExportError::render();
  return converted;
}

/// The pixels of `image` at `columns` (source columns, one a pixel) of
/// `rows`, as an image in `image`'s format; null for formats whose pixels
/// are not whole bytes.
QImage gathered(const QImage& image, const std::vector<int>& columns,
                const std::vector<int>& rows) {
  const int depth = image.depth();
  if (depth % 8 != 0)
    return QImage();
  QImage picked(int(columns.size()), int(rows.size()), image.format());
  if (picked.isNull())
    return picked;
  // In indexed formats the copied bytes are palette indices, which mean the same colours only with
  // the same table.
  picked.setColorTable(image.colorTable());
  const std::size_t bytes = std::size_t(depth / 8);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::uint8_t* from = image.constScanLine(rows[r]);
    std::uint8_t* to = picked.scanLine(int(r));
    for (std::size_t x = 0; x < columns.size(); ++x)
      std::memcpy(to + x * bytes, from + std::size_t(columns[x]) * bytes, bytes);
  }
  return picked;
}

/// Replaces the pixels of `target` within `clip` whose centres lie in
/// `dest` by the nearest pixel of `source` stretched over `dest`.
void copyNearest(const QImage& sourceImage, QImage& target, const QRectF& dest, const QRect& clip) {
  const QRect area = pixelsInside(dest).intersected(clip);
  if (area.isEmpty() || sourceImage.isNull())
    return;
  const int srcW = sourceImage.width();
  const int srcH = sourceImage.height();
  const double kx = srcW / dest.width();
  const double ky = srcH / dest.height();
  // Maps the centre of target column x back to a source column. With 4 source columns over a dest
  // from 0 to 2, kx is 2, so x = 0 and 1 read columns 1 and 3. The clamp catches rounding at the
  // edges.
  const auto column = [&](int x) {
    return std::clamp(int(std::floor((x + 0.5 - dest.left()) * kx)), 0, srcW - 1);
  };
  const auto row = [&](int y) {
    return std::clamp(int(std::floor((y + 0.5 - dest.top()) * ky)), 0, srcH - 1);
  };
  const std::size_t bytes = std::size_t(bytesPerPixel(target.format()));
  // At scale 1 neighbouring target pixels read neighbouring source pixels, so a row is one memcpy
  // and needs no column table. The tolerance absorbs rounding in the two divisions.
  const bool oneToOne = std::abs(kx - 1) < 1e-12 && std::abs(ky - 1) < 1e-12;
  std::vector<int> columns;
  std::vector<int> rows;
  if (!oneToOne) {
    columns.resize(std::size_t(area.width()));
    for (int x = 0; x < area.width(); ++x)
      columns[std::size_t(x)] = column(area.left() + x);
  }
  // Where the rows read come from: the source itself when it is already in
  // the target's format; else a converted copy of either the part of the
  // source that lands in the area or, when that is larger, of just the
  // pixels the area samples (conversions go pixel by pixel, so both give the
  // same bytes).
  const QImage* pixels = &sourceImage;
  QImage converted;
  int firstColumn = 0;
  int firstRow = 0;
  bool sampled = false;
  if (sourceImage.format() != target.format()) {
    firstColumn = column(area.left());
    firstRow = row(area.top());
    // column and row never decrease, so the area's corner pixels bound the source pixels it reads.
    // The product is taken in 64 bits because large images could overflow an int.
    const std::int64_t spanPixels =
        std::int64_t(column(area.right()) - firstColumn + 1) * (row(area.bottom()) - firstRow + 1);
    // Drawing a 4000 × 3000 source into 96 × 72 pixels spans over 11 million source pixels but
    // samples only 6,912, so gathering those before converting is far less work.
    if (!oneToOne && std::int64_t(area.width()) * area.height() < spanPixels) {
      rows.resize(std::size_t(area.height()));
      for (int y = 0; y < area.height(); ++y)
        rows[std::size_t(y)] = row(area.top() + y);
      converted = gathered(sourceImage, columns, rows);
      sampled = !converted.isNull();
      if (sampled)
        converted = inFormat(converted, target.format());
    }
    // Reached as well when gathered gave null, as for 1-bit pixels. The converted copy starts at
    // firstColumn and firstRow, so the column table is shifted to match; at scale 1 the table is
    // empty and the offsets are subtracted while copying.
    if (!sampled) {
      converted =
          inFormat(sourceImage.copy(firstColumn, firstRow, column(area.right()) - firstColumn + 1,
                                    row(area.bottom()) - firstRow + 1),
                   target.format());
      for (int& c : columns)
        c -= firstColumn;
    }
    if (converted.isNull())
      throw ExportError::render();
    pixels = &converted;
  }
  // Fetched once ahead of the bands, so none of them calls the non-const scanLine, which may
  // detach the image. Each row r writes only its own target row.
  std::uint8_t* targetBits = writablePixels(target);
  const std::size_t targetRowBytes = std::size_t(target.bytesPerLine());
  forEachRowBand(std::size_t(area.height()), [&](std::size_t first, std::size_t end) {
    for (std::size_t r = first; r < end; ++r) {
      const int y = area.top() + int(r);
      std::uint8_t* to =
          targetBits + std::size_t(y) * targetRowBytes + std::size_t(area.left()) * bytes;
      // A sampled copy already holds one pixel for each pixel of the area, so its row r is copied
      // as it stands, without row or column mapping.
      if (sampled) {
        std::memcpy(to, pixels->constScanLine(int(r)), std::size_t(area.width()) * bytes);
        continue;
      }
      const std::uint8_t* from = pixels->constScanLine(row(y) - firstRow);
      if (oneToOne) {
        std::memcpy(to, from + std::size_t(column(area.left()) - firstColumn) * bytes,
                    std::size_t(area.width()) * bytes);
        continue;
      }
      if (bytes == 4) {
        for (int x = 0; x < area.width(); ++x)
          std::memcpy(to + std::size_t(x) * 4, from + std::size_t(columns[std::size_t(x)]) * 4, 4);
      } else {
        for (int x = 0; x < area.width(); ++x)
          to[x] = from[columns[std::size_t(x)]];
      }
    }
  });
}

/// `image` cropped to `rect` (its own pixels); none when the crop fails.
std::optional<PixelImage> cropped(const PixelImage& image, const QRect& rect) {
  if (image.isNull() || rect.isEmpty() || !image.image().rect().contains(rect))
    return std::nullopt;
  // The whole rectangle needs no crop, so the image is handed back without a QImage::copy.
  if (rect == image.image().rect())
    return image;
  QImage copy = image.image().copy(rect);
  if (copy.isNull())
    return std::nullopt;
  return PixelImage(std::move(copy));
}

} // namespace

std::uint64_t patchGridKey(int column, int row) {
  // Both halves go through uint32 so that a negative row is not sign-extended over the column:
  // column 2, row −1 gives 0x00000002FFFFFFFF.
  return (std::uint64_t(std::uint32_t(column)) << 32) | std::uint32_t(row);
}

std::vector<std::pair<int, int>> RasterSnapshot::gridCells(const QRect& rect) {
  std::vector<std::pair<int, int>> cells;
  if (rect.isEmpty())
    return cells;
  // Rounds down where integer division would round towards zero: −1 belongs to cell −1, not cell
  // 0.
  const auto floorDiv = [](int v) { return int(std::floor(double(v) / gridCell)); };
  const auto ceilDiv = [](std::int64_t v) { return int(std::ceil(double(v) / gridCell)); };
  const int firstColumn = floorDiv(rect.left());
  // The end is exclusive: a rectangle from 200, 100 wide, ends at 300, which rounds up to 2, so it
  // touches columns 0 and 1. The sum is 64-bit because left + width can exceed an int.
  const int endColumn = ceilDiv(std::int64_t(rect.left()) + rect.width());
  const int firstRow = floorDiv(rect.top());
  const int endRow = ceilDiv(std::int64_t(rect.top()) + rect.height());
  for (int y = firstRow; y < endRow; ++y)
    for (int x = firstColumn; x < endColumn; ++x)
      cells.emplace_back(x, y);
  return cells;
}

std::vector<BrushPatch> subtractPatches(const BrushPatch& patch, const PatchGridIndex& index,
                                        const std::vector<BrushPatch>& newPatches) {
  std::vector<std::size_t> candidates;
  {
    // A new patch is listed under each cell it touches, so one that shares several cells with this
    // patch would otherwise be cut out repeatedly.
    std::unordered_set<std::size_t> seen;
    for (const auto& [x, y] : RasterSnapshot::gridCells(patch.rect))
      if (const auto it = index.find(patchGridKey(x, y)); it != index.end())
        for (const std::size_t i : it->second)
          if (seen.insert(i).second)
            candidates.push_back(i);
    // Makes the cuts follow the order of newPatches rather than that of the cells.
    std::sort(candidates.begin(), candidates.end());
  }
  std::vector<BrushPatch> fragments{patch};
  for (const std::size_t i : candidates) {
    if (i >= newPatches.size())
      continue;
    // Each round replaces the fragments by what patch i leaves of them; a fully covered fragment
    // adds nothing.
    std::vector<BrushPatch> next;
    for (const BrushPatch& fragment : fragments) {
      const QRect f = fragment.rect;
      const QRect v = f.intersected(newPatches[i].rect);
      if (v.isEmpty()) {
        next.push_back(fragment);
        continue;
      }
      // The upper and lower strips take the full width and the side strips only the overlap's
      // height, so they do not overlap. Cutting 2 × 2 at (4, 4) out of 10 × 10 leaves 10 × 4 twice
      // and 4 × 2 twice: 96 pixels, which is 100 − 4.
      const QRect strips[] = {
          QRect(f.left(), f.top(), f.width(), v.top() - f.top()),
          QRect(f.left(), v.bottom() + 1, f.width(), f.bottom() - v.bottom()),
          QRect(f.left(), v.top(), v.left() - f.left(), v.height()),
          QRect(v.right() + 1, v.top(), f.right() - v.right(), v.height()),
      };
      for (const QRect& strip : strips) {
        if (strip.width() <= 0 || strip.height() <= 0)
          continue;
        // A fragment's image starts at its own rectangle's corner, so the strip is moved into the
        // image's pixels before cropping.
        if (std::optional<PixelImage> image =
                cropped(fragment.image, strip.translated(-f.topLeft())))
          next.push_back({strip, std::move(*image)});
      }
    }
    fragments = std::move(next);
  }
  return fragments;
}

// Works in the new bitmap's coordinates, whose origin is the corner of bounds. The new patches are
// cut out of the old ones but not out of each other, so they must arrive disjoint for the result
// to be disjoint.
std::shared_ptr<const RasterSnapshot>
RasterSnapshot::build(const ImportedImage& source, const std::vector<BrushPatch>& newPatches,
                      bool isMask, const QRect& sourceRect, const QRect& bounds, double fill) {
  auto made = std::make_shared<RasterSnapshot>();
  // Shift from the old snapshot's coordinates to the new one's: a source at (100, 50) in bounds
  // starting at (80, 50) moves by (20, 0).
  const QPoint d = sourceRect.topLeft() - bounds.topLeft();
  // A snapshot lends its base and patches only when it lies 1 : 1 over the
  // source rectangle; stretched over it (a mask smaller than its layer), its
  // picture is the base, stretched as the stroke drew it.
  const RasterSnapshot* old = source.raster && !source.image.isNull() &&
                                      source.raster->width == sourceRect.width() &&
                                      source.raster->height == sourceRect.height()
                                  ? source.raster.get()
                                  : nullptr;

  std::vector<BrushPatch> fresh;
  fresh.reserve(newPatches.size());
  for (const BrushPatch& patch : newPatches)
    if (!patch.image.isNull() && !patch.rect.isEmpty())
      fresh.push_back({patch.rect.translated(-bounds.topLeft()), patch.image});
  // Indexes positions in fresh, not in newPatches, since the two differ once an empty patch has
  // been skipped; subtractPatches must therefore be given fresh.
  PatchGridIndex index;
  for (std::size_t i = 0; i < fresh.size(); ++i)
    for (const auto& [x, y] : gridCells(fresh[i].rect))
      index[patchGridKey(x, y)].push_back(i);

  std::vector<BrushPatch> patches;
  if (old)
    for (const BrushPatch& patch : old->patches) {
      std::vector<BrushPatch> kept =
          subtractPatches({patch.rect.translated(d), patch.image}, index, fresh);
      std::move(kept.begin(), kept.end(), std::back_inserter(patches));
    }
  // Has to follow the loop above, which still reads the images and rectangles in fresh. Appending
  // here also keeps newer patches after older ones.
  std::move(fresh.begin(), fresh.end(), std::back_inserter(patches));

  made->width = std::max(bounds.width(), 0);
  made->height = std::max(bounds.height(), 0);
  const QRect frame(0, 0, made->width, made->height);
  for (BrushPatch& patch : patches) {
    const QRect inside = patch.rect.intersected(frame);
    if (inside.isEmpty())
      continue;
    if (inside == patch.rect) {
      made->patches.push_back(std::move(patch));
      continue;
    }
    if (std::optional<PixelImage> image =
            cropped(patch.image, inside.translated(-patch.rect.topLeft())))
      made->patches.push_back({inside, std::move(*image)});
  }
  // The base is carried over whole, even where baseRect reaches past the new frame; draw clips it.
  if (old) {
    made->base = old->base;
    made->baseRect = old->baseRect.translated(d);
    made->alignment = old->alignment + d;
  } else {
    if (!source.image.isNull())
      made->base = source.image;
    made->baseRect = sourceRect.translated(-bounds.topLeft());
    made->alignment = made->baseRect.topLeft();
  }
  made->isMask = isMask;
  // std::clamp would not bring NaN into range, so a fill that is not finite becomes 0 first.
  made->fill = std::clamp(std::isfinite(fill) ? fill : 0.0, 0.0, 1.0);
  return made;
}

QImage::Format RasterSnapshot::format() const {
  return isMask ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888_Premultiplied;
}

void RasterSnapshot::draw(QImage& target, const QRectF& rect, const QRect& clip) const {
  // The fill below writes one byte a pixel and copyNearest sizes its copies by the target's
  // format, so another format cannot be let through.
  if (target.format() != format())
    throw ExportError::render();
  const QRect area = pixelsInside(rect).intersected(clip).intersected(target.rect());
  if (area.isEmpty() || width <= 0 || height <= 0)
    return;
  // A mask gets its grey over the whole area first; 0.5 gives 127.5, rounded to 128. For RGBA
  // nothing is cleared, so pixels outside the base and the patches keep what the target held.
  if (isMask) {
    const int grey = int(std::lround(fill * 255));
    std::uint8_t* bits = writablePixels(target);
    for (int y = area.top(); y <= area.bottom(); ++y)
      std::memset(bits + std::size_t(y) * std::size_t(target.bytesPerLine()) + area.left(), grey,
                  std::size_t(area.width()));
  }
  const double sx = rect.width() / width;
  const double sy = rect.height() / height;
  // Scales a rectangle from the snapshot's pixels to the target's. The result stays fractional,
  // and pixelsInside decides which target pixels it covers.
  const auto destination = [&](const QRect& r) {
    return QRectF(rect.left() + sx * r.x(), rect.top() + sy * r.y(), sx * r.width(),
                  sy * r.height());
  };
  if (base && !base->isNull() && !baseRect.isEmpty())
    copyNearest(base->image(), target, destination(baseRect), area);
  for (const BrushPatch& patch : patches) {
    const QRectF dest = destination(patch.rect);
    if (pixelsInside(dest).intersects(area))
      copyNearest(patch.image.image(), target, dest, area);
  }
}

QImage RasterSnapshot::materializedImage() const {
  std::lock_guard guard(lock);
  if (materialized)
    return *materialized;
  QImage bitmap = makeBitmap(QSize(width, height), format());
  // Gives zero, transparent in RGBA, wherever draw puts neither base nor patch.
  bitmap.fill(0);
  draw(bitmap, QRectF(0, 0, width, height));
  // Stored only after draw has returned, so an exception leaves the cache empty.
  materialized = bitmap;
  return bitmap;
}

bool RasterSnapshot::isMaterialized() const {
  std::lock_guard guard(lock);
  return materialized.has_value();
}

std::int64_t RasterSnapshot::byteLength() const {
  return std::int64_t(std::max(width, 0)) * std::max(height, 0) * (isMask ? 1 : 4);
}

std::size_t RasterSnapshot::copyBytes(void* buffer, std::int64_t position,
                                      std::size_t count) const {
  const std::int64_t total = byteLength();
  // An empty snapshot has a total of 0 and leaves here, so the divisions by rowLength below never
  // meet zero.
  if (position < 0 || position >= total || count == 0)
    return 0;
  const QImage bitmap = materializedImage();
  const std::int64_t rowLength = std::int64_t(width) * (isMask ? 1 : 4);
  const std::size_t wanted =
      std::size_t(std::min<std::int64_t>(total - position, std::int64_t(count)));
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t copied = 0;
  // Goes row by row because QImage rows may end in padding that the packed positions do not count.
  // In a mask 5 pixels wide, position 7 is row 1, byte 2, and the first chunk is at most 3 bytes.
  while (copied < wanted) {
    const std::int64_t at = position + std::int64_t(copied);
    const int y = int(at / rowLength);
    const std::int64_t x = at % rowLength;
    const std::size_t chunk = std::min<std::size_t>(wanted - copied, std::size_t(rowLength - x));
    std::memcpy(out + copied, bitmap.constScanLine(y) + x, chunk);
    copied += chunk;
  }
  return copied;
}

QImage RasterSnapshot::thumbnail() const {
  if (width <= 0 || height <= 0)
    throw ExportError::render();
  // The cap at 1 keeps small pictures at their size; 400 × 100 gives 0.24 and so 96 × 24.
  const double s = std::min(96.0 / std::max(width, height), 1.0);
  // A hair above the product, so that 96 ÷ side × side is 96, not 95.999….
  const int w = std::max(int(std::floor(s * width + 1e-9)), 1);
  // The shorter side of a long strip can round down to nothing: 4000 × 10 scales to a height of
  // 0.24, which is raised to 1.
  const int h = std::max(int(std::floor(s * height + 1e-9)), 1);
  QImage bitmap = makeBitmap(QSize(w, h), format());
  bitmap.fill(0);
  draw(bitmap, QRectF(0, 0, w, h));
  return bitmap;
}

ImportedImage makeSnapshotAsset(const std::shared_ptr<const RasterSnapshot>& snapshot,
                                const QString& name) {
  if (!snapshot)
    throw ExportError::render();
  QImage thumbnail = snapshot->thumbnail();
  // A mask's thumbnail is drawn in 8-bit grey; converting it gives assets of masks and layers the
  // same thumbnail format.
  if (thumbnail.format() != QImage::Format_RGBA8888_Premultiplied)
    thumbnail = thumbnail.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (thumbnail.isNull())
    throw ExportError::render();
  ImportedImage asset;
  asset.image = makeSnapshotImage(snapshot);
  asset.thumbnail = PixelImage(std::move(thumbnail));
  asset.name = name;
  asset.raster = snapshot;
  return asset;
}

// Only the first image's serial is recorded, so a second image made of the same snapshot answers
// false.
bool RasterSnapshot::isPictureOf(const PixelImage& image) const {
  return !image.isNull() && pictureSerial.load() == image.serial();
}

PixelImage makeSnapshotImage(std::shared_ptr<const RasterSnapshot> snapshot) {
  if (!snapshot || snapshot->width <= 0 || snapshot->height <= 0)
    return {};
  const int w = snapshot->width;
  const int h = snapshot->height;
  const QImage::Format format = snapshot->format();
  // Taken before the lambda moves snapshot away, which leaves the parameter null; the size and
  // format are read early for the same reason.
  const RasterSnapshot* raw = snapshot.get();
  PixelImage image = PixelImage::deferred(
      w, h, format, [snapshot = std::move(snapshot)] { return snapshot->materializedImage(); },
      [] { throw ExportError::render(); });
  std::uint64_t none = 0;
  // Succeeds only while the serial is still 0, so the first image keeps its place even when
  // several threads make one at once.
  raw->pictureSerial.compare_exchange_strong(none, image.serial());
  return image;
}

} // namespace velmora
