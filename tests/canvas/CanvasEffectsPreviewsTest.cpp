// The canvas shows layer effects through the session's effects previews: made in the background
// at the previews' size, asked for by every redraw, dropped with their layers; merges and
// exports still render the effects from the layer's own pixels.
#include "CanvasFixtures.h"
#include "canvas/CanvasLayerStack.h"
#include "model/effects/LayerEffectsCache.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "render/composite/LayerEffectsSurface.h"
#include "render/paint/BrushStroke.h"
#include "session/core/SessionComposite.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A layer over `rect` overlaid in blue.
ImageLayer overlaid(const char* name, QRect rect) {
  ImageLayer layer = layerOf(name, rect, red);
  LayerEffects effects;
  effects.colorOverlay = ColorOverlayEffect{std::nullopt, 0, 0, 1, 1};
  layer.effects = effects;
  return layer;
}

/// Lets every pending preview render be scheduled, run and stored (each
/// wait ends on the debounce timer's own firing or the worker's end).
void settlePreviews() {
  while (EffectsPreviewCache::pendingDebounceCount() > 0)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  EffectsPreviewCache::waitForWorker();
  QCoreApplication::processEvents();
}

/// The document as the canvas of `session` composites it now, at zoom 1.
QImage compositedNow(const EditorSession& session) {
  const CanvasDocument& document = *session.document();
  return drawViewRegion(document, QRect(0, 0, document.width, document.height), 1,
                        compositeDisplayOf(session));
}

const EffectsPreviewCache& previewsOf(const EditorSession& session) {
  return session.effects().effectsPreviews();
}

} // namespace

TEST(CanvasEffectsPreviewsTest, AnEffectsValueReachesTheCanvasThroughThePreviews) {
  EditorSession session;
  const ImageLayer paint = overlaid("paint", {20, 20, 20, 20});
  ShownCanvas shown(session, {200, 150});
  session.setDocument(documentOf(80, 60, {paint}));
  session.viewport().setZoom(1);
  // The redraw asked for the preview; until it is made the layer shows
  // without its effects, and nothing rendered them inside the composite.
  EXPECT_GT(EffectsPreviewCache::pendingDebounceCount(), 0);
  EXPECT_EQ(compositedNow(session).pixel(30, 30), red);

  const int before = EffectsPreviewCache::renderCount();
  settlePreviews();
  EXPECT_EQ(EffectsPreviewCache::renderCount() - before, 1);
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  EXPECT_EQ(shown.frame().pixel(origin + QPoint(30, 30)), blue);

  // A value written by the effects dialog: the shown preview stands in
  // until the one with the new value is made, then the canvas shows it.
  session.layerSelection().selectLayers({paint.id}, paint.id);
  session.effects().selectEffect(LayerEffectKind::colorOverlay, paint.id, true);
  session.effects().setEffectColor(LayerEffectKind::colorOverlay, 0, 1, 0);
  EXPECT_EQ(compositedNow(session).pixel(30, 30), blue) << "the last preview, until the new one";
  settlePreviews();
  EXPECT_EQ(EffectsPreviewCache::renderCount() - before, 2);
  EXPECT_EQ(compositedNow(session).pixel(30, 30), green);
  EXPECT_EQ(shown.frame().pixel(origin + QPoint(30, 30)), green);
  session.effects().endEffectEdit(true);
}

TEST(CanvasEffectsPreviewsTest, ALayerLargerThanThePreviewSideIsShownFromItsReducedPreview) {
  EditorSession session;
  // Wider than the largest preview side: its preview is made smaller.
  const ImageLayer wide = overlaid("wide", {0, 50, 1600, 100});
  ShownCanvas shown(session, {200, 150});
  session.setDocument(documentOf(1600, 200, {wide}));
  session.viewport().setZoom(0.1);
  settlePreviews();
  const std::optional<EffectsPreviewCache::Result> preview =
      previewsOf(session).cachedResult(wide.id);
  ASSERT_TRUE(preview);
  EXPECT_LT(preview->image.width() - 2 * preview->inset, 1600);
  EXPECT_LE(preview->image.width(), EffectsPreviewCache::maximumSideLimit);
  const QImage frame = shown.frame();
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  EXPECT_EQ(frame.pixel(origin + QPoint(80, 10)), blue);
}

TEST(CanvasEffectsPreviewsTest, PreviewsGoWithTheirEffectsAndOnlyShownLayersAreRendered) {
  struct Case {
    const char* name;
    std::function<void(CanvasDocument&)> change;
    /// What the layer's pixel shows afterwards (0: nothing).
    QRgb shows;
    /// The layer keeps its active effects, and with them its preview.
    bool keepsPreview;
  };
  const Case cases[] = {
      {"layer deleted", [](CanvasDocument& d) { d.layers.removeAt(1); }, 0, false},
      {"effects removed", [](CanvasDocument& d) { d.layers.edit(1).effects.reset(); }, red, false},
      {"effect switched off",
       [](CanvasDocument& d) { d.layers.edit(1).effects->colorOverlay->enabled = false; }, red,
       false},
      {"layer hidden", [](CanvasDocument& d) { d.layers.edit(1).isVisible = false; }, 0, true},
      {"hidden layer's effect changed",
       [](CanvasDocument& d) {
         d.layers.edit(1).isVisible = false;
         d.layers.edit(1).effects->colorOverlay->green = 1;
       },
       0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    const ImageLayer staying = overlaid("staying", {0, 0, 20, 20});
    const ImageLayer going = overlaid("going", {40, 0, 20, 20});
    ShownCanvas shown(session, {200, 150});
    session.setDocument(documentOf(80, 60, {staying, going}));
    settlePreviews();
    ASSERT_TRUE(previewsOf(session).cachedResult(going.id));

    CanvasDocument changed = *session.document();
    c.change(changed);
    session.setDocument(changed);
    const int before = EffectsPreviewCache::renderCount();
    settlePreviews();
    EXPECT_EQ(EffectsPreviewCache::renderCount(), before) << "nothing shown needs a new render";
    EXPECT_EQ(previewsOf(session).cachedResult(going.id).has_value(), c.keepsPreview);
    EXPECT_TRUE(previewsOf(session).cachedResult(staying.id));
    EXPECT_EQ(compositedNow(session).pixel(50, 10), c.shows);
    EXPECT_EQ(compositedNow(session).pixel(10, 10), blue);
  }
}

TEST(CanvasEffectsPreviewsTest, AGoneLayersPreviewIsPrunedAndTheSideLimitFollowsTheCount) {
  EditorSession session;
  LayerList layers;
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
  for (int i = 0; i < 12; ++i)
    layers.append(overlaid(names[i], {i * 4, 0, 4, 4}));
  ShownCanvas shown(session, {200, 150});
  session.setDocument(documentOf(60, 10, layers));
  settlePreviews();
  // √(16,777,216 ÷ 12) = 1182.4…
  EXPECT_EQ(previewsOf(session).sideLimit(), 1182);
  const QUuid gone = layers[3].id;
  ASSERT_TRUE(previewsOf(session).cachedResult(gone));
  CanvasDocument changed = *session.document();
  changed.layers.removeAt(3);
  session.setDocument(changed);
  EXPECT_FALSE(previewsOf(session).cachedResult(gone));
  settlePreviews();
  // √(16,777,216 ÷ 11) = 1234.9…; the other layers are rendered again at it.
  EXPECT_EQ(previewsOf(session).sideLimit(), 1234);
  EXPECT_EQ(compositedNow(session).pixel(1, 1), blue);
  EXPECT_EQ(compositedNow(session).pixel(13, 1), 0u);
}

TEST(CanvasEffectsPreviewsTest, MergesAndExportsRenderTheEffectsAtTheLayersOwnSize) {
  EditorSession session;
  ImageLayer wide = layerOf("wide", {0, 10, 1600, 20}, red);
  LayerEffects effects;
  effects.shadow = ShadowEffect{std::nullopt, 90, 6, 2, 0, 0, 0, 1};
  effects.stroke = StrokeEffect{std::nullopt, 3, 0, 0, 1, 1, false};
  wide.effects = effects;
  ShownCanvas shown(session, {200, 150});
  const CanvasDocument document = documentOf(1600, 60, {wide});
  session.setDocument(document);
  settlePreviews();
  ASSERT_TRUE(previewsOf(session).cachedResult(wide.id));

  // What an export composites: the session's display, every pixel of the document.
  const auto composite = [&](const CompositeDisplay& display) {
    QImage target(1600, 60, QImage::Format_RGBA8888_Premultiplied);
    target.fill(Qt::transparent);
    DrawingContext context(target, QTransform());
    EXPECT_TRUE(renderDocumentComposite(document, context, display));
    return target;
  };
  const QImage exported = composite(compositeDisplay(session));
  EXPECT_EQ(exported, composite({})) << "the layer's effects rendered from its own pixels";
  EXPECT_EQ(exported.pixel(800, 20), red);
  EXPECT_EQ(exported.pixel(800, 8), blue) << "the 3-pixel stroke just outside the layer";
  EXPECT_NE(composite(compositeDisplayOf(session)), exported) << "the canvas shows its preview";
}

TEST(CanvasEffectsPreviewsTest, ADistortedLayerShowsItsEffectsWarpedWithItBeforeTheCommit) {
  EditorSession session;
  ImageLayer layer = layerOf("shadowed", {20, 20, 40, 20}, blue);
  LayerEffects effects;
  effects.shadow = ShadowEffect{std::nullopt, 90, 4, 0, 0, 0, 0, 1};
  layer.effects = effects;
  session.setDocument(documentOf(100, 60, {layerOf("paper", {0, 0, 100, 60}, 0xffffffff), layer}));
  session.layerSelection().setActiveLayerID(layer.id);
  session.layerSelection().setSelectedLayerIDs({layer.id});
  requestEffectsPreviews(session, {});
  settlePreviews();
  ASSERT_TRUE(previewsOf(session).cachedResult(layer.id));

  // The bottom-right corner pulled out: the quad is a trapezoid whose box
  // reaches beyond its slanted right edge.
  TransformController& transform = session.transform();
  transform.beginTransform(true);
  transform.beginDistort();
  transform.setDistortCorners({QPointF(20, 20), QPointF(60, 20), QPointF(90, 40), QPointF(20, 40)});
  const QImage shown = compositedNow(session);
  EXPECT_EQ(shown.pixel(40, 30), blue) << "inside the quad";
  EXPECT_EQ(shown.pixel(80, 24), 0xffffffff) << "in the box, beyond the slanted edge: the paper";
  EXPECT_EQ(shown.pixel(85, 41), 0xff000000) << "the shadow under the pulled-out corner";
  EXPECT_EQ(shown.pixel(40, 42), 0xff000000) << "the shadow under the bottom edge";
  EXPECT_EQ(shown.pixel(40, 18), 0xffffffff) << "nothing above the top edge";
}

TEST(CanvasEffectsPreviewsTest,
     AStrokeOnAGridBeyondTheSurfaceLimitKeepsItsEffectsLiveOverThePicture) {
  // A 1,000 × 1,000 picture shown over 100 × 100 of a 1,000 × 1,000 page:
  // a stroke's grid covers the page at the picture's resolution, 10,000 ×
  // 10,000 pixels, beyond what a live effects surface may hold. The canvas
  // keeps the effects live over the picture's own pixels (the frame its
  // commit gives the layer), so the paint shows with its shadow at once,
  // and never renders the effects over the whole grid.
  EditorSession session;
  const ImageLayer paper = layerOf("paper", {0, 0, 1000, 1000}, 0xffffffff);
  ImageLayer picture = pixelLayer("picture", std::nullopt, 400, 400, 100, 100);
  picture.asset = filledAsset(1000, 1000, red);
  LayerEffects effects;
  effects.shadow = ShadowEffect{std::nullopt, 90, 200, 4, 0, 0, 0, 0.8};
  picture.effects = effects;
  session.setDocument(documentOf(1000, 1000, {paper, picture}));
  session.layerSelection().setActiveLayerID(picture.id);
  session.layerSelection().setSelectedLayerIDs({picture.id});
  session.toolSettings().setTool(NavigationTool::brush);
  BrushSettings brush = session.toolSettings().brushSettings();
  brush.diameter = 30;
  brush.opacity = 1;
  brush.red = 0;
  brush.green = 1;
  brush.blue = 0;
  brush.smoothing = 0;
  session.toolSettings().setBrushSettings(brush);
  ShownCanvas shown(session, {300, 300});
  session.viewport().setZoom(0.25);
  settlePreviews();
  ASSERT_TRUE(previewsOf(session).cachedResult(picture.id));
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  const QRect page(origin, QSize(250, 250));
  const QImage before = shown.frame().copy(page);
  // The preview shows the shadow under the picture.
  EXPECT_NE(before.pixel(QPoint(112, 127)), before.pixel(QPoint(112, 180)));

  const std::int64_t renders = LayerEffectsRenderer::Cache::shared().missCount();
  PaintController& paint = session.paint();
  paint.beginStroke(QPointF(420, 430), std::nullopt);
  ASSERT_TRUE(paint.brushStroke);
  EXPECT_GT(std::int64_t(paint.brushStroke->width) * paint.brushStroke->height,
            LayerEffectsSurface::maxPixels);
  for (int dab = 0; dab < 4; ++dab) {
    SCOPED_TRACE(dab);
    if (dab > 0)
      paint.continueStroke(QPointF(420 + 15 * dab, 440), std::nullopt);
    shown.view.refreshFromSession();
    const QImage live = shown.frame().copy(page);
    EXPECT_NE(live, before) << "the paint shows";
    // The shadow stays under the picture.
    EXPECT_NE(live.pixel(QPoint(112, 127)), live.pixel(QPoint(112, 180)));
  }
  EXPECT_FALSE(paint.brushStroke->tiles.empty());
  EXPECT_EQ(LayerEffectsRenderer::Cache::shared().missCount(), renders)
      << "the effects were rendered during the stroke";
  paint.cancelStroke();
}
