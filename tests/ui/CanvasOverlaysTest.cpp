// What floats over the canvas: the pills of the mask-alone view and CMYK proofing, and the
// navigator minimap with its outline, its panning and its picture.
#include "ui/overlays/CanvasOverlays.h"

#include "../io/CMYKTestProfiles.h"
#include "canvas/CanvasView.h"
#include "io/cmyk/CMYKProfile.h"
#include "model/document/CanvasDocument.h"
#include "platform/Clock.h"
#include "render/composite/DownsampleCache.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/view/ViewportController.h"
#include "support/LayerFixtures.h"
#include "ui/CanvasArea.h"
#include "ui/menus/EditorMenus.h"
#include "ui/overlays/MaskAloneBadge.h"
#include "ui/overlays/NavigatorMinimap.h"
#include "ui/overlays/NavigatorPreference.h"
#include "ui/overlays/ProofBadge.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Delivers the event straight to the target inside the call, with no hit test, so fractional
// points and points outside the widget reach it too, and its handlers have run by the time this
// returns. The global position is just the local one shifted by 100 points. A release must pass
// `Qt::NoButton` for `buttons`, since Qt lists there what is still held after the event.
void sendMouse(QWidget& target, QEvent::Type type, QPointF local,
               Qt::MouseButtons buttons = Qt::LeftButton) {
  QMouseEvent event(type, local, local + QPointF(100, 100), Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(&target, &event);
}

// Goes through the process-wide preference and the default `QSettings`, so the value outlives the
// test that sets it; the fixture's destructor puts it back to off.
void setNavigatorShown(bool on) {
  QSettings settings;
  NavigatorPreference::shared().setOn(settings, on);
}

/// A canvas area of 900 × 700 points over a session with a 4000 × 3000
/// document, on a manual clock.
struct AreaFixture : ::testing::Test {
  AreaFixture() {
    // The clock comes before the document and the area, so the delays the area's widgets start run
    // on it and pass when a test calls `advance`.
    session.setClock(manualClock);
    ImageLayer layer = test::pixelLayer("Picture", std::nullopt, 0, 0, 40, 30);
    // The mask is there for the pill tests: they select it and view it alone on the active layer.
    layer.mask = LayerMask{test::testMaskAsset(40, 30), true, std::nullopt, true};
    session.setDocument(test::testDocument({layer}, 4000, 3000));
    session.layerSelection().activateLayer(test::idOf("Picture"));
    area = std::make_unique<CanvasArea>(session, [] {});
    area->resize(900, 700);
    area->show();
    area->layout()->activate();
    // The canvas hands its size to the viewport from the event loop.
    QCoreApplication::processEvents();
    // `EXPECT` because GoogleTest's fatal assertions can't be used in a constructor. The zoom, pan
    // and outline numbers in the tests depend on the viewport knowing the canvas's real size.
    EXPECT_EQ(session.viewport().viewport().viewSize, QSizeF(area->canvas().size()));
  }
  // The area goes first, while the session it was built on is alive and before the preference is
  // switched back, so the switch has no canvas of this test left to act on.
  ~AreaFixture() override {
    area.reset();
    setNavigatorShown(false);
  }

  CanvasOverlays& overlays() const { return area->overlays(); }
  QRect canvasFrame() const { return area->canvas().geometry(); }
  void setZoom(double zoom) { session.viewport().setZoom(zoom); }
  // Runs just the pending `deleteLater` deletions, for all receivers. Overlays that go away are
  // deleted this way, so a test's `QPointer` to one turns null after this call, while the
  // accessors on `overlays()` already return null before it.
  static void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // clock outlives the session that uses it, and the session outlives the area.
  ManualClock manualClock;
  EditorSession session;
  std::unique_ptr<CanvasArea> area;
};

} // namespace

// ---- The minimap's geometry ----

TEST(NavigatorMinimapTest, TheBoxKeepsTheDocumentsProportionsWithin126By90) {
  // The scale is the smaller of 126 / width and 90 / height, and the sides are rounded: 1000 × 100
  // gives 0.126, so 126 × 12.6 becomes 126 × 13. Small documents are scaled up, 50 × 50 to 90 ×
  // 90. A side below one pixel gives an empty box, and a very narrow document can round to no
  // width: 3 × 0.09 = 0.27 becomes 0.
  struct Case {
    double width, height;
    QSize box;
  } cases[] = {{4000, 3000, {120, 90}}, {1000, 100, {126, 13}}, {100, 1000, {9, 90}},
               {50, 50, {90, 90}},      {126, 90, {126, 90}},   {1000, 0.5, {0, 0}},
               {0.9, 100, {0, 0}},      {1, 1, {90, 90}},       {3, 1000, {0, 90}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 × %2").arg(c.width).arg(c.height).toStdString());
    EXPECT_EQ(NavigatorMinimap::boxSize(c.width, c.height), c.box);
  }
}

TEST(NavigatorMinimapTest, TheOutlineIsTheVisiblePartCutToTheDocument) {
  const QSizeF box(120, 90);
  CanvasViewport viewport;
  viewport.viewSize = QSizeF(800, 600);

  viewport.zoomToFit(true, 4000, 3000);
  EXPECT_EQ(NavigatorMinimap::outlineRect(4000, 3000, box, viewport), QRectF(0, 0, 120, 90))
      << "the whole document in view: the whole box";

  viewport.zoom = 4;
  viewport.pan = QSizeF(0, 0);
  // 200 × 150 document pixels about the centre, at 0.03 points a pixel.
  std::optional<QRectF> outline = NavigatorMinimap::outlineRect(4000, 3000, box, viewport);
  ASSERT_TRUE(outline);
  // The view's left edge is at document x 2000 − 100 = 1900 and its top at y 1500 − 75 = 1425;
  // times 0.03 that is 57 and 42.75.
  EXPECT_NEAR(outline->x(), 57, 1e-9);
  EXPECT_NEAR(outline->y(), 42.75, 1e-9);
  EXPECT_NEAR(outline->width(), 6, 1e-9);
  EXPECT_NEAR(outline->height(), 4.5, 1e-9);

  // At 32 the view covers 25 × 18.75 document pixels, which would be an outline of 0.75 × 0.5625
  // points, so both sides are raised to the minimum.
  viewport.zoom = 32;
  outline = NavigatorMinimap::outlineRect(4000, 3000, box, viewport);
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->size(), QSizeF(3, 3)) << "a tiny visible part is still 3 × 3 points";

  viewport.zoom = 4;
  // At zoom 4 the document is 16000 points wide, so its left edge lies at 400 + 9000 − 8000 = 1400
  // in a view that ends at 800.
  viewport.pan = QSizeF(9000, 0); // the document's left edge 600 points right of the view
  EXPECT_FALSE(NavigatorMinimap::outlineRect(4000, 3000, box, viewport))
      << "a view of nothing but the area outside the document";
}

TEST_F(AreaFixture, ClicksAndDragsOnTheMinimapCentreTheView) {
  setNavigatorShown(true);
  setZoom(4);
  QPointer<NavigatorMinimap> minimap = overlays().navigator();
  ASSERT_TRUE(minimap);
  ASSERT_EQ(minimap->size(), QSize(120, 90));
  // View points per document pixel: the zoom counts device pixels, so it is divided by the backing
  // scale, giving 4 on a plain screen and 2 at a scale of 2.
  const double k = 4 / session.viewport().viewport().backingScale;

  struct Case {
    const char* name;
    QPointF press;
    std::optional<QPointF> dragTo;
    // A box point divided by 0.03 gives the document point: (30, 22.5) becomes (1000, 750). Points
    // beyond the box are held to its edges first, so (−50, 200) counts as (0, 90) and gives (0,
    // 3000).
    QPointF centred; // the document point at the view's centre afterwards
  } cases[] = {
      {"a click at the centre", {60, 45}, std::nullopt, {2000, 1500}},
      {"a click on the top-left corner", {0, 0}, std::nullopt, {0, 0}},
      {"a click on the bottom-right corner", {120, 90}, std::nullopt, {4000, 3000}},
      {"a drag across the box", {60, 45}, QPointF(30, 22.5), {1000, 750}},
      {"a drag beyond the box", {60, 45}, QPointF(-50, 200), {0, 3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fitting first drops the pan left by the case before, so each case starts from the same view.
    session.viewport().zoomToFit();
    setZoom(4);
    ASSERT_TRUE(minimap);
    sendMouse(*minimap, QEvent::MouseButtonPress, c.press);
    if (c.dragTo)
      sendMouse(*minimap, QEvent::MouseMove, *c.dragTo);
    sendMouse(*minimap, QEvent::MouseButtonRelease, c.dragTo.value_or(c.press), Qt::NoButton);
    const CanvasViewport v = session.viewport().viewport();
    EXPECT_DOUBLE_EQ(v.zoom, 4) << "the zoom never changes here";
    EXPECT_FALSE(v.followsFit);
    // The pan shifts the document, so a point left of the middle needs a positive one: centring x
    // = 0 takes 2000 × 4 = 8000 points at a backing scale of 1.
    EXPECT_NEAR(v.pan.width(), (2000 - c.centred.x()) * k, 1e-9);
    EXPECT_NEAR(v.pan.height(), (1500 - c.centred.y()) * k, 1e-9);
    // Checks the same result the other way round, through the viewport's own mapping, so a wrong
    // sign or scale in the pan formula above would show.
    const QPointF centre =
        v.documentPoint(QPointF(v.viewSize.width() / 2, v.viewSize.height() / 2), 4000, 3000);
    EXPECT_NEAR(centre.x(), c.centred.x(), 1e-6);
    EXPECT_NEAR(centre.y(), c.centred.y(), 1e-6);
    // The outline follows the new view.
    const std::optional<QRectF> outline = minimap->outline();
    ASSERT_TRUE(outline);
    // For the bottom-right corner the point is (120, 90), on the very edge of the outline cut to
    // the box; `QRectF::contains` counts edges as inside.
    EXPECT_TRUE(outline->contains(QPointF(c.centred.x() * 0.03, c.centred.y() * 0.03)));
  }
  EXPECT_EQ(minimap->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(minimap->accessibleName(), QStringLiteral("Navigator"));
}

TEST_F(AreaFixture, ThePictureRendersAtOnceThenOnlyAfterAQuietPause) {
  setNavigatorShown(true);
  setZoom(3);
  NavigatorMinimap* minimap = overlays().navigator();
  ASSERT_TRUE(minimap);
  EXPECT_FALSE(minimap->picture()) << "a new minimap starts with the backdrop alone";
  // Advancing by nothing still fires what is already due. The first render is scheduled on the
  // clock too, not made while the minimap is built.
  manualClock.advance(0ns);
  ASSERT_TRUE(minimap->picture()) << "the first picture comes without delay";
  EXPECT_EQ(minimap->picture()->size(), QSize(300, 225));
  // Qt gives new image contents a new cache key, so comparing keys tells a fresh render from the
  // old picture even where both would look the same.
  const qint64 first = minimap->picture()->cacheKey();

  // Zooming and panning cost only the outline.
  setZoom(5);
  CanvasViewport panned = session.viewport().viewport();
  panned.pan = QSizeF(300, -200);
  session.viewport().setViewport(panned);
  // Four times the quiet pause, so a render wrongly scheduled by the zoom or the pan would have
  // happened by now.
  manualClock.advance(1s);
  EXPECT_EQ(minimap->picture()->cacheKey(), first);

  // A burst of live previews renders once, 0.25 s after the last.
  ViewportController& viewport = session.viewport();
  // The second change comes 200 ms after the first and restarts the wait: 400 ms after the first
  // change there is still no render, and at 450 ms, 250 ms after the second, there is one.
  viewport.setBrushRevision(viewport.brushRevision() + 1);
  manualClock.advance(200ms);
  viewport.setBrushRevision(viewport.brushRevision() + 1);
  manualClock.advance(200ms);
  EXPECT_EQ(minimap->picture()->cacheKey(), first) << "none while the key keeps changing";
  manualClock.advance(50ms);
  const qint64 second = minimap->picture()->cacheKey();
  EXPECT_NE(second, first);

  // A changed layer renders again; an equal document does not.
  session.setDocument(*session.document());
  manualClock.advance(1s);
  EXPECT_EQ(minimap->picture()->cacheKey(), second);
  // The edit is made on a copy, so the session sees the change when `setDocument` hands it over,
  // as one new document.
  CanvasDocument moved = *session.document();
  moved.layers.edit(0).transform.origin = QPointF(100, 100);
  session.setDocument(moved);
  manualClock.advance(250ms);
  EXPECT_NE(minimap->picture()->cacheKey(), second);
}

TEST(NavigatorMinimapTest, ThePictureComesFromTheSharedReducedCopies) {
  ManualClock manualClock;
  EditorSession session;
  session.setClock(manualClock);
  session.setDocument(
      test::testDocument({test::pixelLayer("Picture", std::nullopt, 0, 0, 1200, 900)}, 1200, 900));
  // Built directly on the session, without a canvas area, so the overlays' rules on zoom and
  // preference play no part. 1200 × 900 drawn at 300 × 225 is exactly a quarter.
  NavigatorMinimap minimap(session);
  manualClock.advance(0ns);
  ASSERT_TRUE(minimap.picture());
  EXPECT_EQ(minimap.picture()->size(), QSize(300, 225));
  EXPECT_TRUE(DownsampleCache::shared().holds(session.document()->layers[0].asset->image))
      << "a layer drawn at a quarter of its size is read from its halved copies";
}

TEST_F(AreaFixture, TheNavigatorShowsFrom300PercentWhileSwitchedOn) {
  setNavigatorShown(false);
  setZoom(4);
  EXPECT_FALSE(overlays().navigator()) << "switched off";

  setNavigatorShown(true);
  QPointer<NavigatorMinimap> minimap = overlays().navigator();
  ASSERT_TRUE(minimap);
  EXPECT_TRUE(minimap->isVisible());
  const QRect frame = canvasFrame();
  // `QRect::right()` is one less than the true edge, but that holds for both rectangles, so the
  // difference is still exactly 12.
  EXPECT_EQ(minimap->geometry().topRight(), frame.topRight() + QPoint(-12, 12))
      << "12 points in from the canvas's top and right edges";

  setZoom(2.99);
  flushDeletes();
  EXPECT_FALSE(minimap) << "below 300 %";
  setZoom(3);
  minimap = overlays().navigator();
  ASSERT_TRUE(minimap) << "300 % itself shows it";
  EXPECT_FALSE(minimap->picture()) << "a new minimap renders afresh";

  session.viewport().setCanvasOnly(true);
  flushDeletes();
  EXPECT_FALSE(minimap) << "not in canvas-only mode";
  session.viewport().setCanvasOnly(false);
  // The zoom is still 300 %, so leaving canvas-only mode brings a navigator back at once, without
  // another zoom change.
  ASSERT_TRUE(overlays().navigator());

  session.setDocument(std::nullopt);
  EXPECT_FALSE(overlays().navigator()) << "nothing without a document";
}

TEST_F(AreaFixture, TheViewMenuSwitchesTheNavigator) {
  setNavigatorShown(false);
  // A fresh workspace that is not given the fixture's session: the area can follow the menu item
  // through the shared preference alone.
  ProjectWorkspace workspace;
  QMenuBar bar;
  QSettings settings;
  MenuServices services;
  services.settings = &settings;
  EditorMenus menus(workspace, bar, std::move(services));
  QAction* item = menus.action(QStringLiteral("View/Navigator (300% and above)"));
  ASSERT_TRUE(item);
  setZoom(4);
  // The item's check mark is brought in line with the setting by `refresh`, so the test calls it
  // before reading the mark.
  menus.refresh();
  EXPECT_FALSE(item->isChecked());
  item->trigger();
  EXPECT_TRUE(overlays().navigator()) << "every canvas follows the setting at once";
  menus.refresh();
  EXPECT_TRUE(item->isChecked());
  item->trigger();
  EXPECT_FALSE(overlays().navigator());
}

// ---- The pills ----

TEST_F(AreaFixture, ProofPillsShowWhileTheirModeIsOnAndCloseOnlyTheirOwn) {
  ViewportController& viewport = session.viewport();
  viewport.setProofProfile(CMYKProfile::fromICC(QStringLiteral("Press A"),
                                                velmora::testing::makeCMYKProfile("Press A")));
  // A profile alone shows no pill; the modes switched on next do.
  EXPECT_FALSE(overlays().proofBadge());
  viewport.setProofsColors(true);
  viewport.setShowsGamutWarning(true);
  QPointer<ProofBadge> proof = overlays().proofBadge();
  QPointer<ProofBadge> gamut = overlays().gamutBadge();
  ASSERT_TRUE(proof);
  ASSERT_TRUE(gamut);
  EXPECT_EQ(proof->title(), QStringLiteral("CMYK Proof"));
  EXPECT_EQ(proof->detail(), QStringLiteral("Press A"));
  EXPECT_EQ(gamut->title(), QStringLiteral("CMYK Gamut Warning"));
  EXPECT_EQ(proof->closeButton().accessibleName(), QStringLiteral("Stop proofing"));
  EXPECT_EQ(gamut->closeButton().toolTip(),
            QStringLiteral("Stop marking colors the profile can't print"));

  viewport.setProofProfile(CMYKProfile::fromICC(QStringLiteral("Press B"),
                                                velmora::testing::makeCMYKProfile("Press B")));
  // The same pointers are read without asking `overlays()` again, so this also shows that the
  // pills are updated in place and not replaced.
  EXPECT_EQ(proof->detail(), QStringLiteral("Press B")) << "a new profile shows at once";
  EXPECT_EQ(gamut->detail(), QStringLiteral("Press B"));
  // Both modes stay on, so the pills stay too and just their secondary text empties.
  viewport.setProofProfile(std::nullopt);
  EXPECT_EQ(proof->detail(), QString()) << "without a profile the secondary text is empty";

  QTest::mouseClick(&proof->closeButton(), Qt::LeftButton);
  flushDeletes();
  EXPECT_FALSE(viewport.proofsColors());
  EXPECT_TRUE(viewport.showsGamutWarning()) << "closing the proof pill leaves the gamut warning";
  EXPECT_FALSE(proof);
  ASSERT_TRUE(gamut);

  // Proofing is switched on again so that closing the gamut pill has something to leave alone. The
  // first proof pill is already deleted, so the check below asks `overlays()` for the new one.
  viewport.setProofsColors(true);
  QTest::mouseClick(&gamut->closeButton(), Qt::LeftButton);
  flushDeletes();
  EXPECT_FALSE(viewport.showsGamutWarning());
  EXPECT_TRUE(viewport.proofsColors()) << "and the other way round";
  EXPECT_FALSE(gamut);
  EXPECT_TRUE(overlays().proofBadge());

  session.setDocument(std::nullopt);
  flushDeletes();
  EXPECT_FALSE(overlays().proofBadge()) << "no proof pill without a document";
}

TEST_F(AreaFixture, TheMaskPillNamesTheLayerAndEndsTheMaskView) {
  LayerSelectionController& layers = session.layerSelection();
  // Selecting the mask is not enough for the pill; it appears with the mask-alone view.
  layers.setMaskSelected(true);
  EXPECT_FALSE(overlays().maskBadge());
  layers.setViewsMaskAlone(true);
  QPointer<MaskAloneBadge> pill = overlays().maskBadge();
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->title(), QStringLiteral("Layer Mask"));
  EXPECT_EQ(pill->detail(), QStringLiteral("Picture"));
  EXPECT_EQ(pill->closeButton().accessibleName(), QStringLiteral("Stop viewing the mask"));

  CanvasDocument renamed = *session.document();
  renamed.layers.edit(0).name = QStringLiteral("Sky");
  session.setDocument(renamed);
  EXPECT_EQ(pill->detail(), QStringLiteral("Sky")) << "the pill follows the layer";

  QTest::mouseClick(&pill->closeButton(), Qt::LeftButton);
  flushDeletes();
  EXPECT_FALSE(layers.viewsMaskAlone());
  EXPECT_FALSE(pill);
}

TEST_F(AreaFixture, PillsStackAtTheBottomCentreAtTheirNaturalSize) {
  session.viewport().setProofProfile(CMYKProfile::fromICC(
      QStringLiteral("Press A"), velmora::testing::makeCMYKProfile("Press A")));
  session.viewport().setProofsColors(true);
  session.viewport().setShowsGamutWarning(true);
  session.layerSelection().setMaskSelected(true);
  session.layerSelection().setViewsMaskAlone(true);
  ProofBadge* proof = overlays().proofBadge();
  ProofBadge* gamut = overlays().gamutBadge();
  MaskAloneBadge* mask = overlays().maskBadge();
  ASSERT_TRUE(proof && gamut && mask);
  const QRect frame = canvasFrame();
  // `QRect::bottom()` is top + height − 1, hence the + 1 to get the true edge. The stack grows
  // upwards from the mask pill: with 26-point pills the mask's top is 40 points above the canvas's
  // bottom edge, the gamut pill's 74 and the proof pill's 108.
  EXPECT_EQ(mask->geometry().bottom() + 1, frame.bottom() + 1 - 14) << "14 points up";
  EXPECT_EQ(gamut->geometry().bottom() + 1 + 8, mask->geometry().top()) << "8 points apart";
  EXPECT_EQ(proof->geometry().bottom() + 1 + 8, gamut->geometry().top());
  for (QWidget* pill :
       {static_cast<QWidget*>(proof), static_cast<QWidget*>(gamut), static_cast<QWidget*>(mask)}) {
    EXPECT_EQ(pill->height(), 26);
    EXPECT_EQ(pill->size(), pill->sizeHint());
    // The centres are whole numbers, so an odd and an even width can differ by one point.
    EXPECT_LE(std::abs(pill->geometry().center().x() - frame.center().x()), 1) << "centred";
    EXPECT_TRUE(pill->isVisible());
  }

  // A long layer name is cut at 220 points; a short one gives a narrower pill.
  const int shortWidth = mask->width();
  CanvasDocument renamed = *session.document();
  renamed.layers.edit(0).name = QString(200, QLatin1Char('W'));
  session.setDocument(renamed);
  EXPECT_EQ(mask->name().width(), CanvasPillView::widestName);
  EXPECT_GT(mask->width(), shortWidth);
  EXPECT_LE(std::abs(mask->geometry().center().x() - frame.center().x()), 1)
      << "a wider pill is centred again";
  EXPECT_EQ(mask->size(), mask->sizeHint());
}

TEST(CanvasPillViewTest, TheCloseButtonRunsTheCloseActionAndUnknownSymbolsGiveNoIcon) {
  int closes = 0;
  CanvasPillView pill(QStringLiteral("no.such.symbol"), QStringLiteral("Close it"),
                      QStringLiteral("Tip"), [&closes] { ++closes; });
  pill.setTexts(QStringLiteral("Heading"), QStringLiteral("Detail"));
  pill.show();
  QTest::mouseClick(&pill.closeButton(), Qt::LeftButton);
  EXPECT_EQ(closes, 1);
  auto* icon = pill.findChild<QLabel*>(QStringLiteral("pillIcon"));
  ASSERT_TRUE(icon);
  EXPECT_TRUE(icon->pixmap().isNull()) << "a missing symbol gives an empty image";
  EXPECT_EQ(pill.heading().text(), QStringLiteral("Heading"));
  EXPECT_EQ(pill.name().text(), QStringLiteral("Detail"));
  // A known symbol does give a picture, so the empty icon above comes from the unknown name and
  // not from symbols failing to load at all.
  EXPECT_FALSE(CanvasPillView::symbolPixmap(QStringLiteral("printer"), 11, 1).isNull());
}
