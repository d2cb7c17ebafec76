// The frame timeline under the canvas: its labels, its timing menu, and picking and playing
// frames of an animated layer through the editor window on a manual clock.
#include "ui/panels/GIFTimeline.h"

#include "canvas/CanvasView.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/history/DocumentHistory.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/layers/BlendModePicker.h"
#include "ui/layers/LayerAppearanceControls.h"
#include "ui/tools/ToolRail.h"
#include "ui/tools/ToolRailButton.h"
#include "ui/tools/ToolRailStack.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include "session/GIFFixtures.h"

#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

/// Frames with the given own delays, indexed 0, 1, 2 …
std::vector<GIFTimelineFrame> framesOf(std::initializer_list<double> delays) {
  std::vector<GIFTimelineFrame> frames;
  for (double delay : delays)
    frames.push_back({int(frames.size()), PixelImage(), delay});
  return frames;
}

GIFFrameTiming uniform(double delay) {
  GIFFrameTiming timing;
  timing.mode = GIFDelayMode::uniform;
  timing.uniformDelay = delay;
  return timing;
}

/// The item of `menu` whose text starts with `text`; null when none does.
QAction* item(QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions())
    if (action->text().startsWith(text))
      return action;
  return nullptr;
}

class GIFTimelineWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
  }
  QTemporaryDir settingsFolder;
};

/// The editor window on one active animated layer of `count` frames of
/// 0.1 s, playing on a manual clock.
struct TimelineWindow {
  explicit TimelineWindow(int count) {
    window.show();
    QApplication::setActiveWindow(&window);
    session().setClock(clock);
    GIFAnimation animation = animationOf(count);
    animation.timing = uniform(0.1);
    const ImageLayer layer = animatedLayer(animation);
    id = layer.id;
    session().setDocument(documentOf({layer}));
    session().layerSelection().setActiveLayerID(id);
  }
  ~TimelineWindow() { session().gifTimelines().stopGIFPlayback(id); }
  EditorSession& session() const { return workspace.selectedTab().session(); }
  GIFTimelineController& timelines() const { return session().gifTimelines(); }
  GIFTimeline* timeline() const {
    return window.workspaceView().contentView().canvasArea().timeline();
  }
  int shownFrame() const { return timelines().selectedFrameIndex(id).value_or(-1); }
  /// Clicks the cell at `position` (from 0) of the strip.
  void clickCell(int position) {
    QListView& strip = timeline()->strip();
    const QRect cell = strip.visualRect(strip.model()->index(position, 0));
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, cell.center());
    settleLoads();
  }
  void settleLoads() {
    waitUntil([&] { return !session().busyState().isLoadingGIFFrame(); });
  }
  /// Advances the clock by `step` and lets the frame it shows load.
  void advance(std::chrono::nanoseconds step) {
    clock.advance(step);
    waitUntil([&] {
      return !session().busyState().isLoadingGIFFrame() &&
             (clock.pendingCount() > 0 || !timelines().isPlaybackRunning());
    });
  }

  ManualClock clock;
  QUuid id;
  ProjectWorkspace workspace;
  EditorWindow window{workspace};
};

} // namespace

TEST(GIFTimelineTest, LabelsShowTheDelaysInWholeMilliseconds) {
  struct Case {
    const char* name;
    std::vector<GIFTimelineFrame> frames;
    GIFFrameTiming timing;
    const char* label;
    const char* original;
  } cases[] = {
      {"mixed own delays", framesOf({0.04, 0.04, 0.12}), {}, "40–120ms", "40–120 ms · Original"},
      {"equal own delays", framesOf({0.1, 0.1, 0.1}), {}, "100ms", "100 ms · Original"},
      {"an override counts",
       framesOf({0.1, 0.1}),
       {GIFDelayMode::perFrame, 0.1, {{1, 0.5}}},
       "100–500ms",
       "100–500 ms · Original"},
      {"uniform 0.1", framesOf({0.04, 0.12}), uniform(0.1), "100ms", "40–120 ms · Original"},
      {"uniform 0.105", framesOf({0.04, 0.12}), uniform(0.105), "105ms", "40–120 ms · Original"},
      {"no frames", {}, {}, "", " · Original"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GIFTimeline timeline;
    GIFTimeline::State state;
    state.frames = c.frames;
    state.timing = c.timing;
    state.canEditTiming = true;
    timeline.setState(state);
    EXPECT_EQ(timeline.timingButton().text(), QString::fromUtf8(c.label));
    const std::unique_ptr<QMenu> menu(timeline.makeTimingMenu());
    ASSERT_EQ(menu->actions().size(), 15);
    EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8(c.original));
    EXPECT_EQ(menu->actions()[0]->isChecked(), c.timing.mode == GIFDelayMode::perFrame);
    // A preset is on only when the uniform delay rounds to it.
    QStringList on;
    for (QAction* action : menu->actions().mid(2))
      if (action->isChecked())
        on.append(action->text());
    const bool hundred = c.timing.mode == GIFDelayMode::uniform &&
                         GIFTimeline::milliseconds(c.timing.uniformDelay) == 100;
    EXPECT_EQ(on, hundred ? QStringList{"100 ms · 10 fps"} : QStringList{});
  }
  struct Preset {
    int milliseconds;
    const char* title;
  } presets[] = {{67, "67 ms · 14.9 fps"},
                 {80, "80 ms · 12.5 fps"},
                 {1000, "1000 ms · 1 fps"},
                 {33, "33 ms · 30.3 fps"}};
  for (const Preset& p : presets)
    EXPECT_EQ(GIFTimeline::presetTitle(p.milliseconds), QString::fromUtf8(p.title));
}

// Choosing an item that is on already calls nothing; another item hands the
// new timing over.
TEST(GIFTimelineTest, AToggleAlreadyOnDoesNothing) {
  GIFTimeline timeline;
  std::vector<GIFFrameTiming> changes;
  timeline.onChangeTiming = [&](const GIFFrameTiming& timing) { changes.push_back(timing); };
  GIFTimeline::State state;
  state.frames = framesOf({0.1, 0.2});
  state.canEditTiming = true;
  timeline.setState(state);
  std::unique_ptr<QMenu> menu(timeline.makeTimingMenu());
  item(*menu, "100–200 ms")->trigger();
  EXPECT_TRUE(changes.empty()) << "per-frame is on already";
  item(*menu, "1000 ms")->trigger();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], uniform(1.0));

  state.timing = uniform(0.02);
  timeline.setState(state);
  menu.reset(timeline.makeTimingMenu());
  item(*menu, "20 ms")->trigger();
  EXPECT_EQ(changes.size(), 1u) << "the preset is on already";
  item(*menu, "100–200 ms")->trigger();
  ASSERT_EQ(changes.size(), 2u);
  GIFFrameTiming back = uniform(0.02);
  back.mode = GIFDelayMode::perFrame;
  EXPECT_EQ(changes[1], back) << "only the mode changes";
}

// The strip shows under the canvas while the animated layer is active; with
// one frame Play and Delete Frame are off; a chosen preset is one undo step.
TEST_F(GIFTimelineWindowTest, TheStripFollowsTheActiveAnimatedLayer) {
  {
    TimelineWindow w(1);
    GIFTimeline* timeline = w.timeline();
    ASSERT_TRUE(timeline);
    EXPECT_TRUE(timeline->isVisible());
    EXPECT_EQ(timeline->height(), 110);
    EXPECT_FALSE(timeline->playButton().isEnabled());
    const std::unique_ptr<QMenu> menu(timeline->makeFrameMenu(0));
    EXPECT_TRUE(item(*menu, "Duplicate Frame")->isEnabled());
    EXPECT_FALSE(item(*menu, "Delete Frame")->isEnabled());
  }
  TimelineWindow w(5);
  GIFTimeline* timeline = w.timeline();
  ASSERT_TRUE(timeline);
  EXPECT_EQ(timeline->strip().model()->rowCount(), 5);
  EXPECT_EQ(timeline->strip().model()->index(2, 0).data(Qt::AccessibleTextRole), "Frame 3");
  EXPECT_TRUE(timeline->playButton().isEnabled());
  EXPECT_EQ(timeline->timingButton().text(), "100ms");
  {
    const std::unique_ptr<QMenu> menu(timeline->makeFrameMenu(0));
    EXPECT_TRUE(item(*menu, "Delete Frame")->isEnabled());
  }
  std::unique_ptr<QMenu> menu(timeline->makeTimingMenu());
  item(*menu, "50 ms")->trigger();
  EXPECT_EQ(w.session().document()->layers[0].gifAnimation->timing, uniform(0.05));
  EXPECT_EQ(w.session().history().undoName(), "Change GIF Delays");
  EXPECT_EQ(w.timeline()->timingButton().text(), "50ms");

  // Another active layer: the strip goes.
  w.session().layerSelection().setActiveLayerID(std::nullopt);
  EXPECT_FALSE(w.timeline());
}

// A brush stroke on an animated layer ends as one step, and the controls it
// held back wake at once: the layers panel's Blend and Opacity, the delay
// button and the frame menu's Duplicate and Delete, no tool switch needed.
TEST_F(GIFTimelineWindowTest, AfterABrushStrokeTheLayerAndFrameControlsWakeAtOnce) {
  TimelineWindow w(3);
  w.session().layerSelection().selectLayers({w.id}, w.id);
  ContentView& content = w.window.workspaceView().contentView();
  CanvasView& canvas = content.canvasArea().canvas();
  ASSERT_TRUE(waitUntil(
      [&] { return w.session().viewport().viewport().viewSize == QSizeF(canvas.size()); }));
  w.session().viewport().setZoom(8);
  w.settleLoads();
  QTest::mouseClick(content.toolRail().shownStack().button(NavigationTool::brush), Qt::LeftButton);
  ASSERT_EQ(w.session().toolSettings().tool(), NavigationTool::brush);
  LayerAppearanceControls* appearance = nullptr;
  for (LayerAppearanceControls* shown : w.window.findChildren<LayerAppearanceControls*>())
    if (shown->layerID() == w.id)
      appearance = shown;
  ASSERT_TRUE(appearance);
  ASSERT_TRUE(appearance->isEnabled());

  const CanvasDocument& document = *w.session().document();
  const auto viewPoint = [&](QPointF d) {
    return w.session()
        .viewport()
        .viewport()
        .viewPoint(d, document.width, document.height)
        .toPoint();
  };
  QTest::mousePress(&canvas, Qt::LeftButton, {}, viewPoint({0.5, 0.5}));
  QTest::mouseMove(&canvas, viewPoint({1.5, 0.5}));
  EXPECT_FALSE(appearance->isEnabled()) << "held back while the stroke runs";
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, viewPoint({1.5, 0.5}));
  ASSERT_EQ(w.session().history().undoName(), "Brush Stroke");

  EXPECT_TRUE(appearance->isEnabled());
  EXPECT_TRUE(appearance->blendPicker().isEnabled());
  ASSERT_TRUE(w.timeline());
  EXPECT_TRUE(w.timeline()->timingButton().isEnabled());
  const std::unique_ptr<QMenu> menu(w.timeline()->makeFrameMenu(0));
  EXPECT_TRUE(item(*menu, "Duplicate Frame")->isEnabled());
  EXPECT_TRUE(item(*menu, "Delete Frame")->isEnabled());
}

// Played from the third of five frames on the session's clock, the strip
// moves to the fourth, the fifth and wraps to the first; a click while
// playing stops playback, then selects the clicked frame.
TEST_F(GIFTimelineWindowTest, PlaysOnTheSessionClockAndAClickStopsIt) {
  TimelineWindow w(5);
  ASSERT_TRUE(w.timeline());
  w.clickCell(2);
  ASSERT_EQ(w.shownFrame(), 2);
  QTest::mouseClick(&w.timeline()->playButton(), Qt::LeftButton);
  ASSERT_TRUE(w.timelines().isPlaybackRunning());
  EXPECT_EQ(w.timeline()->playButton().toolTip(), "Pause");
  for (int expected : {3, 4, 0}) {
    SCOPED_TRACE(expected);
    w.advance(100ms);
    EXPECT_EQ(w.shownFrame(), expected);
    EXPECT_EQ(w.timeline()->state().selectedFrameIndex, expected);
  }

  w.clickCell(3);
  EXPECT_FALSE(w.timelines().isPlaybackRunning());
  EXPECT_FALSE(w.timeline()->state().isPlaying);
  EXPECT_EQ(w.timeline()->playButton().toolTip(), "Play");
  EXPECT_EQ(w.shownFrame(), 3);
  w.clock.advance(1s);
  EXPECT_EQ(w.shownFrame(), 3) << "nothing plays on";
}
