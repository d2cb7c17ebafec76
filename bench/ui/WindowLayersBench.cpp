// The editor window over a Photoshop file of thousands of one-pixel layers: how long the main
// thread stops while the file opens, for a click on a layer's row in the Layers panel, hiding,
// renaming and moving a layer, undo and redo, and while a file of 639 more such layers is placed
// into the document through the import sheet.
//
// A thread of its own posts an event stamped with the time every 5 ms; the main thread notes how
// late each one is handled: the longest delay is the longest stop of the main thread. Each row
// runs the same commands on 100 layers first, the yardstick, in the same run ("… 100 ms"
// counters), then on the row's count. "idle max ms" is the probe over an event loop with nothing
// to do. "… cpu ms" is the processor time the main thread used for the command and what it
// queued, the longest of the rounds. Run with --benchmark_filter=BM_WindowLayers.
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "support/PSDTestFile.h"
#include "support/PostedEventProbe.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/dialogs/PSDConversionSheet.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayersPanel.h"
#include "ui/layers/NativeLayerListCoordinator.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>

namespace velmora {
namespace {

using bench::PostedEventProbe;

/// A Photoshop file of `count` layers of one pixel each, of several
/// colours, spread over a canvas of 1,000 × 1,000.
QByteArray onePixelLayersFile(int count, int shift) {
  testing::PSDTestFile file;
  file.width = 1000;
  file.height = 1000;
  file.layers.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    testing::PSDTestLayer layer;
    const int at = (i * 7919 + shift) % 1'000'000;
    layer.left = at % 1000;
    layer.top = at / 1000;
    layer.right = layer.left + 1;
    layer.bottom = layer.top + 1;
    for (const int channel : {-1, 0, 1, 2})
      layer.channels.push_back(
          testing::solidRawChannel(channel, 1, channel < 0 ? 255 : std::uint8_t(i * 37 + channel)));
    layer.name = "Dot " + QByteArray::number(i + 1);
    file.layers.push_back(std::move(layer));
  }
  return file.bytes();
}

/// Runs the event loop until `done` holds or a minute has passed; false then.
bool runUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 60'000)
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

/// Runs the event loop for `ms` more milliseconds, so queued work lands.
void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

/// The window of the benchmark: a workspace, its window shown, and the
/// files it opens.
struct WindowUnderTest {
  WindowUnderTest() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
    window.resize(1600, 1000);
    window.show();
    settle(200);
  }

  QUrl write(const QString& name, const QByteArray& bytes) {
    const QString path = files.filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
      return {};
    return QUrl::fromLocalFile(path);
  }

  /// Opens `url` through the window into `destination` (a new tab when
  /// none), confirming the import sheet as the user does; true once the
  /// layers are in and the canvas shows them.
  bool open(const QUrl& url, std::optional<QUuid> destination) {
    bool done = false;
    workspace.open({url}, destination, std::nullopt, [&] { done = true; });
    return runUntil([&] {
      if (PSDConversionSheet* sheet = window.workspaceView().conversionSheet())
        if (auto* confirm = sheet->findChild<QPushButton*>(QStringLiteral("confirm"));
            confirm && confirm->isEnabled())
          confirm->click();
      return done && !window.workspaceView().conversionSheet();
    });
  }

  EditorSession& session() { return workspace.selectedTab().session(); }

  LayersPanel* panel() const {
    for (LayersPanel* panel : window.findChildren<LayersPanel*>())
      if (panel->isVisible())
        return panel;
    return nullptr;
  }

  /// Clicks the row of the layer in the Layers panel, scrolling it into view first.
  bool clickRow(const QUuid& layerID) {
    LayersPanel* shown = panel();
    if (!shown)
      return false;
    NativeLayerListCoordinator& rows = shown->coordinator();
    const int row = rows.rowOf(layerID);
    if (row < 0)
      return false;
    LayerTableView& list = shown->list();
    const QModelIndex index = rows.index(row);
    list.scrollTo(index);
    QCoreApplication::processEvents();
    const QRect cell = list.visualRect(index);
    // Right of the thumbnail, on the name.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(cell.left() + cell.width() * 2 / 3, cell.center().y()));
    return true;
  }

  QTemporaryDir settingsFolder;
  QTemporaryDir files;
  ProjectWorkspace workspace;
  EditorWindow window{workspace};
};

/// The processor time the calling thread has used, in milliseconds.
double threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

/// What the main thread spent on a command: its longest stop while the
/// command runs and what it queued lands (the probe's longest delay, at
/// least the command's own time), and the processor time it used meanwhile.
struct Spent {
  double stop = 0;
  double cpu = 0;
};

Spent spentOn(PostedEventProbe& probe, const std::function<void()>& command) {
  settle(30);
  probe.restart();
  const double cpu = threadMilliseconds();
  QElapsedTimer timer;
  timer.start();
  command();
  const double own = double(timer.nsecsElapsed()) / 1e6;
  settle(250);
  return {std::max(own, probe.maxMilliseconds()), threadMilliseconds() - cpu};
}

/// Says what failed; no stops.
std::map<std::string, double> failed(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return {};
}

/// The longest stops of each command on a document of `count` layers,
/// opened through the window. Empty when something failed.
std::map<std::string, double> windowStops(int count, const QByteArray& placed) {
  std::map<std::string, double> stops;
  WindowUnderTest under;
  const QUrl file = under.write(QStringLiteral("dots.psd"), onePixelLayersFile(count, 0));
  const QUrl more = under.write(QStringLiteral("more dots.psd"), placed);
  PostedEventProbe probe;
  settle(30);
  probe.restart();
  QElapsedTimer opening;
  opening.start();
  double cpu = threadMilliseconds();
  if (!under.open(file, std::nullopt))
    return failed("the file did not open");
  settle(250);
  stops["open"] = probe.maxMilliseconds();
  stops["open cpu"] = threadMilliseconds() - cpu;
  stops["open s"] = double(opening.elapsed()) / 1000;
  EditorSession& session = under.session();
  if (!session.document() || session.document()->layers.size() < count)
    return failed("the layers did not come in");
  const QUuid middle = session.document()->layers[count / 2].id;
  const QUuid other = session.document()->layers[count / 3].id;
  bool clicked = true;
  for (int round = 0; round < 3; ++round) {
    const QUuid target = round % 2 ? other : middle;
    const auto keep = [&](const std::string& name, Spent spent) {
      stops[name] = std::max(stops[name], spent.stop);
      stops[name + " cpu"] = std::max(stops[name + " cpu"], spent.cpu);
    };
    keep("select", spentOn(probe, [&] { clicked = clicked && under.clickRow(target); }));
    clicked = clicked && session.layerSelection().activeLayerID() == target;
    keep("hide", spentOn(probe, [&] { session.layerCommands().toggleLayerVisibility(target); }));
    keep("rename", spentOn(probe, [&] {
           session.layerCommands().renameLayer(target, QStringLiteral("Renamed %1").arg(round));
         }));
    keep("move", spentOn(probe, [&] { session.layerCommands().reorderLayers(1); }));
    keep("undo", spentOn(probe, [&] { session.undoRedo().undo(); }));
    keep("redo", spentOn(probe, [&] { session.undoRedo().redo(); }));
  }
  if (!clicked)
    return failed("the click did not select the layer");
  // 639 more layers placed into the document through the import sheet.
  const qsizetype before = session.document()->layers.size();
  settle(30);
  probe.restart();
  QElapsedTimer placing;
  placing.start();
  cpu = threadMilliseconds();
  if (!under.open(more, under.workspace.selectedTab().id()))
    return failed("the placed file did not open");
  settle(250);
  stops["place"] = probe.maxMilliseconds();
  stops["place cpu"] = threadMilliseconds() - cpu;
  stops["place s"] = double(placing.elapsed()) / 1000;
  // Past what a project holds, the import keeps what fits and says so.
  stops["placed"] = double(session.document()->layers.size() - before);
  if (session.document()->layers.size() <= before)
    return failed("the placed layers did not come in");
  return stops;
}

void BM_WindowLayers(benchmark::State& state) {
  const int count = int(state.range(0));
  const QByteArray placed = onePixelLayersFile(639, 500'000);
  double idle = 0;
  std::map<std::string, double> yardstick, measured;
  for (auto _ : state) {
    {
      PostedEventProbe probe;
      settle(1000);
      idle = probe.maxMilliseconds();
    }
    yardstick = windowStops(100, placed);
    measured = windowStops(count, placed);
    if (yardstick.empty() || measured.empty()) {
      state.SkipWithError("a command did not complete");
      return;
    }
  }
  state.counters["idle max ms"] = idle;
  for (const auto& [name, ms] : measured) {
    const bool seconds = name.ends_with(" s") || name == "placed";
    state.counters[seconds ? name : name + " ms"] = ms;
    state.counters[seconds ? name + " 100" : name + " 100 ms"] = yardstick[name];
  }
}
BENCHMARK(BM_WindowLayers)
    ->ArgName("layers")
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(5700)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace velmora
