/*
 * Shrinks a picture, dithers it at the small size and blows the result back up to the original
 * size. renderDither drives this: it clamps the settings, makes a private 8-bit copy or a reduced
 * one, fills the kernel's parameters and lets the kernel overwrite that buffer in place. Character
 * art skips the shrinking and instead builds a glyph atlas, which is handed to the kernel through
 * raw pointers, so the atlas must live until the kernel returns. With a pixel size of 2 or more
 * the cells are then enlarged, and the dot shape is applied last, on the full-size pixels.
 */
#include "render/filters/DitherRenderer.h"

#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "render/RenderErrors.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <set>

namespace velmora {

namespace {

/// 72 dots an inch: one point of a font is one pixel of the glyph cell.
constexpr int pointPerPixelDotsPerMeter = 2835;

// The result owns its pixels in either case, since copy() is deep, so callers may write into it
// without touching `image`. A null image stays null through both calls and ends in the throw.
QImage eightBit(const QImage& image) {
  QImage out = image.format() == QImage::Format_RGBA8888_Premultiplied
                   ? image.copy()
                   : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (out.isNull())
    throw ExportError::render();
  return out;
}

QImage blankImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull())
    throw ExportError::render();
  image.fill(Qt::transparent);
  return image;
}

/// `source` reduced `p` times: ⌈w / p⌉ × ⌈h / p⌉ pixels, each the average
/// of the p × p pixels it covers (transparent beyond the source), so a
/// block wholly inside or outside the picture keeps its colour exactly.
QImage reduced(const QImage& source, int p) {
  const int w = source.width(), h = source.height();
  // Integer division rounded up: a width of 5 at p = 2 gives (5 + 1) / 2 = 3 cells, the last
  // covering one source column.
  const int rw = (w + p - 1) / p, rh = (h + p - 1) / p;
  QImage out(rw, rh, QImage::Format_RGBA8888_Premultiplied);
  if (out.isNull())
    throw ExportError::render();
  const std::uint32_t area = std::uint32_t(p) * std::uint32_t(p);
  if (p == 2 && w % 2 == 0 && h % 2 == 0) {
    // The common size: every block whole, two rows at a time.
    withRenderErrors([&] {
      forEachRow(std::size_t(rh), [&](std::size_t cy) {
        const uchar* a = source.constScanLine(int(2 * cy));
        const uchar* b = source.constScanLine(int(2 * cy + 1));
        uchar* target = out.scanLine(int(cy));
        for (int i = 0; i < rw * 4; ++i) {
          // Byte i of the target row is channel i & 3 of cell i >> 2, and a cell spans 8 source
          // bytes. For i = 5, x = 8 + 1 = 9, the green of source pixel 2, and x + 4 is the green
          // of pixel 3.
          const int x = (i >> 2) * 8 + (i & 3);
          target[i] = uchar((unsigned(a[x]) + a[x + 4] + b[x] + b[x + 4] + 2) >> 2);
        }
      });
    });
    return out;
  }
  withRenderErrors([&] {
    forEachRowBand(std::size_t(rh), [&](std::size_t first, std::size_t end) {
      std::vector<std::uint32_t> sums(std::size_t(rw) * 4);
      for (std::size_t cy = first; cy < end; ++cy) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = int(cy) * p; y < std::min(h, int(cy + 1) * p); ++y) {
          const uchar* in = source.constScanLine(y);
          std::uint32_t* sum = sums.data();
          for (int x0 = 0; x0 < w; x0 += p, sum += 4) {
            const int x1 = std::min(w, x0 + p);
            for (int x = x0; x < x1; ++x) {
              const uchar* px = in + 4 * x;
              sum[0] += px[0];
              sum[1] += px[1];
              sum[2] += px[2];
              sum[3] += px[3];
            }
          }
        }
        uchar* target = out.scanLine(int(cy));
        // The divisor is the full area even for a block cut by the edge: at p = 2 an opaque block
        // with one of its two columns inside has an alpha sum of 510 and gives (510 + 2) / 4 =
        // 128. Alpha and premultiplied colour shrink alike, so the edge fades without changing
        // hue.
        for (std::size_t i = 0; i < sums.size(); ++i)
          target[i] = uchar((sums[i] + area / 2) / area);
      }
    });
  });
  return out;
}

/// `cells` enlarged `p` times into `width` × `height` pixels, each cell a
/// p × p block, cut at the right and bottom.
QImage enlarged(const QImage& cells, int p, int width, int height) {
  QImage out(width, height, QImage::Format_RGBA8888_Premultiplied);
  if (out.isNull())
    throw ExportError::render();
  const int cellRows = cells.height();
  withRenderErrors([&] {
    forEachRow(std::size_t(cellRows), [&](std::size_t cy) {
      const int top = int(cy) * p;
      if (top >= height)
        return;
      const auto* from = reinterpret_cast<const std::uint32_t*>(cells.constScanLine(int(cy)));
      auto* first = reinterpret_cast<std::uint32_t*>(out.scanLine(top));
      for (int x0 = 0, cx = 0; x0 < width; x0 += p, ++cx)
        std::fill(first + x0, first + std::min(width, x0 + p), from[cx]);
      for (int y = top + 1; y < std::min(height, top + p); ++y)
        std::memcpy(out.scanLine(y), first, std::size_t(width) * 4);
    });
  });
  return out;
}

void toBytes(const PaletteColor& color, std::uint8_t out[3]) {
  const double channels[3] = {color.red, color.green, color.blue};
  for (int k = 0; k < 3; ++k)
    out[k] = std::uint8_t(std::lround(std::clamp(channels[k], 0.0, 1.0) * 255));
}

} // namespace

QFont characterArtFont(int textSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setBold(true);
  font.setPointSizeF(std::max(textSize, 1) / 1.2);
  return font;
}

GlyphAtlas makeGlyphAtlas(const QString& characters, int textSize) {
  return makeGlyphAtlas(characters, textSize, characterArtFont(textSize));
}

GlyphAtlas makeGlyphAtlas(const QString& characters, int textSize, const QFont& base) {
  // The caller's weight and size are overridden, so a font passed in decides the face but not the
  // scale: a textSize of 12 gives 10 points.
  QFont font = base;
  font.setBold(true);
  font.setPointSizeF(std::max(textSize, 1) / 1.2);
  // The metrics are taken against an image of the same resolution as the glyph cell; measured at
  // the screen's resolution, the advances and ascent might not match what is drawn.
  QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  probe.setDotsPerMeterX(pointPerPixelDotsPerMeter);
  probe.setDotsPerMeterY(pointPerPixelDotsPerMeter);
  const QFontMetricsF metrics(font, &probe);
  GlyphAtlas atlas;
  atlas.width = std::max(1, int(std::lround(metrics.horizontalAdvance(QStringLiteral("M")))));
  atlas.height = std::max(1, textSize);
  const int w = atlas.width, h = atlas.height;
  // Baseline from the top of the cell: the line's box centred vertically.
  const double ascent = metrics.ascent(), descent = metrics.descent();
  // With h = 12, ascent 8 and descent 2 this is (12 - 2 - 8) / 2 + 2 = 3, so the baseline lies at
  // 9 and one pixel is left free above and below the line's box.
  const double baselineFromBottom = std::round((h - descent - ascent) / 2 + descent);
  const double baseline = h - baselineFromBottom;

  struct Glyph {
    std::vector<std::uint8_t> bytes;
    float coverage = 0;
  };
  std::vector<Glyph> glyphs;
  std::set<char32_t> seen;
  QImage cell(w, h, QImage::Format_ARGB32_Premultiplied);
  if (cell.isNull())
    throw ExportError::render();
  cell.setDotsPerMeterX(pointPerPixelDotsPerMeter);
  cell.setDotsPerMeterY(pointPerPixelDotsPerMeter);
  for (char32_t c : characters.toUcs4()) {
    if (!seen.insert(c).second)
      continue;
    const QString text = QString::fromUcs4(&c, 1);
    cell.fill(Qt::black);
    {
      // The scope ends the painter before the cell's bytes are read.
      QPainter painter(&cell);
      painter.setFont(font);
      painter.setPen(Qt::white);
      // Negative for a glyph wider than the cell, which is then cut on both sides.
      const double left = std::round((w - metrics.horizontalAdvance(text)) / 2);
      painter.drawText(QPointF(left, baseline), text);
    }
    Glyph glyph;
    glyph.bytes.resize(std::size_t(w) * h);
    std::uint64_t sum = 0;
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(cell.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        const std::uint8_t v = std::uint8_t(qRed(row[x]));
        glyph.bytes[std::size_t(y) * w + x] = v;
        sum += v;
      }
    }
    glyph.coverage = float(double(sum) / (double(w) * h * 255));
    glyphs.push_back(std::move(glyph));
  }
  // Bitmaps and coverages are appended in this one order, so glyph i has its bytes at i × w × h
  // and its coverage at i. Glyphs of equal coverage stay in the order of the string.
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const Glyph& a, const Glyph& b) { return a.coverage < b.coverage; });
  for (const Glyph& glyph : glyphs) {
    atlas.bitmaps.insert(atlas.bitmaps.end(), glyph.bytes.begin(), glyph.bytes.end());
    atlas.coverages.push_back(glyph.coverage);
  }
  return atlas;
}

QImage renderDither(const QImage& source, const DitherSettings& given, const QFont* font) {
  const DitherSettings s = given.clamped();
  if (source.isNull())
    throw ExportError::render();
  const int w = source.width(), h = source.height();
  const int p = s.style == DitherStyle::ascii ? 1 : int(s.pixelSize);
  // The source is only read when it is reduced.
  const bool eightAlready = source.format() == QImage::Format_RGBA8888_Premultiplied;
  // Both branches give a buffer apart from `source`, which the kernel can then overwrite.
  QImage cells = p < 2 ? eightBit(source) : reduced(eightAlready ? source : eightBit(source), p);

  GlyphAtlas atlas;
  if (s.style == DitherStyle::ascii) {
    const QString characters =
        s.characters.isEmpty() ? DitherSettings::defaultCharacters() : s.characters;
    atlas = font ? makeGlyphAtlas(characters, int(s.textSize), *font)
                 : makeGlyphAtlas(characters, int(s.textSize));
  }
  DitherParams params;
  params.style = s.style;
  params.levels = int(s.levels);
  params.diffusion = float(s.diffusion / 100);
  params.density = float(s.density / 100);
  params.contrast = float(s.contrast / 100);
  params.cellSize = int(s.cellSize);
  params.angle = float(s.angle * M_PI / 180);
  params.lightOnDark = s.lightOnDark;
  params.sourceColors = s.colors == DitherColors::original;
  if (s.colors == DitherColors::twoColors) {
    toBytes(s.dark, params.dark);
    toBytes(s.light, params.light);
  }
  params.glyphs.cellWidth = atlas.width;
  params.glyphs.cellHeight = atlas.height;
  params.glyphs.bitmaps = atlas.bitmaps.data();
  params.glyphs.coverages = atlas.coverages.data();
  params.glyphs.count = atlas.count();
  withRenderErrors([&] {
    ditherImage(cells.bits(), cells.width(), cells.height(), std::size_t(cells.bytesPerLine()),
                params);
  });
  // At p = 1 the cells already have the picture's size, and the dot shape does not apply.
  if (p < 2)
    return cells;
  QImage out = enlarged(cells, p, w, h);
  if (s.pixelShape == DitherPixelShape::dot) {
    std::uint8_t background[3] = {0, 0, 0};
    if (s.colors == DitherColors::twoColors)
      toBytes(s.dark, background);
    withRenderErrors([&] {
      applyDotPixelShape(out.bits(), w, h, std::size_t(out.bytesPerLine()), p, background);
    });
  }
  return out;
}

} // namespace velmora
