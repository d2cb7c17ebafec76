/*
 * Checks how ViewportController changes the zoom and when it emits viewportChanged. With a
 * document open, setZoom notifies even if the result is the same, while setViewport and stepZoom
 * stay silent when nothing changes. Signal counters are attached after the fixture has set its
 * viewport, so they count only what the test itself does.
 */
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"

#include "session/PixelFixtures.h"
#include "session/SignalCounter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

namespace {

struct Zoomable {
  EditorSession session;

  // The viewport is set after the document, so the zoom a test asks for is the one in force when
  // it starts.
  explicit Zoomable(bool withDocument = true, double zoom = 1) {
    if (withDocument)
      session.setDocument(velmora::testing::documentOf({}, 100, 100));
    CanvasViewport viewport;
    viewport.viewSize = {1096, 796};
    viewport.backingScale = 2;
    viewport.zoom = zoom;
    session.viewport().setViewport(viewport);
  }
};

} // namespace

TEST(ViewportZoomTest, WithoutADocumentNothingHappens) {
  // An unusual starting zoom makes it plain if a call resets the viewport.
  Zoomable z(false, 1.5);
  const CanvasViewport before = z.session.viewport().viewport();
  SignalCounter viewports(&z.session.viewport(), &ViewportController::viewportChanged);
  z.session.viewport().zoomToFit();
  z.session.viewport().setZoom(4);
  z.session.viewport().stepZoom(1);
  EXPECT_EQ(z.session.viewport().viewport(), before);
  EXPECT_EQ(viewports.count(), 0);
}

TEST(ViewportZoomTest, ZoomToFitEnlarges) {
  Zoomable z;
  SignalCounter viewports(&z.session.viewport(), &ViewportController::viewportChanged);
  z.session.viewport().zoomToFit();
  // At zoom 14 the 100-pixel document covers 1400 device pixels, or 700 points at a backing scale
  // of 2. That is 96 points less than the view's height of 796; the height is the shorter side and
  // decides.
  EXPECT_EQ(z.session.viewport().viewport().zoom, 14);
  EXPECT_TRUE(z.session.viewport().viewport().fitEnlarges);
  EXPECT_TRUE(z.session.viewport().viewport().followsFit);
  EXPECT_EQ(viewports.count(), 1);
}

TEST(ViewportZoomTest, SetZoomAboutTheCentreOrAnAnchor) {
  Zoomable z;
  SignalCounter viewports(&z.session.viewport(), &ViewportController::viewportChanged);
  z.session.viewport().setZoom(1);
  // take() returns the count and resets it, so each check sees only the signals since the last
  // one.
  EXPECT_EQ(viewports.take(), 1) << "the same zoom still notifies";
  EXPECT_FALSE(z.session.viewport().viewport().followsFit);
  EXPECT_EQ(z.session.viewport().viewport().pan, QSizeF(0, 0)) << "about the centre";

  // The document point under the view's top left corner is read at zoom 2 and again at zoom 8;
  // zooming about that corner must keep it in place.
  z.session.viewport().setZoom(2, QPointF(0, 0));
  const QPointF corner = z.session.viewport().viewport().documentPoint({0, 0}, 100, 100);
  z.session.viewport().setZoom(8, QPointF(0, 0));
  const QPointF still = z.session.viewport().viewport().documentPoint({0, 0}, 100, 100);
  EXPECT_NEAR(still.x(), corner.x(), 1e-9);
  EXPECT_NEAR(still.y(), corner.y(), 1e-9);

  // Values out of range are brought to the nearest limit, 32 or 0.001, instead of being refused.
  z.session.viewport().setZoom(100);
  EXPECT_EQ(z.session.viewport().viewport().zoom, 32);
  z.session.viewport().setZoom(0);
  EXPECT_EQ(z.session.viewport().viewport().zoom, 0.001);

  const CanvasViewport before = z.session.viewport().viewport();
  // Drops the signals from the calls above so that only the NaN call is counted.
  viewports.take();
  z.session.viewport().setZoom(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(z.session.viewport().viewport(), before);
  EXPECT_EQ(viewports.take(), 1) << "an in-place change notifies even when nothing changed";
}

TEST(ViewportZoomTest, StepZoom) {
  // Stepping goes to the next preset in the given direction: 1.2 goes up to 1.25 and 0.7 down to
  // 2/3. The presets end at 0.125 and 16, and stepping in from 32 must not fall back to 16.
  struct Case {
    const char* name;
    double zoom;
    int direction;
    double expected;
    int notifications;
  } cases[] = {
      {"in from 1.2", 1.2, 1, 1.25, 1},
      {"out from 0.7", 0.7, -1, 2.0 / 3, 1},
      {"in at the top", 16, 1, 16, 0},
      {"in above the top", 32, 1, 32, 0},
      {"out at the bottom", 0.125, -1, 0.125, 0},
      {"zero direction", 1.2, 0, 1.2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Zoomable z(true, c.zoom);
    SignalCounter viewports(&z.session.viewport(), &ViewportController::viewportChanged);
    z.session.viewport().stepZoom(c.direction);
    EXPECT_DOUBLE_EQ(z.session.viewport().viewport().zoom, c.expected);
    EXPECT_EQ(viewports.count(), c.notifications);
  }
}

TEST(ViewportZoomTest, SetViewportNotifiesOnlyOnChange) {
  Zoomable z;
  SignalCounter viewports(&z.session.viewport(), &ViewportController::viewportChanged);
  CanvasViewport same = z.session.viewport().viewport();
  z.session.viewport().setViewport(same);
  EXPECT_EQ(viewports.take(), 0);
  // Even a pan this small counts as a change, since no tolerance is applied.
  same.pan = {0, 1e-12};
  z.session.viewport().setViewport(same);
  EXPECT_EQ(viewports.take(), 1) << "compared exactly";
}
