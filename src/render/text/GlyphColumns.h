// GlyphColumns: glyph runs drawn into a bitmap in columns, large glyphs from masks kept per thread.
#pragma once

#include <QGlyphRun>
#include <QPointF>
#include <QRect>

#include <vector>

class QColor;
class QImage;

namespace velmora {

/// A glyph run to draw, with the reach of its ink across the bitmap (in
/// bitmap pixels, grown for antialiased edges), so that a column clear of it
/// skips it.
struct GlyphColumnRun {
  QGlyphRun run;
  double left = 0;
  double right = 0;
};

/// Draws `runs`, in order and placed at `origin`, into the rows `rows` of
/// `bitmap` in `color`, antialiased, a column of 256 pixels at a time.
///
/// The raster engine draws small glyphs from bitmaps its font engine keeps,
/// but large ones by loading and filling their outlines at every draw, which
/// costs many times more. So on a premultiplied 32-bit bitmap a run of large
/// glyphs (above 64 pixels, up to 512) is blended here from coverage masks
/// of its glyphs, each filled once per thread from the glyph's outline by
/// the same rasterizer, placed to the quarter pixel; other runs are
/// drawn by the raster engine. While its masks are kept, every render of a
/// run on one thread blends the same pixels.
void drawGlyphColumns(QImage& bitmap, QPointF origin, const QColor& color,
                      const std::vector<GlyphColumnRun>& runs, const QRect& rows);

} // namespace velmora
