/*
 * Drives shapes from press to release in a test session and checks the draft, the layer it turns
 * into and the cases that must leave no layer. ShapeSession supplies a session with a selected
 * layer and the shape tool chosen. The tests put their settings in first, because a draft picks
 * them up when it begins, then run begin, update and commit in that order. Results are read back
 * from the open draft, the active layer, the undo history and the paint controller's error text.
 */
#include "session/tools/ShapeController.h"

#include "model/tools/PaletteColor.h"
#include "render/shapes/ShapeDrawing.h"
#include "session/LayerSessionFixture.h"
#include "session/paint/PaintController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A session with one 10 × 10 layer "Base" active and the shape tool chosen.
struct ShapeSession : LayerSession {
  // The base builds the session from the layers first, so the body can select "Base" and pick the
  // tool. Any layer list passed in therefore has to contain a layer named "Base".
  explicit ShapeSession(LayerList layers = {pixelLayer("Base")}) : LayerSession(std::move(layers)) {
    select({"Base"});
    session.toolSettings().setTool(NavigationTool::shape);
  }

  ToolSettingsController& tools() { return session.toolSettings(); }
  ShapeController& shapes() { return session.shapes(); }
  // Empty whenever no shape is being drawn, so a test asserts it before reading through it.
  const std::optional<ShapeDraft>& draft() { return session.textDrafts().shapeDraft(); }

  /// A press at `from`, a drag to `to` with the keys and a release there.
  void drag(QPointF from, QPointF to, bool shift = false, bool alt = false) {
    // The order matters: begin fixes the anchor, update moves the other end, and commit uses up
    // the draft. Tests that must look at or disturb an open draft make these calls themselves
    // instead.
    shapes().beginShapeDraft(from);
    shapes().updateShapeDraft(shift, alt, to);
    shapes().commitShapeDraft();
  }

  /// The layer the last commit made (the active one).
  const ImageLayer& made() {
    // A commit makes its new layer the active one, which is how the layer is found without knowing
    // its id. Call this right after the commit, before the selection changes.
    const ImageLayer* layer = session.layerSelection().activeLayer();
    EXPECT_TRUE(layer);
    // Static so that the returned reference stays valid after the call. A fatal ASSERT cannot be
    // used in a function that returns a value, so a missing layer is recorded as a failure and the
    // test goes on with this empty one.
    static const ImageLayer none;
    return layer ? *layer : none;
  }
};

} // namespace

TEST(ShapeControllerTest, DraggingShapesTheDraft) {
  struct Case {
    const char* name;
    ShapeKind kind;
    QPointF from;
    QPointF to;
    bool shift;
    bool alt;
    // Width and height are positive here even when the drag runs up or left.
    QRectF rect;
    // Set for lines only. The rect alone cannot tell which of its two diagonals the line follows.
    std::optional<QPointF> end;
  };
  // Shift takes the longer side for both axes: {10, 10} to {30, 15} spans 20 by 5 and becomes 20
  // by 20, while the circle dragged from {50, 50} to {45, 30} keeps its direction and covers 30 to
  // 50. Alt makes the press the centre, so a reach of 20 gives 40, from -10 to 30. In the rounding
  // case the ends go to {11, 10} and {21, -1}, which gives {11, -1, 10, 11}.
  const Case cases[] = {
      {"rectangle", ShapeKind::rectangle, {10, 10}, {30, 15}, false, false, {10, 10, 20, 5}, {}},
      {"up and left", ShapeKind::rectangle, {30, 30}, {10, 20}, false, false, {10, 20, 20, 10}, {}},
      {"Shift: a square",
       ShapeKind::rectangle,
       {10, 10},
       {30, 15},
       true,
       false,
       {10, 10, 20, 20},
       {}},
      {"Shift and Alt: a square about the anchor",
       ShapeKind::rectangle,
       {10, 10},
       {30, 15},
       true,
       true,
       {-10, -10, 40, 40},
       {}},
      {"Alt: an ellipse about the anchor",
       ShapeKind::ellipse,
       {50, 50},
       {60, 55},
       false,
       true,
       {40, 45, 20, 10},
       {}},
      {"Shift: a circle up and left",
       ShapeKind::ellipse,
       {50, 50},
       {45, 30},
       true,
       false,
       {30, 30, 20, 20},
       {}},
      {"whole pixels, halves away from zero",
       ShapeKind::rectangle,
       {10.5, 10.4},
       {20.5, -0.5},
       false,
       false,
       {11, -1, 10, 11},
       {}},
      {"line", ShapeKind::line, {0, 0}, {10, 3}, false, false, {0, 0, 10, 3}, QPointF(10, 3)},
      {"Shift: a line snapped to 0°",
       ShapeKind::line,
       {0, 0},
       {10, 3},
       true,
       false,
       {0, 0, 10, 0},
       QPointF(10, 0)},
      {"Shift: a line snapped to 45°",
       ShapeKind::line,
       {0, 0},
       {10, -9},
       true,
       false,
       {0, -10, 10, 10},
       QPointF(10, -10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeSession s;
    s.tools().setShapeKind(c.kind);
    s.shapes().beginShapeDraft(c.from);
    s.shapes().updateShapeDraft(c.shift, c.alt, c.to);
    ASSERT_TRUE(s.draft());
    EXPECT_EQ(s.draft()->rect, c.rect);
    // For the snapped lines, {10, 3} lies at about 17°, nearer to 0° than to 45°, and ends at {10,
    // 0}. {10, -9} lies at about 42° upwards and goes to the diagonal, where about 9.5 on each
    // axis rounds to 10.
    EXPECT_EQ(s.draft()->end, c.end);
    EXPECT_EQ(s.draft()->kind, c.kind);
  }
}

TEST(ShapeControllerTest, ADraftStartsOnlyWhenTheToolMayDraw) {
  struct Case {
    const char* name;
    std::function<void(ShapeSession&)> setUp;
    QPointF at;
  };
  // Each session starts out able to draw, so a case breaks exactly one condition, either through
  // setUp or through the position.
  const std::vector<Case> cases = {
      {"another tool", [](ShapeSession& s) { s.tools().setTool(NavigationTool::brush); }, {5, 5}},
      {"a transform open",
       [](ShapeSession& s) {
         s.session.transform().setTransformEdit(transformOf("Base", placement(0, 0, 20, 20)));
       },
       {5, 5}},
      {"a NaN position", [](ShapeSession&) {}, {std::numeric_limits<double>::quiet_NaN(), 5}},
      {"an infinite position", [](ShapeSession&) {}, {5, std::numeric_limits<double>::infinity()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeSession s;
    c.setUp(s);
    s.shapes().beginShapeDraft(c.at);
    EXPECT_FALSE(s.draft());
  }
  ShapeSession s;
  // Set before the press, since the draft copies these values when it begins.
  s.tools().setShapeCornerRadius(12);
  s.tools().setShapeSmoothing(true);
  s.tools().setShapeLineStyle(ShapeLineStyle::dotted);
  s.shapes().beginShapeDraft({3, 4});
  ASSERT_TRUE(s.draft());
  EXPECT_EQ(s.draft()->cornerRadius, 12);
  EXPECT_TRUE(s.draft()->smoothing);
  EXPECT_EQ(s.draft()->lineStyle, ShapeLineStyle::dotted);
  // A press alone gives an empty rect at the anchor, which a later update stretches.
  EXPECT_EQ(s.draft()->rect, QRectF(3, 4, 0, 0));
  s.tools().cycleShapeKind();
  EXPECT_FALSE(s.draft()) << "another kind drops the draft";
  // Names the kind outright, so the rest does not depend on where the cycling stopped. The radius
  // of 12 and the smoothing are still set in the tools, yet the ellipse's draft must not take
  // them.
  s.tools().setShapeKind(ShapeKind::ellipse);
  s.shapes().beginShapeDraft({3, 4});
  EXPECT_EQ(s.draft()->cornerRadius, 0) << "only rectangles take the radius";
  EXPECT_FALSE(s.draft()->smoothing);
  // A position that is not finite is ignored during the drag as well, so the rect stays as the
  // press left it.
  s.shapes().updateShapeDraft(false, false, {qQNaN(), 1});
  EXPECT_EQ(s.draft()->rect, QRectF(3, 4, 0, 0));
}

TEST(ShapeControllerTest, ARoundLineOfOddWidthLiesOnPixelCentres) {
  ShapeSession s;
  s.tools().setShapeKind(ShapeKind::line);
  s.tools().setShapeLineWidth(3);
  s.tools().setShapeLineCap(ShapeLineCap::round);
  s.tools().setBrushColor(PaletteColor{0, 0, 1});
  s.shapes().beginShapeDraft({10, 10});
  s.shapes().updateShapeDraft(false, false, {20, 10});
  // Read while the draft is open, because the commit below removes it. The odd width of 3 moves
  // both ends by half a pixel, from 10 to 10.5 and from 20 to 20.5, so the stroke's edges fall on
  // whole pixels.
  const auto line = s.shapes().shapeDraftLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->first, QPointF(10.5, 10.5));
  EXPECT_EQ(line->second, QPointF(20.5, 10.5));
  s.shapes().commitShapeDraft();

  const ImageLayer& layer = s.made();
  // The layer's name carries a number, the undo step's name does not.
  EXPECT_EQ(layer.name, QStringLiteral("Line 1"));
  EXPECT_EQ(s.session.history().undoName(), QStringLiteral("Line"));
  // The stroke reaches 1.5 past its ends and to both sides: x runs from 10.5 - 1.5 = 9 to 20.5 +
  // 1.5 = 22 and y from 9 to 12, which makes 13 × 3 pixels at {9, 9}.
  EXPECT_EQ(layer.transform.origin, QPointF(9, 9));
  EXPECT_EQ(layer.asset->image.width(), 13);
  EXPECT_EQ(layer.asset->image.height(), 3);
  ASSERT_TRUE(layer.shape);
  EXPECT_EQ(layer.shape->image, layer.asset->image);
  const LayerShapeStyle& style = layer.shape->style;
  EXPECT_EQ(style.kind, ShapeKind::line);
  // The ends are stored as fractions of the layer's size, not as pixels: (10.5 - 9) / 13 and (20.5
  // - 9) / 13 across, and 1.5 / 3 = 0.5 down.
  EXPECT_EQ(style.start, QPointF(1.5 / 13, 0.5));
  EXPECT_EQ(style.end, QPointF(11.5 / 13, 0.5));
  EXPECT_EQ(style.lineWidth, 3);
  // Round caps and solid lines are stored as no value at all; a value appears only for the other
  // choices.
  EXPECT_FALSE(style.lineCap) << "round";
  EXPECT_FALSE(style.lineStyle) << "solid";
  EXPECT_FALSE(style.smoothing);
  EXPECT_EQ(style.blue, 1);
  EXPECT_EQ(layer.asset->image.image().pixel(6, 1), qRgba(0, 0, 255, 255));
  EXPECT_FALSE(s.draft());
}

TEST(ShapeControllerTest, CommitsByKindAndCap) {
  struct Case {
    const char* name;
    ShapeKind kind;
    ShapeLineCap cap;
    ShapeLineStyle style;
    double width;
    QPointF from;
    QPointF to;
    QRectF layer; // placement of the new layer
  };
  // The diagonal line has a half width of 5, and its square cap adds 5 along the line. A cap
  // corner therefore lies 5/√2 + 5/√2, about 7.07, outside the end on each axis. That is taken out
  // to whole pixels as 8, so 100 becomes 116. A click at {20, 20} with width 4 reaches 2 each way
  // and covers 18 to 22. The ellipse ignores the line width and fills its dragged rect.
  const Case cases[] = {
      {"square-cap line at 45°",
       ShapeKind::line,
       ShapeLineCap::square,
       ShapeLineStyle::dashed,
       10,
       {0, 0},
       {100, 100},
       {-8, -8, 116, 116}},
      {"a click with a round line is a dot",
       ShapeKind::line,
       ShapeLineCap::round,
       ShapeLineStyle::solid,
       4,
       {20, 20},
       {20, 20},
       {18, 18, 4, 4}},
      {"a click with a square line is a square",
       ShapeKind::line,
       ShapeLineCap::square,
       ShapeLineStyle::solid,
       4,
       {20, 20},
       {20, 20},
       {18, 18, 4, 4}},
      {"ellipse",
       ShapeKind::ellipse,
       ShapeLineCap::square,
       ShapeLineStyle::solid,
       4,
       {5, 6},
       {25, 16},
       {5, 6, 20, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeSession s;
    s.tools().setShapeKind(c.kind);
    s.tools().setShapeLineCap(c.cap);
    s.tools().setShapeLineStyle(c.style);
    s.tools().setShapeLineWidth(c.width);
    s.drag(c.from, c.to);
    const ImageLayer& layer = s.made();
    ASSERT_TRUE(layer.shape);
    EXPECT_EQ(layer.transform.origin, c.layer.topLeft());
    EXPECT_EQ(layer.transform.size, c.layer.size());
    EXPECT_EQ(layer.asset->image.width(), int(c.layer.width()));
    const LayerShapeStyle& style = layer.shape->style;
    const bool line = c.kind == ShapeKind::line;
    // Line fields are filled in for lines only. The ellipse case also has the square cap set in
    // the tools, and it must not end up in the ellipse's style.
    EXPECT_EQ(style.lineCap.has_value(), line && c.cap == ShapeLineCap::square);
    EXPECT_EQ(style.lineStyle.has_value(), line && c.style != ShapeLineStyle::solid);
    EXPECT_EQ(style.lineWidth.has_value(), line);
    EXPECT_EQ(style.start.has_value(), line);
  }
  // A dot fills its middle; a square fills its corners too.
  ShapeSession s;
  s.tools().setShapeKind(ShapeKind::line);
  s.tools().setShapeLineCap(ShapeLineCap::square);
  s.drag({20, 20}, {20, 20});
  EXPECT_EQ(qAlpha(s.made().asset->image.image().pixel(0, 0)), 255);
  s.tools().setShapeLineCap(ShapeLineCap::round);
  s.drag({20, 20}, {20, 20});
  // The corner pixel may be partly covered by the dot's smoothed edge, so the check asks for less
  // than half alpha, not for zero.
  EXPECT_LT(qAlpha(s.made().asset->image.image().pixel(0, 0)), 128);
  EXPECT_EQ(qAlpha(s.made().asset->image.image().pixel(2, 2)), 255);
}

TEST(ShapeControllerTest, ARectangleKeepsTheRadiusAndSmoothingItWasDrawnWith) {
  ShapeSession s;
  s.tools().setShapeCornerRadius(6);
  s.tools().setShapeSmoothing(true);
  s.tools().setBrushColor(PaletteColor{1, 0, 0});
  s.drag({10, 10}, {50, 30});
  const ImageLayer& layer = s.made();
  ASSERT_TRUE(layer.shape);
  EXPECT_EQ(layer.name, QStringLiteral("Rectangle 1"));
  EXPECT_EQ(s.session.history().undoName(), QStringLiteral("Rectangle"));
  EXPECT_EQ(layer.shape->style.cornerRadius, 6);
  EXPECT_EQ(layer.shape->style.smoothing, true);
  EXPECT_EQ(layer.shape->style.red, 1);
  // Drawn directly at the dragged size, 50 - 10 by 30 - 10, with the same colour and outline, so
  // the committed pixels must match those of the renderer exactly.
  const PixelImage want =
      renderShapeBitmap(40, 20, 1, 0, 0, ShapeOutline{ShapeKind::rectangle, 6, true});
  EXPECT_EQ(layer.asset->image.image(), want.image());

  // Settings changed afterwards do not touch the layer.
  const ImageLayer before = layer;
  s.tools().setShapeCornerRadius(0);
  s.tools().setShapeSmoothing(false);
  EXPECT_EQ(s.layer("Base"), s.session.document()->layers[0]);
  // Looks the layer up by id in the current document and compares it with the copy taken before
  // the settings changed.
  EXPECT_EQ(*s.session.document()->layer(before.id), before);
  s.undo();
  EXPECT_EQ(s.layers().size(), 1) << "one step takes the layer away";
}

TEST(ShapeControllerTest, WhatCommitsNothing) {
  struct Case {
    const char* name;
    std::function<void(ShapeSession&)> between; // after the drag, before the release
    QPointF to;
    bool message;
  };
  // The drags start at {10, 10}, so {40, 10} has no height and {20010, 10011} spans 20000 × 10001
  // = 200,020,000 pixels, just past the limit. Only that case reports an error; the others end
  // silently.
  const std::vector<Case> cases = {
      {"a click with a rectangle", [](ShapeSession&) {}, {10, 10}, false},
      {"a flat rectangle", [](ShapeSession&) {}, {40, 10}, false},
      {"20000 × 10001 pixels", [](ShapeSession&) {}, {20010, 10011}, true},
      {"a transform opened",
       [](ShapeSession& s) {
         s.session.transform().setTransformEdit(transformOf("Base", placement(0, 0, 20, 20)));
       },
       {40, 40},
       false},
      {"the document gone",
       [](ShapeSession& s) { s.session.setDocument(std::nullopt); },
       {40, 40},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeSession s;
    s.shapes().beginShapeDraft({10, 10});
    s.shapes().updateShapeDraft(false, false, c.to);
    // Runs while the draft is open, so the commit itself has to notice that a transform was opened
    // or that the document has gone.
    c.between(s);
    s.shapes().commitShapeDraft();
    EXPECT_FALSE(s.draft()) << "the draft is gone whatever happens";
    EXPECT_TRUE(s.session.history().past().isEmpty());
    // With the document gone there are no layers to count.
    if (s.session.document()) {
      EXPECT_EQ(s.layers().size(), 1);
    }
    EXPECT_EQ(s.session.paint().brushError().has_value(), c.message);
  }
  ShapeSession s;
  s.shapes().beginShapeDraft({0, 0});
  s.shapes().updateShapeDraft(false, false, {20000, 10001});
  s.shapes().commitShapeDraft();
  EXPECT_EQ(s.session.paint().brushError(),
            QStringLiteral("That shape is too large. A shape can cover up to 200 megapixels."));
  // The first commit used up the draft even though it was refused, so this one finds nothing to
  // do.
  s.shapes().commitShapeDraft();
  EXPECT_EQ(s.layers().size(), 1) << "a commit without a draft does nothing";
}

TEST(ShapeControllerTest, NamesFillTheGaps) {
  // These are plain pixel layers, so a number counts as taken because of the name alone, whatever
  // the layer holds. With 1 and 3 taken the next is 2, and once that is used the next is 4.
  ShapeSession s({pixelLayer("Base"), pixelLayer("Rectangle 1"), pixelLayer("Rectangle 3")});
  EXPECT_EQ(s.shapes().nextShapeLayerName(ShapeKind::rectangle), QStringLiteral("Rectangle 2"));
  EXPECT_EQ(s.shapes().nextShapeLayerName(ShapeKind::ellipse), QStringLiteral("Ellipse 1"));
  s.drag({1, 1}, {5, 5});
  EXPECT_EQ(s.made().name, QStringLiteral("Rectangle 2"));
  EXPECT_EQ(s.shapes().nextShapeLayerName(ShapeKind::rectangle), QStringLiteral("Rectangle 4"));
}

TEST(ShapeControllerTest, NewLayersGoRightAfterTheActiveLayer) {
  struct Case {
    const char* name;
    const char* active; // none: no active layer
    std::optional<QUuid> parent;
    int index;
  };
  // The indices count positions in the document's flat list, where Base is 0, Folder 1, Inner 2
  // and Top 3. The new layer takes the active layer's index plus one, or 4, the end, when nothing
  // is active.
  const Case cases[] = {
      {"a folder active: inside it, right after it", "Folder", idOf("Folder"), 2},
      {"a layer in a folder active: in its folder, after it", "Inner", idOf("Folder"), 3},
      {"a top layer active: after it", "Base", std::nullopt, 1},
      {"no active layer: at the end", nullptr, std::nullopt, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeSession s({pixelLayer("Base"), folderLayer("Folder"), pixelLayer("Inner", idOf("Folder")),
                    pixelLayer("Top")});
    // The constructor has already made "Base" active, so the case without an active layer must
    // clear it explicitly.
    if (c.active)
      s.select({c.active});
    else
      s.session.layerSelection().setActiveLayerID(std::nullopt);
    s.drag({1, 1}, {5, 5});
    const ImageLayer& made = s.made();
    EXPECT_EQ(made.parentID, c.parent);
    EXPECT_EQ(s.session.document()->indexOfLayer(made.id), c.index);
    // The new layer replaces the earlier selection instead of joining it.
    EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), QSet<QUuid>{made.id});
  }
}

TEST(ShapeControllerTest, TransformPreviewsLastWhileTheTransformIsOpen) {
  ShapeSession s;
  s.tools().setShapeCornerRadius(10);
  s.drag({0, 0}, {40, 20});
  // A copy, so it does not depend on the session's own layer while transforms open and close.
  const ImageLayer layer = s.made();
  ASSERT_TRUE(layer.shape);
  EXPECT_TRUE(s.shapes().renderShapeLayer(layer, placement(0, 0, 80, 40)).isNull())
      << "no transform open";
  s.session.transform().setTransformEdit(
      TransformEdit{.layerID = layer.id, .draft = placement(0, 0, 80, 40)});
  // The 40 × 20 rectangle is drawn anew at the size asked for, hence a preview 80 pixels wide.
  const PixelImage preview = s.shapes().renderShapeLayer(layer, placement(0, 0, 80, 40));
  ASSERT_FALSE(preview.isNull());
  EXPECT_EQ(preview.width(), 80);
  EXPECT_EQ(s.shapes().renderShapeLayer(layer, placement(0, 0, 80, 40)), preview);
  // The second, equal request adds no further entry.
  EXPECT_EQ(s.session.transform().shapeTransformPreviewCache.size(), 1);
  // Closing the edit ends the previews: the same request now gives a null image, and no entry is
  // left in the cache.
  s.session.transform().setTransformEdit(std::nullopt);
  EXPECT_TRUE(s.shapes().renderShapeLayer(layer, placement(0, 0, 80, 40)).isNull());
  EXPECT_TRUE(s.session.transform().shapeTransformPreviewCache.isEmpty());
}
