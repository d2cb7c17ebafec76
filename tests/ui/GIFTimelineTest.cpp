// The frame timeline under the canvas: its labels, its timing menu, and picking and playing
// frames of an animated layer through the editor window on a manual clock.
#include "ui/panels/GIFTimeline.h"

#include "canvas/CanvasView.h"
#include "io/gif/GIFExporter.h"
#include "model/document/CanvasDocument.h"
#include "model/transform/LayerTransform.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/gif/GIFTimelineController.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "ui/CanvasArea.h"
#include "ui/CanvasSizeSheet.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ImageSizeSheet.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/TrimSheet.h"
#include "ui/layers/BlendModePicker.h"
#include "ui/layers/LayerAppearanceControls.h"
#include "ui/layers/LayersPanel.h"
#include "ui/layers/NativeLayerListCoordinator.h"
#include "ui/tools/ToolRail.h"
#include "ui/tools/ToolRailButton.h"
#include "ui/tools/ToolRailStack.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include "session/GIFFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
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

/// A 48 × 32 GIF of three frames of 0.1 s, each six 16-pixel blocks of
/// distinct colours that move on by one colour from frame to frame, so that
/// a turn, a mirror or a cut shows in every frame.
std::shared_ptr<const GIFSource> blockGIF() {
  const std::vector<QRgb> palette{0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff,
                                  0xff000000, 0xffffff00, 0xff00ffff, 0xffff00ff};
  std::vector<GIFTestFrame> frames;
  for (int i = 0; i < 3; ++i) {
    std::vector<unsigned char> pixels;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x)
        pixels.push_back(static_cast<unsigned char>((x / 16 + 3 * (y / 16) + i) % 8));
    GIFTestFrame frame = gifFrame({0, 0, 48, 32}, pixels);
    frame.delayCentiseconds = 10;
    frames.push_back(frame);
  }
  return decodeGIF(makeGIF(48, 32, palette, frames));
}

/// The editor window on a 48 × 32 canvas filled by one animated layer of
/// `blockGIF`, active, whose second frame was painted on (its top left block
/// black).
struct BlockGIFWindow {
  BlockGIFWindow() {
    window.show();
    QApplication::setActiveWindow(&window);
    GIFAnimation animation;
    animation.source = blockGIF();
    animation.timing = uniform(0.1);
    QImage painted = renderGIFFrame(animation, 1, "Animated")
                         .image.image()
                         .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        painted.setPixelColor(x, y, Qt::black);
    animation.framePixels[1] = gifFrameAsset(painted, "Animated");
    const ImageLayer layer = animatedLayer(animation);
    id = layer.id;
    session().setDocument(documentOf({layer}, 48, 32));
    session().layerSelection().setActiveLayerID(id);
  }
  EditorSession& session() const { return workspace.selectedTab().session(); }
  GIFTimeline* timeline() const {
    return window.workspaceView().contentView().canvasArea().timeline();
  }
  const ImageLayer& layer() const { return *session().document()->layer(id); }

  /// Runs the menu command `title` of `menu` as the menu bar does.
  void run(const QString& menu, const QString& title) {
    for (QAction* top : window.menuBar()->actions())
      if (top->text() == menu && top->menu()) {
        emit top->menu()->aboutToShow();
        for (QAction* action : top->menu()->actions())
          if (action->text() == title)
            action->trigger();
      }
  }
  /// The sheet `Sheet` that a menu command shows, active.
  template <typename Sheet> Sheet* sheet() {
    auto* shown = window.findChild<Sheet*>();
    if (shown) {
      QApplication::setActiveWindow(shown);
      waitUntil([&] { return shown->isActiveWindow(); });
    }
    return shown;
  }
  /// Types `text` over what the number field `name` of `sheet` shows.
  static void type(QWidget& sheet, const char* name, const QString& text) {
    auto* field = sheet.findChild<QAbstractSpinBox*>(name);
    ASSERT_TRUE(field) << name;
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  /// Confirms the active sheet with Return and waits until the document
  /// `width` × `height` is in and nothing runs.
  void confirm(int width, int height) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
      return session().document()->width == width && session().document()->height == height &&
             !session().busyState().isProjectBusy();
    }));
  }

  ProjectWorkspace workspace;
  EditorWindow window{workspace};
  QUuid id;
};

/// The part of `played` that `placement` covers, as the canvas shows it.
QImage coveredPart(const QImage& played, const LayerTransform& placement) {
  const QRect covered = layerPlacementTransform(placement, 1, 1)
                            .mapRect(QRectF(0, 0, 1, 1))
                            .toAlignedRect()
                            .intersected(played.rect());
  return played.copy(covered);
}

/// Checks that `thumbnail` shows `played` scaled: the same proportions, and
/// the same colour at every point of a 16 × 16 lattice that lies inside a
/// block of one colour of `played` (a block's edge may blend when scaled).
void expectShowsScaled(const QImage& thumbnail, const QImage& played) {
  ASSERT_FALSE(thumbnail.isNull());
  ASSERT_FALSE(played.isNull());
  const QImage small = thumbnail.convertToFormat(QImage::Format_ARGB32);
  const QImage big = played.convertToFormat(QImage::Format_ARGB32);
  ASSERT_LE(std::abs(small.width() * big.height() - small.height() * big.width()),
            std::max(big.width(), big.height()))
      << "proportions: " << small.width() << " × " << small.height() << " shows " << big.width()
      << " × " << big.height();
  constexpr int lattice = 16;
  int compared = 0;
  for (int v = 0; v < lattice; ++v)
    for (int u = 0; u < lattice; ++u) {
      const double fx = (u + 0.5) / lattice, fy = (v + 0.5) / lattice;
      const QPoint at(int(fx * big.width()), int(fy * big.height()));
      bool even = true;
      for (int dy = -3; dy <= 3 && even; ++dy)
        for (int dx = -3; dx <= 3 && even; ++dx) {
          const QPoint near = at + QPoint(dx, dy);
          even = big.rect().contains(near) && big.pixel(near) == big.pixel(at);
        }
      if (!even)
        continue;
      ++compared;
      const QRgb want = big.pixel(at);
      const QRgb got = small.pixel(int(fx * small.width()), int(fy * small.height()));
      EXPECT_TRUE(std::abs(qRed(got) - qRed(want)) <= 4 &&
                  std::abs(qGreen(got) - qGreen(want)) <= 4 &&
                  std::abs(qBlue(got) - qBlue(want)) <= 4 && qAlpha(got) >= 251)
          << "at (" << fx << ", " << fy << "): " << std::hex << got << " for " << want;
    }
  EXPECT_GE(compared, 24) << "the blocks are large enough to compare";
}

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

// After each command that turns, mirrors, cuts or resizes the canvas, every
// thumbnail of the strip (the painted frame's too) shows its frame as it
// plays: as the exported animation shows the part of the canvas the layer
// covers, scaled as the strip scales; and the layer's row gives the size the
// layer shows.
TEST_F(GIFTimelineWindowTest, TheStripAndTheRowShowWhatPlaysAfterEveryCanvasCommand) {
  struct Case {
    const char* name;
    std::function<void(BlockGIFWindow&)> command;
    QSize canvas;
    const char* rowSize;
  };
  const auto rotate = [](BlockGIFWindow& w) { w.run("Image", "Rotate Canvas 90° Clockwise"); };
  const auto canvasSize = [](int width, int height, const char* anchor) {
    return [=](BlockGIFWindow& w) {
      w.run("Image", "Canvas Size…");
      auto* sheet = w.sheet<CanvasSizeSheet>();
      ASSERT_TRUE(sheet);
      sheet->findChild<QToolButton*>(anchor)->click();
      auto* extension = sheet->findChild<QComboBox*>("extension");
      extension->setCurrentIndex(extension->findData("Transparent"));
      BlockGIFWindow::type(*sheet, "width", QString::number(width));
      BlockGIFWindow::type(*sheet, "height", QString::number(height));
      w.confirm(width, height);
    };
  };
  const Case cases[] = {
      {"Rotate Canvas 90° Clockwise", rotate, {32, 48}, "32 × 48 px"},
      {"Rotate Canvas 90° Counterclockwise",
       [](BlockGIFWindow& w) { w.run("Image", "Rotate Canvas 90° Counterclockwise"); },
       {32, 48},
       "32 × 48 px"},
      {"Rotate Canvas 90° Clockwise twice",
       [&](BlockGIFWindow& w) {
         rotate(w);
         rotate(w);
       },
       {48, 32},
       "48 × 32 px"},
      {"Flip Canvas Horizontal",
       [](BlockGIFWindow& w) { w.run("Image", "Flip Canvas Horizontal"); },
       {48, 32},
       "48 × 32 px"},
      {"Flip Canvas Vertical after a turn",
       [&](BlockGIFWindow& w) {
         rotate(w);
         w.run("Image", "Flip Canvas Vertical");
       },
       {32, 48},
       "32 × 48 px"},
      {"Image Size, unlocked, after a turn",
       [&](BlockGIFWindow& w) {
         rotate(w);
         w.run("Image", "Image Size…");
         auto* sheet = w.sheet<ImageSizeSheet>();
         ASSERT_TRUE(sheet);
         sheet->findChild<QCheckBox*>("locked")->setChecked(false);
         BlockGIFWindow::type(*sheet, "width", "20");
         BlockGIFWindow::type(*sheet, "height", "40");
         w.confirm(20, 40);
       },
       {20, 40},
       "20 × 40 px"},
      {"Canvas Size cutting the right third",
       canvasSize(32, 32, "anchor0"),
       {32, 32},
       "48 × 32 px"},
      {"Canvas Size growing, then Trim",
       [&](BlockGIFWindow& w) {
         canvasSize(64, 48, "anchor4")(w);
         w.run("Image", "Trim…");
         auto* sheet = w.sheet<TrimSheet>();
         ASSERT_TRUE(sheet);
         sheet->findChild<QRadioButton*>("transparentPixels")->click();
         w.confirm(48, 32);
       },
       {48, 32},
       "48 × 32 px"},
      {"Crop of the middle after a turn",
       [&](BlockGIFWindow& w) {
         rotate(w);
         w.session().toolSettings().setTool(NavigationTool::crop);
         w.session().transform().setCropRect(QRectF(0, 8, 32, 32));
         QPushButton* apply = nullptr;
         ASSERT_TRUE(waitUntil([&] {
           for (QPushButton* each : w.window.findChildren<QPushButton*>("cropApply"))
             if (each->isVisible() && each->isEnabled())
               apply = each;
           return apply != nullptr;
         }));
         QTest::mouseClick(apply, Qt::LeftButton);
         ASSERT_TRUE(waitUntil([&] {
           return w.session().document()->height == 32 && !w.session().busyState().isProjectBusy();
         }));
       },
       {32, 32},
       "32 × 48 px"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockGIFWindow w;
    ASSERT_TRUE(w.timeline());
    c.command(w);
    if (::testing::Test::HasFatalFailure())
      return;
    const CanvasDocument& document = *w.session().document();
    ASSERT_EQ(QSize(document.width, document.height), c.canvas);
    GIFTimeline* timeline = w.timeline();
    ASSERT_TRUE(timeline);
    const QAbstractItemModel& strip = *timeline->strip().model();
    ASSERT_EQ(strip.rowCount(), 3);

    const std::optional<ProjectSnapshot> snapshot =
        w.session().projectSnapshots().makeProjectSnapshot();
    ASSERT_TRUE(snapshot);
    const GIFExportResult exported =
        GIFExporter::exportAnimation(*snapshot, document.width, document.height, {});
    ASSERT_EQ(exported.durations.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const QImage played =
          coveredPart(GIFExporter::previewFrame(exported.data, i), w.layer().transform);
      expectShowsScaled(strip.index(i, 0).data(GIFTimeline::thumbnailRole).value<QImage>(), played);
    }

    NativeLayerListCoordinator& rows =
        w.window.workspaceView().contentView().layersPanel().coordinator();
    // The rows follow the document on the next turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return !rows.hasPendingSync(); }));
    const int row = rows.rowOf(w.id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(rows.cell(row).dimensions, QString::fromUtf8(c.rowSize));
  }
}
