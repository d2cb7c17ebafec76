/*
 * Drives a real canvas widget through an editor session and checks the pixels it paints, the
 * viewport it leaves behind and the tiles it keeps cached. ShownCanvas wraps a canvas around the
 * session; from then on both work on one viewport, which changes through input events sent to the
 * view as well as through direct calls. Pictures are composited in the background, so frame()
 * waits for the finished picture, while a plain grab() paints what is there at once. Pixels are
 * read at offsets from documentOriginInDevicePixels(); at zoom 1 those offsets are document
 * pixels.
 */
#include "canvas/CanvasView.h"

#include "CanvasFixtures.h"
#include "io/CorpusFiles.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

// The document is set before the canvas exists, so the fit can only come from the first layout. At
// zoom 0.25 the page measures 1000 by 500, which leaves 96 points over in both directions: the
// zoom is the fit inside that margin, not the 0.274 that would fill the width.
TEST(CanvasViewTest, FirstLayoutSyncsTheViewportAndFits) {
  EditorSession session;
  session.setDocument(documentOf(4000, 2000, {}));
  ShownCanvas shown(session, {1096, 596});
  const CanvasViewport& viewport = session.viewport().viewport();
  EXPECT_EQ(viewport.viewSize, QSizeF(1096, 596));
  EXPECT_EQ(viewport.backingScale, 1);
  EXPECT_DOUBLE_EQ(viewport.zoom, 0.25);
  // The flag stands for a zoom that still comes from the fit; the zoom and pan tests below expect
  // it cleared.
  EXPECT_TRUE(viewport.followsFit);
  EXPECT_EQ(session.viewport().refreshCanvasPreview != nullptr, true);
}

TEST(CanvasViewTest, ShowsACorpusPictureAtActualPixels) {
  if (!corpusAvailable())
    GTEST_SKIP() << "no corpus";
  EditorSession session;
  ShownCanvas shown(session, {500, 360});
  bool done = false;
  // The import may end after this call returns, so the document is looked at only once the
  // callback has run.
  session.imports().importImages({QUrl::fromLocalFile(corpusFile("jpeg/testorig.jpg"))},
                                 std::nullopt, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ASSERT_TRUE(session.document());
  ASSERT_EQ(session.document()->layers.size(), 1);
  session.viewport().setZoom(1);
  EXPECT_EQ(session.viewport().viewport().zoom, 1);

  const QImage shownPixels = shown.frame();
  const QImage& asset = session.document()->layers[0].asset->image.image();
  const QImage file =
      QImage(corpusFile("jpeg/testorig.jpg")).convertToFormat(QImage::Format_ARGB32);
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  // A block of 17 by 17 pixels around the centre is compared. One coordinate serves canvas, asset
  // and file, which needs the layer to start at the page's corner.
  const QPoint centre(asset.width() / 2, asset.height() / 2);
  for (int dy = -8; dy <= 8; ++dy)
    for (int dx = -8; dx <= 8; ++dx) {
      const QPoint at = centre + QPoint(dx, dy);
      SCOPED_TRACE(::testing::Message() << at.x() << ", " << at.y());
      const QRgb onCanvas = shownPixels.pixel(origin + at);
      // No tolerance here: at zoom 1 the canvas must show the imported pixels unchanged. The file,
      // decoded separately by QImage, may differ by up to 6 levels a channel.
      EXPECT_EQ(onCanvas, asset.pixel(at));
      const QRgb inFile = file.pixel(at);
      EXPECT_NEAR(qRed(onCanvas), qRed(inFile), 6);
      EXPECT_NEAR(qGreen(onCanvas), qGreen(inFile), 6);
      EXPECT_NEAR(qBlue(onCanvas), qBlue(inFile), 6);
    }
}

// The document point under the pointer is taken before and after each turn of the wheel and must
// not move. The cases share one session, so each starts from the zoom and pan the one before it
// left.
TEST(CanvasViewTest, WheelZoomKeepsTheDocumentPointUnderThePointer) {
  EditorSession session;
  session.setDocument(documentOf(800, 600, {}));
  ShownCanvas shown(session);
  struct Case {
    const char* name;
    QPointF pointer;
    int notches;
  } cases[] = {
      {"in at the top left", {50, 40}, 1},
      {"out at the bottom right", {550, 380}, -2},
      {"in far at the centre", {300, 200}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CanvasViewport before = session.viewport().viewport();
    const QPointF held = before.documentPoint(c.pointer, 800, 600);
    // Qt reports 120 units of angle for a wheel notch, so -2 notches send -240. The Control
    // modifier makes the wheel zoom; without it the wheel pans, as the next test shows.
    QWheelEvent wheel(c.pointer, shown.view.mapToGlobal(c.pointer), QPoint(),
                      QPoint(0, 120 * c.notches), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    send(shown.view, wheel);
    const CanvasViewport after = session.viewport().viewport();
    EXPECT_NE(after.zoom, before.zoom);
    EXPECT_FALSE(after.followsFit);
    const QPointF now = after.documentPoint(c.pointer, 800, 600);
    EXPECT_NEAR(now.x(), held.x(), 1e-9);
    EXPECT_NEAR(now.y(), held.y(), 1e-9);
  }
}

// The drag goes from (200, 150) to (260, 110), so the page has to move by (60, -40), and the
// document point first under the pointer ends under its new position.
TEST(CanvasViewTest, PanningMovesTheDocumentWithThePointer) {
  EditorSession session;
  session.setDocument(documentOf(800, 600, {}));
  ShownCanvas shown(session);
  const QPointF start(200, 150), end(260, 110);
  const QPointF held = session.viewport().viewport().documentPoint(start, 800, 600);
  QMouseEvent press(QEvent::MouseButtonPress, start, shown.view.mapToGlobal(start),
                    Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
  send(shown.view, press);
  // A move is caused by no button; the held middle button appears only in the set of pressed ones.
  QMouseEvent move(QEvent::MouseMove, end, shown.view.mapToGlobal(end), Qt::NoButton,
                   Qt::MiddleButton, Qt::NoModifier);
  send(shown.view, move);
  // Ending the drag here keeps the wheel pan below separate from it.
  QMouseEvent release(QEvent::MouseButtonRelease, end, shown.view.mapToGlobal(end),
                      Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
  send(shown.view, release);
  const CanvasViewport& viewport = session.viewport().viewport();
  const QPointF now = viewport.documentPoint(end, 800, 600);
  EXPECT_NEAR(now.x(), held.x(), 1e-9);
  EXPECT_NEAR(now.y(), held.y(), 1e-9);
  EXPECT_FALSE(viewport.followsFit);

  // The wheel pans too, by the pixels it reports.
  const QPointF before = viewport.viewPoint({0, 0}, 800, 600);
  // The two deltas disagree on purpose: the pixel delta (7, -9) must win over the angle delta of
  // one notch.
  QWheelEvent wheel(QPointF(100, 100), shown.view.mapToGlobal(QPointF(100, 100)), QPoint(7, -9),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  send(shown.view, wheel);
  EXPECT_EQ(session.viewport().viewport().viewPoint({0, 0}, 800, 600), before + QPointF(7, -9));
}

// The cache is counted right after each change, with no frame requested in between that could
// refill it.
TEST(CanvasViewTest, PanKeepsTheTilesAndAPictureChangeDropsThem) {
  EditorSession session;
  ImageLayer layer = pixelLayer("picture", std::nullopt, 0, 0, 300, 200);
  session.setDocument(documentOf(300, 200, {layer}));
  ShownCanvas shown(session);
  session.viewport().setZoom(1);
  // Drawing fills the cache; without this frame there would be no tiles to keep or drop.
  shown.frame();
  const qsizetype tiles = shown.view.cachedTileCount();
  EXPECT_GT(tiles, 0);
  CanvasViewport viewport = session.viewport().viewport();
  viewport.pan += QSizeF(5, 5);
  session.viewport().setViewport(viewport);
  EXPECT_EQ(shown.view.cachedTileCount(), tiles);

  CanvasDocument changed = *session.document();
  // The layer covers the whole page, so its opacity touches every tile.
  changed.layers.edit(0).opacity = 0.5;
  session.setDocument(changed);
  EXPECT_EQ(shown.view.cachedTileCount(), 0);
}

// The inner block destroys the canvas, yet the session still holds the hook. Calling it then must
// not reach the destroyed view.
TEST(CanvasViewTest, SessionPreviewHookDoesNothingOnceTheCanvasIsGone) {
  EditorSession session;
  { ShownCanvas shown(session); }
  ASSERT_TRUE(session.viewport().refreshCanvasPreview);
  session.viewport().refreshCanvasPreview();
}

// The small layer spans 10 to 30 in both directions and so lies within the first tile of 256
// pixels. Replacing its pixels may cost that tile alone.
TEST(CanvasViewTest, ALayerChangeRedrawsOnlyTheTilesItTouches) {
  EditorSession session;
  ImageLayer wide = pixelLayer("wide", std::nullopt, 0, 0, 1200, 900);
  ImageLayer small = pixelLayer("small", std::nullopt, 10, 10, 20, 20);
  session.setDocument(documentOf(1200, 900, {wide, small}));
  ShownCanvas shown(session, {1200, 900});
  session.viewport().setZoom(1);
  shown.frame();
  const qsizetype tiles = shown.view.cachedTileCount();
  // Enough tiles must exist for dropping one to differ clearly from dropping the whole cache.
  ASSERT_GT(tiles, 4);

  CanvasDocument changed = *session.document();
  changed.layers.edit(1).asset = filledAsset(20, 20, qRgba(0, 0, 255, 255));
  session.setDocument(changed);
  EXPECT_EQ(shown.view.cachedTileCount(), tiles - 1) << "only the top-left tile is dropped";
  const QImage frame = shown.frame();
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  EXPECT_EQ(frame.pixel(origin + QPoint(15, 15)), qRgba(0, 0, 255, 255));
  // Just right of the small layer, in the tile that was redrawn, the wide layer's red must still
  // show.
  EXPECT_EQ(frame.pixel(origin + QPoint(35, 15)), qRgba(255, 0, 0, 255));
}

// Multiply works channel by channel: 200 × 255 / 255 = 200, 100 × 0 / 255 = 0 and 0 × 255 / 255 =
// 0, hence the dark red expected during the preview. Before and after it the opaque top layer
// hides the bottom one.
TEST(CanvasViewTest, ShowsTheBlendModePreviewThroughTheComposite) {
  EditorSession session;
  ImageLayer bottom = pixelLayer("bottom", std::nullopt, 0, 0, 40, 40);
  bottom.asset = filledAsset(40, 40, qRgba(200, 100, 0, 255));
  ImageLayer top = pixelLayer("top", std::nullopt, 0, 0, 40, 40);
  top.asset = filledAsset(40, 40, qRgba(255, 0, 255, 255));
  session.setDocument(documentOf(40, 40, {bottom, top}));
  ShownCanvas shown(session);
  session.viewport().setZoom(1);
  const QPoint at = shown.view.documentOriginInDevicePixels() + QPoint(20, 20);
  // Takes a new frame on each call, so it sees the change made just before.
  const auto shownPixel = [&] { return shown.frame().pixel(at); };
  EXPECT_EQ(shownPixel(), qRgba(255, 0, 255, 255));
  session.layerSelection().setActiveLayerID(top.id);
  session.opacityBlend().previewBlendMode(LayerBlendMode::multiply, top.id);
  EXPECT_EQ(shownPixel(), qRgba(200, 0, 0, 255));
  // Passing no mode and no layer ends the preview.
  session.opacityBlend().previewBlendMode(std::nullopt, std::nullopt);
  EXPECT_EQ(shownPixel(), qRgba(255, 0, 255, 255));
}

// The mask is a uniform grey of 100, which must appear as the opaque colour (100, 100, 100) when
// it is viewed alone.
TEST(CanvasViewTest, ViewingTheMaskAloneShowsItInPlaceOfThePicture) {
  EditorSession session;
  ImageLayer layer = pixelLayer("layer", std::nullopt, 0, 0, 40, 40);
  layer.asset = filledAsset(40, 40, qRgba(255, 0, 255, 255));
  QImage grey(40, 40, QImage::Format_Grayscale8);
  grey.fill(100);
  layer.mask =
      LayerMask{{PixelImage(grey), PixelImage(grey), QStringLiteral("Mask"), nullptr, std::nullopt},
                true,
                std::nullopt,
                true};
  session.setDocument(documentOf(40, 40, {layer}));
  session.layerSelection().activateLayer(layer.id);
  ShownCanvas shown(session);
  session.viewport().setZoom(1);
  const QPoint at = shown.view.documentOriginInDevicePixels() + QPoint(20, 20);
  const auto shownPixel = [&] { return shown.frame().pixel(at); };
  session.layerSelection().setMaskSelected(true);
  // Taken after the mask is selected, so that the last comparison covers only the switch between
  // mask and picture.
  const QRgb picture = shownPixel();
  session.layerSelection().setViewsMaskAlone(true);
  EXPECT_EQ(shownPixel(), qRgba(100, 100, 100, 255)) << "the mask, at once";
  session.layerSelection().setViewsMaskAlone(false);
  EXPECT_EQ(shownPixel(), picture);
}

// The page has no layers and is transparent throughout. The samples fit squares of 10 pixels
// counted from the page's corner: where the column and row of a square add up to an even number it
// is light, as at (11, 11), otherwise dark, as at (11, 1). The last sample lies outside the page,
// on the backdrop.
TEST(CanvasViewTest, TransparencyShowsTheCheckerboardFromThePageCorner) {
  EditorSession session;
  session.setDocument(documentOf(100, 60, {}));
  ShownCanvas shown(session);
  session.viewport().setZoom(1);
  const QImage frame = shown.frame().convertToFormat(QImage::Format_RGB32);
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  const auto grey = [](float white) { return QColor::fromRgbF(white, white, white).rgb(); };
  struct Case {
    QPoint at;
    QRgb expected;
  } cases[] = {
      {{1, 1}, grey(0.35f)}, {{11, 1}, grey(0.3f)},      {{11, 11}, grey(0.35f)},
      {{1, 11}, grey(0.3f)}, {{-30, -30}, grey(0.105f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.at.x() << ", " << c.at.y());
    EXPECT_EQ(frame.pixel(origin + c.at), c.expected);
  }
}

TEST(CanvasViewTest, ShowsTheCompositeOnceTheBackgroundRenderEnds) {
  EditorSession session;
  ShownCanvas shown(session);
  const QRgb blue = qRgba(0, 0, 255, 255);
  const QRgb green = qRgba(0, 255, 0, 255);
  ImageLayer layer = pixelLayer("picture", std::nullopt, 0, 0, 1200, 900);
  layer.asset = filledAsset(1200, 900, blue);
  session.setDocument(documentOf(1200, 900, {layer}));
  session.viewport().setZoom(0.25);
  // At zoom 0.25 the page is 300 by 225 pixels, so the offset (150, 110) is close to its middle.
  const auto centre = [&](const QImage& frame) {
    return frame.pixel(shown.view.documentOriginInDevicePixels() + QPoint(150, 110));
  };
  // Paints at once without waiting for a composite, unlike ShownCanvas::frame().
  const auto grabbed = [&] {
    return shown.view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  };
  const QRgb backdrop = QColor::fromRgbF(0.105f, 0.105f, 0.105f).rgb();

  // The composite has not come back: a new document shows the backdrop alone.
  EXPECT_FALSE(shown.view.isPictureReady());
  EXPECT_EQ(centre(grabbed()), backdrop);
  EXPECT_EQ(centre(shown.frame()), qRgba(0, 0, 255, 255));

  // A change of the whole picture keeps the previous one until the new one is ready.
  CanvasDocument changed = *session.document();
  changed.layers.edit(0).asset = filledAsset(1200, 900, green);
  session.setDocument(changed);
  EXPECT_FALSE(shown.view.isPictureReady());
  EXPECT_EQ(centre(grabbed()), qRgba(0, 0, 255, 255));
  EXPECT_EQ(centre(shown.frame()), qRgba(0, 255, 0, 255));

  // Changes made while a composite runs end with the latest one shown.
  for (int i = 0; i < 3; ++i) {
    // The colours go blue, green, blue, so the last one differs from the green now on show.
    changed.layers.edit(0).asset = filledAsset(1200, 900, i % 2 ? green : blue);
    session.setDocument(changed);
  }
  EXPECT_EQ(centre(shown.frame()), qRgba(0, 0, 255, 255));

  // Without a document there is nothing to composite: the view is ready immediately and the old
  // picture must be gone.
  session.setDocument(std::nullopt);
  EXPECT_TRUE(shown.view.isPictureReady());
  EXPECT_EQ(centre(grabbed()), backdrop);
}

// The page is 520 pixels wide, so the second tile, from 256 to 511, holds red up to 299 and
// transparency beyond. That puts a mixed tile beside the opaque one.
TEST(CanvasViewTest, OpaqueTilesShowThePictureAndTheShadowLiesAroundThePage) {
  EditorSession session;
  // The first tile (256 pixels square) is opaque red; the right part of the
  // page is transparent.
  ImageLayer red = pixelLayer("red", std::nullopt, 0, 0, 300, 300);
  red.asset = filledAsset(300, 300, qRgba(255, 0, 0, 255));
  session.setDocument(documentOf(520, 300, {red}));
  ShownCanvas shown(session, {800, 600});
  session.viewport().setZoom(1);
  const QImage frame = shown.frame().convertToFormat(QImage::Format_RGB32);
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  const auto grey = [](float white) { return QColor::fromRgbF(white, white, white).rgb(); };
  const QRgb backdrop = grey(0.105f);
  struct Case {
    const char* name;
    QPoint at;
    // Empty for a pixel in the shadow, whose exact shade is not fixed here.
    std::optional<QRgb> expected;
  } cases[] = {
      {"inside the opaque tile", {100, 100}, qRgb(255, 0, 0)},
      {"opaque pixels of a tile with transparent ones", {290, 100}, qRgb(255, 0, 0)},
      {"transparent pixels show the light square", {401, 101}, grey(0.35f)},
      {"and the dark one", {411, 101}, grey(0.3f)},
      {"20 points right of the page", {540, 150}, backdrop},
      {"far above the page", {260, -40}, backdrop},
      // Darker than the backdrop, checked below.
      {"just below the page", {260, 302}, std::nullopt},
      {"just right of the page", {521, 150}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QRgb pixel = frame.pixel(origin + c.at);
    if (c.expected)
      EXPECT_EQ(pixel, *c.expected);
    else
      EXPECT_LT(qRed(pixel), qRed(backdrop)) << "in the page's shadow";
  }
}

// Each case draws at one zoom, zooms, and compares the result pixel for pixel with a second canvas
// that never drew at the first zoom. Anything wrongly carried over from the earlier picture would
// show as a difference.
TEST(CanvasViewTest, AZoomedPictureIsTheOneAFreshCanvasDraws) {
  // Colours, transparency and a blend that differ from pixel to pixel, a
  // layer off the page's corner, a page that ends inside tiles.
  ImageLayer ramp = pixelLayer("ramp", std::nullopt, 0, 0, 700, 500);
  ramp.asset = assetOf(700, 500, [](int x, int y) {
    // Alpha runs from 255 down to 159 in bands of 97 rows, and is 0 right of column 600.
    const int alpha = x > 600 ? 0 : 255 - (y % 97);
    return qPremultiply(qRgba(x % 256, y % 256, (x * 7 + y * 3) % 256, alpha));
  });
  ImageLayer over = pixelLayer("over", std::nullopt, 37, 23, 300, 200);
  over.asset = assetOf(300, 200, [](int x, int y) {
    return qPremultiply(qRgba((x * 5) % 256, 200, (y * 11) % 256, 180));
  });
  over.blendMode = LayerBlendMode::multiply;
  over.opacity = 0.7;
  const CanvasDocument document = documentOf(700, 500, {ramp, over});
  struct Case {
    const char* name;
    double from;
    double to;
    QPointF about;
    // Zooms by a click, which doubles the zoom, instead of setting the target directly.
    bool zoomToolClick;
  } cases[] = {
      {"a zoom-tool click from 100 %", 1, 2, {300, 200}, true},
      {"a zoom-tool click from 300 %", 3, 6, {250, 150}, true},
      {"in to 400 % near the page's corner", 1, 4, {60, 40}, false},
      {"out from 200 % to 100 %", 2, 1, {300, 200}, false},
      {"from 300 % to 500 %", 3, 5, {410, 310}, false},
      {"from 200 % to 250 %", 2, 2.5, {100, 350}, false},
      {"from 50 % to 100 %", 0.5, 1, {300, 200}, false},
      {"from 100 % to 150 %", 1, 1.5, {300, 200}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    session.setDocument(document);
    ShownCanvas shown(session);
    session.viewport().setZoom(c.from, c.about);
    // Puts tiles of the first zoom in the cache; without them the zoom would have no earlier
    // picture to start from.
    shown.frame();
    if (c.zoomToolClick) {
      session.toolSettings().selectTool(NavigationTool::zoom);
      // Press and release at one point make a click; on release no button is held any more.
      for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, c.about, shown.view.mapToGlobal(c.about), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        send(shown.view, event);
      }
    } else {
      session.viewport().setZoom(c.to, c.about);
    }
    ASSERT_DOUBLE_EQ(session.viewport().viewport().zoom, c.to);
    const QImage zoomed = shown.frame();
    EXPECT_FALSE(shown.view.hasDrawFailure());

    EditorSession freshSession;
    freshSession.setDocument(document);
    ShownCanvas fresh(freshSession);
    // Takes over zoom and pan alike. Left to its own fit, the fresh canvas would draw the page at
    // another size and place.
    freshSession.viewport().setViewport(session.viewport().viewport());
    EXPECT_TRUE(fresh.frame() == zoomed) << "the zoomed picture differs from a fresh render";
  }
}
