#include "ui/CanvasArea.h"

#include "canvas/CanvasRulerView.h"
#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "ui/PanelResizeEdge.h"
#include "ui/StatusStrip.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace velmora;

TEST(PanelResizeEdgeTest, DraggedWidthRoundsAndClamps) {
  struct Case {
    const char* name;
    double start, translation;
    double expected;
  } cases[] = {
      {"right narrows to the floor", 300, 40, 261},
      {"left widens to the ceiling", 300, -100, 372},
      {"halves round away from zero", 300, -10.5, 311},
      {"an out-of-range start snaps in", 500, 0, 372},
      {"inside the range", 300, 12, 288},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PanelResizeEdge::draggedWidth(c.start, c.translation, 261, 372), c.expected);
  }
}

TEST(StatusStripTest, ZoomAndSizeTexts) {
  QLocale::setDefault(QLocale::c());
  struct Case {
    double zoom;
    const char* expected;
  } cases[] = {{1, "100%"}, {0.125, "12.5%"}, {1.0 / 3, "33.3%"}, {2, "200%"}, {0.3333, "33.3%"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(StatusStrip::zoomText(c.zoom), c.expected);
  }
  EXPECT_EQ(StatusStrip::sizeText(4000, 3000), QString::fromUtf8("4000 × 3000 px"));
}

TEST(CanvasAreaTest, RulersShowWithADocumentOutsideCanvasOnlyMode) {
  EditorSession session;
  CanvasArea area(session, {});
  area.resize(600, 400);
  area.show();
  const auto rulersShown = [&] {
    return area.horizontalRuler().isVisible() && area.verticalRuler().isVisible();
  };
  session.viewport().setShowsRulers(true);
  EXPECT_FALSE(rulersShown()) << "no document";
  session.setDocument(CanvasDocument{});
  EXPECT_TRUE(rulersShown());
  // The rulers hug the canvas: the horizontal one along its top, the
  // vertical one along its left, each as long as the canvas.
  waitUntil([&] { return area.canvas().x() > 0; }, 2000);
  EXPECT_EQ(area.horizontalRuler().geometry(),
            QRect(area.canvas().x(), 0, area.canvas().width(), CanvasRulerView::thickness));
  EXPECT_EQ(area.verticalRuler().geometry(),
            QRect(0, area.canvas().y(), CanvasRulerView::thickness, area.canvas().height()));
  session.viewport().setCanvasOnly(true);
  EXPECT_FALSE(rulersShown());
  session.viewport().setCanvasOnly(false);
  session.viewport().setShowsRulers(false);
  EXPECT_FALSE(rulersShown());
}
