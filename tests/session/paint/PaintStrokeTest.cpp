// The painting commands of a session: strokes of every dab tool on small layers against a scalar
// rule, their undo, the paint target's refusals, smoothing, and the release that comes while the
// project is busy.
#include "session/paint/PaintController.h"

#include "model/adjustments/LayerAdjustment.h"
#include "model/layers/LayerMask.h"
#include "model/pixels/DeepMerge.h"
#include "render/paint/BrushStroke.h"
#include "render/paint/CloneSources.h"
#include "session/PixelFixtures.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <cmath>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// Distance from `p` to the segment a–b.
double segmentDistance(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double length2 = ab.x() * ab.x() + ab.y() * ab.y();
  const double t =
      length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
  const QPointF q = a + ab * t;
  return std::hypot(p.x() - q.x(), p.y() - q.y());
}

/// A session on one layer (`layer`, active and selected alone) with `tool`.
struct PaintSession {
  EditorSession session;
  QUuid layerID;

  explicit PaintSession(const ImageLayer& layer, int width = 60, int height = 40,
                        NavigationTool tool = NavigationTool::brush) {
    session.setDocument(documentOf({layer}, width, height));
    layerID = layer.id;
    session.layerSelection().setActiveLayerID(layer.id);
    session.layerSelection().setSelectedLayerIDs({layer.id});
    session.toolSettings().setTool(tool);
    BrushSettings brush = session.toolSettings().brushSettings();
    brush.diameter = 8;
    brush.hardness = 1;
    brush.opacity = 1;
    brush.red = brush.green = brush.blue = 0;
    session.toolSettings().setBrushSettings(brush);
  }

  PaintController& paint() { return session.paint(); }
  const ImageLayer& layer() const { return *session.document()->layer(layerID); }
  QImage pixels() const { return layer().asset->image.image(); }
  QImage mask() const { return layer().mask->asset.image.image(); }

  /// Presses at `from`, drags to `to` in small steps and releases.
  void stroke(QPointF from, QPointF to) {
    paint().beginStroke(from, std::nullopt);
    for (int i = 1; i <= 10; ++i)
      paint().continueStroke(from + (to - from) * (i / 10.0), std::nullopt);
    paint().continueStroke(to, std::nullopt);
    EXPECT_TRUE(paint().endStroke());
  }

  QString lastStepName() const {
    return session.history().past().isEmpty() ? QString() : session.history().past().last().name;
  }
};

/// Exactly the same pixels (format converted to premultiplied RGBA8 first).
bool samePixels(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  return x == y;
}

ImportedImage greyMaskAsset(int w, int h, int grey) {
  QImage image(w, h, QImage::Format_Grayscale8);
  image.fill(QColor(grey, grey, grey));
  ImportedImage asset;
  asset.image = PixelImage(image);
  asset.thumbnail = asset.image;
  asset.name = "Mask";
  return asset;
}

/// An enabled, linked mask following its layer.
LayerMask maskOf(ImportedImage asset) {
  LayerMask mask;
  mask.asset = std::move(asset);
  return mask;
}

/// A 60 × 40 layer whose left half is red and right half blue.
ImportedImage halvesAsset() {
  QImage image(60, 40, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::blue);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x)
      image.setPixelColor(x, y, Qt::red);
  ImportedImage asset;
  asset.image = PixelImage(image);
  asset.thumbnail = asset.image;
  asset.name = "Halves";
  return asset;
}

} // namespace

// Each dab tool paints a hard 8-px line from (20, 20) to (40, 20) on a 60 ×
// 40 layer: pixels well inside the line take the tool's value, pixels well
// outside keep theirs, the step carries the tool's name, and undo brings
// back the pixels bit for bit.
TEST(PaintStrokeTest, StrokesPaintByTheScalarRuleAndUndoBitForBit) {
  struct Case {
    const char* name;
    NavigationTool tool;
    BrushToolMode mode;
    /// Mask grey before, or none for a pixel stroke.
    std::optional<int> maskGrey;
    bool maskWhite;
    /// The value inside the line: a colour for pixels, a grey for a mask.
    QColor inside;
    const char* step;
  };
  const Case cases[] = {
      {"brush",
       NavigationTool::brush,
       BrushToolMode::paint,
       {},
       false,
       QColor(0, 0, 0),
       "Brush Stroke"},
      {"eraser",
       NavigationTool::brush,
       BrushToolMode::erase,
       {},
       false,
       QColor(0, 0, 0, 0),
       "Erase"},
      {"mask white", NavigationTool::brush, BrushToolMode::paint, 0, true, QColor(255, 255, 255),
       "Paint Mask"},
      {"mask black", NavigationTool::brush, BrushToolMode::paint, 255, false, QColor(0, 0, 0),
       "Paint Mask"},
      {"eraser on a mask paints", NavigationTool::brush, BrushToolMode::erase, 0, true,
       QColor(255, 255, 255), "Paint Mask"},
      // Alt-click at (5, 20), stroke from (40, 20): copies from 35 px to the left (red).
      {"clone",
       NavigationTool::cloneStamp,
       BrushToolMode::paint,
       {},
       false,
       QColor(Qt::red),
       "Clone Stamp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer layer = pixelLayer("Paint", c.tool == NavigationTool::cloneStamp
                                               ? halvesAsset()
                                               : eightBitAsset(60, 40, Qt::white));
    if (c.maskGrey)
      layer.mask = maskOf(greyMaskAsset(60, 40, *c.maskGrey));
    PaintSession s(layer, 60, 40, c.tool);
    s.session.toolSettings().setBrushMode(c.mode);
    s.session.toolSettings().setMaskPaintWhite(c.maskWhite);
    s.session.layerSelection().setMaskSelected(c.maskGrey.has_value());
    const QImage before = c.maskGrey ? s.mask() : s.pixels();
    QPointF from(20, 20), to(40, 20);
    if (c.tool == NavigationTool::cloneStamp) {
      s.paint().setCloneSource({5, 20});
      from = {40, 20};
      to = {50, 20};
    }
    s.stroke(from, to);
    ASSERT_FALSE(s.paint().brushError()) << s.paint().brushError()->toStdString();
    EXPECT_FALSE(s.paint().brushStroke);
    EXPECT_EQ(s.lastStepName(), QString(c.step));
    const QImage after = c.maskGrey ? s.mask() : s.pixels();
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) {
        const double d = segmentDistance(QPointF(x + 0.5, y + 0.5), from, to);
        if (d <= 3) {
          if (c.maskGrey)
            ASSERT_EQ(qGray(after.pixel(x, y)), c.inside.red()) << x << "," << y;
          else
            ASSERT_EQ(after.pixelColor(x, y), c.inside) << x << "," << y;
        } else if (d >= 5) {
          ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
        }
      }
    s.session.undoRedo().undo();
    EXPECT_TRUE(samePixels(c.maskGrey ? s.mask() : s.pixels(), before));
  }
}

// A folder's or an adjustment layer's mask is shown stretched over the layer
// itself, never by a placement of its own. A stroke on it paints where the
// mask shows: its pixels stay the mask's size and in the layer's place, and
// a stroke running past its edge paints up to the edge, not a larger mask
// placed apart that the canvas would stretch over the layer.
TEST(PaintStrokeTest, AFoldersOrAnAdjustmentLayersMaskIsPaintedWhereItShows) {
  struct Case {
    const char* name;
    bool folder;
    /// The mask carries a placement of its own, 5 pixels to the right.
    bool placedApart;
  };
  const Case cases[] = {{"a folder", true, false},
                        {"an adjustment layer", false, false},
                        {"a folder whose mask is placed apart", true, true},
                        {"an adjustment layer whose mask is placed apart", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Over the left half of a 60 × 40 canvas.
    ImageLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = QString::fromUtf8(c.name);
    layer.transform.origin = {0, 0};
    layer.transform.size = {30, 40};
    if (c.folder) {
      layer.isGroup = true;
    } else {
      LayerAdjustment adjustment;
      adjustment.kind = AdjustmentKind::invert;
      layer.adjustment = adjustment;
    }
    layer.mask = maskOf(greyMaskAsset(30, 40, 0));
    if (c.placedApart) {
      LayerTransform apart = layer.transform;
      apart.origin += QPointF(5, 0);
      layer.mask->placement = apart;
    }
    PaintSession s(layer, 60, 40);
    s.session.toolSettings().setMaskPaintWhite(true);
    s.session.layerSelection().setMaskSelected(true);
    const QPointF from(10, 20), to(50, 20);
    s.stroke(from, to);
    ASSERT_FALSE(s.paint().brushError()) << s.paint().brushError()->toStdString();
    const QImage after = s.mask();
    ASSERT_EQ(after.size(), QSize(30, 40));
    if (const std::optional<LayerTransform>& placed = s.layer().mask->placement)
      EXPECT_TRUE(placed->isSamePlacement(layer.transform));
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 30; ++x) {
        const double d = segmentDistance(QPointF(x + 0.5, y + 0.5), from, to);
        if (d <= 3)
          ASSERT_EQ(qGray(after.pixel(x, y)), 255) << x << "," << y;
        else if (d >= 5)
          ASSERT_EQ(qGray(after.pixel(x, y)), 0) << x << "," << y;
      }
  }
}

// A stroke on a 16-bit or half-float layer commits deep pixels: every pixel
// it did not touch keeps its exact deep value, and undo gives back the
// layer as it was.
TEST(PaintStrokeTest, DeepLayersStayDeep) {
  for (const QImage::Format format :
       {QImage::Format_RGBA64_Premultiplied, QImage::Format_RGBA16FPx4_Premultiplied}) {
    SCOPED_TRACE(format);
    QImage deep(60, 40, format);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x)
        deep.setPixelColor(
            x, y, QColor::fromRgba64(quint16(1001 + 997 * x), quint16(513 * y), 777, 65535));
    ImageLayer layer = pixelLayer("Deep", ImportedImage::fromDeepImage(deep, "Deep"));
    PaintSession s(layer);
    const ImageLayer original = s.layer();
    s.stroke({20, 20}, {40, 20});
    ASSERT_FALSE(s.paint().brushError());
    const ImportedImage& asset = *s.layer().asset;
    ASSERT_TRUE(asset.deep);
    const std::optional<PixelImage> merged =
        mergeEditIntoDeep(asset.image, asset.raster.get(), asset.deep);
    ASSERT_TRUE(merged);
    const QImage now = merged->image().convertToFormat(QImage::Format_RGBA64_Premultiplied);
    const QImage was = deep.convertToFormat(QImage::Format_RGBA64_Premultiplied);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 60; ++x) {
        if (segmentDistance(QPointF(x + 0.5, y + 0.5), {20, 20}, {40, 20}) < 5)
          continue;
        ASSERT_EQ(now.pixelColor(x, y).rgba64(), was.pixelColor(x, y).rgba64()) << x << "," << y;
      }
    }
    EXPECT_EQ(qAlpha(asset.image.image().pixel(30, 20)), 255);
    EXPECT_EQ(qRed(asset.image.image().pixel(30, 20)), 0);
    s.session.undoRedo().undo();
    EXPECT_TRUE(s.layer() == original);
  }
}

// Every refusal of the paint target names its reason.
TEST(PaintStrokeTest, RefusalsNameTheirReason) {
  struct Case {
    const char* name;
    std::function<void(CanvasDocument&, EditorSession&, ImageLayer&)> setUp;
    const char* message;
  };
  const Case cases[] = {
      {"two layers selected",
       [](CanvasDocument& d, EditorSession& s, ImageLayer&) {
         s.layerSelection().setSelectedLayerIDs({d.layers[0].id, d.layers[1].id});
       },
       "Several layers are selected. Select just one to paint on it."},
      {"a folder",
       [](CanvasDocument& d, EditorSession&, ImageLayer& l) {
         l.isGroup = true;
         d.layers.edit(1) = l;
       },
       "“Target” is a folder, which has no pixels of its own. Paint on a layer inside it, or on "
       "the folder’s mask."},
      {"inside a hidden folder",
       [](CanvasDocument& d, EditorSession&, ImageLayer& l) {
         d.layers.edit(0).isGroup = true;
         d.layers.edit(0).isVisible = false;
         l.parentID = d.layers[0].id;
         d.layers.edit(1) = l;
       },
       "“Target” is hidden, or inside a hidden folder. Show it to paint on it."},
      {"mask turned off",
       [](CanvasDocument& d, EditorSession& s, ImageLayer& l) {
         l.mask = maskOf(greyMaskAsset(10, 10, 255));
         l.mask->isEnabled = false;
         d.layers.edit(1) = l;
         s.layerSelection().setMaskSelected(true);
       },
       "The layer mask is turned off. Shift-click its thumbnail to turn it on, then paint."},
      {"an adjustment layer",
       [](CanvasDocument& d, EditorSession&, ImageLayer& l) {
         l.adjustment = LayerAdjustment{};
         d.layers.edit(1) = l;
       },
       "“Target” is an adjustment layer, with no pixels to paint. Paint on its mask instead."},
      {"an empty selection",
       [](CanvasDocument& d, EditorSession&, ImageLayer&) { d.selection = DocumentSelection{}; },
       "Nothing is selected, so there’s nowhere to paint. Choose Select › Deselect (Ctrl+D) to "
       "paint anywhere."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer other = pixelLayer("Other", eightBitAsset(10, 10));
    ImageLayer target = pixelLayer("Target", eightBitAsset(10, 10));
    PaintSession s(target);
    CanvasDocument document = documentOf({other, target});
    s.session.setDocument(document);
    s.session.layerSelection().setActiveLayerID(target.id);
    c.setUp(document, s.session, target);
    s.session.setDocument(document);
    const LayerList before = s.session.document()->layers;
    s.paint().beginStroke({5, 5}, std::nullopt);
    EXPECT_FALSE(s.paint().brushStroke);
    ASSERT_TRUE(s.paint().brushError());
    EXPECT_EQ(*s.paint().brushError(), QString(c.message));
    EXPECT_FALSE(s.paint().canPaint());
  }
}

// The clone stamp copies from its source relative to where each stroke
// starts: aligned strokes keep the first stroke's offset, unaligned ones
// start at the source again; a new source forgets the offset; offsets are
// whole pixels; without a source the stroke is refused.
TEST(PaintStrokeTest, CloneOffsets) {
  struct Case {
    const char* name;
    bool aligned;
    QPointF source;
    QPointF firstStart;
    QPointF secondStart;
    QSizeF secondOffset;
  };
  const Case cases[] = {
      {"aligned", true, {100, 100}, {300, 120}, {500, 500}, {-200, -20}},
      {"not aligned", false, {100, 100}, {300, 120}, {500, 500}, {-400, -400}},
      {"fractional", false, {100.4, 100.6}, {300, 120}, {300.2, 120.3}, {-200, -20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintSession s(pixelLayer("Pixels", eightBitAsset(600, 600)), 600, 600,
                   NavigationTool::cloneStamp);
    s.session.toolSettings().setCloneSettings(CloneSettings{c.aligned, false});
    s.paint().beginStroke(c.firstStart, std::nullopt);
    EXPECT_EQ(*s.paint().brushError(),
              QString("Alt-click where Clone Stamp should copy from first."));
    s.paint().setBrushError(std::nullopt);
    s.paint().setCloneSource(c.source);
    EXPECT_EQ(s.paint().cloneSamplePoint({1, 1}), c.source);
    s.stroke(c.firstStart, c.firstStart + QPointF(5, 0));
    EXPECT_EQ(s.paint().cloneOffsetFor(c.secondStart), c.secondOffset);
    s.paint().setCloneSource({10, 10});
    EXPECT_EQ(s.paint().cloneOffsetFor({20, 30}), QSizeF(-10, -20));
  }
}

// With all layers sampled, cloning onto an empty layer copies what is
// visible; with the layer alone it copies nothing.
TEST(PaintStrokeTest, AllLayersCloneCopiesTheComposite) {
  for (const bool allLayers : {true, false}) {
    SCOPED_TRACE(allLayers);
    ImageLayer below = pixelLayer("Below", halvesAsset());
    ImageLayer empty = pixelLayer("Empty", eightBitAsset(60, 40, Qt::transparent));
    PaintSession s(empty, 60, 40, NavigationTool::cloneStamp);
    s.session.setDocument(documentOf({below, empty}, 60, 40));
    s.session.toolSettings().setCloneSettings(CloneSettings{true, allLayers});
    s.paint().setCloneSource({5, 20});
    s.stroke({40, 20}, {50, 20});
    ASSERT_FALSE(s.paint().brushError());
    const QColor painted = s.pixels().pixelColor(45, 20);
    EXPECT_EQ(painted, allLayers ? QColor(Qt::red) : QColor(0, 0, 0, 0));
  }
}

// Nothing outside a selection changes, whichever tool paints across it.
TEST(PaintStrokeTest, NothingChangesOutsideTheSelection) {
  for (const NavigationTool tool : {NavigationTool::brush, NavigationTool::cloneStamp,
                                    NavigationTool::blur, NavigationTool::spotHealing}) {
    SCOPED_TRACE(int(tool));
    PaintSession s(pixelLayer("Halves", halvesAsset()), 60, 40, tool);
    s.session.toolSettings().setBlurMode(BlurToolMode::blur);
    CanvasDocument document = *s.session.document();
    QPainterPath path;
    path.addRect(QRectF(20, 10, 20, 20));
    document.selection = DocumentSelection{path, false, 0};
    s.session.setDocument(document);
    s.paint().setCloneSource({5, 20});
    const QImage before = s.pixels();
    s.stroke({10, 20}, {50, 20});
    ASSERT_FALSE(s.paint().brushError());
    ASSERT_EQ(s.session.history().past().size(), 1);
    const QImage after = s.pixels();
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 60; ++x) {
        if (QRectF(20, 10, 20, 20).contains(x + 0.5, y + 0.5))
          continue;
        ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
      }
    }
  }
}

// A blur stroke softens an edge where it passes and leaves pixels away
// from it alone; on a mask near its edge a white mask stays white.
TEST(PaintStrokeTest, BlurSoftensWhereItPasses) {
  PaintSession s(pixelLayer("Halves", halvesAsset()), 60, 40, NavigationTool::blur);
  s.session.toolSettings().setBlurMode(BlurToolMode::blur);
  const QImage before = s.pixels();
  s.stroke({30, 5}, {30, 35});
  EXPECT_EQ(s.lastStepName(), QString("Blur"));
  const QColor edge = s.pixels().pixelColor(29, 20);
  EXPECT_GT(edge.blue(), 20);
  EXPECT_GT(edge.red(), 20);
  EXPECT_EQ(s.pixels().pixel(5, 20), before.pixel(5, 20));
  EXPECT_EQ(s.pixels().pixel(55, 20), before.pixel(55, 20));

  ImageLayer masked = pixelLayer("Masked", eightBitAsset(60, 40));
  masked.mask = maskOf(greyMaskAsset(60, 40, 255));
  PaintSession m(masked, 60, 40, NavigationTool::blur);
  m.session.toolSettings().setBlurMode(BlurToolMode::blur);
  m.session.layerSelection().setMaskSelected(true);
  m.stroke({2, 2}, {2, 38});
  EXPECT_EQ(m.lastStepName(), QString("Paint Mask"));
  for (int y = 0; y < 40; ++y)
    ASSERT_EQ(qGray(m.mask().pixel(0, y)), 255) << y;
}

// The blur radius is clamped to 0.5 … 50 document pixels and never passes
// half the layer's longer side; large layers blur at a reduced size.
TEST(PaintStrokeTest, BlurLayout) {
  struct Case {
    double radius;
    int w, h;
    double expectedRadius;
  };
  const Case cases[] = {{100, 400, 400, 50}, {0.1, 400, 400, 0.5}, {40, 30, 10, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    BrushSettings brush;
    brush.diameter = 10;
    const BrushStroke stroke(pixelLayer("L", eightBitAsset(c.w, c.h)), false, brush, false, false,
                             c.w, c.h);
    EXPECT_DOUBLE_EQ(blurLayout(stroke, c.radius, c.w, c.h).radius, c.expectedRadius);
  }
}

// Spot healing hands the kernel the painted box grown by 3.2 × (its side +
// 32) on every side, cut to the raster.
TEST(PaintStrokeTest, HealingAreaGrowsAroundThePaint) {
  struct Case {
    const char* name;
    QRectF blemish;
    QRect expected;
  };
  // A 20 × 20 blemish grows by (20 + 32) × 3.2 = 166.4 px on each side.
  const Case cases[] = {
      {"middle", QRectF(490, 490, 20, 20),
       QRectF(490 - 166.4, 490 - 166.4, 20 + 332.8, 20 + 332.8).toAlignedRect()},
      {"corner", QRectF(0, 0, 20, 20), QRect(0, 0, 187, 187)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrushSettings brush;
    brush.diameter = 20;
    brush.hardness = 1;
    brush.healing = true;
    BrushStroke stroke(pixelLayer("L", eightBitAsset(1000, 1000)), false, brush, false, false, 1000,
                       1000);
    stroke.pixelLimit = 1'000'000'000;
    // A square of paint: fill the coverage of the tiles it touches.
    stroke.addPoint(c.blemish.center(), 1);
    stroke.finishPath();
    for (auto& [key, plane] : stroke.coverage) {
      const QRect rect = stroke.tiles.at(key).rect;
      std::fill(plane.begin(), plane.end(), 0);
      const QRect inside = c.blemish.toAlignedRect() & rect;
      for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
          plane[std::size_t(y - rect.top()) * rect.width() + std::size_t(x - rect.left())] = 255;
    }
    EXPECT_EQ(stroke.healingArea(), c.expected);
  }
}

// Each healing mode fills a dark spot on an even grey layer with grey, as
// one "Spot Healing" step; spot healing never starts on a mask.
TEST(PaintStrokeTest, SpotHealingFillsFromTheSurroundings) {
  for (const SpotHealingMode mode : {SpotHealingMode::contentAware, SpotHealingMode::createTexture,
                                     SpotHealingMode::proximityMatch}) {
    SCOPED_TRACE(int(mode));
    ImportedImage asset = eightBitAsset(80, 80, QColor(128, 128, 128));
    QImage image = asset.image.image();
    for (int y = 38; y < 42; ++y)
      for (int x = 38; x < 42; ++x)
        image.setPixelColor(x, y, Qt::black);
    asset.image = PixelImage(image);
    PaintSession s(pixelLayer("Grey", asset), 80, 80, NavigationTool::spotHealing);
    s.session.toolSettings().setSpotHealingMode(mode);
    s.stroke({40, 40}, {40.5, 40});
    ASSERT_FALSE(s.paint().brushError());
    EXPECT_EQ(s.lastStepName(), QString("Spot Healing"));
    const QColor healed = s.pixels().pixelColor(40, 40);
    EXPECT_NEAR(healed.red(), 128, 24);
    EXPECT_EQ(s.pixels().pixel(5, 5), image.pixel(5, 5));
  }
  ImageLayer masked = pixelLayer("Masked", eightBitAsset(20, 20));
  masked.mask = maskOf(greyMaskAsset(20, 20, 255));
  PaintSession m(masked, 20, 20, NavigationTool::spotHealing);
  m.session.layerSelection().setMaskSelected(true);
  m.paint().beginStroke({5, 5}, std::nullopt);
  EXPECT_FALSE(m.paint().brushStroke);
  EXPECT_FALSE(m.paint().brushError());
}

// Smoothing 20 at zoom 2 holds the line 10 document pixels behind the
// pointer; the release draws it on to the pointer.
TEST(PaintStrokeTest, SmoothingTrailsThePointer) {
  PaintSession s(pixelLayer("Pixels", eightBitAsset(100, 40, Qt::white)), 100, 40);
  BrushSettings brush = s.session.toolSettings().brushSettings();
  brush.smoothing = 20;
  s.session.toolSettings().setBrushSettings(brush);
  s.session.viewport().setZoom(2);
  ASSERT_DOUBLE_EQ(s.session.viewport().viewport().zoom, 2);
  PaintController& paint = s.paint();
  paint.beginStroke({10, 20}, std::nullopt);
  paint.continueStroke({19, 20}, std::nullopt);
  EXPECT_EQ(paint.brushAnchor, QPointF(10, 20));
  paint.continueStroke({50, 20}, std::nullopt);
  EXPECT_EQ(paint.brushAnchor, QPointF(40, 20));
  EXPECT_EQ(paint.lastBrushPoint->point, QPointF(40, 20));
  paint.continueStroke({80, 20}, std::nullopt);
  EXPECT_TRUE(paint.endStroke());
  EXPECT_EQ(s.pixels().pixelColor(79, 20), QColor(Qt::black));
}

// A release while the project is busy leaves the stroke open and blocks
// edits; once the project is free the stroke is committed and editing goes on.
TEST(PaintStrokeTest, AReleaseWhileBusyEndsTheStrokeOnceFree) {
  PaintSession s(pixelLayer("Pixels", eightBitAsset(60, 40, Qt::white)));
  PaintController& paint = s.paint();
  paint.beginStroke({20, 20}, std::nullopt);
  paint.continueStroke({40, 20}, std::nullopt);
  s.session.busyState().setProjectBusy(true);
  EXPECT_FALSE(paint.endStroke());
  EXPECT_TRUE(paint.brushStroke);
  EXPECT_TRUE(s.session.history().past().isEmpty());
  s.session.busyState().setProjectBusy(false);
  EXPECT_FALSE(paint.brushStroke);
  EXPECT_EQ(s.lastStepName(), QString("Brush Stroke"));
  EXPECT_TRUE(s.session.canBeginEdit());
  EXPECT_EQ(s.pixels().pixelColor(30, 20), QColor(Qt::black));
}

// Shift-click lines start where the last stroke on the same layer and
// target ended, never after a switch between mask and pixels; a click
// without a drag paints one dab.
TEST(PaintStrokeTest, ShiftClickLinesAndSingleDabs) {
  ImageLayer layer = pixelLayer("Pixels", eightBitAsset(60, 40, Qt::white));
  layer.mask = maskOf(greyMaskAsset(60, 40, 255));
  PaintSession s(layer);
  PaintController& paint = s.paint();
  EXPECT_FALSE(paint.straightLineStart());
  paint.beginStroke({10, 10}, std::nullopt);
  EXPECT_TRUE(paint.endStroke());
  EXPECT_EQ(s.pixels().pixelColor(10, 10), QColor(Qt::black));
  EXPECT_EQ(s.pixels().pixelColor(20, 10), QColor(Qt::white));
  EXPECT_EQ(paint.straightLineStart(), QPointF(10, 10));
  s.session.layerSelection().setMaskSelected(true);
  EXPECT_FALSE(paint.straightLineStart());
}

// A raster committed on the shared worker becomes one named step while the
// project is busy; a layer repainted meanwhile is left alone, and the busy
// flag is cleared either way.
TEST(PaintStrokeTest, AsynchronousCommitsHoldTheProjectBusy) {
  for (const bool repaintMeanwhile : {false, true}) {
    SCOPED_TRACE(repaintMeanwhile);
    PaintSession s(pixelLayer("Pixels", eightBitAsset(60, 40, Qt::white)));
    PaintController& paint = s.paint();
    std::shared_ptr<BrushStroke> stroke =
        paint.makeBrushStroke(s.layer(), s.session.toolSettings().brushSettings(), true);
    stroke->addPoint({30, 20}, 1);
    stroke->finishPath();
    std::optional<std::optional<QString>> finished;
    paint.commitStroke(*stroke, "Fill", {},
                       [&](std::optional<QString> error) { finished = std::move(error); });
    EXPECT_TRUE(s.session.busyState().isProjectBusy());
    if (repaintMeanwhile) {
      CanvasDocument document = *s.session.document();
      document.layers.edit(0).asset = eightBitAsset(60, 40, Qt::green);
      s.session.setDocument(document);
    }
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(finished->has_value());
    EXPECT_FALSE(s.session.busyState().isProjectBusy());
    if (repaintMeanwhile) {
      EXPECT_TRUE(s.session.history().past().isEmpty());
    } else {
      EXPECT_EQ(s.lastStepName(), QString("Fill"));
      EXPECT_EQ(s.pixels().pixelColor(30, 20), QColor(Qt::black));
    }
  }
}
