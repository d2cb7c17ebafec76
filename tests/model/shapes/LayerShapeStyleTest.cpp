/*
 * Checks a shape layer's style as a value: exact equality, the texts its enumerations are stored
 * as, its JSON form and its numeric limits. Most tests start from dashedLine and apply one edit
 * per table row to a fresh copy, so a failure points at a single field. Bad JSON and bad numbers
 * are tested apart: fromJson throws DecodingError for a missing key, a wrong type or an unknown
 * text, while isValid returns false for numbers that can't be drawn.
 */
#include "model/shapes/LayerShapeStyle.h"

#include "platform/JsonCoding.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QStringList>

#include <cmath>
#include <functional>
#include <limits>

using namespace velmora;

// Fills the optional line fields and leaves smoothing absent. The equality table depends on this:
// its edits reset the width and cap and reach through start and end, which need a value there, and
// its smoothing row needs none.
static LayerShapeStyle dashedLine() {
  LayerShapeStyle style;
  style.kind = ShapeKind::line;
  style.red = 0.2;
  style.lineWidth = 4;
  style.start = QPointF(0.1, 0.5);
  style.end = QPointF(0.9, 0.5);
  style.lineStyle = ShapeLineStyle::dashed;
  style.lineCap = ShapeLineCap::square;
  return style;
}

TEST(LayerShapeStyleTest, EqualityComparesEveryFieldExactly) {
  struct Case {
    const char* name;
    std::function<void(LayerShapeStyle&)> edit;
  };
  // Equality has to look at whether an optional is present as well as at its value: smoothing set
  // to false differs from smoothing left out. The moved points are tiny but real changes.
  // nextafter gives the very next double above 0.1, and 0.5 + 1e-13 is still far more than one
  // rounding step from 0.5.
  const std::vector<Case> cases = {
      {"kind", [](LayerShapeStyle& s) { s.kind = ShapeKind::rectangle; }},
      {"colour", [](LayerShapeStyle& s) { s.blue = 1; }},
      {"corner radius", [](LayerShapeStyle& s) { s.cornerRadius = 3; }},
      {"smoothing absent versus false", [](LayerShapeStyle& s) { s.smoothing = false; }},
      {"line width removed", [](LayerShapeStyle& s) { s.lineWidth.reset(); }},
      // Qt's own point comparison would call these equal.
      {"start moved by one ulp",
       [](LayerShapeStyle& s) { s.start->setX(std::nextafter(0.1, 1.0)); }},
      {"end moved by 1e-13", [](LayerShapeStyle& s) { s.end->setY(0.5 + 1e-13); }},
      {"style solid versus absent",
       [](LayerShapeStyle& s) { s.lineStyle = ShapeLineStyle::solid; }},
      {"cap removed", [](LayerShapeStyle& s) { s.lineCap.reset(); }},
  };
  const LayerShapeStyle base = dashedLine();
  EXPECT_EQ(base, dashedLine());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each row keeps the edits from adding up, so each row proves its own field.
    LayerShapeStyle changed = base;
    c.edit(changed);
    EXPECT_NE(changed, base);
  }
}

TEST(LayerShapeStyleTest, StoredEnumerationValues) {
  struct Case {
    QString raw;
    std::optional<ShapeKind> kind;
    std::optional<ShapeLineStyle> style;
    std::optional<ShapeLineCap> cap;
  };
  // Each text goes through all three parsers, and an empty column means that parser must refuse
  // it. "Square" is thus a cap and neither a kind nor a line style. The last two rows show that
  // matching is exact: "line" fails on its case, and "longDash" fails because the stored text is
  // "Long Dash", with a space.
  const std::vector<Case> cases = {
      {"Rectangle", ShapeKind::rectangle, {}, {}},
      {"Ellipse", ShapeKind::ellipse, {}, {}},
      {"Line", ShapeKind::line, {}, {}},
      {"Solid", {}, ShapeLineStyle::solid, {}},
      {"Dotted", {}, ShapeLineStyle::dotted, {}},
      {"Dashed", {}, ShapeLineStyle::dashed, {}},
      {"Long Dash", {}, ShapeLineStyle::longDash, {}},
      {"Square", {}, {}, ShapeLineCap::square},
      {"Round", {}, {}, ShapeLineCap::round},
      {"line", {}, {}, {}},
      {"longDash", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw.toStdString());
    EXPECT_EQ(shapeKindFromRawValue(c.raw), c.kind);
    EXPECT_EQ(shapeLineStyleFromRawValue(c.raw), c.style);
    EXPECT_EQ(shapeLineCapFromRawValue(c.raw), c.cap);
    // The way back is checked only where the row has a value, as reading an empty optional is
    // undefined.
    if (c.kind) {
      EXPECT_EQ(rawValue(*c.kind), c.raw);
    }
    if (c.style) {
      EXPECT_EQ(rawValue(*c.style), c.raw);
    }
    if (c.cap) {
      EXPECT_EQ(rawValue(*c.cap), c.raw);
    }
  }
}

TEST(LayerShapeStyleTest, StoredFormRoundTripsAndWritesOnlyWhatIsPresent) {
  LayerShapeStyle rounded;
  rounded.red = 0.25;
  rounded.cornerRadius = 12;
  rounded.smoothing = true;
  // Between them the three styles have each optional field present at least once and absent at
  // least once: the line fields in the first, smoothing in the second, none in the third.
  const LayerShapeStyle styles[] = {dashedLine(), rounded, LayerShapeStyle{}};
  for (const LayerShapeStyle& style : styles) {
    SCOPED_TRACE(rawValue(style.kind).toStdString());
    // The comparison is exact, so each double must come back from JSON unchanged.
    EXPECT_EQ(LayerShapeStyle::fromJson(style.toJson()), style);
  }
  const QJsonObject line = dashedLine().toJson();
  // A point is stored as an array of x, then y.
  EXPECT_EQ(line.value(QStringLiteral("start")).toArray(), (QJsonArray{0.1, 0.5}));
  EXPECT_EQ(line.value(QStringLiteral("lineStyle")).toString(), QStringLiteral("Dashed"));
  EXPECT_EQ(line.value(QStringLiteral("lineCap")).toString(), QStringLiteral("Square"));
  const QJsonObject plain = LayerShapeStyle{}.toJson();
  // QJsonObject returns its keys sorted, hence the alphabetical list. An absent optional leaves no
  // key at all, not even a null one, so a new optional field must not show up here by default.
  EXPECT_EQ(plain.keys(),
            (QStringList{QStringLiteral("blue"), QStringLiteral("cornerRadius"),
                         QStringLiteral("green"), QStringLiteral("kind"), QStringLiteral("red")}));
}

TEST(LayerShapeStyleTest, DecodingRefusesMissingKeysWrongTypesAndUnknownTexts) {
  struct Case {
    const char* name;
    std::function<void(QJsonObject&)> edit;
  };
  // An optional key may be missing, as the default style's round trip shows, but once present it
  // must have the right type and form. The number 1 does not pass for true, nor the text "4" for a
  // width.
  const std::vector<Case> cases = {
      {"no corner radius", [](QJsonObject& o) { o.remove(QStringLiteral("cornerRadius")); }},
      {"no kind", [](QJsonObject& o) { o.remove(QStringLiteral("kind")); }},
      {"no red", [](QJsonObject& o) { o.remove(QStringLiteral("red")); }},
      {"unknown kind", [](QJsonObject& o) { o[QStringLiteral("kind")] = QStringLiteral("Star"); }},
      {"kind in lower case",
       [](QJsonObject& o) { o[QStringLiteral("kind")] = QStringLiteral("line"); }},
      {"red as text", [](QJsonObject& o) { o[QStringLiteral("red")] = QStringLiteral("1"); }},
      {"width as text",
       [](QJsonObject& o) { o[QStringLiteral("lineWidth")] = QStringLiteral("4"); }},
      {"start of one number", [](QJsonObject& o) { o[QStringLiteral("start")] = QJsonArray{1}; }},
      {"start of three numbers",
       [](QJsonObject& o) {
         // A point needs exactly two numbers. This row and the one before it test one too many and
         // one too few.
         o[QStringLiteral("start")] = QJsonArray{1, 2, 3};
       }},
      {"start as an object", [](QJsonObject& o) { o[QStringLiteral("start")] = QJsonObject{}; }},
      {"unknown line style",
       [](QJsonObject& o) { o[QStringLiteral("lineStyle")] = QStringLiteral("Wavy"); }},
      {"unknown cap",
       [](QJsonObject& o) { o[QStringLiteral("lineCap")] = QStringLiteral("Butt"); }},
      {"smoothing as a number", [](QJsonObject& o) { o[QStringLiteral("smoothing")] = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored form decodes before the edit, so the exception can only come from the edit.
    QJsonObject stored = dashedLine().toJson();
    c.edit(stored);
    EXPECT_THROW(LayerShapeStyle::fromJson(stored), DecodingError);
  }
}

TEST(LayerShapeStyleTest, ValidityNeedsDrawableValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(LayerShapeStyle&)> edit;
    bool valid;
  };
  // The limits themselves are allowed: a colour of 1 and a width of 0 pass, while 1.5, −0.01 and a
  // width of −1 fail. The radius may be negative but must be finite. NaN needs care, because both
  // "below 0" and "above 1" are false for it, so a check that only looks for values out of range
  // would let it through.
  const std::vector<Case> cases = {
      {"as drawn", [](LayerShapeStyle&) {}, true},
      {"white", [](LayerShapeStyle& s) { s.red = s.green = s.blue = 1; }, true},
      {"negative radius draws square corners", [](LayerShapeStyle& s) { s.cornerRadius = -5; },
       true},
      {"width 0", [](LayerShapeStyle& s) { s.lineWidth = 0; }, true},
      {"red above 1", [](LayerShapeStyle& s) { s.red = 1.5; }, false},
      {"green below 0", [](LayerShapeStyle& s) { s.green = -0.01; }, false},
      {"blue NaN", [nan](LayerShapeStyle& s) { s.blue = nan; }, false},
      {"infinite radius", [inf](LayerShapeStyle& s) { s.cornerRadius = inf; }, false},
      {"NaN radius", [nan](LayerShapeStyle& s) { s.cornerRadius = nan; }, false},
      {"negative width", [](LayerShapeStyle& s) { s.lineWidth = -1; }, false},
      {"infinite width", [inf](LayerShapeStyle& s) { s.lineWidth = inf; }, false},
      {"start at infinity", [inf](LayerShapeStyle& s) { s.start = QPointF(inf, 0); }, false},
      {"end NaN", [nan](LayerShapeStyle& s) { s.end = QPointF(0, nan); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerShapeStyle style = dashedLine();
    c.edit(style);
    EXPECT_EQ(style.isValid(), c.valid);
  }
}
