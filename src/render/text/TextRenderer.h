// TextRenderer: the one path from a text style to a text layer's pixels.
#pragma once

#include "model/text/LayerTextStyle.h"
#include "platform/PixelImage.h"
#include "render/composite/RecycledBitmaps.h"

#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora {

/// Renders text styles into layer images and names new text layers. The
/// text is drawn 12 pixels in from every side of its box; a style without a
/// fixed box gets the automatic box of its measured text. Safe on any
/// thread.
class TextRenderer {
public:
  /// The inset of the text from every side of its box, in pixels.
  static constexpr double inset = 12;
  /// The largest render whose bitmaps are recycled while it is typed in.
  static constexpr std::int64_t maxRecycledPixels = 40'000'000;

  /// The automatic box: the measured text (at most 100,000 pixels wide per
  /// line) grown by 24 + 0.1 × `fontSize` across and 24 down (by one line
  /// height when that is taller than the text), rounded up, at least 16 × 16.
  static QSizeF autoBoxSize(const LayerTextStyle& style);
  /// `boxSize` when the style has one, else the automatic box.
  static QSizeF boxSize(const LayerTextStyle& style);
  /// How far the base font reaches below the baseline, in pixels (positive).
  static double descent(const LayerTextStyle& style);
  /// The style's text in a transparent 8-bit premultiplied RGBA image of its
  /// box rounded up. Throws ProjectError::invalid for a style that fails
  /// validation, ProjectError::tooLarge for a box beyond 30,000 pixels a side
  /// or 200,000,000 pixels, ExportError::render when the bitmap cannot be
  /// had. Lines that do not fit the box are not drawn.
  static PixelImage render(const LayerTextStyle& style);
  /// The same render, told after each band of rows is drawn: the bitmap is
  /// drawn top-down in bands of about bandPixels (at least a line's height),
  /// and `drawn` hears the share of its rows done, 0 … 1, the last time 1.
  /// An exception `drawn` throws stops the render where it is and passes on;
  /// nothing of the render is kept. Pages of a fresh bitmap that no glyph
  /// reaches are never written, so a large box of little text costs the
  /// memory its text covers until its pixels are written. `thumbnail`, when
  /// given, receives makeThumbnail of the render, made without reading the
  /// rows no glyph reaches.
  static PixelImage render(const LayerTextStyle& style, const std::function<void(double)>& drawn,
                           QImage* thumbnail = nullptr);
  /// The pixels a band of a render holds at most (whole rows, at least 64).
  static constexpr std::int64_t bandPixels = 4'000'000;
  /// The same pixels as `render(style)`, made from `previous`, the render
  /// of `before`: when the two styles differ only in content and runs and
  /// keep the box, the lines that draw the same stay as they were and only
  /// the rows of the lines that changed are drawn again (typing in a long
  /// text); the halved copies held of `previous` for drawing it small are
  /// carried over the same way. Returns `previous` itself when no shown line
  /// changed.
  ///
  /// `changed`, when given, receives the rows of the result whose pixels may
  /// differ from `previous` (the whole image when it was rendered anew, none
  /// when `previous` comes back). With `recycling` (kept by the caller from
  /// one render of the text to the next), the render is written into a
  /// bitmap of an earlier render nobody holds any more, brought up to date
  /// by the rows changed since, in place of a copy of `previous`; and so are
  /// its halved copies. Renders of more than maxRecycledPixels are copied
  /// (and `recycling` let go).
  struct Recycling;
  static PixelImage render(const LayerTextStyle& style, const LayerTextStyle& before,
                           const PixelImage& previous, QRect* changed = nullptr,
                           Recycling* recycling = nullptr);
  /// The default name of a text layer: the content's words joined by single
  /// spaces, at most 40 user-perceived characters; "Text" when it has none.
  static QString layerName(const QString& content);
};

/// The bitmaps of the renders of one text being typed: the render's own and
/// those of its halved copies (DownsampleCache::reuse).
struct TextRenderer::Recycling {
  RecycledBitmaps bitmaps;
  std::vector<RecycledBitmaps> levels;
};

} // namespace velmora
