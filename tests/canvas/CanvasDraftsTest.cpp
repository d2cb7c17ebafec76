/*
 * Draws unfinished edits (shapes, text being typed, brush, mask and warp strokes) into the layer
 * stack and checks the pixels that result. Many tests fill a CanvasDrafts by hand and pass it to
 * drawLayerStack beside a document that stays untouched; others put the draft into an
 * EditorSession and read the frame of a ShownCanvas. The changedRegion tests compare two
 * CanvasDrafts to learn how little has to be drawn again. Two properties recur: a region drawn
 * alone equals the same part of the whole picture, and a canvas updated step by step equals one
 * drawn afresh.
 */
#include "canvas/CanvasDrafts.h"

#include "CanvasFixtures.h"
#include "canvas/CanvasLayerStack.h"
#include "model/effects/LayerEffectsCache.h"
#include "model/layers/MaskAssets.h"
#include "render/paint/BrushStroke.h"
#include "render/selection/MaskPlacementCache.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/WarpStroke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

// Transparent pixels compare equal to this as whole values, because premultiplied storage leaves
// no colour behind at alpha 0.
constexpr QRgb clear = 0;

PixelImage imageOf(int w, int h, QRgb color,
                   QImage::Format format = QImage::Format_RGBA8888_Premultiplied) {
  QImage pixels(w, h, format);
  // The colour is given unpremultiplied and fill converts it to the format: qRgba(0, 128, 0, 128)
  // is stored with green 128 * 128 / 255, about 64.
  pixels.fill(QColor::fromRgba(color));
  return PixelImage(pixels);
}

// The rectangle may have a negative size, as a drag up or left gives: {35, 35, -30, -30} has its
// anchor at (35, 35) and its end at (5, 5).
ShapeDraft rectangleDraft(QRectF rect, ShapeKind kind = ShapeKind::rectangle) {
  ShapeDraft draft;
  draft.kind = kind;
  draft.rect = rect;
  draft.anchor = rect.topLeft();
  draft.end = rect.bottomRight();
  return draft;
}

/// A text draft for the layer `layerID` (none: a new text box) whose image
/// of `color` lies over `rect`, one image pixel a document pixel.
TextDraft textDraft(std::optional<QUuid> layerID, QRect rect, QRgb color) {
  TextDraft draft;
  draft.layerID = layerID;
  draft.image = imageOf(rect.width(), rect.height(), color);
  draft.placement = placement(rect.x(), rect.y(), rect.width(), rect.height());
  return draft;
}

/// A stroke over the whole of `layer` (stored pixels 1 : 1) with one tile
/// of `tileColor` over `tile`.
std::shared_ptr<BrushStroke>
strokeOver(const ImageLayer& layer, QRect tile, QRgb tileColor,
           QImage::Format format = QImage::Format_RGBA8888_Premultiplied) {
  auto stroke = std::make_shared<BrushStroke>();
  stroke->layer = layer;
  // The stroke's grid is taken from the size the layer is placed at, which matches the stored
  // pixels only for a layer placed 1 : 1. A caller with a scaled layer has to set width, height
  // and sourceRect itself.
  stroke->width = int(layer.transform.size.width());
  stroke->height = int(layer.transform.size.height());
  stroke->sourceRect = QRect(0, 0, stroke->width, stroke->height);
  stroke->paintTransform = layer.transform;
  // The tile's rectangle is in the stroke's grid, not in the document. Its key is 0, so tests that
  // add a tile use the map's size as the next free key.
  stroke->tiles.emplace(
      0, BrushStroke::Tile{tile, {}, imageOf(tile.width(), tile.height(), tileColor, format), {}});
  return stroke;
}

/// A stroke painting the mask of the 20 × 20 `layer` black over its left half.
std::shared_ptr<BrushStroke> maskBlackenedOnTheLeft(const ImageLayer& layer) {
  // Black hides in a mask. The one tile covers columns 0 to 9, so the right half still shows
  // through the mask the layer has stored.
  auto stroke = strokeOver(layer, {0, 0, 10, 20}, 0xff000000, QImage::Format_Grayscale8);
  stroke->isMask = true;
  return stroke;
}

} // namespace

TEST(CanvasDraftsTest, AShapeDraftIsDrawnOnTheActiveLayerUnderTheLayersAboveIt) {
  const ImageLayer bottom = layerOf("bottom", {0, 0, 40, 40}, red);
  const ImageLayer top = layerOf("top", {20, 0, 20, 40}, blue);
  const CanvasDocument document = documentOf(40, 40, {bottom, top});
  CanvasDrafts drafts;
  // The draft spans 5 to 35 on both axes: x 10 meets only the bottom layer, x 30 meets both, and
  // (2, 2) lies outside it.
  drafts.shape = rectangleDraft({5, 5, 30, 30});
  drafts.foreground = green;

  drafts.activeLayerID = bottom.id;
  QImage picture = drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts);
  EXPECT_EQ(picture.pixel(10, 20), green);
  EXPECT_EQ(picture.pixel(30, 20), blue) << "the layer above covers the draft";
  EXPECT_EQ(picture.pixel(2, 2), red);

  drafts.activeLayerID = top.id;
  picture = drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts);
  EXPECT_EQ(picture.pixel(10, 20), green);
  EXPECT_EQ(picture.pixel(30, 20), green);

  drafts.activeLayerID.reset();
  picture = drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts);
  EXPECT_EQ(picture.pixel(10, 20), red) << "no active layer, no place for the draft";
}

TEST(CanvasDraftsTest, EmptyShapeDraftsDrawNothingButAFlatLineDoes) {
  struct Case {
    const char* name;
    ShapeKind kind;
    QRectF rect;
    bool drawn;
  };
  const Case cases[] = {
      {"line 0 wide, 30 high", ShapeKind::line, {10, 5, 0, 30}, true},
      {"line 30 wide, 0 high", ShapeKind::line, {5, 10, 30, 0}, true},
      {"rectangle 0 wide", ShapeKind::rectangle, {10, 5, 0, 30}, false},
      {"ellipse 0 high", ShapeKind::ellipse, {5, 10, 30, 0}, false},
      {"line of one point", ShapeKind::line, {10, 10, 0, 0}, false},
      {"rectangle dragged up and left", ShapeKind::rectangle, {35, 35, -30, -30}, true},
      {"ellipse dragged left", ShapeKind::ellipse, {35, 5, -30, 30}, true},
  };
  const ImageLayer base = layerOf("base", {0, 0, 40, 40}, red);
  const CanvasDocument document = documentOf(40, 40, {base});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasDrafts drafts;
    drafts.activeLayerID = base.id;
    drafts.shape = rectangleDraft(c.rect, c.kind);
    drafts.foreground = green;
    // Two wide, a line along x = 10 covers 9 to 11, so the pixel at its middle is wholly green and
    // can be compared exactly.
    drafts.lineWidth = 2;
    const QImage picture = drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts);
    // The centre also holds for negative sizes: {35, 5, -30, 30} gives (20, 20). For the shapes
    // that must not be drawn it is where a stray outline would show.
    const QPoint middle = c.rect.center().toPoint();
    EXPECT_EQ(picture.pixel(middle.x(), middle.y()) == green, c.drawn);
  }
}

TEST(CanvasDraftsTest, ALineIsNeverThinnerThanOneViewPoint) {
  EditorSession session;
  session.setDocument(documentOf(40, 40, {}));
  session.toolSettings().setShapeLineWidth(2);
  ShapeDraft line = rectangleDraft({5, 5, 0, 30}, ShapeKind::line);
  session.textDrafts().setShapeDraft(line);
  // The width is the larger of the setting and 1 / zoom: at 0.25 a view point spans 4 document
  // pixels and beats the 2 that was set; at zoom 2 it spans 0.5 and the setting holds.
  session.viewport().setZoom(0.25);
  EXPECT_DOUBLE_EQ(CanvasDrafts::of(session).lineWidth, 4) << "one point is 4 document pixels";
  session.viewport().setZoom(2);
  EXPECT_DOUBLE_EQ(CanvasDrafts::of(session).lineWidth, 2);
  session.textDrafts().cancelShapeDraft();
  EXPECT_EQ(CanvasDrafts::of(session).lineWidth, 0) << "no draft, no width that zoom could change";
}

TEST(CanvasDraftsTest, TheShapeDraftHasTheForegroundColour) {
  EditorSession session;
  session.setDocument(documentOf(40, 40, {}));
  BrushSettings brush = session.toolSettings().brushSettings();
  brush.red = 0;
  brush.green = 0;
  brush.blue = 1;
  session.toolSettings().setBrushSettings(brush);
  session.textDrafts().setShapeDraft(rectangleDraft({1, 1, 4, 4}));
  EXPECT_EQ(CanvasDrafts::of(session).foreground, blue);
}

TEST(CanvasDraftsTest, ATextDraftStandsInForTheLayerItEdits) {
  const ImageLayer text = layerOf("text", {0, 0, 20, 20}, red);
  const CanvasDocument document = documentOf(40, 40, {text});
  CanvasDrafts drafts;
  // The draft lies apart from the layer's stored place, so one picture shows both that the stored
  // pixels are gone at (5, 5) and that the draft is drawn at (30, 30).
  drafts.text = textDraft(text.id, {25, 25, 10, 10}, blue);
  const QImage picture = drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts);
  EXPECT_EQ(picture.pixel(5, 5), clear) << "the layer's stored pixels are hidden";
  EXPECT_EQ(picture.pixel(30, 30), blue);

  drafts.text->image = PixelImage();
  const QImage empty = drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts);
  EXPECT_EQ(empty.pixel(5, 5), clear) << "a draft without an image hides the layer";
}

TEST(CanvasDraftsTest, ATextDraftShowsItsLayersUsableEffects) {
  ImageLayer text = layerOf("text", {0, 0, 20, 20}, red);
  LayerEffects effects;
  effects.colorOverlay = ColorOverlayEffect{true, 0, 1, 0, 1};
  text.effects = effects;
  const CanvasDocument document = documentOf(40, 40, {text});
  CanvasDrafts drafts;
  drafts.text = textDraft(text.id, {5, 5, 10, 10}, blue);
  EXPECT_EQ(drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts).pixel(10, 10), green);

  struct Case {
    const char* name;
    ColorOverlayEffect overlay;
  };
  const Case plain[] = {
      {"disabled", {false, 0, 1, 0, 1}},
      {"out of range", {true, 0, 7, 0, 1}},
  };
  for (const Case& c : plain) {
    SCOPED_TRACE(c.name);
    ImageLayer changed = text;
    changed.effects->colorOverlay = c.overlay;
    const CanvasDocument other = documentOf(40, 40, {changed});
    EXPECT_EQ(drawLayerStack(other, {0, 0, 40, 40}, {}, &drafts).pixel(10, 10), blue);
  }
}

TEST(CanvasDraftsTest, ANewTextBoxIsDrawnOnceAboveTheActiveLayerOrAboveTheStack) {
  const ImageLayer bottom = layerOf("bottom", {0, 0, 40, 40}, red);
  const ImageLayer top = layerOf("top", {20, 0, 20, 40}, blue);
  const CanvasDocument document = documentOf(40, 40, {bottom, top});
  CanvasDrafts drafts;
  // Half-transparent green (premultiplied 64): drawn twice it would be more
  // opaque.
  drafts.text = textDraft(std::nullopt, {5, 5, 30, 30}, qRgba(0, 128, 0, 128));

  drafts.activeLayerID = bottom.id;
  QImage picture = drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts);
  EXPECT_EQ(picture.pixel(30, 20), blue) << "the layer above covers the new text";
  // Drawn once over red, the text leaves 255 - 128 = 127 red and 64 green. A second pass would
  // leave about 63 and 96.
  EXPECT_EQ(qRed(picture.pixel(10, 20)), 127);
  EXPECT_EQ(qGreen(picture.pixel(10, 20)), 64);

  // Without an active layer new text goes on top of the stack, whereas a shape draft is then not
  // drawn.
  drafts.activeLayerID.reset();
  picture = drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts);
  EXPECT_EQ(qBlue(picture.pixel(30, 20)), 127) << "above the whole stack";
  EXPECT_EQ(qGreen(picture.pixel(30, 20)), 64);
}

TEST(CanvasDraftsTest, AStrokeInProgressShowsItsTilesOverTheStoredPixels) {
  const ImageLayer paint = layerOf("paint", {10, 10, 20, 20}, red);
  const ImageLayer top = layerOf("top", {0, 0, 40, 5}, blue);
  const CanvasDocument document = documentOf(40, 40, {paint, top});
  CanvasDrafts drafts;
  // Tile coordinates start at the layer's corner, so the tile covers 10 to 17 in the document:
  // (12, 12) lies in it and (25, 25) shows stored pixels.
  drafts.stroke = strokeOver(paint, {0, 0, 8, 8}, green);
  const QImage picture = drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts);
  EXPECT_EQ(picture.pixel(12, 12), green);
  EXPECT_EQ(picture.pixel(25, 25), red);
  EXPECT_EQ(picture.pixel(5, 5), clear);

  // A region drawn alone is the same as that region of the whole picture,
  // also where it cuts through the stroke's grid and tiles.
  for (const QRect region : {QRect(13, 13, 9, 7), QRect(0, 0, 40, 40), QRect(29, 3, 11, 30)}) {
    SCOPED_TRACE(region.x());
    // The first region starts inside the tile and ends past it, and the last one holds only the
    // layer's rightmost column, 29. A part of the canvas drawn by itself has to join its
    // neighbours without a seam.
    EXPECT_EQ(drawLayerStack(document, region, {}, &drafts), picture.copy(region));
  }

  // Erased pixels in a tile make the layer transparent there.
  auto erasing = strokeOver(paint, {4, 4, 4, 4}, clear);
  // A tile replaces the stored pixels rather than being blended over them; blending clear pixels
  // would leave the red in place.
  drafts.stroke = erasing;
  EXPECT_EQ(drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts).pixel(15, 15), clear);
}

TEST(CanvasDraftsTest, AStrokeOnAPlacedLayerDrawsTheSameRegionByRegion) {
  struct Case {
    const char* name;
    LayerTransform placement;
  };
  const Case cases[] = {
      {"enlarged", placement(3, 5, 120, 90)},
      {"reduced", placement(3, 5, 15, 11)},
      {"turned", placement(10, 10, 50, 40, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer paint = layerOf("paint", {0, 0, 60, 45}, red);
    paint.transform = c.placement;
    paint.transform.sampling = LayerSampling::high;
    const CanvasDocument document = documentOf(130, 100, {paint});
    CanvasDrafts drafts;
    auto stroke = strokeOver(paint, {7, 9, 13, 11}, green);
    // strokeOver took the grid from the placed size, 120 × 90 in the first case. Tiles are cut
    // from the stored pixels, so the grid is set back to those.
    stroke->width = 60;
    stroke->height = 45;
    stroke->sourceRect = QRect(0, 0, 60, 45);
    drafts.stroke = stroke;
    const QImage picture = drawLayerStack(document, {0, 0, 130, 100}, {}, &drafts);
    // Resampling a pixel near a region's edge needs source pixels from beyond it. Were they cut
    // off at the edge, these parts would differ from the whole picture.
    for (const QRect region : {QRect(8, 9, 17, 13), QRect(20, 30, 50, 41)})
      EXPECT_EQ(drawLayerStack(document, region, {}, &drafts), picture.copy(region));
  }
}

TEST(CanvasDraftsTest, AStrokeIsDrawnWithTheLayersOpacityAndMask) {
  ImageLayer paint = layerOf("paint", {0, 0, 20, 20}, red);
  paint.opacity = 0.5;
  LayerMask mask;
  QImage hide(20, 20, QImage::Format_Grayscale8);
  hide.fill(255);
  for (int y = 0; y < 20; ++y)
    for (int x = 10; x < 20; ++x)
      hide.setPixel(x, y, qRgb(0, 0, 0));
  mask.asset = {PixelImage(hide), PixelImage(hide), QStringLiteral("Mask"), nullptr, std::nullopt};
  paint.mask = mask;
  const CanvasDocument document = documentOf(20, 20, {paint});
  CanvasDrafts drafts;
  drafts.stroke = strokeOver(paint, {0, 0, 20, 20}, green);
  const QImage picture = drawLayerStack(document, {0, 0, 20, 20}, {}, &drafts);
  EXPECT_EQ(qAlpha(picture.pixel(5, 5)), 128);
  EXPECT_EQ(qGreen(picture.pixel(5, 5)), 128) << "premultiplied";
  EXPECT_EQ(picture.pixel(15, 5), clear) << "hidden by the mask";
}

// A warp stroke covers the canvas: before a dab it shows exactly the stored
// layer (placed, through its mask and at its opacity); a push then carries
// the left half's red into the right half's green along its path only.
TEST(CanvasDraftsTest, AWarpStrokeShowsInPlaceOfItsLayer) {
  ImageLayer paint = layerOf("paint", {10, 10, 20, 20}, red);
  QImage halves(20, 20, QImage::Format_RGBA8888_Premultiplied);
  halves.fill(QColor::fromRgba(red));
  for (int y = 0; y < 20; ++y)
    for (int x = 10; x < 20; ++x)
      halves.setPixelColor(x, y, QColor::fromRgba(green));
  paint.asset =
      ImportedImage{PixelImage(halves), PixelImage(halves), "paint", nullptr, std::nullopt};
  paint.opacity = 0.5;
  QImage hide(20, 20, QImage::Format_Grayscale8);
  hide.fill(255);
  // Rows 14 to 19 are hidden, which is y 24 to 29 in the document and out of the tip's reach.
  for (int y = 14; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      hide.setPixel(x, y, qRgb(0, 0, 0));
  LayerMask mask;
  mask.asset = {PixelImage(hide), PixelImage(hide), QStringLiteral("Mask"), nullptr, std::nullopt};
  paint.mask = mask;
  const CanvasDocument document = documentOf(40, 40, {paint});
  const QImage stored = drawLayerStack(document, {0, 0, 40, 40});

  BrushSettings settings;
  settings.diameter = 6;
  settings.hardness = 0.9;
  WarpStroke stroke(paint, paint.asset->image, std::nullopt, paint.transform, BlurToolMode::liquify,
                    settings, 40, 40);
  CanvasDrafts drafts;
  drafts.stroke = stroke.displayStroke();
  // No point has been added yet, so switching to the stroke's picture must not alter a single
  // pixel; otherwise the layer would jump as soon as a stroke begins.
  EXPECT_EQ(drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts), stored);

  // The push crosses the colour border at x 20. With a diameter of 6 the tip reaches 3 pixels
  // around y 12, so the rows from 16 on have to stay as stored.
  stroke.addPoint({17, 12});
  stroke.addPoint({23, 12});
  drafts.stroke = stroke.displayStroke();
  const QImage warped = drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts);
  EXPECT_EQ(qRed(warped.pixel(21, 12)), 128) << "red pushed over the green";
  EXPECT_EQ(warped.pixel(21, 18), stored.pixel(21, 18)) << "beyond the tip";
  EXPECT_EQ(warped.pixel(21, 27), clear) << "still hidden by the mask";
  EXPECT_EQ(warped.copy(0, 16, 40, 24), stored.copy(0, 16, 40, 24));
}

TEST(CanvasDraftsTest, AMaskStrokeShowsTheLayerThroughThePaintedMask) {
  ImageLayer paint = layerOf("paint", {0, 0, 20, 20}, red);
  LayerMask mask;
  mask.asset = testMaskAsset(20, 20);
  paint.mask = mask;
  const CanvasDocument document = documentOf(20, 20, {paint});
  CanvasDrafts drafts;
  drafts.stroke = maskBlackenedOnTheLeft(paint);
  const QImage picture = drawLayerStack(document, {0, 0, 20, 20}, {}, &drafts);
  EXPECT_EQ(picture.pixel(5, 5), clear) << "painted black: hidden";
  EXPECT_EQ(picture.pixel(15, 5), red) << "the stored mask shows it";
  EXPECT_EQ(drawLayerStack(document, {3, 2, 10, 10}, {}, &drafts), picture.copy({3, 2, 10, 10}));
}

TEST(CanvasDraftsTest, AMaskStrokeCarriesTheLayersEffects) {
  ImageLayer paint = layerOf("paint", {0, 0, 20, 20}, red);
  LayerEffects effects;
  effects.colorOverlay = ColorOverlayEffect{true, 0, 0, 1, 1};
  paint.effects = effects;
  LayerMask mask;
  mask.asset = testMaskAsset(20, 20);
  paint.mask = mask;
  const CanvasDocument document = documentOf(20, 20, {paint});
  CanvasDrafts drafts;
  // The effect has to be worked out from the layer as the painted mask leaves it: the overlay must
  // not colour the half just hidden.
  drafts.stroke = maskBlackenedOnTheLeft(paint);
  const QImage picture = drawLayerStack(document, {0, 0, 20, 20}, {}, &drafts);
  EXPECT_EQ(picture.pixel(5, 5), clear);
  EXPECT_EQ(picture.pixel(15, 5), blue) << "the overlay over the revealed pixels";
}

TEST(CanvasDraftsTest, AFoldersContentsAreClippedByTheMaskBeingPainted) {
  ImageLayer folder = folderLayer("folder");
  // strokeOver reads the mask's 20 × 20 grid from the transform, so the folder needs one here.
  folder.transform = placement(0, 0, 20, 20);
  LayerMask mask;
  mask.asset = testMaskAsset(20, 20);
  folder.mask = mask;
  ImageLayer inside = layerOf("inside", {0, 0, 20, 20}, red);
  inside.parentID = folder.id;
  const CanvasDocument document = documentOf(20, 20, {folder, inside});
  CanvasDrafts drafts;
  drafts.stroke = maskBlackenedOnTheLeft(folder);
  const QImage picture = drawLayerStack(document, {0, 0, 20, 20}, {}, &drafts);
  EXPECT_EQ(picture.pixel(5, 5), clear) << "painted black: the contents are hidden";
  EXPECT_EQ(picture.pixel(15, 5), red);
  EXPECT_EQ(drawLayerStack(document, {6, 2, 9, 9}, {}, &drafts), picture.copy({6, 2, 9, 9}));
  // Without the drafts the document still shows the contents, since the stroke holds its changes
  // apart from the layer until it is committed.
  EXPECT_EQ(drawLayerStack(document, {0, 0, 20, 20}).pixel(5, 5), red) << "the stored mask";
}

TEST(CanvasDraftsTest, AnAdjustmentActsThroughTheMaskBeingPainted) {
  const ImageLayer base = layerOf("base", {0, 0, 20, 20}, red);
  ImageLayer invert = pixelLayer("invert", std::nullopt, 0, 0, 20, 20);
  invert.asset.reset();
  LayerAdjustment adjustment;
  adjustment.kind = AdjustmentKind::invert;
  invert.adjustment = adjustment;
  LayerMask mask;
  mask.asset = testMaskAsset(10, 10);
  invert.mask = mask;
  const CanvasDocument document = documentOf(20, 20, {base, invert});
  // Built by hand because the mask has a grid of its own: 10 × 10 pixels stretched over 10 × 20 of
  // the document. It has no tiles, so inside the grid the stored mask applies.
  auto stroke = std::make_shared<BrushStroke>();
  stroke->layer = invert;
  stroke->isMask = true;
  stroke->width = 10;
  stroke->height = 10;
  stroke->sourceRect = QRect(0, 0, 10, 10);
  // The mask's own grid, lying over the left half of the layer.
  stroke->paintTransform = placement(0, 0, 10, 20);
  // Beyond its grid the mask being painted is the stroke's background.
  for (const double background : {0.0, 1.0}) {
    SCOPED_TRACE(background);
    stroke->maskBackground = background;
    CanvasDrafts drafts;
    drafts.stroke = stroke;
    const QImage picture = drawLayerStack(document, {0, 0, 20, 20}, {}, &drafts);
    // The painted mask is resampled into the layer's grid: near, not exact.
    EXPECT_GE(qGreen(picture.pixel(5, 5)), 248) << "inverted under the painted mask";
    EXPECT_LE(qRed(picture.pixel(5, 5)), 7);
    // (15, 5) lies right of the grid, where only the background decides. Red inverted is (0, 255,
    // 255): high green with low red means the adjustment acts, the reverse that it doesn't.
    const QRgb beyond = picture.pixel(15, 5);
    if (background == 0) {
      EXPECT_GE(qRed(beyond), 248) << "a black border hides the adjustment";
      EXPECT_LE(qGreen(beyond), 7);
    } else {
      EXPECT_GE(qGreen(beyond), 248) << "a white border lets it act";
      EXPECT_LE(qRed(beyond), 7);
    }
  }
}

TEST(CanvasDraftsTest, ChangedRegionCoversOnlyWhatTheDraftsChanged) {
  const ImageLayer paint = layerOf("paint", {10, 10, 20, 20}, red);
  // Tells changedRegion where a layer draws. An empty rectangle says it draws nowhere; an empty
  // optional, as in withEffects below, says its extent can't be given.
  const auto layerBounds = [&](const QUuid& id) -> std::optional<QRectF> {
    return id == paint.id ? QRectF(10, 10, 20, 20) : QRectF();
  };
  CanvasDrafts before;
  before.stroke = strokeOver(paint, {0, 0, 4, 4}, green);
  before.strokeTiles = {{QRect(0, 0, 4, 4), 1}};
  CanvasDrafts after = before;
  // The stroke is the same object in both drafts, so the region comes from comparing these lists.
  // The first entry is unchanged and the second is new; the tile at (8, 8) lands at (18, 18) in
  // the document.
  after.strokeTiles = {{QRect(0, 0, 4, 4), 1}, {QRect(8, 8, 4, 4), 2}};
  const std::optional<QRectF> painted = after.changedRegion(before, layerBounds);
  ASSERT_TRUE(painted);
  EXPECT_TRUE(painted->contains(QRectF(18, 18, 4, 4)));
  EXPECT_FALSE(painted->intersects(QRectF(10, 10, 4, 4))) << "the unchanged tile stays";

  CanvasDrafts ended;
  const std::optional<QRectF> whole = ended.changedRegion(after, layerBounds);
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->contains(QRectF(10, 10, 20, 20)));

  const auto withEffects = [](const QUuid&) -> std::optional<QRectF> { return std::nullopt; };
  EXPECT_FALSE(after.changedRegion(before, withEffects)) << "effects reach beyond the layer";

  CanvasDrafts shaped;
  shaped.shape = rectangleDraft({2, 3, 5, 5});
  const std::optional<QRectF> shape = shaped.changedRegion(CanvasDrafts{}, layerBounds);
  ASSERT_TRUE(shape);
  EXPECT_TRUE(shape->contains(QRectF(2, 3, 5, 5)));
  EXPECT_FALSE(shape->intersects(QRectF(10, 10, 20, 20)));
  // Equal drafts give an empty rectangle, not an empty optional: the one means nothing to draw,
  // the other everything. This holds even when the layer's extent is unknown.
  EXPECT_EQ(shaped.changedRegion(shaped, withEffects), QRectF()) << "nothing changed";
}

TEST(CanvasDraftsTest, ChangedRegionOfAMaskPlacedApartCoversWhatItsLayingCarries) {
  // A mask moved apart from a layer wider than the canvas's mask side is
  // laid into a smaller grid through the resampler: a tile's change shows
  // around its placed rectangle, though never over the whole layer.
  ImageLayer layer = layerOf("masked", {0, 0, 4000, 300}, red);
  QImage grey(4000, 300, QImage::Format_Grayscale8);
  grey.fill(128);
  const PixelImage stored(grey);
  LayerMask mask;
  mask.asset = {stored, stored, QStringLiteral("Layer Mask"), nullptr, std::nullopt};
  mask.placement = placement(2.5, -1.25, 4000, 300);
  layer.mask = mask;
  const auto layerBounds = [&](const QUuid&) -> std::optional<QRectF> {
    return QRectF(0, 0, 4000, 300);
  };
  auto stroke = std::make_shared<BrushStroke>();
  stroke->layer = layer;
  stroke->isMask = true;
  stroke->width = 4000;
  stroke->height = 300;
  stroke->sourceRect = QRect(0, 0, 4000, 300);
  // Tiles of a mask stroke lie in the mask's grid, so they are placed through the mask's own
  // placement, not through the layer's.
  stroke->paintTransform = *mask.placement;
  CanvasDrafts before;
  before.stroke = stroke;
  CanvasDrafts after = before;
  after.strokeTiles = {{QRect(2000, 100, 8, 8), 1}};
  const std::optional<QRectF> region = after.changedRegion(before, layerBounds);
  ASSERT_TRUE(region);
  // The tile starts at 2000 + 2.5 = 2002.5 and 100 - 1.25 = 98.75. Growing it by 6 on each side
  // asks for at least 20 × 20 pixels; the limit of 60 below keeps the region from spreading along
  // the 4000 wide layer.
  EXPECT_TRUE(region->contains(QRectF(2002.5 - 6, 98.75 - 6, 8 + 12, 8 + 12)))
      << "the kernel's reach in the smaller grid";
  EXPECT_LT(region->width(), 60);
}

TEST(CanvasDraftsTest, RetypedTextChangesOnlyThePixelsThatDiffer) {
  const ImageLayer text = layerOf("text", {0, 0, 200, 100}, red);
  using Bounds = std::function<std::optional<QRectF>(const QUuid&)>;
  const Bounds layerBounds = [&](const QUuid&) -> std::optional<QRectF> {
    return QRectF(0, 0, 200, 100);
  };
  const Bounds withEffects = [](const QUuid&) -> std::optional<QRectF> { return std::nullopt; };
  CanvasDrafts before;
  before.activeLayerID = text.id;
  before.text = textDraft(text.id, {100, 50, 200, 100}, clear);
  // A new render of the same box with a few pixels changed on one line.
  QImage retyped = before.text->image.image();
  for (int x = 40; x < 60; ++x)
    retyped.setPixel(x, 30, blue);
  struct Case {
    const char* name;
    std::function<void(TextDraft&)> change;
    bool effects;
    // The region lies inside (empty: nothing changed); none: the whole picture.
    std::optional<QRectF> within;
    QRectF outside; // and misses this
  };
  // The second case copies the pixels into a new image: text is compared by its pixels, so
  // rendering the same text again costs no redraw. In the third the sizes differ, and the region
  // may take in the old and the new box, down to y 50 + 120 = 170.
  const Case cases[] = {
      {"a line retyped", [&](TextDraft& t) { t.image = PixelImage(retyped); }, false,
       QRectF(130, 70, 40, 20), QRectF(100, 50, 200, 15)},
      {"the same pixels rendered again",
       [&](TextDraft& t) { t.image = PixelImage(before.text->image.image().copy()); }, false,
       QRectF(), QRectF(100, 50, 200, 100)},
      {"the box grown",
       [&](TextDraft& t) {
         t.image = imageOf(200, 120, clear);
         t.placement = placement(100, 50, 200, 120);
       },
       false, QRectF(0, 0, 310, 180), QRectF()},
      {"a line retyped under effects", [&](TextDraft& t) { t.image = PixelImage(retyped); }, true,
       std::nullopt, QRectF()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasDrafts after = before;
    c.change(*after.text);
    const std::optional<QRectF> region =
        after.changedRegion(before, c.effects ? withEffects : layerBounds);
    ASSERT_EQ(region.has_value(), c.within.has_value());
    if (!region)
      continue;
    EXPECT_FALSE(region->intersects(c.outside));
    if (c.within->isEmpty()) {
      EXPECT_TRUE(region->isEmpty());
      continue;
    }
    EXPECT_TRUE(c.within->contains(*region));
    EXPECT_TRUE(region->contains(QRectF(140, 80, 20, 1))) << "the changed pixels are drawn";
  }
}

TEST(CanvasDraftsTest, TheCanvasShowsDraftsWhileTheyAreMadeAndAFullRedrawAfterThem) {
  EditorSession session;
  const ImageLayer wide = layerOf("wide", {0, 0, 1200, 900}, red);
  const ImageLayer small = layerOf("small", {10, 10, 20, 20}, blue);
  session.setDocument(documentOf(1200, 900, {wide, small}));
  session.layerSelection().setActiveLayerID(small.id);
  // The move tool's transform box would cover the pixels looked at.
  session.toolSettings().setTool(NavigationTool::hand);
  ShownCanvas shown(session, {1200, 900});
  session.viewport().setZoom(1);
  shown.frame();
  const qsizetype tiles = shown.view.cachedTileCount();
  ASSERT_GT(tiles, 4);
  const QPoint origin = shown.view.documentOriginInDevicePixels();

  // A stroke shows its tiles before it is committed, redrawing only around
  // them: its first dab is laid into the tiles shown, which all stay.
  auto stroke = strokeOver(small, {0, 0, 5, 5}, green);
  session.paint().brushStroke = stroke;
  // The stroke was assigned directly, so the view is told by hand to look at the session again.
  // Taking the composed area first empties it, and the later take reports just this refresh and
  // the frame after it.
  shown.view.takeComposedArea();
  shown.view.refreshFromSession();
  EXPECT_EQ(shown.view.cachedTileCount(), tiles);
  EXPECT_EQ(shown.frame().pixel(origin + QPoint(12, 12)), green);
  const QRect composed = shown.view.takeComposedArea().boundingRect();
  // The limit is a sixteenth of the document, 67500 pixels, counted over the bounding rectangle so
  // that patches far apart would fail too.
  EXPECT_LT(std::int64_t(composed.width()) * composed.height(), 1200 * 900 / 16)
      << "only the part around the dab is composited again: " << composed.width() << " × "
      << composed.height() << " at " << composed.x() << ", " << composed.y();
  // The stroke grows in place: the session keeps the same object, so a comparison of pointers
  // would miss this tile. It covers 25 to 29 in the document.
  stroke->tiles.emplace(std::int64_t(stroke->tiles.size()),
                        BrushStroke::Tile{QRect(15, 15, 5, 5), {}, imageOf(5, 5, green), {}});
  session.viewport().refreshCanvasPreview();
  EXPECT_EQ(shown.frame().pixel(origin + QPoint(27, 27)), green);
  session.paint().brushStroke.reset();
  session.viewport().refreshCanvasPreview();
  EXPECT_EQ(shown.frame().pixel(origin + QPoint(12, 12)), blue) << "cancelled";

  // A shape draft and a new text box come and go.
  session.textDrafts().setShapeDraft(rectangleDraft({600, 400, 30, 30}));
  // A draft at 600..630 by 400..430 falls within a single cached tile. That one is dropped to be
  // composited again and the others stay.
  EXPECT_EQ(shown.view.cachedTileCount(), tiles - 1);
  EXPECT_EQ(shown.frame().pixel(origin + QPoint(610, 410)), qRgb(0, 0, 0));
  // The session renders a text draft from its style: a green full block.
  TextDraft typed;
  typed.origin = QPointF(300, 300);
  typed.style.content = QStringLiteral("\u2588");
  typed.style.fontName = QStringLiteral("DejaVuSans");
  typed.style.fontSize = 40;
  typed.style.green = 1;
  typed.style.boxSize = QSizeF(80, 80);
  session.textDrafts().setTextDraft(typed);
  const QImage withText = shown.frame();
  int greenPixels = 0;
  for (int y = 300; y < 380; ++y)
    for (int x = 300; x < 380; ++x)
      greenPixels += withText.pixel(origin + QPoint(x, y)) == green;
  // The glyph's exact size depends on the font, so the test counts pure green pixels inside the 80
  // × 80 box and asks for far fewer than a block at size 40 should fill.
  EXPECT_GT(greenPixels, 200);
  session.textDrafts().cancelShapeDraft();
  session.textDrafts().setTextDraft(std::nullopt);

  const QImage after = shown.frame();
  // A second canvas on the same session starts without cached tiles and composites everything,
  // which makes it the reference for what the first has to show.
  ShownCanvas fresh(session, {1200, 900});
  EXPECT_EQ(after, fresh.frame()) << "nothing of the drafts is left";
}

TEST(CanvasDraftsTest, TypingLaysTheChangedPixelsIntoTheTilesShown) {
  const struct {
    const char* name;
    double zoom;
  } zooms[] = {{"at full size", 1}, {"at about half size", 0.47}, {"at a fifth", 0.2}};
  // Applied one after another to the same draft: the second edit takes out the x the first put in,
  // and the third shifts the text from its very first letter, so many lines may change.
  const struct {
    const char* name;
    std::function<void(QString&)> edit;
  } edits[] = {
      {"a letter typed mid-line", [](QString& text) { text.insert(700, u'x'); }},
      {"the letter deleted again", [](QString& text) { text.remove(700, 1); }},
      {"the first letter deleted", [](QString& text) { text.remove(0, 1); }},
  };
  for (const auto& zoom : zooms) {
    SCOPED_TRACE(zoom.name);
    EditorSession session;
    ImageLayer paper = pixelLayer("paper", std::nullopt, 0, 0, 1200, 900);
    // Each pixel's colour depends on its position, so a patch laid one pixel off, or paper not
    // restored under a letter, shows in the comparison.
    paper.asset = assetOf(1200, 900, [](int x, int y) { return qRgb(x % 256, y % 256, 90); });
    session.setDocument(documentOf(1200, 900, {paper}));
    session.layerSelection().setActiveLayerID(paper.id);
    ShownCanvas shown(session, {1200, 900});
    session.viewport().setZoom(zoom.zoom);
    shown.frame();
    TextDraftController& texts = session.textDrafts();
    texts.beginTextBox(QRectF(100, 100, 900, 600));
    ASSERT_TRUE(texts.textDraft());
    TextDraft draft = *texts.textDraft();
    draft.style.fontName = QStringLiteral("DejaVuSans");
    draft.style.fontSize = 24;
    draft.style.content.clear();
    // Each round adds 33 characters, so the loop stops after 61 rounds with 2013, well past
    // position 700 where the edits strike.
    while (draft.style.content.size() < 2000)
      draft.style.content += QStringLiteral("velmora types text on the canvas ");
    texts.setTextDraft(draft);
    shown.frame();
    const qsizetype tiles = shown.view.cachedTileCount();
    for (const auto& edit : edits) {
      SCOPED_TRACE(edit.name);
      TextDraft typed = *texts.textDraft();
      edit.edit(typed.style.content);
      texts.setTextDraft(typed);
      // Counted before a frame is asked for, since drawing would fill dropped tiles again and hide
      // the loss.
      EXPECT_EQ(shown.view.cachedTileCount(), tiles) << "no tile is dropped";
      const QImage after = shown.frame();
      ShownCanvas fresh(session, {1200, 900});
      EXPECT_EQ(after, fresh.frame());
    }
  }
}

TEST(CanvasDraftsTest, ACommittedStrokeLeavesTheCanvasAsAFullRedrawDrawsIt) {
  EditorSession session;
  const ImageLayer small = layerOf("small", {10, 10, 20, 20}, blue);
  session.setDocument(documentOf(200, 100, {small}));
  ShownCanvas shown(session, {300, 200});
  session.viewport().setZoom(1);
  shown.frame();
  session.paint().brushStroke = strokeOver(small, {0, 0, 5, 5}, green);
  session.viewport().refreshCanvasPreview();
  shown.frame();

  // The painting tool installs the stroke's pixels and ends the stroke.
  CanvasDocument committed = *session.document();
  // The committed image matches the stored pixels plus the tile, so the picture itself should not
  // change; what is tested is that nothing stale stays in the cached tiles.
  committed.layers.edit(0).asset =
      assetOf(20, 20, [](int x, int y) { return x < 5 && y < 5 ? green : blue; });
  // The stroke goes first: left in place, it would be drawn over the committed layer as well.
  session.paint().brushStroke.reset();
  session.setDocument(committed);
  const QImage after = shown.frame();
  EXPECT_EQ(after.pixel(shown.view.documentOriginInDevicePixels() + QPoint(12, 12)), green);
  ShownCanvas fresh(session, {300, 200});
  EXPECT_EQ(after, fresh.frame());
}

TEST(CanvasDraftsTest, AWholeCompositeOnThePoolDrawsTheDraftsToo) {
  EditorSession session;
  const ImageLayer base = layerOf("base", {0, 0, 100, 100}, red);
  session.setDocument(documentOf(100, 100, {base}));
  session.layerSelection().setActiveLayerID(base.id);
  session.textDrafts().setShapeDraft(rectangleDraft({10, 10, 20, 20}));
  session.paint().brushStroke = strokeOver(base, {50, 50, 10, 10}, green);
  // The canvas is made after the drafts are set, so its first composite already has to include
  // them; there is no earlier picture to update.
  ShownCanvas shown(session, {300, 200});
  session.viewport().setZoom(1);
  const QImage frame = shown.frame();
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  EXPECT_EQ(frame.pixel(origin + QPoint(15, 15)), qRgb(0, 0, 0));
  EXPECT_EQ(frame.pixel(origin + QPoint(55, 55)), green);
}

TEST(CanvasDraftsTest, UnsoundDraftsDrawWhatTheyCanAndNeverFail) {
  ImageLayer base = layerOf("base", {0, 0, 40, 40}, red);
  ImageLayer shadowed = base;
  LayerEffects effects;
  effects.colorOverlay = ColorOverlayEffect{true, 0, 0, 1, 1};
  shadowed.effects = effects;
  const auto strokeWith = [&](const ImageLayer& layer, int w, int h, QRect tile, QSize image) {
    auto stroke = std::make_shared<BrushStroke>();
    stroke->layer = layer;
    stroke->width = w;
    stroke->height = h;
    stroke->sourceRect = QRect(-5, -5, 500, 7);
    stroke->paintTransform = layer.transform;
    stroke->tiles.emplace(
        0, BrushStroke::Tile{tile, {}, imageOf(image.width(), image.height(), green), {}});
    return std::shared_ptr<const BrushStroke>(stroke);
  };
  struct Case {
    const char* name;
    ImageLayer layer;
    CanvasDrafts drafts;
    /// The draft cannot be drawn at all: the layer shows as it is stored.
    bool showsStoredLayer = false;
  };
  std::vector<Case> cases;
  CanvasDrafts drafts;
  drafts.activeLayerID = base.id;
  drafts.lineWidth = 3;
  // Arithmetic on NaN gives NaN, so the line's start and end have no usable x. Comparisons with
  // NaN are false, so range checks have to be written to reject it.
  drafts.shape = rectangleDraft({qQNaN(), 0, 10, 10}, ShapeKind::line);
  drafts.shape->end = QPointF(qQNaN(), 4);
  cases.push_back({"line to nowhere", base, drafts});
  drafts.shape = rectangleDraft({-1e300, -1e300, 2e300, 2e300}, ShapeKind::ellipse);
  cases.push_back({"boundless ellipse", base, drafts});
  // With the shape gone, each case from here on holds only a stroke. `drafts` is reused, but a
  // case holds a copy, so earlier ones keep theirs.
  drafts.shape.reset();
  drafts.stroke = strokeWith(base, -4, 40, {0, 0, 10, 10}, {10, 10});
  cases.push_back({"negative grid", base, drafts});
  drafts.stroke = strokeWith(base, 40, 40, {30, 30, 30, 30}, {3, 2});
  cases.push_back({"tile past the grid, image smaller than the tile", base, drafts});
  drafts.stroke = strokeWith(shadowed, 40, 40, {-10, -10, 30, 30}, {30, 30});
  cases.push_back({"tile before the grid, with effects", shadowed, drafts});
  // At four bytes a pixel this grid would take about 40 GB, so no surface can be made for the
  // effects, and the stored layer is the expected picture.
  drafts.stroke = strokeWith(shadowed, 100000, 100000, {0, 0, 10, 10}, {10, 10});
  cases.push_back({"grid beyond any image, with effects", shadowed, drafts, true});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CanvasDocument document = documentOf(40, 40, {c.layer});
    const QImage picture = drawLayerStack(document, {0, 0, 40, 40}, {}, &c.drafts);
    EXPECT_FALSE(picture.isNull());
    if (c.showsStoredLayer) {
      EXPECT_EQ(picture, drawLayerStack(document, {0, 0, 40, 40}));
    }
    const std::optional<QRectF> region = c.drafts.changedRegion(
        CanvasDrafts{}, [](const QUuid&) -> std::optional<QRectF> { return QRectF(); });
    if (region && !region->isEmpty()) {
      // One billion either way fits a 32-bit int, so the region can be turned into whole pixels
      // without overflow, even for the ellipse's 1e300.
      EXPECT_TRUE(QRectF(-1e9, -1e9, 2e9, 2e9).contains(*region)) << "within whole pixels";
    }
  }
}

TEST(CanvasDraftsTest, PlacedMasksAreLaidOutSmallEnoughToBeCached) {
  // A 4096 × 64 layer whose mask lies one pixel to the right of it and hides
  // the mask's first eight columns: the canvas lays the mask into a grid of
  // at most 2048 pixels a side, with the layer and while a stroke paints it.
  for (const bool painting : {false, true}) {
    SCOPED_TRACE(painting ? "a stroke painting it" : "the stored layer");
    ImageLayer wide = layerOf("wide", {0, 0, 4096, 64}, red);
    QImage grey(4096, 64, QImage::Format_Grayscale8);
    grey.fill(255);
    // Columns 0 to 7 of the mask are black. Shifted right by the placement they cover x 1 to 8 of
    // the layer, so x 4 is well inside and x 13 well clear of the edge softened by resampling.
    for (int y = 0; y < 64; ++y)
      std::fill_n(grey.scanLine(y), 8, 0);
    LayerMask mask;
    mask.asset = makeMaskAsset(grey);
    mask.placement = placement(1, 0, 4096, 64);
    wide.mask = mask;
    const CanvasDocument document = documentOf(4096, 64, {wide});
    CanvasDrafts drafts;
    if (painting)
      drafts.stroke = strokeOver(wide, {0, 0, 16, 16}, green);
    const QImage picture = drawLayerStack(document, {0, 0, 16, 16}, {}, &drafts);
    // The mask is resampled twice on the way: near, not exact.
    EXPECT_LE(qAlpha(picture.pixel(4, 4)), 16) << "hidden by the mask";
    const QRgb shown = picture.pixel(13, 4);
    EXPECT_GE(painting ? qGreen(shown) : qRed(shown), 232) << "revealed by it";
    const auto heldAt = [&](int w, int h) {
      return MaskPlacementCache::shared().holds(mask.asset.image, *mask.placement, wide.transform,
                                                w, h);
    };
    // The longer side is halved to the limit, 4096 / 2 = 2048, and the shorter follows in
    // proportion, 64 / 2 = 32. The second check makes sure the full-size grid was not laid out as
    // well.
    EXPECT_TRUE(heldAt(2048, 32));
    EXPECT_FALSE(heldAt(4096, 64));
  }
}

TEST(CanvasDraftsTest, AStrokeShowsItsLayersEffectsLiveAsTheCommittedLayerShowsThem) {
  EditorSession session;
  ImageLayer small = layerOf("small", {20, 20, 20, 20}, blue);
  LayerEffects effects;
  // The outline is red and lies just outside the layer's edge: the layer ends at x 39, and x 40 is
  // expected red below.
  effects.stroke = StrokeEffect{std::nullopt, 1, 1, 0, 0, 1, false};
  effects.shadow = ShadowEffect{std::nullopt, 0, 3, 0, 0, 0, 0, 1};
  small.effects = effects;
  session.setDocument(documentOf(80, 60, {small}));
  ShownCanvas shown(session, {200, 150});
  session.viewport().setZoom(1);
  shown.frame();
  const QPoint origin = shown.view.documentOriginInDevicePixels();

  auto stroke = strokeOver(small, {0, 0, 5, 5}, green);
  session.paint().brushStroke = stroke;
  session.viewport().refreshCanvasPreview();
  // erased at the edge
  stroke->tiles.emplace(std::int64_t(stroke->tiles.size()),
                        BrushStroke::Tile{QRect(15, 10, 5, 5), {}, imageOf(5, 5, clear), {}});
  // There is one refresh per tile: the first shows the stroke with its effects, and this one has
  // to bring that picture up to date. The erased tile covers 35 to 39 by 30 to 34 in the document.
  session.viewport().refreshCanvasPreview();
  const QImage live = shown.frame();
  EXPECT_EQ(live.pixel(origin + QPoint(22, 22)), green);
  EXPECT_EQ(qAlpha(live.pixel(origin + QPoint(38, 32))), 255);
  // (38, 32) is erased and three pixels from the nearest blue, beyond the outline, so neither
  // layer nor outline may show there; (35, 32) touches the new edge and is red.
  EXPECT_NE(live.pixel(origin + QPoint(38, 32)), blue) << "erased: the page shows";
  EXPECT_NE(live.pixel(origin + QPoint(38, 32)), red);
  EXPECT_EQ(live.pixel(origin + QPoint(35, 32)), red) << "the stroke follows the new edge";
  EXPECT_EQ(live.pixel(origin + QPoint(40, 25)), red);

  // The painting tool installs the stroke's pixels and ends the stroke.
  CanvasDocument committed = *session.document();
  committed.layers.edit(0).asset = assetOf(20, 20, [](int x, int y) {
    if (x < 5 && y < 5)
      return green;
    return x >= 15 && y >= 10 && y < 15 ? clear : blue;
  });
  session.paint().brushStroke.reset();
  session.setDocument(committed);
  EXPECT_TRUE(session.effects().effectsPreviews().cachedResult(small.id))
      << "the last live picture stands in until a preview is rendered";
  // Equality with the live frame shows that committing causes no flicker, neither a layer without
  // effects nor effects of the older pixels.
  EXPECT_EQ(shown.frame(), live);
}

TEST(CanvasDraftsTest, ADraftWithoutLiveEffectsShowsTheLayersEffectsPreviewOnTheCanvas) {
  // No live picture of the effects is kept for the draft (its surface would
  // be too large, or could not be made): the canvas shows the layer as its
  // effects preview shows it, as it shows the stored layer, and renders no
  // effects; without a preview it shows the draft without effects until one
  // is made. A merge or an export still renders them.
  constexpr QRgb yellow = 0xffffff00;
  ImageLayer layer = layerOf("layer", {0, 0, 20, 20}, red);
  LayerEffects effects;
  effects.colorOverlay = ColorOverlayEffect{true, 0, 1, 0, 1};
  layer.effects = effects;
  // A white mask, which the mask stroke paints.
  const PixelImage white = imageOf(20, 20, 0xffffffff, QImage::Format_Grayscale8);
  layer.mask = LayerMask();
  layer.mask->asset = {white, white, QStringLiteral("Layer Mask"), nullptr, std::nullopt};
  const CanvasDocument document = documentOf(40, 40, {layer});
  struct Case {
    const char* name;
    std::function<void(CanvasDrafts&)> draft;
    /// The draft's own colour at (10, 10).
    QRgb plain;
  };
  // The three are read at (12, 10): it lies in the text and in the painted tile, both 5 to 14, and
  // right of the blackened mask columns, which end at 9. The mask case thus keeps the layer's own
  // red.
  const Case cases[] = {
      {"typed text",
       [&](CanvasDrafts& d) {
         d.text = textDraft(layer.id, {5, 5, 10, 10}, blue);
       },
       blue},
      {"a stroke on the pixels",
       [&](CanvasDrafts& d) {
         d.stroke = strokeOver(layer, {5, 5, 10, 10}, blue);
       },
       blue},
      {"a stroke on the mask", [&](CanvasDrafts& d) { d.stroke = maskBlackenedOnTheLeft(layer); },
       red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasDrafts drafts;
    c.draft(drafts);
    CompositeDisplay canvas;
    canvas.effectsFromPreviews = true;
    // Each miss of the shared cache stands for effects being rendered. The count is taken before
    // both canvas pictures and compared after them, ahead of the merge, which does render.
    const std::int64_t renders = LayerEffectsRenderer::Cache::shared().missCount();
    EXPECT_EQ(drawLayerStack(document, {0, 0, 40, 40}, canvas, &drafts).pixel(12, 10), c.plain)
        << "no preview yet";
    canvas.effectsPreviews.insert(layer.id, {imageOf(20, 20, yellow), 0, std::nullopt});
    const QImage shown = drawLayerStack(document, {0, 0, 40, 40}, canvas, &drafts);
    EXPECT_EQ(shown.pixel(12, 10), yellow);
    EXPECT_EQ(shown.pixel(30, 30), clear);
    EXPECT_EQ(LayerEffectsRenderer::Cache::shared().missCount(), renders);
    // Default display settings ask for no previews, so the overlay is rendered for the draft and
    // gives green despite the preview kept in `canvas`.
    EXPECT_EQ(drawLayerStack(document, {0, 0, 40, 40}, {}, &drafts).pixel(12, 10), green)
        << "a merge renders the effects";
  }
}
