/*
 * Turns text into a pixel side by trimming both ends, taking one optional sign, folding the digits
 * into a 64-bit value and checking the range last.
 */
#include "session/core/ParseTrimmedInt.h"

#include <QChar>

#include <cstdint>
#include <limits>

namespace velmora {

/// Horizontal white space: the Unicode space separators (Zs) and the tab.
static bool isHorizontalSpace(QChar c) {
  return c == u'\t' || c.category() == QChar::Separator_Space;
}

std::optional<int> parseTrimmedInt(QStringView text) {
  qsizetype first = 0;
  qsizetype end = text.size();
  while (first < end && isHorizontalSpace(text[first]))
    ++first;
  while (end > first && isHorizontalSpace(text[end - 1]))
    --end;
  if (first == end)
    return std::nullopt;

  bool negative = false;
  if (text[first] == u'+' || text[first] == u'-') {
    negative = text[first] == u'-';
    ++first;
  }
  if (first == end)
    return std::nullopt;

  // Accumulate as a negative number so the full signed 64-bit range fits.
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (qsizetype i = first; i < end; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9')
      return std::nullopt;
    const int digit = c - u'0';
    // Division truncates toward zero, which makes this bound exact: for digit 8 it is
    // -922337203685477580, and that value still passes and lands on `lowest`; for digit 9 the same
    // value is refused before the multiplication can overflow.
    if (value < (lowest + digit) / 10)
      return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == lowest)
      return std::nullopt;
    value = -value;
  }
  // A text with a minus sign arrives here still at or below zero, so "-5" and "-0" fail just as
  // "0" does.
  if (value < 1 || value > 30'000)
    return std::nullopt;
  return static_cast<int>(value);
}

} // namespace velmora
