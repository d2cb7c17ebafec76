#include "render/text/TextRenderer.h"
#include "model/text/LayerTextRuns.h"

#include "kernels/rows/RowBands.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/project/ProjectError.h"
#include "platform/Localization.h"
#include "render/composite/DownsampleCache.h"
#include "render/filters/PlaneBitmap.h"
#include "render/text/FontCatalog.h"
#include "render/text/StyledTextLayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora {

/// The area automatic boxes are measured in.
static constexpr double measureArea = 100'000;

QSizeF TextRenderer::autoBoxSize(const LayerTextStyle& style) {
  const StyledTextLayout layout(style, measureArea);
  const QSizeF measured = layout.naturalSize();
  const double height = std::max(
      std::ceil(std::max(std::ceil(textLineHeight(style)), measured.height()) + 2 * inset), 16.0);
  const double width =
      std::max(std::ceil(measured.width() + 2 * inset + 0.1 * style.fontSize), 16.0);
  return {width, height};
}

QSizeF TextRenderer::boxSize(const LayerTextStyle& style) {
  return style.boxSize ? *style.boxSize : autoBoxSize(style);
}

double TextRenderer::descent(const LayerTextStyle& style) {
  QImage device(1, 1, QImage::Format_RGBA8888_Premultiplied);
  device.setDotsPerMeterX(2835);
  device.setDotsPerMeterY(2835);
  return std::abs(
      QFontMetricsF(FontCatalog::font(style.fontName, style.fontSize), &device).descent());
}

/// The colour of the style's text where no colour run says otherwise.
static QColor styleColor(const LayerTextStyle& style) {
  return QColor::fromRgbF(float(style.red), float(style.green), float(style.blue));
}

PixelImage TextRenderer::render(const LayerTextStyle& style) {
  return render(style, {});
}

PixelImage TextRenderer::render(const LayerTextStyle& style,
                                const std::function<void(double)>& drawn, QImage* thumbnail) {
  if (!style.isValid())
    throw ProjectError::invalid();
  const QSizeF box = boxSize(style);
  const double w = std::ceil(box.width()), h = std::ceil(box.height());
  if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > 30'000 || h > 30'000 ||
      w * h > 200'000'000)
    throw ProjectError::tooLarge();
  // On plane memory: a large text's bitmap reads as transparent without a
  // page written, so the pages no glyph reaches are never mapped.
  bool zeroed = false;
  QImage bitmap =
      makePlaneBitmap(QSize(int(w), int(h)), QImage::Format_RGBA8888_Premultiplied, &zeroed);
  if (bitmap.isNull())
    throw ExportError::render();
  bitmap.setDotsPerMeterX(2835);
  bitmap.setDotsPerMeterY(2835);
  const double containerWidth = std::max(w - 2 * inset, 1.0);
  const double containerHeight = std::max(h - 2 * inset, 1.0);
  const StyledTextLayout layout(style, containerWidth);
  const int shown = layout.linesWithin(containerHeight);
  // Each band draws every line whose glyphs reach into it, clipped to its
  // rows: a reach past the farthest any glyph goes beyond its line, grown
  // for antialiased edges and synthesised faces, leaves none out, so the
  // bands together draw what one pass over the whole box draws.
  const double margin = 2 + std::ceil(style.fontSize / 16);
  const double reach = std::ceil(layout.inkReach(shown, -std::numeric_limits<double>::max(),
                                                 std::numeric_limits<double>::max())) +
                       margin;
  const int height = bitmap.height();
  const int bandRows =
      int(std::clamp(std::max<std::int64_t>({bandPixels / bitmap.width(), 64,
                                             std::int64_t(std::ceil(layout.lineHeight()))}),
                     std::int64_t(1), std::int64_t(height)));
  uchar* const bits = bitmap.bits();
  const std::size_t rowBytes = std::size_t(bitmap.bytesPerLine());
  const QColor color = styleColor(style);
  for (int top = 0; top < height; top += bandRows) {
    const int bottom = std::min(top + bandRows, height);
    if (!zeroed)
      forEachRow(std::size_t(bottom - top), [&](std::size_t y) {
        std::memset(bits + (std::size_t(top) + y) * rowBytes, 0, rowBytes);
      });
    layout.drawRows(bitmap, QPointF(inset, inset), color, shown, top - inset, bottom - inset, reach,
                    margin);
    if (drawn)
      drawn(double(bottom) / height);
  }
  if (thumbnail) {
    // No glyph reaches past its line by more than `reach`.
    const double inkTop = shown > 0 ? std::floor(inset - reach) : 0;
    const double inkEnd = shown > 0 ? std::ceil(inset + shown * layout.lineHeight() + reach) : 0;
    *thumbnail = makeThumbnail(bitmap, int(std::clamp(inkTop, 0.0, double(height))),
                               int(std::clamp(inkEnd, 0.0, double(height))));
  }
  return PixelImage(std::move(bitmap));
}

PixelImage TextRenderer::render(const LayerTextStyle& style, const LayerTextStyle& before,
                                const PixelImage& previous, QRect* changed, Recycling* recycling) {
  const auto anew = [&] {
    PixelImage whole = render(style);
    if (changed)
      *changed = QRect(0, 0, whole.width(), whole.height());
    return whole;
  };
  if (!style.isValid())
    throw ProjectError::invalid();
  // Only content and runs may differ, and the box must keep its size (the
  // previous render's).
  LayerTextStyle frame = before;
  frame.content = style.content;
  frame.colorRuns = style.colorRuns;
  frame.fontRuns = style.fontRuns;
  if (previous.isNull() || !before.isValid() || !(frame == style) ||
      previous.format() != QImage::Format_RGBA8888_Premultiplied)
    return anew();
  const QSizeF box = boxSize(style);
  const double w = std::ceil(box.width()), h = std::ceil(box.height());
  if (w != previous.width() || h != previous.height())
    return anew();
  const double containerWidth = std::max(w - 2 * inset, 1.0);
  const double containerHeight = std::max(h - 2 * inset, 1.0);
  const StyledTextLayout old(before, containerWidth);
  const StyledTextLayout layout(style, containerWidth);
  const std::vector<StyledTextLayout::LineKey> oldKeys =
      old.lineKeys(old.linesWithin(containerHeight));
  const std::vector<StyledTextLayout::LineKey> keys =
      layout.lineKeys(layout.linesWithin(containerHeight));
  // The lines alike from the top and from the bottom stay.
  std::size_t same = 0;
  while (same < keys.size() && same < oldKeys.size() && keys[same] == oldKeys[same])
    ++same;
  if (changed)
    *changed = QRect();
  if (same == keys.size() && same == oldKeys.size())
    return previous;
  std::size_t sameAtEnd = 0;
  while (sameAtEnd < keys.size() - same && sameAtEnd < oldKeys.size() - same &&
         keys[keys.size() - 1 - sameAtEnd] == oldKeys[oldKeys.size() - 1 - sameAtEnd])
    ++sameAtEnd;
  const double lineHeight = layout.lineHeight();
  const std::size_t changedEnd = std::max(keys.size(), oldKeys.size()) - sameAtEnd;
  // Glyphs may reach beyond their line (tall marks, a line height under the
  // font's): the rows drawn again take in that reach, and every line whose
  // glyphs can reach into them is drawn again within them. The reach is
  // what the glyphs of the lines near the change measure, before and after
  // it, with a margin for their antialiased edges and synthesised faces,
  // and never more than twice the font's size: lines farther off are not
  // looked at.
  const double widest = std::ceil(2 * style.fontSize + 2);
  const double nearTop = double(same) * lineHeight - 2 * widest;
  const double nearBottom = double(changedEnd) * lineHeight + 2 * widest;
  const double measured = std::max(old.inkReach(int(oldKeys.size()), nearTop, nearBottom),
                                   layout.inkReach(int(keys.size()), nearTop, nearBottom));
  const double margin = 2 + std::ceil(style.fontSize / 16);
  const double reach = std::min(widest, std::ceil(measured) + margin);
  const double top = std::floor(std::max(inset + double(same) * lineHeight - reach, 0.0));
  const double bottom = std::ceil(std::min(inset + double(changedEnd) * lineHeight + reach, h));
  if (bottom <= top)
    return previous;
  const QRect rows(0, int(top), int(w), int(bottom - top));
  const QImage& kept = previous.image();
  if (kept.isNull())
    throw ExportError::render();
  const std::size_t rowBytes = std::size_t(kept.width()) * 4;
  // A render of more than 40 million pixels is not kept thrice while it is
  // typed in: it is copied.
  if (std::int64_t(kept.width()) * kept.height() > maxRecycledPixels) {
    if (recycling)
      *recycling = Recycling();
    recycling = nullptr;
  }
  QImage copied;
  QImage* target = &copied;
  if (recycling) {
    // Written in place: into the bitmap of an earlier render nobody holds
    // any more, which catches up with the rows changed since.
    RecycledBitmaps& bitmaps = recycling->bitmaps;
    if (bitmaps.current().cacheKey() != kept.cacheKey())
      bitmaps.reset(kept);
    if (!bitmaps.takeUnshared())
      throw ExportError::render();
    target = &bitmaps.writable();
  } else {
    // The rows kept are copied into plane memory, which an earlier render
    // of this size let go with its pages mapped: a keystroke in a large box
    // costs a copy of its bytes, not the mapping of fresh pages.
    copied = makePlaneBitmap(kept.size(), kept.format());
    if (copied.isNull())
      throw ExportError::render();
    forEachRow(std::size_t(kept.height()), [&](std::size_t y) {
      if (int(y) < rows.top() || int(y) > rows.bottom())
        std::memcpy(copied.scanLine(int(y)), kept.constScanLine(int(y)), rowBytes);
    });
  }
  QImage& bitmap = *target;
  if (bitmap.isNull() || bitmap.size() != kept.size() || bitmap.format() != kept.format())
    throw ExportError::render();
  bitmap.setDotsPerMeterX(2835);
  bitmap.setDotsPerMeterY(2835);
  for (int y = rows.top(); y <= rows.bottom(); ++y)
    std::memset(bitmap.scanLine(y), 0, rowBytes);
  layout.drawRows(bitmap, QPointF(inset, inset), styleColor(style),
                  layout.linesWithin(containerHeight), top - inset, bottom - inset, reach, margin);
  if (recycling)
    recycling->bitmaps.markChanged(rows);
  if (changed)
    *changed = rows;
  PixelImage result(recycling ? bitmap : std::move(bitmap));
  // Drawn smaller than its size, the new render is halved again only where
  // it changed.
  DownsampleCache::shared().reuse(result, previous, rows, recycling ? &recycling->levels : nullptr);
  return result;
}

QString TextRenderer::layerName(const QString& content) {
  const QString joined = content.simplified();
  if (joined.isEmpty())
    return localized("Text");
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, joined);
  qsizetype end = 0;
  for (int count = 0; count < 40 && end < joined.size(); ++count) {
    const qsizetype next = graphemes.toNextBoundary();
    if (next < 0)
      break;
    end = next;
  }
  return joined.left(end);
}

} // namespace velmora
