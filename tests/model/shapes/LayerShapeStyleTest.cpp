#include "model/shapes/LayerShapeStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace velmora;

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
