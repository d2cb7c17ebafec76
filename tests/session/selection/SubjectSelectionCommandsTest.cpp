// Select Subject and the wand's object mode through the session: the step they
// make, what they sample, and what they do when nothing stands out.
#include "model/selection/DocumentSelection.h"
#include "platform/WorkerPools.h"
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SmartSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/EventLoopWait.h"
#include "support/SelectionPaths.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// The helper's layer has the right size, and its asset is then replaced so that it shows the given
// picture.
ImageLayer subjectPictureLayer(const char* name, const QImage& image) {
  ImageLayer layer = pixelLayer(name, std::nullopt, 0, 0, image.width(), image.height());
  layer.asset = ImportedImage{PixelImage(image), PixelImage(image), QString::fromUtf8(name),
                              nullptr, std::nullopt};
  return layer;
}

/// 200 × 150: a grey backdrop with a little grain, saturated shapes on it.
QImage shapesPicture(std::initializer_list<QRect> squares, bool disc) {
  QImage picture(200, 150, QImage::Format_RGBA8888_Premultiplied);
  // A fixed seed and unsigned wrap-around give the same grain on every run, so the detected edges
  // can be compared with fixed boxes.
  std::uint32_t seed = 1;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top four bits are 0 … 15, which makes the grain -8 … 7. They are used because the low
      // bits of such a generator repeat after short periods.
      const int grain = int(seed >> 28) - 8;
      picture.setPixelColor(x, y, QColor(150 + grain, 155 + grain, 160 + grain));
    }
  QPainter painter(&picture);
  // An outline would widen the squares beyond the rectangles that the tests expect.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(200, 30, 40));
  for (const QRect& square : squares)
    painter.drawRect(square);
  if (disc) {
    // Set after the squares are drawn, so they keep hard edges and the disc alone is smoothed.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawEllipse(QPointF(100, 75), 40, 40);
  }
  return picture;
}

struct SubjectSession : LayerSession {
  explicit SubjectSession(const QImage& picture)
      : LayerSession({subjectPictureLayer("A", picture)}, picture.width(), picture.height()) {
    select({"A"});
  }
  // The commands return before their result is there. This waits until the session is no longer
  // busy, and its answer says whether that happened, not whether something was found.
  bool finish() {
    return waitUntil([this] { return !session.busyState().isProjectBusy(); });
  }
  bool selectSubject(SelectionMode mode = SelectionMode::replace) {
    session.smartSelection().selectSubject(mode);
    return finish();
  }
  bool clickObject(QPointF point, SelectionMode mode = SelectionMode::replace) {
    session.smartSelection().objectSelection(point, mode);
    return finish();
  }
  // Gives an empty rectangle without a selection, so a test that expects none looks at the
  // document itself.
  QRectF selectedBox() const {
    const std::optional<DocumentSelection>& selection = session.document()->selection;
    return selection ? selection->path.boundingRect() : QRectF();
  }
};

void expectNear(const QRectF& box, const QRectF& expected, double tolerance) {
  EXPECT_NEAR(box.left(), expected.left(), tolerance);
  EXPECT_NEAR(box.top(), expected.top(), tolerance);
  EXPECT_NEAR(box.right(), expected.right(), tolerance);
  EXPECT_NEAR(box.bottom(), expected.bottom(), tolerance);
}

} // namespace

TEST(SubjectSelectionCommandsTest, SelectSubjectSelectsTheSubjectOfEveryVisibleLayerAsOneStep) {
  SubjectSession s(shapesPicture({}, true));
  // The active layer is an empty one above the picture: the composite is sampled.
  CanvasDocument document = *s.session.document();
  QImage clear(200, 150, QImage::Format_RGBA8888_Premultiplied);
  clear.fill(Qt::transparent);
  // The layer is added to a copy of the document, which takes effect once it is set on the
  // session.
  document.layers.append(subjectPictureLayer("Empty", clear));
  s.session.setDocument(document);
  s.select({"Empty"});
  ASSERT_TRUE(s.session.smartSelection().canSelectSubject());
  // Called directly and not through the helper, which would wait and so hide the busy state
  // checked next.
  s.session.smartSelection().selectSubject(SelectionMode::replace);
  EXPECT_TRUE(s.session.busyState().isProjectBusy());
  EXPECT_FALSE(s.session.smartSelection().canSelectSubject());
  ASSERT_TRUE(s.finish());
  ASSERT_TRUE(s.session.document()->selection);
  // The disc has radius 40 around (100, 75), so its box runs from (60, 35) to (140, 115).
  expectNear(s.selectedBox(), QRectF(60, 35, 80, 80), 3);
  EXPECT_EQ(s.undoNames(), "Select Subject");
  EXPECT_FALSE(s.session.paint().brushError());
  s.undo();
  EXPECT_FALSE(s.session.document()->selection);
}

TEST(SubjectSelectionCommandsTest, NoSubjectReportsItAndKeepsTheSelection) {
  QImage flat(120, 90, QImage::Format_RGBA8888_Premultiplied);
  flat.fill(QColor(70, 120, 70));
  SubjectSession s(flat);
  s.session.selection().commitSelection(
      DocumentSelection{polygonPath({rectLoop(0, 0, 10, 10)}), true, 0}, "Select");
  // True here means that the work ended. The missing subject shows in the message below.
  ASSERT_TRUE(s.selectSubject());
  ASSERT_TRUE(s.session.paint().brushError());
  EXPECT_EQ(*s.session.paint().brushError(),
            "No foreground subject was detected in this layer. Try an image with a more distinct "
            "subject.");
  EXPECT_EQ(s.selectedBox(), QRectF(0, 0, 10, 10));
  EXPECT_EQ(s.undoNames(), "Select");
}

TEST(SubjectSelectionCommandsTest, SelectSubjectIsRefusedWithoutADocumentOrWhileBusy) {
  // A bare session has no document, so the call must return without becoming busy.
  EditorSession empty;
  EXPECT_FALSE(empty.smartSelection().canSelectSubject());
  empty.smartSelection().selectSubject(SelectionMode::replace);
  EXPECT_FALSE(empty.busyState().isProjectBusy());

  SubjectSession s(shapesPicture({}, true));
  s.session.busyState().setProjectBusy(true);
  EXPECT_FALSE(s.session.smartSelection().canSelectSubject());
  s.session.smartSelection().selectSubject(SelectionMode::replace);
  // Busy is lifted first, then the pools are drained and the waiting events handled. Work started
  // in spite of the refusal would have delivered its selection by the time of the checks.
  s.session.busyState().setProjectBusy(false);
  drainWorkerPools();
  QCoreApplication::processEvents();
  EXPECT_FALSE(s.session.document()->selection);
  EXPECT_EQ(s.undoNames(), "");
}

TEST(SubjectSelectionCommandsTest, AnObjectClickSelectsTheObjectUnderItAndTheBackgroundNothing) {
  SubjectSession s(shapesPicture({QRect(30, 30, 40, 40), QRect(120, 70, 50, 50)}, false));
  s.session.toolSettings().setSelectionAntialiased(false);
  // The click is at the centre of the second square, which spans (120, 70) to (170, 120).
  ASSERT_TRUE(s.clickObject({145, 95}));
  expectNear(s.selectedBox(), QRectF(120, 70, 50, 50), 3);
  EXPECT_EQ(s.undoNames(), "Object Selection");

  ASSERT_TRUE(s.clickObject({50, 50}, SelectionMode::add));
  // The box around both squares: from (30, 30) to (170, 120), so 140 × 90.
  expectNear(s.selectedBox(), QRectF(30, 30, 140, 90), 3);

  // Tighten by 3 and expand by 3: the box moves three pixels each side.
  struct Case {
    // Positive tightens and negative expands, the opposite sign to the growth beside it.
    int offset;
    double grow;
  };
  // An offset of 14 counts as 10, so the 50 pixel square shrinks to about 30.
  for (const Case c : {Case{3, -3}, Case{-3, 3}, Case{14, -10}}) {
    SCOPED_TRACE(c.offset);
    ObjectSelectionSettings settings;
    settings.edgeOffset = c.offset;
    s.session.toolSettings().setObjectSelectionSettings(settings);
    ASSERT_TRUE(s.clickObject({145, 95}));
    const QRectF plain = QRectF(120, 70, 50, 50);
    // A growth of -3 moves the left and top edges by +3 and the right and bottom ones by -3, which
    // gives (123, 73) with a side of 44.
    expectNear(s.selectedBox(), plain.adjusted(-c.grow, -c.grow, c.grow, c.grow), 3);
  }

  // The background: replace deselects, add changes nothing.
  s.session.toolSettings().setObjectSelectionSettings({});
  ASSERT_TRUE(s.clickObject({145, 95}));
  ASSERT_TRUE(s.clickObject({100, 10}, SelectionMode::add));
  expectNear(s.selectedBox(), QRectF(120, 70, 50, 50), 3);
  ASSERT_TRUE(s.clickObject({100, 10}));
  EXPECT_FALSE(s.session.document()->selection);
  // Unlike Select Subject, a click that finds no object reports no error.
  EXPECT_FALSE(s.session.paint().brushError());
}

TEST(SubjectSelectionCommandsTest, AnObjectClickOffTheCanvasIsIgnored) {
  SubjectSession s(shapesPicture({QRect(30, 30, 40, 40)}, false));
  // The canvas is 200 × 150 and its far edges don't belong to it, so x = 200 and y = 150 are
  // already outside.
  for (const QPointF point : {QPointF(200, 10), QPointF(-1, 10), QPointF(10, 150)}) {
    s.session.smartSelection().objectSelection(point, SelectionMode::replace);
    // Checked right after the call, without waiting: an accepted click would have made the session
    // busy.
    EXPECT_FALSE(s.session.busyState().isProjectBusy());
  }
}
