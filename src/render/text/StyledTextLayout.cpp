/*
 * Lays out styled text as one QTextLayout per paragraph, with all lines at one fixed height, then
 * draws it and answers caret, selection and movement queries. The constructor does all the layout
 * work; the other methods only read its result. Callers speak in content positions and in
 * coordinates of the whole text, while each QTextLayout counts from its paragraph's start and
 * includes any preedit text, so toLayout and fromLayout translate between the two. Lines are
 * numbered through all paragraphs, and a line's number times the line height is its top.
 */
#include "render/text/StyledTextLayout.h"
#include "model/text/LayerTextRuns.h"

#include "render/text/FontCatalog.h"
#include "render/text/GlyphColumns.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextFormat>
#include <QTextOption>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

/// The device text is laid out for: 72 dots per inch, so that a point is a
/// pixel.
static QPaintDevice* pointDevice() {
  // 2835 dots per metre × 0.0254 is 72.009, which rounds to 72 dots per inch. The image is static,
  // so the pointer stays good for every layout made with it.
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
  }();
  return &device;
}

// The line separator U+2028 is not among these: it stays in its paragraph's text, where
// QTextLayout breaks the line itself.
static bool isParagraphBreak(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar(0x2029) || c == QChar(0x85);
}

// The tracking is set on the base font and on each font run's font alike, since a run's font
// replaces the base one whole.
static QFont styleFont(const QString& name, const LayerTextStyle& style) {
  QFont font = FontCatalog::font(name, style.fontSize);
  font.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking);
  return font;
}

static Qt::Alignment alignmentOf(TextAlignment alignment) {
  switch (alignment) {
  case TextAlignment::center:
    return Qt::AlignHCenter;
  case TextAlignment::right:
    return Qt::AlignRight;
  case TextAlignment::left:
    break;
  }
  return Qt::AlignLeft;
}

// Splits the content at paragraph breaks and lays the paragraphs out one below the other. The
// preedit text is shown at its position but is not part of the content, so `contentLength_` leaves
// it out.
StyledTextLayout::StyledTextLayout(const LayerTextStyle& style, double width, int preeditPosition,
                                   const QString& preeditText) {
  const QString& text = style.content;
  contentLength_ = int(text.size());
  lineHeight_ = textLineHeight(style);
  // Keeps a zero or negative width from reaching the line breaking.
  width = std::max(width, 1.0);
  const QFont base = styleFont(style.fontName, style);
  QTextOption option(alignmentOf(style.alignment));
  // Breaks between words where it can, and inside a word that is wider than the line.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);

  // Runs as formats, in content positions; each paragraph takes its part.
  struct Run {
    int start, end;
    QTextCharFormat format;
  };
  std::vector<Run> runs;
  const auto addRun = [&](std::int64_t location, std::int64_t length, QTextCharFormat format) {
    // A run that does not lie wholly in the content is dropped, not clipped: in 10 characters, a
    // run of 4 at 8 fails because 8 > 10 - 4. Subtracting the length instead of adding it to the
    // location cannot overflow, and what passes fits an int.
    if (length <= 0 || location < 0 || location > contentLength_ - length)
      return;
    runs.push_back({int(location), int(location + length), std::move(format)});
  };
  if (style.fontRuns)
    for (const LayerTextFontRun& run : *style.fontRuns) {
      QTextCharFormat format;
      format.setFont(styleFont(run.fontName, style), QTextCharFormat::FontPropertiesAll);
      addRun(run.location, run.length, std::move(format));
    }
  if (style.colorRuns)
    for (const LayerTextColorRun& run : *style.colorRuns) {
      // Only the foreground is set, so where a colour run overlaps a font run the font stays.
      // drawLines looks for this property to tell coloured lines.
      QTextCharFormat format;
      format.setForeground(QColor::fromRgbF(float(run.red), float(run.green), float(run.blue)));
      addRun(run.location, run.length, std::move(format));
    }

  int start = 0;
  int lineIndex = 0;
  double natural = 0;
  // Runs at least once, so empty content still has one paragraph with one line, and content ending
  // in a break gets an empty last paragraph. The calls to front() and back() on `paragraphs_`
  // elsewhere rely on this.
  while (true) {
    int end = start;
    while (end < contentLength_ && !isParagraphBreak(text[end]))
      ++end;
    Paragraph paragraph;
    paragraph.start = start;
    paragraph.length = end - start;
    paragraph.firstLine = lineIndex;
    paragraph.layout =
        std::make_unique<QTextLayout>(text.mid(start, end - start), base, pointDevice());
    QTextLayout& layout = *paragraph.layout;
    layout.setTextOption(option);
    // Keeps the shaped text after endLayout for the later drawing and cursor queries.
    layout.setCacheEnabled(true);
    // Both ends count, so text can be composed at the end of a paragraph. This comes before the
    // formats because toLayout reads the preedit members set here.
    if (preeditPosition >= start && preeditPosition <= end && !preeditText.isEmpty() &&
        preeditPosition_ < 0) {
      layout.setPreeditArea(preeditPosition - start, preeditText);
      preeditPosition_ = preeditPosition;
      preeditLength_ = int(preeditText.size());
    }
    QList<QTextLayout::FormatRange> formats;
    for (const Run& run : runs) {
      // The run's part inside this paragraph. Without preedit text, a run from 3 to 9 in a
      // paragraph starting at 5 becomes a format at 0 of length 4.
      const int from = std::max(run.start, start), to = std::min(run.end, end);
      if (from < to)
        formats.append({toLayout(paragraph, from), to - from, run.format});
    }
    if (!formats.isEmpty())
      layout.setFormats(formats);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The width comes first: setting it fills the line, and only then are its ascent, descent
      // and natural width known.
      line.setLineWidth(width);
      const double top = lineIndex * lineHeight_;
      line.setPosition(QPointF(0, top + lineHeight_ - line.descent() - line.ascent()));
      natural = std::max(natural, line.naturalTextWidth());
      ++lineIndex;
    }
    layout.endLayout();
    paragraphs_.push_back(std::move(paragraph));
    if (end >= contentLength_)
      break;
    // A CR LF pair is one break.
    start =
        end + (text[end] == u'\r' && end + 1 < contentLength_ && text[end + 1] == u'\n' ? 2 : 1);
  }
  lineCount_ = lineIndex;
  naturalSize_ = QSizeF(natural, lineCount_ * lineHeight_);
}

StyledTextLayout::~StyledTextLayout() = default;

// A position at or after the preedit text moves past it. With the paragraph at 10 and 3 preedit
// characters at 12, position 11 becomes 1, 12 becomes 5 and 13 becomes 6. So a caret at the
// preedit position stands behind the composed text.
int StyledTextLayout::toLayout(const Paragraph& paragraph, int position) const {
  int local = position - paragraph.start;
  if (preeditPosition_ >= 0 && preeditPosition_ >= paragraph.start &&
      preeditPosition_ <= paragraph.start + paragraph.length && position >= preeditPosition_)
    local += preeditLength_;
  return local;
}

// The way back from toLayout: places inside the preedit text all fall on its content position. In
// the same example 3, 4 and 5 become 12, and 6 becomes 13. The clamp keeps the result within the
// paragraph, short of its break.
int StyledTextLayout::fromLayout(const Paragraph& paragraph, int local) const {
  if (preeditPosition_ >= 0 && preeditPosition_ >= paragraph.start &&
      preeditPosition_ <= paragraph.start + paragraph.length) {
    const int preeditLocal = preeditPosition_ - paragraph.start;
    if (local >= preeditLocal + preeditLength_)
      local -= preeditLength_;
    else if (local > preeditLocal)
      local = preeditLocal;
  }
  return paragraph.start + std::clamp(local, 0, paragraph.length);
}

int StyledTextLayout::linesWithin(double height) const {
  if (lineHeight_ <= 0)
    return 0;
  // Only whole lines count: at line height 24, a height of 72 holds 3 lines and 71 holds 2. The
  // small addition saves a line whose quotient lands just under a whole number through rounding.
  return std::clamp(int(std::floor(height / lineHeight_ + 1e-9)), 0, lineCount_);
}

void StyledTextLayout::draw(QImage& bitmap, QPointF origin, double height,
                            const QColor& color) const {
  const int shown = linesWithin(height);
  std::vector<std::pair<const Paragraph*, int>> lines;
  for (const Paragraph& paragraph : paragraphs_)
    for (int i = 0; i < paragraph.layout->lineCount() && paragraph.firstLine + i < shown; ++i)
      lines.emplace_back(&paragraph, i);
  drawLines(bitmap, origin, color, lines, QRect(QPoint(0, 0), bitmap.size()));
}

// Draws the first `shown` lines again where they touch the rows from `top` to `bottom`, both
// measured in the text before `origin` is added. `reach` is how far ink may leave its line's slot,
// as inkReach measures it; a smaller value than the real one would lose ink from neighbouring
// lines.
void StyledTextLayout::drawRows(QImage& bitmap, QPointF origin, const QColor& color, int shown,
                                double top, double bottom, double reach, double margin) const {
  shown = std::clamp(shown, 0, lineCount_);
  std::vector<std::pair<const Paragraph*, int>> lines;
  for (const Paragraph& paragraph : paragraphs_) {
    // Paragraphs are in line order, so none after this one can be shown.
    if (paragraph.firstLine >= shown)
      break;
    for (int i = 0; i < paragraph.layout->lineCount() && paragraph.firstLine + i < shown; ++i) {
      const double lineTop = (paragraph.firstLine + i) * lineHeight_;
      // A cheap test on the slot alone, which spares far lines the building of their glyph runs.
      if (lineTop + lineHeight_ + reach <= top || lineTop - reach >= bottom)
        continue;
      // A line next to the rows whose glyphs stay clear of them leaves
      // their pixels alone: drawing it would only be clipped away.
      bool reaches = false;
      for (const QGlyphRun& run : paragraph.layout->lineAt(i).glyphRuns()) {
        const QRectF ink = run.boundingRect();
        if (!ink.isNull() && ink.top() - margin < bottom && ink.bottom() + margin > top)
          reaches = true;
      }
      if (reaches)
        lines.emplace_back(&paragraph, i);
    }
  }
  // Rounded outwards so that partly covered rows are included: with the origin at y 10, 20.3 to
  // 40.2 becomes rows 30 to 50. Clamping first keeps the conversion to int in range.
  const int first = int(std::floor(std::clamp(top + origin.y(), 0.0, double(bitmap.height()))));
  const int last = int(std::ceil(std::clamp(bottom + origin.y(), 0.0, double(bitmap.height()))));
  const QRect rows(0, first, bitmap.width(), std::max(last - first, 0));
  drawLines(bitmap, origin, color, lines, rows);
}

// Draws lines in two ways. Glyph runs carry no colour, so lines with a colour run, and all lines
// of a paragraph with preedit text, are drawn by QTextLine with their formats; the rest go to
// drawGlyphColumns in the one `color`. Both ways are clipped to `rows`.
void StyledTextLayout::drawLines(QImage& bitmap, QPointF origin, const QColor& color,
                                 const std::vector<std::pair<const Paragraph*, int>>& lines,
                                 const QRect& rows) const {
  if (lines.empty() || rows.isEmpty() || bitmap.isNull())
    return;
  // The glyph runs of the lines of one colour, placed on the bitmap, and the
  // lines drawn by their layout.
  std::vector<GlyphColumnRun> runs;
  // A QTextLine is a handle into its paragraph's layout, which outlives this call.
  std::vector<std::pair<const Paragraph*, QTextLine>> layoutLines;
  for (const auto& [paragraph, index] : lines) {
    const QTextLine line = paragraph->layout->lineAt(index);
    const int start = line.textStart(), end = start + line.textLength();
    bool coloured = !paragraph->layout->preeditAreaText().isEmpty();
    for (const QTextLayout::FormatRange& range : paragraph->layout->formats())
      if (range.start < end && range.start + range.length > start &&
          range.format.hasProperty(QTextFormat::ForegroundBrush))
        coloured = true;
    if (coloured) {
      layoutLines.emplace_back(paragraph, line);
      continue;
    }
    for (const QGlyphRun& run : line.glyphRuns()) {
      const QRectF ink = run.boundingRect();
      // Grown as the glyphs' bounds are where rows are drawn again: for
      // antialiased edges and synthesised faces.
      const double slack = 2 + std::ceil(run.rawFont().pixelSize() / 16);
      if (!ink.isNull())
        runs.push_back({run, ink.left() + origin.x() - slack, ink.right() + origin.x() + slack});
    }
  }
  drawGlyphColumns(bitmap, origin, color, runs, rows);
  constexpr int columnWidth = 256;
  // Rounded up: 600 pixels make 3 columns, the last 88 wide.
  const int columns = (bitmap.width() + columnWidth - 1) / columnWidth;
  uchar* const bits = bitmap.bits();
  const qsizetype rowBytes = bitmap.bytesPerLine();
  const QImage::Format format = bitmap.format();
  const auto drawColumn = [&](int column, const auto& drawOn) {
    const int x = column * columnWidth;
    // The piece wraps the bitmap's own memory with its row stride, so painting on it writes the
    // bitmap directly. The factor 4 requires a format of 32 bits per pixel.
    QImage piece(bits + qsizetype(x) * 4, std::min(columnWidth, bitmap.width() - x),
                 bitmap.height(), rowBytes, format);
    piece.setDotsPerMeterX(bitmap.dotsPerMeterX());
    piece.setDotsPerMeterY(bitmap.dotsPerMeterY());
    QPainter painter(&piece);
    if (!painter.isActive())
      return;
    // The clip is already in the piece's coordinates, so it is set before the painter is shifted.
    painter.setClipRect(rows.translated(-x, 0));
    painter.translate(-x, 0);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(color);
    drawOn(painter);
  };
  for (int column = 0; column < columns && !layoutLines.empty(); ++column)
    drawColumn(column, [&](QPainter& painter) {
      for (const auto& [paragraph, line] : layoutLines)
        line.draw(&painter, origin);
    });
}

// The furthest that ink sticks out above or below its slot, among shown lines whose slots overlap
// `top` to `bottom`. Ink from 20 to 50 in a slot from 24 to 48 gives 4. It is 0 when all ink stays
// inside.
double StyledTextLayout::inkReach(int shown, double top, double bottom) const {
  shown = std::clamp(shown, 0, lineCount_);
  double reach = 0;
  for (const Paragraph& paragraph : paragraphs_) {
    if (paragraph.firstLine >= shown)
      break;
    for (int i = 0; i < paragraph.layout->lineCount() && paragraph.firstLine + i < shown; ++i) {
      const double lineTop = (paragraph.firstLine + i) * lineHeight_;
      if (lineTop + lineHeight_ <= top || lineTop >= bottom)
        continue;
      for (const QGlyphRun& run : paragraph.layout->lineAt(i).glyphRuns()) {
        const QRectF ink = run.boundingRect();
        if (ink.isNull())
          continue;
        reach = std::max({reach, lineTop - ink.top(), ink.bottom() - (lineTop + lineHeight_)});
      }
    }
  }
  return reach;
}

// Describes each of the first `count` lines by its text, formats and placement.
std::vector<StyledTextLayout::LineKey> StyledTextLayout::lineKeys(int count) const {
  std::vector<LineKey> keys;
  count = std::clamp(count, 0, lineCount_);
  keys.reserve(std::size_t(count));
  for (const Paragraph& paragraph : paragraphs_) {
    const QTextLayout& layout = *paragraph.layout;
    const QString& text = layout.text();
    const QList<QTextLayout::FormatRange> formats = layout.formats();
    for (int i = 0; i < layout.lineCount() && int(keys.size()) < count; ++i) {
      const QTextLine line = layout.lineAt(i);
      const int start = line.textStart();
      const int end = start + line.textLength();
      LineKey key;
      key.text = text.mid(start, end - start);
      // The neighbouring characters count because they can change how the line's edge characters
      // are shaped; a null character marks the paragraph's end on that side.
      key.before = start > 0 ? text.at(start - 1) : QChar();
      key.after = end < text.size() ? text.at(end) : QChar();
      for (const QTextLayout::FormatRange& range : formats) {
        const int from = std::max(range.start, start);
        const int to = std::min(range.start + range.length, end);
        // Taken relative to the line's start, so the same line further along in its paragraph gets
        // the same formats.
        if (from < to)
          key.formats.append({from - start, to - from, range.format});
      }
      key.rect = line.naturalTextRect();
      key.position = line.position();
      keys.push_back(std::move(key));
    }
  }
  return keys;
}

// Finds the last paragraph starting at or before `position`. A place inside a CR LF pair falls
// back to the end of the line before it: in "ab\r\ncd", 3 becomes 2. The pointer leads into
// `paragraphs_`, so callers may step to its neighbours.
std::pair<const StyledTextLayout::Paragraph*, int> StyledTextLayout::locate(int position) const {
  position = std::clamp(position, 0, contentLength_);
  const Paragraph* found = &paragraphs_.front();
  for (const Paragraph& paragraph : paragraphs_) {
    if (paragraph.start > position)
      break;
    found = &paragraph;
  }
  return {found, std::clamp(position, found->start, found->start + found->length)};
}

std::pair<const StyledTextLayout::Paragraph*, QTextLine> StyledTextLayout::line(int index) const {
  index = std::clamp(index, 0, std::max(lineCount_ - 1, 0));
  const Paragraph* found = &paragraphs_.front();
  for (const Paragraph& paragraph : paragraphs_) {
    if (paragraph.firstLine > index)
      break;
    found = &paragraph;
  }
  return {found, found->layout->lineAt(index - found->firstLine)};
}

QRectF StyledTextLayout::caretRect(int position) const {
  const auto [paragraph, at] = locate(position);
  int local = toLayout(*paragraph, at);
  const QTextLine textLine = paragraph->layout->lineForTextPosition(local);
  // lineNumber counts within the paragraph; adding `firstLine` gives the number in the whole text.
  const int index = paragraph->firstLine + (textLine.isValid() ? textLine.lineNumber() : 0);
  const double x = textLine.isValid() ? textLine.cursorToX(&local) : 0;
  return QRectF(x, index * lineHeight_, 0, lineHeight_);
}

int StyledTextLayout::positionAt(QPointF point) const {
  // Points above or below the text go to the first or last line.
  const int index = std::clamp(int(std::floor(point.y() / lineHeight_)), 0, lineCount_ - 1);
  const auto [paragraph, textLine] = line(index);
  return fromLayout(*paragraph, textLine.xToCursor(point.x()));
}

// At most one rectangle per line, in order from the top. `start` must be the smaller position: a
// reversed range gives none, just as an empty one does.
std::vector<QRectF> StyledTextLayout::selectionRects(int start, int end) const {
  std::vector<QRectF> rects;
  if (end <= start)
    return rects;
  for (const Paragraph& paragraph : paragraphs_) {
    const int from = std::max(start, paragraph.start);
    const int to = std::min(end, paragraph.start + paragraph.length);
    // A selected line break shows as a sliver at the end of its line.
    const bool breakSelected = end > paragraph.start + paragraph.length &&
                               start <= paragraph.start + paragraph.length &&
                               &paragraph != &paragraphs_.back();
    // With "ab\ncd" and a selection from 2 to 3, the first paragraph has no characters selected
    // but its break is, so it stays; the second has neither and is skipped.
    if (from > to || (from == to && !breakSelected))
      continue;
    const QTextLayout& layout = *paragraph.layout;
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine textLine = layout.lineAt(i);
      const int lineFrom = std::max(toLayout(paragraph, from), textLine.textStart());
      const int lineTo =
          std::min(toLayout(paragraph, to), textLine.textStart() + textLine.textLength());
      const bool last = i == layout.lineCount() - 1;
      if (lineFrom > lineTo || (lineFrom == lineTo && !(last && breakSelected)))
        continue;
      // In right-to-left text the later position lies further left, hence the minimum and the
      // absolute width below.
      const double x1 = textLine.cursorToX(lineFrom), x2 = textLine.cursorToX(lineTo);
      const double top = (paragraph.firstLine + i) * lineHeight_;
      // The sliver belongs to the paragraph's last line only: 6 pixels at line height 24.
      const double extra = last && breakSelected ? lineHeight_ / 4 : 0;
      rects.emplace_back(std::min(x1, x2), top, std::abs(x2 - x1) + extra, lineHeight_);
    }
  }
  return rects;
}

int StyledTextLayout::nextPosition(int position, bool words) const {
  const auto [paragraph, at] = locate(position);
  if (at >= paragraph->start + paragraph->length) {
    if (paragraph == &paragraphs_.back())
      return contentLength_;
    // Steps over the whole break at once, even a CR LF pair.
    return (paragraph + 1)->start;
  }
  const int local = paragraph->layout->nextCursorPosition(
      toLayout(*paragraph, at), words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
  return fromLayout(*paragraph, local);
}

int StyledTextLayout::previousPosition(int position, bool words) const {
  const auto [paragraph, at] = locate(position);
  if (at <= paragraph->start) {
    if (paragraph == &paragraphs_.front())
      return 0;
    const Paragraph* before = paragraph - 1;
    // Goes to the end of the paragraph before, in front of its break.
    return before->start + before->length;
  }
  const int local = paragraph->layout->previousCursorPosition(
      toLayout(*paragraph, at), words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
  return fromLayout(*paragraph, local);
}

int StyledTextLayout::positionAbove(int position) const {
  const QRectF caret = caretRect(position);
  // Rounded because the top is a product of the line number and the height, which may come out
  // slightly off.
  const int index = int(std::lround(caret.top() / lineHeight_));
  if (index <= 0)
    return 0;
  return positionAt(QPointF(caret.left(), (index - 0.5) * lineHeight_));
}

int StyledTextLayout::positionBelow(int position) const {
  const QRectF caret = caretRect(position);
  const int index = int(std::lround(caret.top() / lineHeight_));
  if (index >= lineCount_ - 1)
    return contentLength_;
  return positionAt(QPointF(caret.left(), (index + 1.5) * lineHeight_));
}

// A position where a line wraps counts as the start of the lower line, not the end of the upper
// one.
int StyledTextLayout::lineStart(int position) const {
  const auto [paragraph, at] = locate(position);
  const QTextLine textLine = paragraph->layout->lineForTextPosition(toLayout(*paragraph, at));
  return textLine.isValid() ? fromLayout(*paragraph, textLine.textStart()) : paragraph->start;
}

int StyledTextLayout::lineEnd(int position) const {
  const auto [paragraph, at] = locate(position);
  const QTextLine textLine = paragraph->layout->lineForTextPosition(toLayout(*paragraph, at));
  if (!textLine.isValid())
    return paragraph->start + paragraph->length;
  int end = textLine.textStart() + textLine.textLength();
  // A wrapped line ends before the space it broke at.
  const QString& text = paragraph->layout->text();
  // In "hello world" wrapped after the space, the first line ends at 6, which is already the start
  // of the next line. Stepping back to 5 keeps the caret on this line. The last line of a
  // paragraph keeps its trailing space.
  if (textLine.lineNumber() < paragraph->layout->lineCount() - 1 && end > textLine.textStart() &&
      text.at(end - 1).isSpace())
    --end;
  return fromLayout(*paragraph, end);
}

} // namespace velmora
