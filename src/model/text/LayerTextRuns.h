// LayerTextRuns: reading and rewriting the font runs of a text style, and moving every run for an
// edit of its text.
#pragma once

#include "model/text/LayerTextStyle.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

/// Positions and lengths count UTF-16 units of the style's content; ranges
/// reaching outside the content are clipped and never touch units outside
/// it.

/// `location + length`, held at the 64-bit limits where the sum would
/// overflow: the end of a run or range read from a file.
std::int64_t textRangeEnd(std::int64_t location, std::int64_t length);
/// The font name in force at unit `index`: the first font run covering it,
/// else the style's `fontName` (also outside the content).
QString fontNameAt(const LayerTextStyle& style, std::int64_t index);
/// The one font name of every unit of the range (clipped to the content);
/// none for an empty range or when the range mixes fonts.
std::optional<QString> commonFontName(const LayerTextStyle& style, std::int64_t location,
                                      std::int64_t length);
/// One font name per unit: `fontName`, then each font run's.
std::vector<QString> unitFontNames(const LayerTextStyle& style);
/// Rewrites the font runs from one name per unit. When every unit has one
/// name, that name becomes `fontName` and no run remains; otherwise units of
/// `fontName` get no run and neighbouring units of one name share one.
void setUnitFontNames(LayerTextStyle& style, const std::vector<QString>& names);
/// Sets the font of the range. An empty range (a caret) or the whole text
/// sets `fontName` and drops the font runs. A name a run may not carry
/// changes nothing.
void setFontName(LayerTextStyle& style, const QString& name, std::int64_t location,
                 std::int64_t length);
/// Moves the colour and font runs for replacing the units `location` …
/// `location + length − 1` by `replacement` new units, called before the
/// content itself changes: the new units take the colour and font of the
/// unit before the range (of its first unit at the very start).
void adjustRunsForEdit(LayerTextStyle& style, std::int64_t location, std::int64_t length,
                       std::int64_t replacement);
/// A font name a run may carry: 1 … 200 user-perceived characters, none of
/// them a line break (first scalar U+000A … U+000D, U+0085, U+2028, U+2029).
bool isValidRunFontName(const QString& name);
/// The line height: `leading` when above 0, else 1.2 × `fontSize`.
inline double textLineHeight(const LayerTextStyle& style) {
  return style.leading > 0 ? style.leading : 1.2 * style.fontSize;
}

} // namespace velmora
