/*
 * Checks where floating panels are placed, remembered, docked and closed, and how changes in an
 * editor session open and end them. The first tests pass plain rectangles to the controller's
 * static geometry functions; later ones present real widgets beside a shown host. Panel positions
 * travel between controllers through one static store, so a test that depends on them clears it or
 * compares with a copy. The remaining tests create EditPanels or EditorAlerts first, then set
 * state on the session and read the windows; several also close the window and read the session
 * again.
 */
#include "ui/floating/FloatingPanelController.h"

#include "model/adjustments/FilterKind.h"
#include "model/document/CanvasDocument.h"
#include "model/effects/LayerEffects.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/paint/PaintController.h"
#include "session/selection/ColorRangeEdit.h"
#include "session/selection/SelectionEditController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/floating/EditPanels.h"
#include "ui/floating/EditorAlerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A host window of `size` at `at` on the screen, shown.
struct HostWindow {
  // `setGeometry` places the window without its decoration, so tests that compare edges read
  // `frameGeometry()` back instead of reusing this rectangle.
  HostWindow(QRect frame = QRect(100, 80, 500, 400)) {
    window.setGeometry(frame);
    window.show();
  }
  QWidget window;
};

// The fixed size gives the panel one exact size to fit, which lets the tests compare `size()` for
// equality. The widget is made without a parent and handed straight to `present`.
QWidget* fixedContent(int w, int h) {
  auto* content = new QWidget;
  content->setFixedSize(w, h);
  return content;
}

} // namespace

TEST(FloatingPanelControllerTest, ClampsAFrameOntoTheScreenItMeetsMost) {
  // Two screens side by side with different heights, so a result shows which of them was used for
  // clamping: the bottom limit is 800 on the first and 600 on the second.
  const QList<QRectF> screens = {QRectF(0, 0, 1000, 800), QRectF(1000, 0, 800, 600)};
  struct Case {
    const char* name;
    QRectF frame;
    QPointF origin;
  };
  // The frame at x 900 covers 100 by 300 of both screens; the tie goes to the first, giving x =
  // 1000 - 200 = 800. The one at (1500, 500) meets just the second, so y = 600 - 300 = 300. An
  // oversized frame keeps its right edge on the screen (1000 - 1200 = -200) but its top at 0
  // rather than 800 - 900 = -100, which leaves the top of the panel in reach.
  const Case cases[] = {
      {"inside stays", {100, 100, 200, 300}, {100, 100}},
      {"past the right edge", {900, 100, 200, 300}, {800, 100}},
      {"mostly on the second screen", {1500, 500, 200, 300}, {1500, 300}},
      {"above the top", {100, -50, 200, 300}, {100, 0}},
      {"meets no screen: the first", {5000, 5000, 200, 300}, {800, 500}},
      {"wider and taller than the screen: right and top edges", {-100, -100, 1200, 900}, {-200, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FloatingPanelController::clampedOrigin(c.frame, screens, std::nullopt), c.origin);
  }
  // With neither a list nor a main screen there is nothing to clamp to, so the origin comes back
  // unchanged.
  EXPECT_EQ(FloatingPanelController::clampedOrigin({5, 6, 10, 10}, {}, std::nullopt), QPointF(5, 6))
      << "no screen at all";
  // Clamping to the 50 by 50 main screen moves x from -5 to 0; y stays at 6, since 6 + 10 is
  // within 50.
  EXPECT_EQ(FloatingPanelController::clampedOrigin({-5, 6, 10, 10}, {}, QRectF(0, 0, 50, 50)),
            QPointF(0, 6))
      << "the main screen without a list";
}

TEST(FloatingPanelControllerTest, RemembersTheCornerNearerItsScreensEdge) {
  const QRectF screen(0, 0, 1000, 800);
  using Position = FloatingPanelController::Position;
  // The side is decided by the frame's centre: 700 + 200 / 2 = 800 lies right of the screen's
  // centre at 500, so the stored corner is the top right one, x = 700 + 200 = 900. The flag says
  // that the corner is a right one.
  EXPECT_EQ(FloatingPanelController::positionOf({700, 100, 200, 300}, screen),
            (Position{{900, 100}, true}));
  EXPECT_EQ(FloatingPanelController::positionOf({100, 100, 200, 300}, screen),
            (Position{{100, 100}, false}));
  EXPECT_EQ(FloatingPanelController::positionOf({400, 100, 200, 300}, screen),
            (Position{{400, 100}, false}))
      << "exactly on the centre counts as left";
  // The inverse of `positionOf`, for a panel whose size may have changed: the right edge stays at
  // 900, so the new left edge is 900 - 350 = 550.
  EXPECT_EQ(FloatingPanelController::frameAt(Position{{900, 100}, true}, {350, 200}),
            QRectF(550, 100, 350, 200))
      << "a right corner grows the panel leftwards";
  EXPECT_EQ(FloatingPanelController::frameAt(Position{{100, 100}, false}, {350, 200}),
            QRectF(100, 100, 350, 200));
}

TEST(FloatingPanelControllerTest, PresentsBesideTheHostAndKeepsItsPlaceWhileVisible) {
  // The store is static and outlives a controller, so a place left under "editPanel" by an earlier
  // test would replace the default one checked here.
  FloatingPanelController::rememberedPanelPositions().clear();
  HostWindow host;
  // The third argument is the key under which the position is remembered; controllers given the
  // same key share one place.
  FloatingPanelController controller("levelsPanel", &host.window, QStringLiteral("editPanel"));
  // The panel is made by the first `present`, so until then callers must expect null.
  EXPECT_FALSE(controller.panel());
  controller.dismiss();
  EXPECT_FALSE(controller.panel()) << "dismissing a panel never made does nothing";

  int closes = 0;
  controller.onClose = [&] { ++closes; };
  controller.present(fixedContent(200, 100), "Levels", FloatingPanelPlacement::automatic);
  QWidget* panel = controller.panel();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->objectName(), "levelsPanel");
  EXPECT_EQ(panel->windowTitle(), "Levels");
  EXPECT_EQ(panel->size(), QSize(200, 100));
  // Without a canvas, astride the host's frame's right edge, halfway down.
  const QRect hostFrame = host.window.frameGeometry();
  const QRect frame = panel->frameGeometry();
  // Half the panel hangs over the edge. Without window decoration the host's edge is at 100 + 500
  // = 600, so x = 600 - 100 = 500 and y = 80 + 200 - 50 = 230. The sum is written out because
  // `QRect::right()` is one less than x + width.
  EXPECT_EQ(frame.x(), hostFrame.x() + hostFrame.width() - frame.width() / 2);
  EXPECT_EQ(frame.y(), hostFrame.y() + hostFrame.height() / 2 - frame.height() / 2);

  const QPoint placed = panel->pos();
  // Other content of another size goes into the same panel while it is open, so it must grow from
  // its current corner and not be placed afresh.
  controller.present(fixedContent(260, 150), "Levels", FloatingPanelPlacement::automatic);
  EXPECT_EQ(controller.panel(), panel) << "one panel for the controller's life";
  EXPECT_EQ(panel->pos(), placed) << "visible: keeps its top-left point";
  EXPECT_EQ(panel->size(), QSize(260, 150));

  controller.dismiss();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(closes, 0) << "dismissing never runs onClose";
  controller.present(fixedContent(200, 100), "Levels", FloatingPanelPlacement::automatic);
  // Closing the widget itself stands for the user closing it. That path runs `onClose`, while
  // `dismiss` above hides the panel silently, which lets an owner put a panel away without
  // cancelling its edit.
  panel->close();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(panel->isVisible());
}

TEST(FloatingPanelControllerTest, PanelsOfOneKeyOpenWhereTheLastWasLeft) {
  FloatingPanelController::rememberedPanelPositions().clear();
  HostWindow host;
  FloatingPanelController levels("levelsPanel", &host.window, QStringLiteral("editPanel"));
  FloatingPanelController hue("adjustmentPanel", &host.window, QStringLiteral("editPanel"));
  // This controller gets no key and is not presented, so the store must not hold an entry under
  // its name.
  FloatingPanelController shortcuts("keyboardShortcuts", &host.window);
  levels.present(fixedContent(200, 100), "Levels", FloatingPanelPlacement::automatic);
  // The panel's centre is then at 40 + 100 = 140, left of the centre of a screen wider than 280,
  // so its left corner is the one to be stored.
  levels.panel()->move(40, 60);
  levels.panel()->close();
  ASSERT_TRUE(FloatingPanelController::rememberedPanelPositions().contains("editPanel"));
  EXPECT_FALSE(FloatingPanelController::rememberedPanelPositions().contains("keyboardShortcuts"));

  // A different controller with a wider panel, sharing just the key, picks up the place. Because a
  // left corner was stored, the width of 300 instead of 200 doesn't shift x.
  hue.present(fixedContent(300, 120), "Hue/Saturation", FloatingPanelPlacement::automatic);
  EXPECT_EQ(hue.panel()->frameGeometry().topLeft(), QPoint(40, 60))
      << "left of the screen's centre: the top-left corner is kept";
}

TEST(FloatingPanelControllerTest, ADockedPanelCoversTheHostsRightEdgeAndFollowsIt) {
  HostWindow host(QRect(50, 40, 700, 500));
  FloatingPanelController filter("filterPanel", &host.window, QStringLiteral("editPanel"));
  // `const auto` makes a copy, so the later comparison is with the state before docking and not
  // with the live store.
  const auto before = FloatingPanelController::rememberedPanelPositions();
  filter.present(fixedContent(200, 100), "Camera Raw Filter",
                 FloatingPanelPlacement::dockedToMainWindowRight);
  QWidget* panel = filter.panel();
  const QRect hostFrame = host.window.frameGeometry();
  // The docked width is fixed at 440 and overrides the content's 200; the height is taken from the
  // host's frame.
  EXPECT_EQ(panel->frameGeometry().width(), 440);
  EXPECT_EQ(panel->frameGeometry().right(), hostFrame.right());
  EXPECT_EQ(panel->frameGeometry().top(), hostFrame.top());
  EXPECT_EQ(panel->frameGeometry().height(), hostFrame.height());
  EXPECT_EQ(FloatingPanelController::rememberedPanelPositions(), before)
      << "nothing of a docked panel is remembered";

  host.window.setGeometry(QRect(60, 40, 720, 520));
  // The panel's height already matches the host's at the old size, so the second condition alone
  // could be met before anything changed. Asking for the new height of 520 as well ties the wait
  // to the resize.
  ASSERT_TRUE(waitUntil([&] {
    return host.window.height() == 520 &&
           panel->frameGeometry().height() == host.window.frameGeometry().height();
  }));
  EXPECT_EQ(panel->frameGeometry().right(), host.window.frameGeometry().right());
  EXPECT_EQ(panel->frameGeometry().height(), host.window.frameGeometry().height());

  // The same panel object leaves the docked state, so both the 440 width and the tie to the host
  // must be undone.
  filter.present(fixedContent(200, 100), "Gaussian Blur", FloatingPanelPlacement::automatic);
  EXPECT_EQ(panel->size(), QSize(200, 100)) << "free-floating again at its fitting size";
  host.window.setGeometry(QRect(10, 10, 600, 400));
  // That something does not happen can't be waited for, so events run for a fixed time in which a
  // panel still following the host would have changed size.
  runEventsFor(50);
  EXPECT_EQ(panel->size(), QSize(200, 100)) << "no longer following the host";
}

TEST(EditPanelsTest, EachEditShowsItsPanelAndClosingItCancels) {
  HostWindow host;
  EditorSession session;
  session.setDocument(testDocument({pixelLayer("A")}, 40, 40));
  auto* panels = new EditPanels(session, host.window);
  struct Case {
    const char* name;
    FloatingPanelController& panel;
    // Runs twice for each case, so it builds a new edit object each time instead of reusing the
    // cancelled one.
    std::function<void()> begin;
    // Asks the session, not the panel, whether the edit is still on; this shows that closing the
    // window reached the controller.
    std::function<bool()> open;
    QString title;
  };
  AdjustmentEditController& adjustments = session.adjustmentEdits();
  SelectionEditController& selections = session.selectionEdits();
  using Operation = SelectionEditController::SelectionAmountOperation;
  const Case cases[] = {
      {"Levels", panels->levelsPanel(),
       [&] { adjustments.setLevels(std::make_shared<LevelsEdit>()); },
       [&] { return bool(adjustments.levels()); }, "Levels"},
      {"Color Range", panels->colorRangePanel(),
       [&] { selections.setColorRange(std::make_shared<ColorRangeEdit>()); },
       [&] { return bool(selections.colorRange()); }, "Color Range"},
      {"Hue/Saturation", panels->adjustmentPanel(),
       [&] { adjustments.setHueSaturation(std::make_shared<HueSaturationEdit>()); },
       [&] { return bool(adjustments.hueSaturation()); }, "Hue/Saturation"},
      {"Expand", panels->selectionAmountPanel(),
       [&] { selections.setSelectionAmountOperation(Operation::expand); },
       [&] { return selections.selectionAmountOperation().has_value(); }, "Expand Selection"},
      {"a filter", panels->filterPanel(),
       [&] {
         auto edit = std::make_shared<FilterEdit>();
         // The kind is set before the edit is handed over, because the panel's title is taken from
         // it.
         edit->kind = FilterKind::motionBlur;
         adjustments.setFilterEdit(edit);
       },
       [&] { return bool(adjustments.filterEdit()); }, title(FilterKind::motionBlur)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.begin();
    ASSERT_TRUE(c.panel.panel());
    EXPECT_TRUE(c.panel.panel()->isVisible());
    EXPECT_EQ(c.panel.panel()->windowTitle(), c.title);
    EXPECT_EQ(c.panel.placement(), FloatingPanelPlacement::automatic);
    c.panel.panel()->close();
    EXPECT_FALSE(c.open()) << "closing the panel cancels the edit";
    EXPECT_FALSE(c.panel.panel()->isVisible());

    // The loop does not close this second edit. The checks after it build on that: Levels has a
    // shown panel to hide, and Expand is the operation that Feather replaces.
    c.begin();
    EXPECT_TRUE(c.panel.panel()->isVisible()) << "a new edit shows it again";
  }
  // Ending an edit from its dialog hides the panel and cancels nothing more.
  adjustments.setLevels(nullptr);
  EXPECT_FALSE(panels->levelsPanel().panel()->isVisible());
  selections.setSelectionAmountOperation(Operation::feather);
  EXPECT_EQ(panels->selectionAmountPanel().panel()->windowTitle(), "Feather Selection")
      << "another operation presents again";
}

TEST(EditPanelsTest, TheCameraRawFilterDocksAndARepeatedFilterShowsNothing) {
  HostWindow host;
  EditorSession session;
  auto* panels = new EditPanels(session, host.window);
  auto repeated = std::make_shared<FilterEdit>();
  // A repeated filter must not even create the panel, hence the test for null and not for
  // visibility.
  repeated->repeating = true;
  session.adjustmentEdits().setFilterEdit(repeated);
  EXPECT_FALSE(panels->filterPanel().panel()) << "a repeated filter has no dialog";
  session.adjustmentEdits().setFilterEdit(nullptr);

  auto raw = std::make_shared<FilterEdit>();
  // The kind alone selects docking here; the motion blur edit in the test above is placed
  // automatically.
  raw->kind = FilterKind::cameraRaw;
  session.adjustmentEdits().setFilterEdit(raw);
  ASSERT_TRUE(panels->filterPanel().panel());
  EXPECT_EQ(panels->filterPanel().placement(), FloatingPanelPlacement::dockedToMainWindowRight);
  EXPECT_EQ(panels->filterPanel().panel()->windowTitle(), "Camera Raw Filter");
  EXPECT_EQ(panels->filterPanel().panel()->frameGeometry().width(), 440);
}

TEST(EditPanelsTest, AnEffectEditEndsWhenItsEffectGoes) {
  HostWindow host;
  EditorSession session;
  ImageLayer layer = pixelLayer("A");
  layer.effects = LayerEffects{};
  layer.effects->shadow = ShadowEffect{};
  session.setDocument(testDocument({layer}, 40, 40));
  auto* panels = new EditPanels(session, host.window);
  EffectsController& effects = session.effects();
  effects.setEffectsEditing(LayerEffectSelection{idOf("A"), LayerEffectKind::shadow});
  ASSERT_TRUE(panels->effectsPanel().panel());
  EXPECT_EQ(panels->effectsPanel().panel()->windowTitle(), "Drop Shadow");
  // The edit is switched without being ended in between, so the open panel must take the new
  // kind's title.
  effects.setEffectsEditing(LayerEffectSelection{idOf("A"), LayerEffectKind::stroke});
  EXPECT_EQ(panels->effectsPanel().panel()->windowTitle(), "Stroke")
      << "another kind presents again";
  // Back to the shadow, so that the effect removed below is the one being edited.
  effects.setEffectsEditing(LayerEffectSelection{idOf("A"), LayerEffectKind::shadow});

  // The layer loses its shadow: the edit ends without restoring anything.
  CanvasDocument without = *session.document();
  // Works on a copy and drops the layer's whole set of effects. Handing the copy to `setDocument`
  // is what lets the edit notice that its effect has gone.
  without.layers.edit(0).effects.reset();
  session.setDocument(without);
  EXPECT_FALSE(effects.effectsEditing());
  // The saved original must go together with the edit, or it would outlast the effect it belongs
  // to.
  EXPECT_FALSE(effects.effectsEditingOriginal());
  EXPECT_FALSE(panels->effectsPanel().panel()->isVisible());
}

TEST(EditPanelsTest, ADocumentArrivingAsksForTheCanvasFocus) {
  HostWindow host;
  EditorSession session;
  new EditPanels(session, host.window);
  ViewportController& viewport = session.viewport();
  // The request is a counter, so the test compares with its starting value and doesn't assume
  // zero.
  const int before = viewport.canvasFocusRequest();
  session.setDocument(testDocument({pixelLayer("A")}, 40, 40));
  EXPECT_EQ(viewport.canvasFocusRequest(), before + 1);
  // Replacing one document with another is not an arrival; the count rises when the session goes
  // from no document to having one.
  session.setDocument(testDocument({pixelLayer("B")}, 40, 40));
  EXPECT_EQ(viewport.canvasFocusRequest(), before + 1) << "only when a document arrives";
  session.setDocument(std::nullopt);
  EXPECT_EQ(viewport.canvasFocusRequest(), before + 1) << "closing changes nothing";
}

TEST(EditorAlertsTest, EachAlertShowsItsMessageAndOKClearsIt) {
  HostWindow host;
  EditorSession session;
  auto* alerts = new EditorAlerts(session, host.window);
  struct Case {
    const char* name;
    std::function<void(std::optional<QString>)> set;
    std::function<std::optional<QString>()> get;
    // A function and not a pointer, because the box comes and goes: it is null once OK has cleared
    // the message, and must be fetched again for the next one.
    std::function<QMessageBox*()> box;
    QString title;
  };
  const Case cases[] = {
      {"paint", [&](auto m) { session.paint().setBrushError(m); },
       [&] { return session.paint().brushError(); }, [&] { return alerts->brushAlert(); },
       "Couldn’t paint"},
      {"crop", [&](auto m) { session.transform().setCropError(m); },
       [&] { return session.transform().cropError(); }, [&] { return alerts->cropAlert(); },
       "Couldn’t crop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(QStringLiteral("Refused."));
    ASSERT_TRUE(c.box());
    EXPECT_EQ(c.box()->windowTitle(), c.title);
    EXPECT_EQ(c.box()->text(), "Refused.");
    ASSERT_EQ(c.box()->buttons().size(), 1);
    EXPECT_EQ(c.box()->standardButton(c.box()->buttons().front()), QMessageBox::Ok);
    // Clicking the real button takes the user's path. Both the session's message and the box must
    // be gone as soon as the click returns, without events being run.
    c.box()->buttons().front()->click();
    EXPECT_FALSE(c.get());
    EXPECT_FALSE(c.box());
    c.set(QStringLiteral("Again."));
    ASSERT_TRUE(c.box()) << "a new message shows the alert again";
    // Ends the second alert as OK would, so that no box stays open when the next case starts.
    c.box()->accept();
  }
}
