// StyledTextLayout: a text style laid out in lines, for measuring, drawing and caret geometry.
#pragma once

#include "model/text/LayerTextStyle.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QTextLayout>

#include <memory>
#include <utility>
#include <vector>

class QColor;
class QImage;

namespace velmora {

/// One layout of a style's content, made once and shared by measuring and
/// drawing (and by the canvas's caret and selection), so that what is
/// measured is what is drawn. Each paragraph is a QTextLayout (shaped by
/// HarfBuzz, word-wrapped, breaking a word only where it does not fit a line
/// alone) carrying the style's font at `fontSize` points, its tracking as
/// absolute letter spacing, and the font and colour runs as formats. Every
/// line is `lineHeight` high, its baseline `descent` above its bottom; lines
/// are laid out top-down from (0, 0). One point is one pixel.
///
/// An optional preedit (input-method text not yet confirmed) is shown at a
/// position without being part of the content.
class StyledTextLayout {
public:
  /// Lays `style` out in lines at most `width` wide (at least 1).
  StyledTextLayout(const LayerTextStyle& style, double width, int preeditPosition = -1,
                   const QString& preeditText = QString());
  ~StyledTextLayout();
  StyledTextLayout(const StyledTextLayout&) = delete;
  StyledTextLayout& operator=(const StyledTextLayout&) = delete;

  /// The widest line's natural width by the number of lines times the line
  /// height.
  QSizeF naturalSize() const { return naturalSize_; }
  int lineCount() const { return lineCount_; }
  double lineHeight() const { return lineHeight_; }
  /// The number of lines whose bottom lies within `height`.
  int linesWithin(double height) const;
  /// Draws the lines that lie wholly within `height` in `color` (where no
  /// colour run says otherwise) onto `bitmap`, transparent and 8-bit
  /// premultiplied, with their top-left corner at `origin`. See drawRows for
  /// how.
  void draw(QImage& bitmap, QPointF origin, double height, const QColor& color) const;
  /// Draws those of the first `shown` lines within `reach` of the layout
  /// rows `top` … `bottom` whose glyphs (their outlines' bounds grown by
  /// `margin` above and below) reach into those rows, onto the bitmap rows
  /// those rows lie at, which are transparent before (the rest of the
  /// lines' pixels are kept). The bitmap is drawn in columns 256 pixels
  /// wide, side by side on the row bands' workers, each through its own
  /// painter over the bitmap's whole height: the rasteriser then keeps only
  /// a column's edges in a row, and a column's pixels are the same whichever
  /// of its rows are drawn. A line of one colour is drawn from its glyph
  /// runs (on premultiplied RGBA, as premultiplied ARGB in place and
  /// swizzled after, which blends the same bytes faster); a line with colour
  /// runs (or a preedit) from the layout itself, column by column on this
  /// thread.
  void drawRows(QImage& bitmap, QPointF origin, const QColor& color, int shown, double top,
                double bottom, double reach, double margin) const;
  /// How far the glyphs (their outlines' bounds) of those of the first
  /// `shown` lines whose line lies within the layout rows `top` … `bottom`
  /// reach above or below their line at most: 0 when every glyph keeps
  /// within its line.
  double inkReach(int shown, double top, double bottom) const;

  /// What one line draws: its text and the text on either side of it (for
  /// shaping across the break), the formats over it from its first unit,
  /// and where its glyphs lie. Two lines with equal keys draw the same
  /// pixels.
  struct LineKey {
    QString text;
    QChar before;
    QChar after;
    QList<QTextLayout::FormatRange> formats;
    QRectF rect;
    QPointF position;
    friend bool operator==(const LineKey&, const LineKey&) = default;
  };
  /// The keys of the first `count` lines (at most all of them).
  std::vector<LineKey> lineKeys(int count) const;

  // ---- Caret and selection geometry, in layout coordinates ----
  /// The caret before content unit `position` (clamped to the content): a
  /// line-high rectangle of zero width at the glyph's edge.
  QRectF caretRect(int position) const;
  /// The content position nearest to `point`.
  int positionAt(QPointF point) const;
  /// The rectangles covering the content units `start` … `end − 1`.
  std::vector<QRectF> selectionRects(int start, int end) const;
  /// The next or previous cursor position (grapheme boundary; word boundary
  /// with `words`).
  int nextPosition(int position, bool words) const;
  int previousPosition(int position, bool words) const;
  /// The position on the line above or below at the same x, or the start or
  /// end of the text past the first or last line.
  int positionAbove(int position) const;
  int positionBelow(int position) const;
  /// The start and end of the line holding `position`.
  int lineStart(int position) const;
  int lineEnd(int position) const;
  int contentLength() const { return contentLength_; }

private:
  struct Paragraph {
    int start = 0;  // content position of its first unit
    int length = 0; // units, without the line break
    int firstLine = 0;
    std::unique_ptr<QTextLayout> layout;
  };
  /// A content position inside `paragraph` as a position of its layout
  /// (past the preedit), and back.
  int toLayout(const Paragraph& paragraph, int position) const;
  int fromLayout(const Paragraph& paragraph, int local) const;
  /// The paragraph holding `position`, with the position inside it.
  std::pair<const Paragraph*, int> locate(int position) const;
  /// Draws `lines` (by paragraph and line) onto the rows `rows` of `bitmap`
  /// as drawRows tells.
  void drawLines(QImage& bitmap, QPointF origin, const QColor& color,
                 const std::vector<std::pair<const Paragraph*, int>>& lines,
                 const QRect& rows) const;
  /// The paragraph and its line with global line number `index`.
  std::pair<const Paragraph*, QTextLine> line(int index) const;

  std::vector<Paragraph> paragraphs_;
  QSizeF naturalSize_;
  double lineHeight_ = 0;
  int lineCount_ = 0;
  int contentLength_ = 0;
  int preeditPosition_ = -1;
  int preeditLength_ = 0;
};

} // namespace velmora
