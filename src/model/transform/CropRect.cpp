/*
 * Keeps crop rectangles on whole pixels and within fixed limits, and reads a typed ratio as a
 * number. The limit test and the ratio reader share one range check that also refuses NaN and
 * infinity. Rounding does not apply the limits, so a rounded rectangle can still fail the validity
 * test.
 */
#include "model/transform/CropRect.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmora {

static bool inRange(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

bool isValidCropRect(const QRectF& rect) {
  return inRange(rect.x(), -1'000'000, 1'000'000) && inRange(rect.y(), -1'000'000, 1'000'000) &&
         inRange(rect.width(), 1, 30000) && inRange(rect.height(), 1, 30000);
}

QRectF wholePixelCropRect(const QRectF& rect) {
  const QRectF r = rect.normalized();
  const double x0 = std::round(r.left());
  const double y0 = std::round(r.top());
  // The width comes from the two rounded edges, not from the rounded width: edges 0.4 and 2.6
  // become 0 and 3, width 3, where rounding the width 2.2 would move the right edge to 2.
  const double width = std::max(std::round(r.right()) - x0, 1.0);
  const double height = std::max(std::round(r.bottom()) - y0, 1.0);
  return QRectF(x0, y0, width, height);
}

/// `piece` without the spaces and tabs around it, read as a whole decimal number.
static std::optional<double> readNumber(const QString& piece) {
  qsizetype from = 0, to = piece.size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (from < to && blank(piece[from]))
    ++from;
  while (to > from && blank(piece[to - 1]))
    --to;
  const QByteArray text = piece.mid(from, to - from).toLatin1();
  // Anything beyond Latin-1 became "?", which no number holds.
  if (text.isEmpty())
    return std::nullopt;
  double value = 0;
  const char* end = text.constData() + text.size();
  // Takes "." whatever the locale. It stops at the first character that does not fit, so "4x"
  // leaves `stop` short of `end`; "inf" and "nan" do parse and are left to the caller.
  const auto [stop, error] = std::from_chars(text.constData(), end, value);
  if (error != std::errc() || stop != end)
    return std::nullopt;
  return value;
}

std::optional<double> parseCropRatio(const QString& text) {
  // Empty pieces are kept so that "4::5" gives three and is refused.
  const QStringList pieces = text.split(u':', Qt::KeepEmptyParts);
  if (pieces.size() != 2)
    return std::nullopt;
  const std::optional<double> width = readNumber(pieces[0]);
  const std::optional<double> height = readNumber(pieces[1]);
  if (!width || !height || !std::isfinite(*width) || !std::isfinite(*height) || !(*width > 0) ||
      !(*height > 0))
    return std::nullopt;
  const double ratio = *width / *height;
  if (!inRange(ratio, 1.0 / 30000, 30000))
    return std::nullopt;
  return ratio;
}

} // namespace velmora
