// The gradient tool of a session against a scalar rule: shapes, reversal, fading into the layer,
// clamped opacity, the selection, masks, deep layers, its undo step, and the ways a pending
// gradient ends; the solid fills and clears of a raster committed as one step.
#include "session/paint/GradientController.h"

#include "model/layers/LayerMask.h"
#include "model/pixels/DeepMerge.h"
#include "render/paint/BrushStroke.h"
#include "session/PixelFixtures.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/GradientEdit.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr int W = 40;
constexpr int H = 30;

/// A session on one opaque W × H layer with the gradient tool, red
/// foreground and green background.
struct GradientSession {
  EditorSession session;
  QUuid layerID;

  explicit GradientSession(const ImageLayer& layer) {
    session.setDocument(documentOf({layer}, W, H));
    layerID = layer.id;
    session.layerSelection().setActiveLayerID(layer.id);
    session.layerSelection().setSelectedLayerIDs({layer.id});
    session.toolSettings().setTool(NavigationTool::gradient);
    session.toolSettings().setPaletteColor(false, PaletteColor{1, 0, 0});
    session.toolSettings().setPaletteColor(true, PaletteColor{0, 1, 0});
  }

  GradientController& gradient() { return session.gradient(); }
  const ImageLayer& layer() const { return *session.document()->layer(layerID); }
  QImage pixels() const {
    return layer().asset->image.image().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  }
  void setOptions(GradientSettings::Shape shape, GradientSettings::Style style, bool reversed,
                  double opacity) {
    session.toolSettings().setGradientSettings({shape, style, reversed, opacity});
  }
  void selectRect(const QRectF& rect) {
    CanvasDocument document = *session.document();
    QPainterPath path;
    path.addRect(rect);
    document.selection = DocumentSelection{path, false, 0};
    session.setDocument(document);
  }
  /// A drag from `start` to `end`.
  void drag(QPointF start, QPointF end) {
    gradient().beginGradient(start);
    gradient().moveHandle(true, end, false);
  }
  /// Applies the pending gradient and waits for the commit to end.
  void apply() {
    bool ended = false;
    gradient().commitGradient([&ended] { ended = true; });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
  }
  qsizetype steps() const { return session.history().past().size(); }
  QString lastStepName() const {
    return session.history().past().isEmpty() ? QString() : session.history().past().last().name;
  }
};

/// A W × H layer of one opaque colour.
ImageLayer opaqueLayer(QColor color = Qt::blue) {
  return pixelLayer("Layer", eightBitAsset(W, H, color));
}

/// The gradient rule in doubles: t along the line (or out from the start),
/// straight colours mixed at t, laid over the opaque base at the opacity.
QColor expectedOver(QColor base, std::array<QColor, 2> colors, bool radial, QPointF start,
                    QPointF end, double opacity, QPointF point) {
  const QPointF d = end - start;
  const QPointF p = point - start;
  const double length2 = d.x() * d.x() + d.y() * d.y();
  double t = radial ? std::sqrt((p.x() * p.x() + p.y() * p.y()) / length2)
                    : (p.x() * d.x() + p.y() * d.y()) / length2;
  t = std::clamp(t, 0.0, 1.0);
  const auto mix = [t](double a, double b) { return a + (b - a) * t; };
  const double a = mix(colors[0].alphaF(), colors[1].alphaF()) * std::clamp(opacity, 0.0, 1.0);
  const auto channel = [&](double from, double to, double under) {
    return std::clamp(int(std::lround((mix(from, to) * a + under * (1 - a)) * 255)), 0, 255);
  };
  return QColor(channel(colors[0].redF(), colors[1].redF(), base.redF()),
                channel(colors[0].greenF(), colors[1].greenF(), base.greenF()),
                channel(colors[0].blueF(), colors[1].blueF(), base.blueF()));
}

} // namespace

// Each shape and option lays its colours over an opaque layer by the rule,
// extended past both handles, as one "Gradient" step that undo takes back.
TEST(GradientCommandsTest, GradientsFollowTheScalarRule) {
  using Shape = GradientSettings::Shape;
  using Style = GradientSettings::Style;
  const QColor red(255, 0, 0);
  const QColor green(0, 255, 0);
  const QColor clearRed(255, 0, 0, 0);
  struct Case {
    const char* name;
    Shape shape;
    Style style;
    bool reversed;
    double opacity;
    QPointF start;
    QPointF end;
    std::array<QColor, 2> colors;
  };
  const Case cases[] = {
      {"linear",
       Shape::linear,
       Style::foregroundToBackground,
       false,
       1,
       {8, 10},
       {32, 20},
       {red, green}},
      {"radial",
       Shape::radial,
       Style::foregroundToBackground,
       false,
       1,
       {20, 15},
       {30, 15},
       {red, green}},
      {"reversed",
       Shape::linear,
       Style::foregroundToBackground,
       true,
       1,
       {8, 10},
       {32, 10},
       {green, red}},
      {"fades into the layer",
       Shape::linear,
       Style::foregroundToTransparent,
       false,
       1,
       {5, 5},
       {35, 5},
       {red, clearRed}},
      {"opacity 0.4",
       Shape::radial,
       Style::foregroundToBackground,
       false,
       0.4,
       {0, 0},
       {40, 30},
       {red, green}},
      {"opacity 1.5 draws as 1",
       Shape::linear,
       Style::foregroundToBackground,
       false,
       1.5,
       {8, 10},
       {32, 20},
       {red, green}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GradientSession s(opaqueLayer());
    const ImageLayer original = s.layer();
    s.setOptions(c.shape, c.style, c.reversed, c.opacity);
    s.drag(c.start, c.end);
    s.apply();
    ASSERT_FALSE(s.session.paint().brushError());
    EXPECT_FALSE(s.gradient().gradientEdit());
    EXPECT_FALSE(s.session.busyState().isProjectBusy());
    EXPECT_EQ(s.lastStepName(), QString("Gradient"));
    const QImage after = s.pixels();
    ASSERT_EQ(after.size(), QSize(W, H));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const QColor want = expectedOver(Qt::blue, c.colors, c.shape == Shape::radial, c.start,
                                         c.end, c.opacity, QPointF(x + 0.5, y + 0.5));
        const QColor got = after.pixelColor(x, y);
        ASSERT_NEAR(got.red(), want.red(), 1) << x << "," << y;
        ASSERT_NEAR(got.green(), want.green(), 1) << x << "," << y;
        ASSERT_NEAR(got.blue(), want.blue(), 1) << x << "," << y;
        ASSERT_EQ(got.alpha(), 255) << x << "," << y;
      }
    s.session.undoRedo().undo();
    EXPECT_TRUE(s.layer() == original);
  }
}

// An opacity of −0.2 draws as 0: the layer keeps every pixel.
TEST(GradientCommandsTest, NegativeOpacityLeavesTheLayerAlone) {
  GradientSession s(opaqueLayer());
  const QImage before = s.pixels();
  s.setOptions(GradientSettings::Shape::linear, GradientSettings::Style::foregroundToBackground,
               false, -0.2);
  s.drag({0, 0}, {40, 0});
  s.apply();
  EXPECT_EQ(s.pixels(), before);
}

// Handles under half a pixel apart show no fill and applying drops the
// gradient without a step; half a pixel apart draws.
TEST(GradientCommandsTest, HandlesCloserThanHalfAPixelDrawNothing) {
  struct Case {
    double gap;
    bool draws;
  } const cases[] = {{0, false}, {0.4, false}, {0.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    GradientSession s(opaqueLayer());
    s.drag({10, 10}, {10 + c.gap, 10});
    ASSERT_TRUE(s.gradient().gradientEdit());
    EXPECT_EQ(s.gradient().gradientEdit()->fill.has_value(), c.draws);
    s.apply();
    EXPECT_FALSE(s.gradient().gradientEdit());
    EXPECT_EQ(s.steps(), c.draws ? 1 : 0);
  }
}

// Shift places the dragged handle on the nearest 45° ray around the other
// one, at the pointer's distance.
TEST(GradientCommandsTest, ShiftSnapsTheLineTo45Degrees) {
  const double r = std::hypot(10.0, 1.0);
  const double d = std::hypot(10.0, 9.0) / std::sqrt(2.0);
  struct Case {
    QPointF pointer;
    QPointF snapped;
  } const cases[] = {
      {{10, 1}, {r, 0}},
      {{10, 9}, {d, d}},
      {{-1, -10}, {0, -r}},
      {{-10, 9}, {-d, d}},
      {{-10, -0.5}, {-std::hypot(10.0, 0.5), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pointer.x() << "," << c.pointer.y());
    const QPointF got = GradientController::snappedHandle({0, 0}, c.pointer);
    EXPECT_NEAR(got.x(), c.snapped.x(), 1e-9);
    EXPECT_NEAR(got.y(), c.snapped.y(), 1e-9);
  }
  GradientSession s(opaqueLayer());
  s.drag({20, 15}, {30, 15});
  s.gradient().moveHandle(false, {10, 6}, true);
  const GradientEdit& edit = *s.gradient().gradientEdit();
  const double k = std::hypot(20.0, 9.0) / std::sqrt(2.0);
  EXPECT_NEAR(edit.start.x(), 30 - k, 1e-9);
  EXPECT_NEAR(edit.start.y(), 15 - k, 1e-9);
}

// Pixels outside the selection keep their values; with a selection whose
// clip has no coverage nothing changes at all.
TEST(GradientCommandsTest, TheSelectionClipsTheGradient) {
  GradientSession s(opaqueLayer());
  const QImage before = s.pixels();
  const QRectF selected(10, 5, 15, 12);
  s.selectRect(selected);
  s.drag({0, 0}, {40, 30});
  s.apply();
  EXPECT_EQ(s.lastStepName(), QString("Gradient"));
  const QImage after = s.pixels();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (selected.contains(x + 0.5, y + 0.5))
        EXPECT_NE(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
      else
        ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
    }

  GradientSession empty(opaqueLayer());
  empty.drag({0, 0}, {40, 30});
  empty.gradient().gradientEdit()->raster->selectionClip = SelectionClip{QRect(0, 0, W, H), {}};
  empty.apply();
  EXPECT_EQ(empty.pixels(), before);
}

// On a mask the colours are grey (white or black by the mask paint colour,
// the second the other one) and the step is "Gradient Mask".
TEST(GradientCommandsTest, MasksTakeGreyGradients) {
  ImageLayer layer = opaqueLayer();
  LayerMask mask;
  QImage grey(W, H, QImage::Format_Grayscale8);
  grey.fill(128);
  mask.asset.image = PixelImage(grey);
  mask.asset.thumbnail = mask.asset.image;
  layer.mask = mask;
  GradientSession s(layer);
  s.session.layerSelection().setMaskSelected(true);
  s.session.toolSettings().setMaskPaintWhite(true);
  s.setOptions(GradientSettings::Shape::linear, GradientSettings::Style::foregroundToBackground,
               false, 1);
  const std::array<QColor, 2> colors = s.gradient().gradientColors(true);
  EXPECT_EQ(colors[0], QColor::fromRgbF(1, 1, 1, 1));
  EXPECT_EQ(colors[1], QColor::fromRgbF(0, 0, 0, 1));
  const QImage pixelsBefore = s.pixels();
  s.drag({0, 0}, {40, 0});
  s.apply();
  EXPECT_EQ(s.lastStepName(), QString("Gradient Mask"));
  const QImage painted =
      s.layer().mask->asset.image.image().convertToFormat(QImage::Format_Grayscale8);
  for (int x = 0; x < W; ++x) {
    const double t = (x + 0.5) / W;
    ASSERT_NEAR(qGray(painted.pixel(x, 12)), (1 - t) * 255, 1) << x;
  }
  EXPECT_EQ(s.pixels(), pixelsBefore);
}

// A 16-bit layer, and a half-float one with values above 1, stay deep,
// their deep pixels drawn by the same rule at their own precision.
TEST(GradientCommandsTest, DeepLayersStayDeep) {
  struct Case {
    QImage::Format format;
    float blue;
  } const cases[] = {{QImage::Format_RGBA64_Premultiplied, 1},
                     {QImage::Format_RGBA16FPx4_Premultiplied, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    QImage wideBase(W, H, QImage::Format_RGBA32FPx4_Premultiplied);
    for (int y = 0; y < H; ++y) {
      auto* row = reinterpret_cast<float*>(wideBase.scanLine(y));
      for (int x = 0; x < W; ++x) {
        row[4 * x] = row[4 * x + 1] = 0;
        row[4 * x + 2] = c.blue;
        row[4 * x + 3] = 1;
      }
    }
    const QImage deep = wideBase.convertToFormat(c.format);
    GradientSession s(pixelLayer("Deep", ImportedImage::fromDeepImage(deep, "Deep")));
    s.setOptions(GradientSettings::Shape::linear, GradientSettings::Style::foregroundToBackground,
                 false, 0.5);
    s.drag({0, 0}, {W, 0});
    s.apply();
    const ImportedImage& asset = *s.layer().asset;
    ASSERT_TRUE(asset.deep);
    const std::optional<PixelImage> merged =
        mergeEditIntoDeep(asset.image, asset.raster.get(), asset.deep);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->image().format(), c.format);
    const QImage wide = merged->image().convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied);
    const auto* row = reinterpret_cast<const float*>(wide.constScanLine(7));
    const double tolerance = c.blue > 1 ? 2e-3 : 1e-4;
    for (int x = 0; x < W; ++x) {
      const double t = (x + 0.5) / W;
      ASSERT_NEAR(row[4 * x], 0.5 * (1 - t), tolerance) << x;
      ASSERT_NEAR(row[4 * x + 1], 0.5 * t, tolerance) << x;
      ASSERT_NEAR(row[4 * x + 2], 0.5 * c.blue, tolerance * c.blue) << x;
      ASSERT_NEAR(row[4 * x + 3], 1, tolerance) << x;
    }
  }
}

// A pending gradient follows every change of the colours and options
// without a new drag, and is drawn only when asked.
TEST(GradientCommandsTest, ColourChangesRecolourThePendingGradient) {
  GradientSession s(opaqueLayer());
  s.drag({0, 0}, {40, 0});
  const GradientEdit& edit = *s.gradient().gradientEdit();
  ASSERT_TRUE(edit.fill);
  EXPECT_EQ(edit.fill->colors[0], QColor::fromRgbF(1, 0, 0, 1));
  EXPECT_FALSE(edit.filled);
  s.session.toolSettings().setPaletteColor(false, PaletteColor{0, 0, 1});
  EXPECT_EQ(edit.fill->colors[0], QColor::fromRgbF(0, 0, 1, 1));
  s.gradient().renderPendingGradient();
  EXPECT_EQ(edit.filled, edit.fill);
  EXPECT_FALSE(edit.raster->tiles.empty());
  s.setOptions(GradientSettings::Shape::radial, GradientSettings::Style::foregroundToBackground,
               false, 1);
  EXPECT_EQ(edit.fill->shape, GradientSettings::Shape::radial);
  EXPECT_TRUE(edit.needsRender());
  // The refresh runs on a later turn of the event loop.
  EXPECT_TRUE(waitUntil([&] { return !edit.needsRender(); }));
}

// The ways a pending gradient ends without a step: undo discards it and
// leaves the history alone, a layer moved during the commit leaves no
// step and no busy flag, and a failed render reports and changes nothing.
TEST(GradientCommandsTest, AbandonedGradientsLeaveNoStep) {
  {
    SCOPED_TRACE("undo while pending");
    GradientSession s(opaqueLayer());
    s.drag({0, 0}, {10, 10});
    s.session.undoRedo().undo();
    EXPECT_FALSE(s.gradient().gradientEdit());
    EXPECT_EQ(s.steps(), 0);
  }
  {
    SCOPED_TRACE("layer moved during the commit");
    GradientSession s(opaqueLayer());
    s.drag({0, 0}, {10, 10});
    bool ended = false;
    s.gradient().commitGradient([&ended] { ended = true; });
    EXPECT_TRUE(s.session.busyState().isProjectBusy());
    CanvasDocument moved = *s.session.document();
    moved.layers.edit(0).transform.origin += QPointF(3, 0);
    s.session.setDocument(moved);
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(s.steps(), 0);
    EXPECT_FALSE(s.session.busyState().isProjectBusy());
    EXPECT_FALSE(s.gradient().gradientEdit());
    EXPECT_TRUE(s.layer() == moved.layers[0]);
  }
  {
    SCOPED_TRACE("failed render");
    GradientSession s(opaqueLayer());
    const ImageLayer original = s.layer();
    s.drag({0, 0}, {10, 10});
    s.gradient().gradientEdit()->raster->pixelLimit = 1;
    s.apply();
    EXPECT_TRUE(s.session.paint().brushError());
    EXPECT_FALSE(s.gradient().gradientEdit());
    EXPECT_EQ(s.steps(), 0);
    EXPECT_FALSE(s.session.busyState().isProjectBusy());
    EXPECT_TRUE(s.layer() == original);
  }
}

// A second commit asked for while one runs waits for its end; a new drag
// on the same target reuses the raster, on another target replaces it.
TEST(GradientCommandsTest, CommitsAndRestartsFollowTheirTarget) {
  GradientSession s(opaqueLayer());
  s.drag({0, 0}, {10, 10});
  const std::shared_ptr<BrushStroke> raster = s.gradient().gradientEdit()->raster;
  s.gradient().beginGradient({5, 5});
  EXPECT_EQ(s.gradient().gradientEdit()->raster, raster);
  EXPECT_EQ(s.gradient().gradientEdit()->end, QPointF(5, 5));
  s.gradient().moveHandle(true, {30, 5}, false);
  bool first = false;
  bool second = false;
  s.gradient().commitGradient([&] { first = true; });
  s.gradient().commitGradient([&] {
    second = true;
    EXPECT_TRUE(first);
  });
  EXPECT_FALSE(second);
  ASSERT_TRUE(waitUntil([&] { return second; }));
  EXPECT_EQ(s.steps(), 1);
}

// The solid fills: a colour fill and a clear of the selected part of a
// layer, and a white fill of a mask, each committed as one step.
TEST(GradientCommandsTest, FillsAndClearsCommitThroughTheRaster) {
  struct Case {
    const char* name;
    bool mask;
    std::function<void(BrushStroke&)> paint;
    QColor inside;
  } const cases[] = {
      {"fill", false, [](BrushStroke& r) { r.fillColor(false, QColor(0, 255, 0)); },
       QColor(0, 255, 0)},
      {"clear", false, [](BrushStroke& r) { r.clearPixels(true); }, QColor(0, 0, 0, 0)},
      {"mask fill", true, [](BrushStroke& r) { r.fillColor(false, QColor(255, 255, 255)); },
       QColor(255, 255, 255)},
  };
  const QRectF selected(10, 5, 15, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer layer = opaqueLayer();
    LayerMask mask;
    mask.asset.image = filledImage(W, H, QColor(0, 0, 0), QImage::Format_Grayscale8);
    mask.asset.thumbnail = mask.asset.image;
    layer.mask = mask;
    GradientSession s(layer);
    s.selectRect(selected);
    s.session.layerSelection().setMaskSelected(c.mask);
    ASSERT_EQ(s.session.layerSelection().isMaskSelected(), c.mask);
    std::shared_ptr<BrushStroke> raster =
        s.session.paint().makeBrushStroke(s.layer(), BrushSettings{}, true);
    c.paint(*raster);
    ASSERT_FALSE(raster->tiles.empty());
    bool ended = false;
    s.session.paint().commitStroke(*raster, "Fill", {}, [&](std::optional<QString> error) {
      EXPECT_FALSE(error);
      ended = true;
    });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(s.lastStepName(), QString("Fill"));
    const QImage after = c.mask ? s.layer().mask->asset.image.image().convertToFormat(
                                      QImage::Format_RGBA8888_Premultiplied)
                                : s.pixels();
    const QColor outside = c.mask ? QColor(0, 0, 0) : QColor(Qt::blue);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const QColor want = selected.contains(x + 0.5, y + 0.5) ? c.inside : outside;
        ASSERT_EQ(after.pixelColor(x, y).rgba(), want.rgba()) << x << "," << y;
      }
  }

  // A layer whose pixels lie wholly outside the selection paints no tile.
  ImageLayer small = pixelLayer("Small", eightBitAsset(8, 8));
  GradientSession s(small);
  s.selectRect(QRectF(20, 20, 10, 5));
  std::shared_ptr<BrushStroke> raster =
      s.session.paint().makeBrushStroke(s.layer(), BrushSettings{}, true);
  raster->clearPixels(true);
  EXPECT_TRUE(raster->tiles.empty());
}
