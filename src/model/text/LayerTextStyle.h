// LayerTextStyle: the stored style a text layer's pixels are rendered from.
#pragma once

#include "model/text/LayerTextColorRun.h"
#include "model/text/LayerTextFontRun.h"
#include "model/text/TextAlignment.h"
#include "model/tools/PaletteColor.h"

#include <QJsonObject>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

/// The text, its font, size, colour, alignment and spacing, an optional fixed
/// box, and per-range colour and font overrides. A default-constructed style
/// is the one new text starts from: "Text" in black 72 pt Helvetica.
///
/// Positions and lengths count UTF-16 units of `content`. A run list that is
/// present is never empty. Equality compares every field exactly (the box
/// size too, not with Qt's fuzzy comparison).
struct LayerTextStyle {
  QString content = QStringLiteral("Text");
  QString fontName = QStringLiteral("Helvetica");
  double fontSize = 72; // points; one point is one layer pixel
  double red = 0;       // 0 … 1
  double green = 0;
  double blue = 0;
  TextAlignment alignment = TextAlignment::left;
  double tracking = 0; // extra space between characters, points
  double leading = 0;  // fixed line height, points; 0 means automatic
  /// A fixed text box in pixels; absent means measured from the text.
  std::optional<QSizeF> boxSize;
  std::optional<std::vector<LayerTextColorRun>> colorRuns;
  std::optional<std::vector<LayerTextFontRun>> fontRuns;

  friend bool operator==(const LayerTextStyle& a, const LayerTextStyle& b);

  /// Within the limits text layers accept: at most 100,000 units of content;
  /// font size 1 … 2000; colour 0 … 1; tracking −100 … 1000; leading
  /// 0 … 5000 (all finite); a box of 16 … 30,000 pixels a side and at most
  /// 200,000,000 pixels; run lists non-empty, ascending and not overlapping,
  /// each run of positive length inside the content, colour runs with
  /// components 0 … 1, font runs naming 1 … 200 characters without line breaks.
  bool isValid() const;

  /// One colour per UTF-16 unit of `content`: the style's colour, then each
  /// colour run's over the units it covers inside the content.
  std::vector<PaletteColor> unitColors() const;
  /// Rewrites `colorRuns` from one colour per unit: a unit of the style's
  /// own colour gets no run, neighbouring units of one colour share a run;
  /// none when no unit differs. The style's colour never changes here.
  void setUnitColors(const std::vector<PaletteColor>& colors);
  /// Gives the units `location` … `location + length − 1` (clipped to the
  /// content) the colour `color`. An empty range (a caret) or the whole text
  /// makes it the style's colour and drops the colour runs.
  void applyColor(std::int64_t location, std::int64_t length, const PaletteColor& color);

  /// The stored form: keys named after the fields; "boxSize" ([width,
  /// height]), "colorRuns" and "fontRuns" only when present. Runs are objects
  /// keyed by their field names.
  QJsonObject toJson() const;
  /// Requires every key but the three optional ones; throws DecodingError for
  /// a missing key, a wrong type or an unknown alignment. Does not validate.
  static LayerTextStyle fromJson(const QJsonObject& object);
};

} // namespace velmora
