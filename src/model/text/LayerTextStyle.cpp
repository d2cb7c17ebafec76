/*
 * Compares, recolours, stores and checks the style of a text layer. A colour change to part of the
 * text goes through a per-unit form: the colour runs are expanded to one colour per UTF-16 unit,
 * painted there and folded back into runs, with units in the style's own colour left uncovered.
 * Reading JSON does not check ranges or run order, so a style from a file needs isValid before
 * those can be relied on. The expansion clips runs itself and works without that check.
 */
#include "model/text/LayerTextStyle.h"

#include "model/text/LayerTextRuns.h"
#include "platform/JsonCoding.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora {

static bool sameSize(const std::optional<QSizeF>& a, const std::optional<QSizeF>& b) {
  if (a.has_value() != b.has_value())
    return false;
  // Presence already matches here, so an empty `a` means that both sizes are absent.
  return !a || (a->width() == b->width() && a->height() == b->height());
}

/// Equal as Unicode text: canonically equivalent strings are equal.
static bool sameText(const QString& a, const QString& b) {
  // The plain comparison comes first, so normalising is paid for only when the units differ. "é"
  // stored as U+00E9 equals "e" followed by U+0301, because both decompose to the same units.
  return a == b ||
         a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

// An absent run list differs from a present empty one, and a style with a NaN size, colour or
// spacing does not equal even itself.
bool operator==(const LayerTextStyle& a, const LayerTextStyle& b) {
  return sameText(a.content, b.content) && sameText(a.fontName, b.fontName) &&
         a.fontSize == b.fontSize && a.red == b.red && a.green == b.green && a.blue == b.blue &&
         a.alignment == b.alignment && a.tracking == b.tracking && a.leading == b.leading &&
         sameSize(a.boxSize, b.boxSize) && a.colorRuns == b.colorRuns && a.fontRuns == b.fontRuns;
}

std::vector<PaletteColor> LayerTextStyle::unitColors() const {
  const std::int64_t n = content.size();
  std::vector<PaletteColor> colors(std::size_t(n), PaletteColor{red, green, blue});
  if (!colorRuns)
    return colors;
  for (const LayerTextColorRun& run : *colorRuns) {
    // Runs may come unchecked from a file, so each is clipped here: with 4 units, a run at −1 of
    // length 3 colours units 0 and 1. A run wholly outside leaves `end` at or below `start` and
    // colours nothing. Where runs overlap, the later one wins.
    const std::int64_t start = std::max<std::int64_t>(run.location, 0);
    const std::int64_t end = std::min(textRangeEnd(run.location, run.length), n);
    for (std::int64_t i = start; i < end; ++i)
      colors[std::size_t(i)] = {run.red, run.green, run.blue};
  }
  return colors;
}

void LayerTextStyle::setUnitColors(const std::vector<PaletteColor>& colors) {
  const PaletteColor base{red, green, blue};
  std::vector<LayerTextColorRun> runs;
  // With a black base, the units black, red, red, black give one run at 1 of length 2.
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const PaletteColor& c = colors[i];
    if (c == base)
      continue;
    if (!runs.empty()) {
      LayerTextColorRun& last = runs.back();
      // Units of the base colour leave a gap that fails the first condition, so red, black, red
      // stays two runs instead of one that would paint over the gap.
      if (last.location + last.length == std::int64_t(i) &&
          PaletteColor{last.red, last.green, last.blue} == c) {
        ++last.length;
        continue;
      }
    }
    runs.push_back({std::int64_t(i), 1, c.red, c.green, c.blue});
  }
  // No runs is stored as an absent list, because isValid refuses a list that is present but empty.
  if (runs.empty())
    colorRuns.reset();
  else
    colorRuns = std::move(runs);
}

void LayerTextStyle::applyColor(std::int64_t location, std::int64_t length,
                                const PaletteColor& color) {
  const std::int64_t n = content.size();
  const std::int64_t lo = std::min(location, n);
  const std::int64_t start = std::max<std::int64_t>(lo, 0);
  const std::int64_t end = std::min(textRangeEnd(location, length), n);
  // With 4 units, location 1 and length 2 give start 1 and end 3, a partial range; location −2 and
  // length 6 give `lo` −2 and end 4, the whole text. A range entirely outside the content also has
  // `end` at or below `start`, so it recolours the whole style as a caret does.
  if (end <= start || (lo <= 0 && end == n)) {
    red = color.red;
    green = color.green;
    blue = color.blue;
    colorRuns.reset();
    return;
  }
  // Painting over the expanded colours spares splitting or trimming existing runs by hand;
  // setUnitColors rebuilds them.
  std::vector<PaletteColor> colors = unitColors();
  std::fill(colors.begin() + start, colors.begin() + end, color);
  setUnitColors(colors);
}

using namespace Qt::StringLiterals;

QJsonObject LayerTextStyle::toJson() const {
  QJsonObject object{{u"content"_s, content},
                     {u"fontName"_s, fontName},
                     {u"fontSize"_s, fontSize},
                     {u"red"_s, red},
                     {u"green"_s, green},
                     {u"blue"_s, blue},
                     {u"alignment"_s, rawValue(alignment)},
                     {u"tracking"_s, tracking},
                     {u"leading"_s, leading}};
  if (boxSize)
    object.insert(u"boxSize"_s, QJsonArray{boxSize->width(), boxSize->height()});
  if (colorRuns) {
    QJsonArray runs;
    // Positions are written as doubles, which hold whole numbers exactly up to 2^53, far above the
    // 100,000 units isValid allows.
    for (const LayerTextColorRun& run : *colorRuns)
      runs.append(QJsonObject{{u"location"_s, static_cast<double>(run.location)},
                              {u"length"_s, static_cast<double>(run.length)},
                              {u"red"_s, run.red},
                              {u"green"_s, run.green},
                              {u"blue"_s, run.blue}});
    object.insert(u"colorRuns"_s, runs);
  }
  if (fontRuns) {
    QJsonArray runs;
    for (const LayerTextFontRun& run : *fontRuns)
      runs.append(QJsonObject{{u"location"_s, static_cast<double>(run.location)},
                              {u"length"_s, static_cast<double>(run.length)},
                              {u"fontName"_s, run.fontName}});
    object.insert(u"fontRuns"_s, runs);
  }
  return object;
}

LayerTextStyle LayerTextStyle::fromJson(const QJsonObject& object) {
  LayerTextStyle style;
  style.content = requireString(object, "content"_L1);
  style.fontName = requireString(object, "fontName"_L1);
  style.fontSize = requireDouble(object, "fontSize"_L1);
  style.red = requireDouble(object, "red"_L1);
  style.green = requireDouble(object, "green"_L1);
  style.blue = requireDouble(object, "blue"_L1);
  // The match is exact, so "left" in lower case is refused.
  const auto alignmentValue = textAlignmentFromRawValue(requireString(object, "alignment"_L1));
  if (!alignmentValue)
    throw DecodingError("key \"alignment\": unknown alignment");
  style.alignment = *alignmentValue;
  style.tracking = requireDouble(object, "tracking"_L1);
  style.leading = requireDouble(object, "leading"_L1);
  if (const auto box = optionalNumberPair(object, "boxSize"_L1))
    style.boxSize = QSizeF((*box)[0], (*box)[1]);
  // A stored empty array becomes a present, empty list, which isValid then refuses.
  if (const auto array = optionalArray(object, "colorRuns"_L1)) {
    std::vector<LayerTextColorRun> runs;
    for (qsizetype i = 0; i < array->size(); ++i) {
      const QJsonObject run = objectElement(*array, i, "colorRuns"_L1);
      runs.push_back({requireInt64(run, "location"_L1), requireInt64(run, "length"_L1),
                      requireDouble(run, "red"_L1), requireDouble(run, "green"_L1),
                      requireDouble(run, "blue"_L1)});
    }
    style.colorRuns = std::move(runs);
  }
  if (const auto array = optionalArray(object, "fontRuns"_L1)) {
    std::vector<LayerTextFontRun> runs;
    for (qsizetype i = 0; i < array->size(); ++i) {
      const QJsonObject run = objectElement(*array, i, "fontRuns"_L1);
      runs.push_back({requireInt64(run, "location"_L1), requireInt64(run, "length"_L1),
                      requireString(run, "fontName"_L1)});
    }
    style.fontRuns = std::move(runs);
  }
  return style;
}

static bool within(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

/// Runs in ascending order without overlap, each of positive length inside
/// `contentLength` units, and each passing `valid`.
template <typename Run, typename Check>
static bool areValidRuns(const std::optional<std::vector<Run>>& runs, qsizetype contentLength,
                         const Check& valid) {
  if (!runs)
    return true;
  if (runs->empty())
    return false;
  std::int64_t end = 0;
  for (const Run& run : *runs) {
    // `end` is where the previous run stopped, so the first test refuses overlap and, starting
    // from 0, negative locations; runs that merely touch pass. It must come first: with a
    // non-negative location the subtraction cannot overflow, as `location + length` could. In 10
    // units, a run at 8 may have length 2 but not 3.
    if (run.location < end || run.length <= 0 || run.length > contentLength - run.location ||
        !valid(run))
      return false;
    end = run.location + run.length;
  }
  return true;
}

bool LayerTextStyle::isValid() const {
  constexpr qsizetype maxContent = 100'000;
  constexpr double maxBoxArea = 200'000'000;
  if (content.size() > maxContent || !within(fontSize, 1, 2000) || !within(red, 0, 1) ||
      !within(green, 0, 1) || !within(blue, 0, 1) || !within(tracking, -100, 1000) ||
      !within(leading, 0, 5000))
    return false;
  // The area has its own limit: 20,000 × 10,000 just passes, while 30,000 × 30,000 fails although
  // each side is allowed.
  if (boxSize && (!within(boxSize->width(), 16, 30'000) || !within(boxSize->height(), 16, 30'000) ||
                  boxSize->width() * boxSize->height() > maxBoxArea))
    return false;
  const auto validColor = [](const LayerTextColorRun& run) {
    return within(run.red, 0, 1) && within(run.green, 0, 1) && within(run.blue, 0, 1);
  };
  const auto validFont = [](const LayerTextFontRun& run) {
    return isValidRunFontName(run.fontName);
  };
  return areValidRuns(colorRuns, content.size(), validColor) &&
         areValidRuns(fontRuns, content.size(), validFont);
}

} // namespace velmora
