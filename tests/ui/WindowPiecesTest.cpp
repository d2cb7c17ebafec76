/*
 * Checks small pieces of the editor window from outside: pure helpers for panel width, status
 * texts and file filters, and one live canvas area with its rulers. The helper tests run tables of
 * inputs against expected results, with the case name or input in the trace. The ruler test drives
 * an EditorSession and watches the CanvasArea built on it react to viewport and document changes,
 * so there the order of the session calls matters.
 */
#include "ui/CanvasArea.h"

#include "canvas/CanvasRulerView.h"
#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "ui/OpenFileFilters.h"
#include "ui/PanelResizeEdge.h"
#include "ui/StatusStrip.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace velmora;

// The width is start minus translation, rounded and then held to 261..372: 300 - 40 = 260 becomes
// 261, and 300 + 10.5 = 310.5 becomes 311.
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
  // Sets the process-wide default locale and leaves it set; the expected texts need a point as
  // decimal separator, as in "12.5%".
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
  // Reads both rulers afresh at each call. isVisible() also needs the parent on screen, which is
  // why the area is shown first.
  const auto rulersShown = [&] {
    return area.horizontalRuler().isVisible() && area.verticalRuler().isVisible();
  };
  session.viewport().setShowsRulers(true);
  EXPECT_FALSE(rulersShown()) << "no document";
  session.setDocument(CanvasDocument{});
  EXPECT_TRUE(rulersShown());
  // The rulers hug the canvas: the horizontal one along its top, the
  // vertical one along its left, each as long as the canvas.
  waitUntil([&] { return area.canvas().x() > 0; });
  EXPECT_EQ(area.horizontalRuler().geometry(),
            QRect(area.canvas().x(), 0, area.canvas().width(), CanvasRulerView::thickness));
  EXPECT_EQ(area.verticalRuler().geometry(),
            QRect(0, area.canvas().y(), CanvasRulerView::thickness, area.canvas().height()));
  // The ruler setting is still on here, so canvas-only mode alone must hide them.
  session.viewport().setCanvasOnly(true);
  EXPECT_FALSE(rulersShown());
  session.viewport().setCanvasOnly(false);
  session.viewport().setShowsRulers(false);
  EXPECT_FALSE(rulersShown());
}

TEST(OpenFileFiltersTest, TheReadableTypesComeFirstAndAllFilesLast) {
  const QStringList withProjects = velmora::openFileFilters(true);
  // Stops the test on a wrong count, as the fixed indexes below would run out of range.
  ASSERT_EQ(withProjects.size(), 4);
  const QStringList imports = velmora::openFileFilters(false);
  ASSERT_EQ(imports.size(), 2);
  EXPECT_EQ(withProjects.last(), QStringLiteral("All Files (*)"));
  EXPECT_EQ(imports.last(), QStringLiteral("All Files (*)"));
  struct Case {
    const char* pattern;
    bool everything, pictures, projects;
  } cases[] = {
      {"*.jpg", true, true, false}, {"*.JPG", true, true, false},  {"*.png", true, true, false},
      {"*.psd", true, true, false}, {"*.exr", true, true, false},  {"*.heic", true, true, false},
      {"*.pdf", true, true, false}, {"*.tess", true, false, true}, {"*.TESS", true, false, true},
  };
  // A filter's patterns are the blank-separated words between its brackets.
  const auto offers = [](const QString& filter, const char* pattern) {
    // Takes what follows the first bracket and drops the closing one: "X (*.a *.b)" gives "*.a
    // *.b". Whole words are compared with case, so "*.JPG" must be listed beside "*.jpg".
    const QString inside = filter.section(u'(', 1).chopped(1);
    return inside.split(u' ').contains(QString::fromLatin1(pattern));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(offers(withProjects[0], c.pattern), c.everything);
    EXPECT_EQ(offers(withProjects[1], c.pattern), c.pictures);
    EXPECT_EQ(offers(withProjects[2], c.pattern), c.projects);
    // The import list has no project filter, so its first entry must offer pictures and leave out
    // "*.tess".
    EXPECT_EQ(offers(imports[0], c.pattern), c.pictures);
  }
}
