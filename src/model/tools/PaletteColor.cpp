/*
 * Rounds colours to 8-bit levels and converts them to and from hex text. Writing forces each
 * channel into range first, while reading trims, expands and checks the text before any number is
 * parsed.
 */
#include "model/tools/PaletteColor.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// 0.5 gives 127.5, which rounds to 128 and returns 128/255. Values outside 0 … 1 are rounded but
// not clamped.
double PaletteColor::eightBitLevel(double channel) {
  // std::round takes halves away from zero.
  return std::round(channel * 255) / 255;
}

PaletteColor PaletteColor::roundedToEightBits() const {
  return {eightBitLevel(red), eightBitLevel(green), eightBitLevel(blue)};
}

QString PaletteColor::hexString() const {
  const auto byte = [](double channel) {
    // NaN would pass through the clamp and has no defined int value, so non-finite channels become
    // 0 first, infinity included.
    return int(std::round(std::clamp(std::isfinite(channel) ? channel : 0.0, 0.0, 1.0) * 255));
  };
  return QStringLiteral("%1%2%3")
      .arg(byte(red), 2, 16, QLatin1Char('0'))
      .arg(byte(green), 2, 16, QLatin1Char('0'))
      .arg(byte(blue), 2, 16, QLatin1Char('0'))
      .toUpper();
}

/// Space separators and tabs: what hex text may carry around it.
static bool isBlank(QChar c) {
  return c == u'\t' || c.category() == QChar::Separator_Space;
}

static bool isHexDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

std::optional<PaletteColor> PaletteColor::fromHex(const QString& text) {
  qsizetype first = 0, end = text.size();
  while (first < end && isBlank(text[first]))
    ++first;
  while (end > first && isBlank(text[end - 1]))
    --end;
  QString digits = text.mid(first, end - first);
  if (digits.startsWith(u'#'))
    digits.remove(0, 1);
  if (digits.size() == 3)
    digits = QString(digits[0]) + digits[0] + digits[1] + digits[1] + digits[2] + digits[2];
  // The sign counts towards the six characters: "+12345" reads as 012345, giving the bytes 01, 23
  // and 45.
  if (digits.size() != 6)
    return std::nullopt;
  // An unsigned parse: "+" may lead, "-" only before a zero value.
  QStringView number(digits);
  const bool negative = number.front() == u'-';
  if (negative || number.front() == u'+')
    number = number.mid(1);
  // Rejects what toUInt might accept or skip, such as a second sign: "+12" was doubled to "++1122"
  // and fails here.
  if (!std::all_of(number.cbegin(), number.cend(), isHexDigit))
    return std::nullopt;
  const uint value = number.toUInt(nullptr, 16);
  if (negative && value != 0)
    return std::nullopt;
  return PaletteColor{((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0,
                      (value & 0xff) / 255.0};
}

} // namespace velmora
