#include "render/text/GlyphColumns.h"

#include "kernels/rows/RowBands.h"

#include <QColor>
#include <QHashFunctions>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace velmora {

namespace {

constexpr int glyphColumnWidth = 256;

/// The raster engine draws glyphs above this many pixels by filling their
/// outlines, anew at every draw (below it, from bitmaps its font engine
/// caches); glyphs above it and up to `largestMaskedGlyph` are drawn here
/// from coverage masks kept per thread.
constexpr double largestCachedGlyph = 64;
constexpr double largestMaskedGlyph = 512;

/// Placements of a glyph's mask per pixel, across and down.
constexpr int glyphSubpixelSteps = 4;

/// Which glyph of which font at which placement a mask is: the
/// font's engine (by its hash) and what names and sizes it, so that an
/// engine made later at the same address for another font is not taken for
/// it.
struct GlyphMaskKey {
  std::size_t engine = 0;
  QString family;
  QString style;
  double pixelSize = 0;
  int weight = 0;
  int fontStyle = 0;
  quint32 glyph = 0;
  int stepX = 0;
  int stepY = 0;
  bool operator==(const GlyphMaskKey&) const = default;
};

struct GlyphMaskKeyHash {
  std::size_t operator()(const GlyphMaskKey& key) const {
    return qHashMulti(0, key.engine, key.family, key.style, key.pixelSize, key.weight,
                      key.fontStyle, key.glyph, key.stepX, key.stepY);
  }
};

/// A glyph's coverage (0 to 255) at one placement, `left` and `top` pixels
/// off the pixel its pen position falls in.
struct GlyphMask {
  QImage coverage; // Format_Alpha8; null for a glyph without ink
  int left = 0;
  int top = 0;
};

/// A thread's glyph masks, filled from the glyphs' outlines by the raster
/// engine's antialiasing rasterizer. Loading an outline runs the font's
/// instructions, and filling it costs far more than blending its mask, so a
/// glyph typed again costs a blend; and every render of a glyph at one
/// placement on this thread blends the same mask. Cleared whole once its
/// masks hold more than `keptGlyphMaskBytes`.
struct GlyphMaskCache {
  std::unordered_map<GlyphMaskKey, GlyphMask, GlyphMaskKeyHash> masks;
  qsizetype bytes = 0;
};
constexpr qsizetype keptGlyphMaskBytes = qsizetype(32) << 20;

/// A mask's side above which the glyph (of a broken font at most 512
/// pixels) is left undrawn rather than allocated.
constexpr int largestGlyphMaskSide = 4096;
thread_local GlyphMaskCache glyphMasks;

const GlyphMask& glyphMaskOf(const QRawFont& font, GlyphMaskKey key) {
  GlyphMaskCache& cache = glyphMasks;
  if (const auto kept = cache.masks.find(key); kept != cache.masks.end())
    return kept->second;
  GlyphMask mask;
  const QPainterPath outline = font.pathForGlyph(key.glyph);
  const QPointF shift(double(key.stepX) / glyphSubpixelSteps,
                      double(key.stepY) / glyphSubpixelSteps);
  const QRectF bounds = outline.controlPointRect().translated(shift);
  if (!outline.isEmpty() && bounds.isValid() && std::abs(bounds.left()) < 1e6 &&
      std::abs(bounds.top()) < 1e6) {
    // A pixel of margin all round for the antialiased edges.
    mask.left = int(std::floor(bounds.left())) - 1;
    mask.top = int(std::floor(bounds.top())) - 1;
    const double width = std::ceil(bounds.right()) + 1 - mask.left;
    const double height = std::ceil(bounds.bottom()) + 1 - mask.top;
    if (width <= largestGlyphMaskSide && height <= largestGlyphMaskSide)
      mask.coverage = QImage(int(width), int(height), QImage::Format_Alpha8);
    if (!mask.coverage.isNull()) {
      mask.coverage.fill(0);
      QPainter painter(&mask.coverage);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.translate(shift.x() - mask.left, shift.y() - mask.top);
      painter.fillPath(outline, Qt::black);
    }
  }
  if (cache.bytes + mask.coverage.sizeInBytes() > keptGlyphMaskBytes) {
    cache.masks.clear();
    cache.bytes = 0;
  }
  cache.bytes += mask.coverage.sizeInBytes();
  return cache.masks.emplace(std::move(key), std::move(mask)).first->second;
}

/// A glyph's coverage placed on the bitmap at its top left pixel. It shares
/// the kept mask's pixels, which stay while it is drawn even if the cache
/// lets go of them.
struct PlacedGlyphMask {
  QImage coverage;
  int x = 0;
  int y = 0;
};

/// A run's glyphs as masks placed on the bitmap; none when the run is drawn
/// by the raster engine (small glyphs from its own cache, huge ones from
/// their outlines, and runs with lines under or through them).
std::optional<std::vector<PlacedGlyphMask>> glyphMasksOf(const QGlyphRun& run, QPointF origin) {
  constexpr auto decorations = QGlyphRun::Overline | QGlyphRun::Underline | QGlyphRun::StrikeOut;
  const QRawFont font = run.rawFont();
  if (!font.isValid() || font.pixelSize() <= largestCachedGlyph ||
      font.pixelSize() > largestMaskedGlyph || (run.flags() & decorations))
    return std::nullopt;
  const QList<quint32> glyphs = run.glyphIndexes();
  const QList<QPointF> positions = run.positions();
  GlyphMaskKey key{qHash(font),      font.familyName(), font.styleName(),
                   font.pixelSize(), font.weight(),     int(font.style())};
  std::vector<PlacedGlyphMask> placed;
  placed.reserve(std::size_t(glyphs.size()));
  for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
    const QPointF at = origin + positions[i];
    if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || std::abs(at.x()) > 1e8 ||
        std::abs(at.y()) > 1e8)
      continue;
    // The pen position to the quarter pixel.
    const double stepsX = std::round(at.x() * glyphSubpixelSteps);
    const double stepsY = std::round(at.y() * glyphSubpixelSteps);
    const int x = int(std::floor(stepsX / glyphSubpixelSteps));
    const int y = int(std::floor(stepsY / glyphSubpixelSteps));
    key.glyph = glyphs[i];
    key.stepX = int(stepsX - double(x) * glyphSubpixelSteps);
    key.stepY = int(stepsY - double(y) * glyphSubpixelSteps);
    const GlyphMask& mask = glyphMaskOf(font, key);
    if (!mask.coverage.isNull())
      placed.push_back({mask.coverage, x + mask.left, y + mask.top});
  }
  return placed;
}

/// Blends `color` (premultiplied, 0xAARRGGBB) through the masks onto the
/// premultiplied 0xAARRGGBB words of `bitmap`, within columns [left, right)
/// and rows `rows`.
void blendGlyphMasks(uchar* bits, qsizetype rowBytes, const std::vector<PlacedGlyphMask>& masks,
                     quint32 color, int left, int right, const QRect& rows) {
  const quint32 alpha = color >> 24;
  const auto scale = [](quint32 value, quint32 by) {
    const quint32 t = value * by + 128;
    return (t + (t >> 8)) >> 8;
  };
  for (const PlacedGlyphMask& placed : masks) {
    const QImage& coverage = placed.coverage;
    const int x0 = std::max(placed.x, left);
    const int x1 = std::min(placed.x + coverage.width(), right);
    const int y0 = std::max(placed.y, rows.top());
    const int y1 = std::min(placed.y + coverage.height(), rows.bottom() + 1);
    for (int y = y0; y < y1; ++y) {
      const uchar* cover = coverage.constScanLine(y - placed.y) + (x0 - placed.x);
      auto* pixels = reinterpret_cast<quint32*>(bits + qsizetype(y) * rowBytes);
      for (int x = x0; x < x1; ++x, ++cover) {
        const quint32 m = *cover;
        if (m == 0)
          continue;
        const quint32 sa = scale(alpha, m);
        const quint32 source = (sa << 24) | (scale((color >> 16) & 0xff, m) << 16) |
                               (scale((color >> 8) & 0xff, m) << 8) | scale(color & 0xff, m);
        const quint32 pixel = pixels[x];
        const quint32 keep = 255 - sa;
        pixels[x] =
            source + ((scale(pixel >> 24, keep) << 24) | (scale((pixel >> 16) & 0xff, keep) << 16) |
                      (scale((pixel >> 8) & 0xff, keep) << 8) | scale(pixel & 0xff, keep));
      }
    }
  }
}

} // namespace

void drawGlyphColumns(QImage& bitmap, QPointF origin, const QColor& color,
                      const std::vector<GlyphColumnRun>& runs, const QRect& rows) {
  if (runs.empty() || rows.isEmpty() || bitmap.isNull())
    return;
  const int columns = (bitmap.width() + glyphColumnWidth - 1) / glyphColumnWidth;
  uchar* const bits = bitmap.bits();
  if (!bits)
    return;
  const qsizetype rowBytes = bitmap.bytesPerLine();
  const QImage::Format format = bitmap.format();
  const QRect clip = rows.intersected(bitmap.rect());
  // On premultiplied RGBA, whose transparent rows read the same in any byte
  // order, a column is drawn as the raster engine's own premultiplied ARGB,
  // whose blending converts no span, and its rows are swizzled in place
  // after: the same bytes.
  const bool swizzled = format == QImage::Format_RGBA8888_Premultiplied;
  const bool words = swizzled || format == QImage::Format_ARGB32_Premultiplied;
  std::vector<std::optional<std::vector<PlacedGlyphMask>>> masks;
  masks.reserve(runs.size());
  for (const GlyphColumnRun& each : runs)
    masks.push_back(words ? glyphMasksOf(each.run, origin) : std::nullopt);
  const quint32 premultiplied = qPremultiply(color.rgba());

  if (clip.isEmpty())
    return;
  const auto drawColumn = [&](int column) {
    const int x = column * glyphColumnWidth;
    const int width = std::min(glyphColumnWidth, bitmap.width() - x);
    std::optional<QImage> piece;
    std::optional<QPainter> painter;
    bool touched = false;
    // The runs in order: a run of masks is blended once the raster engine
    // has drawn the runs before it.
    for (std::size_t i = 0; i < runs.size(); ++i) {
      // A run clear of the column adds nothing to its pixels.
      if (runs[i].right <= x || runs[i].left >= x + width)
        continue;
      touched = true;
      if (masks[i]) {
        painter.reset();
        blendGlyphMasks(bits, rowBytes, *masks[i], premultiplied, x, x + width, clip);
        continue;
      }
      if (!painter) {
        if (!piece) {
          piece.emplace(bits + qsizetype(x) * 4, width, bitmap.height(), rowBytes,
                        swizzled ? QImage::Format_ARGB32_Premultiplied : format);
          piece->setDotsPerMeterX(bitmap.dotsPerMeterX());
          piece->setDotsPerMeterY(bitmap.dotsPerMeterY());
        }
        painter.emplace(&*piece);
        if (!painter->isActive()) {
          painter.reset();
          continue;
        }
        painter->setClipRect(clip.translated(-x, 0));
        painter->translate(-x, 0);
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter->setPen(color);
      }
      painter->drawGlyphRun(origin, runs[i].run);
    }
    painter.reset();
    // The rows drawn were transparent, which every byte order reads alike:
    // a column nothing was drawn in, and its pixels still transparent, are
    // left unwritten (the pages of a large fresh bitmap stay unmapped).
    if (!swizzled || !touched)
      return;
    // The word 0xAARRGGBB becomes the bytes R, G, B, A (rows of 32-bit
    // pixels are word aligned).
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
      auto* pixels = reinterpret_cast<quint32*>(bits + qsizetype(y) * rowBytes) + x;
      for (int i = 0; i < width; ++i) {
        const quint32 pixel = pixels[i];
        if (pixel == 0)
          continue;
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
          pixels[i] = (pixel & 0xff00ff00u) | ((pixel >> 16) & 0xffu) | ((pixel & 0xffu) << 16);
        else
          pixels[i] = (pixel << 8) | (pixel >> 24);
      }
    }
  };
  // Columns of masks alone are blended on the row-band workers: they read
  // the masks made here and write their own columns, touching no font or
  // painter. The raster engine draws on this thread only, with its fonts.
  if (std::all_of(masks.begin(), masks.end(), [](const auto& run) { return run.has_value(); })) {
    forEachBand(std::size_t(columns), columns,
                [&](int column, std::size_t, std::size_t) { drawColumn(column); });
    return;
  }
  for (int column = 0; column < columns; ++column)
    drawColumn(column);
}

} // namespace velmora
