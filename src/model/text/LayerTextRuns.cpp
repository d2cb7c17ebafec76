/*
 * Looks up and edits the font runs that override a text layer's base font over ranges of UTF-16
 * units. Edits expand the runs to one entry per unit, change the entries and compress them again
 * through setUnitFontNames, which writes runs sorted, separate and merged. adjustRunsForEdit
 * treats colour runs the same way when text is replaced. Ranges are clipped to the content, and
 * textRangeEnd keeps their ends from overflowing.
 */
#include "model/text/LayerTextRuns.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace velmora {

// Saturates instead of wrapping. A sum overflows only when both parts have the same sign, so the
// sign of `length` tells the direction: location 5 with the largest length ends at the largest
// value.
std::int64_t textRangeEnd(std::int64_t location, std::int64_t length) {
  std::int64_t end = 0;
  if (__builtin_add_overflow(location, length, &end))
    return length > 0 ? std::numeric_limits<std::int64_t>::max()
                      : std::numeric_limits<std::int64_t>::min();
  return end;
}

QString fontNameAt(const LayerTextStyle& style, std::int64_t index) {
  // Ranges are half-open: location 2 with length 3 covers units 2, 3 and 4.
  if (style.fontRuns)
    for (const LayerTextFontRun& run : *style.fontRuns)
      if (run.location <= index && index < textRangeEnd(run.location, run.length))
        return run.fontName;
  return style.fontName;
}

// Walks the runs once, with `cursor` marking how far the range is known to use `name`. This relies
// on the runs being sorted and not overlapping, as setUnitFontNames writes them. With base font A
// and a run of B over 3 … 6, asking for location 3, length 4 gives B; location 2, length 5 starts
// with A, meets B and gives nothing.
std::optional<QString> commonFontName(const LayerTextStyle& style, std::int64_t location,
                                      std::int64_t length) {
  const std::int64_t n = style.content.size();
  const std::int64_t start = std::clamp<std::int64_t>(location, 0, n);
  const std::int64_t end =
      std::max(std::clamp<std::int64_t>(textRangeEnd(location, length), 0, n), start);
  if (end <= start)
    return std::nullopt;
  const QString name = fontNameAt(style, start);
  std::int64_t cursor = start;
  if (style.fontRuns)
    for (const LayerTextFontRun& run : *style.fontRuns) {
      const std::int64_t runEnd = textRangeEnd(run.location, run.length);
      if (run.location >= end || runEnd <= cursor)
        continue;
      // Units between `cursor` and this run have no override, so the base font must match as well.
      if (cursor < run.location && style.fontName != name)
        return std::nullopt;
      if (run.fontName != name)
        return std::nullopt;
      cursor = std::min(runEnd, end);
    }
  // The same holds for units after the last run that reaches into the range.
  if (cursor < end && style.fontName != name)
    return std::nullopt;
  return name;
}

std::vector<QString> unitFontNames(const LayerTextStyle& style) {
  const std::int64_t n = style.content.size();
  std::vector<QString> names(std::size_t(n), style.fontName);
  if (!style.fontRuns)
    return names;
  for (const LayerTextFontRun& run : *style.fontRuns) {
    // Clipping keeps a stored run that reaches outside the content from writing past the vector.
    const std::int64_t start = std::max<std::int64_t>(run.location, 0);
    const std::int64_t end = std::min(textRangeEnd(run.location, run.length), n);
    for (std::int64_t i = start; i < end; ++i)
      names[std::size_t(i)] = run.fontName;
  }
  return names;
}

void setUnitFontNames(LayerTextStyle& style, const std::vector<QString>& names) {
  // A uniform text needs no runs, so its font becomes the base font. An empty `names` is excluded,
  // as there is no entry to take a font from; the base font then stays.
  if (!names.empty() &&
      std::all_of(names.begin(), names.end(), [&](const QString& n) { return n == names[0]; })) {
    style.fontName = names[0];
    style.fontRuns.reset();
    return;
  }
  // Units in the base font get no run, and neighbours of equal font share one: base A with A B B A
  // gives a single run at 1 of length 2.
  std::vector<LayerTextFontRun> runs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const QString& name = names[i];
    if (name == style.fontName)
      continue;
    if (!runs.empty()) {
      LayerTextFontRun& last = runs.back();
      if (last.location + last.length == std::int64_t(i) && last.fontName == name) {
        ++last.length;
        continue;
      }
    }
    runs.push_back({std::int64_t(i), 1, name});
  }
  // No runs at this point means `names` was empty, since text wholly in the base font returned
  // above.
  if (runs.empty())
    style.fontRuns.reset();
  else
    style.fontRuns = std::move(runs);
}

/// A line-break character: the first scalar is U+000A … U+000D, U+0085,
/// U+2028 or U+2029.
static bool isLineBreak(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Accepts 1 to 200 graphemes, so a letter with combining marks counts once. Testing the first
// scalar of each grapheme is enough, because a line break never joins onto a preceding character;
// CR LF is one grapheme and is caught by its CR.
bool isValidRunFontName(const QString& name) {
  if (name.isEmpty())
    return false;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  int count = 0;
  qsizetype at = 0;
  while (at < name.size()) {
    const QChar unit = name[at];
    const char32_t scalar = unit.isHighSurrogate() && at + 1 < name.size()
                                ? QChar::surrogateToUcs4(unit, name[at + 1])
                                : unit.unicode();
    if (isLineBreak(scalar))
      return false;
    const qsizetype next = graphemes.toNextBoundary();
    if (next < 0 || ++count > 200)
      return false;
    at = next;
  }
  return true;
}

void setFontName(LayerTextStyle& style, const QString& name, std::int64_t location,
                 std::int64_t length) {
  if (!isValidRunFontName(name))
    return;
  const std::int64_t n = style.content.size();
  // `lo` may stay negative, and the end is computed from the unclipped location: location −2 with
  // length 5 covers units 0 … 2.
  const std::int64_t lo = std::min(location, n);
  const std::int64_t start = std::max<std::int64_t>(lo, 0);
  const std::int64_t end = std::min(textRangeEnd(location, length), n);
  // An empty range, such as a caret without a selection, restyles the whole layer just as a full
  // range does: the base font changes and every run is dropped.
  if (end <= start || (lo <= 0 && end == n)) {
    style.fontName = name;
    style.fontRuns.reset();
    return;
  }
  std::vector<QString> names = unitFontNames(style);
  std::fill(names.begin() + start, names.begin() + end, name);
  setUnitFontNames(style, names);
}

/// Replaces the entries `start` … `end − 1` of `units` by `count` copies of
/// the entry the new units inherit: the unit before the edit, else its first
/// unit, else unit 0, else `fallback`.
template <typename Unit>
static void spliceUnits(std::vector<Unit>& units, std::int64_t lo, std::int64_t start,
                        std::int64_t end, std::int64_t count, const Unit& fallback) {
  // Copied out before the erase, which may remove the unit it came from. In A A B B, replacing
  // unit 2 by two units inherits A from unit 1 and gives A A A A B.
  Unit inherited = fallback;
  if (lo >= 1 && start - 1 < std::int64_t(units.size()))
    inherited = units[std::size_t(start - 1)];
  else if (start < end)
    inherited = units[std::size_t(start)];
  else if (!units.empty())
    inherited = units[0];
  units.erase(units.begin() + start, units.begin() + end);
  units.insert(units.begin() + start, std::size_t(count), inherited);
}

// Call this while `style.content` still holds the old text: the range is clipped to its length and
// the unit vectors are built from it.
void adjustRunsForEdit(LayerTextStyle& style, std::int64_t location, std::int64_t length,
                       std::int64_t replacement) {
  const std::int64_t n = style.content.size();
  const std::int64_t lo = std::min(location, n);
  const std::int64_t start = std::max<std::int64_t>(lo, 0);
  // Never before `start`, so a pure insertion has an empty range and erases nothing.
  const std::int64_t end = std::max(std::min(textRangeEnd(location, length), n), start);
  const std::int64_t count = std::max<std::int64_t>(replacement, 0);
  // Without runs the base colour covers the new text as well, so there is nothing to shift. Fonts
  // are handled separately below, since either kind of run may be absent.
  if (style.colorRuns) {
    std::vector<PaletteColor> colors = style.unitColors();
    spliceUnits(colors, lo, start, end, count, PaletteColor{style.red, style.green, style.blue});
    style.setUnitColors(colors);
  }
  if (style.fontRuns) {
    std::vector<QString> names = unitFontNames(style);
    spliceUnits(names, lo, start, end, count, style.fontName);
    setUnitFontNames(style, names);
  }
}

} // namespace velmora
