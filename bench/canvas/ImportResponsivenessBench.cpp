// How soon the main thread answers a posted event while a Photoshop file of eight live text
// boxes arrives through the import command and the canvas makes its tiles, and while the
// project is then saved, against the same event loop idle, measured in the same run.
//
// A thread of its own posts an event stamped with the time every 5 ms; the main thread
// notes how late each one is handled. "idle max ms" is the yardstick: the same probe over an
// event loop with nothing to do. Run with --benchmark_filter=BM_ImportAnswersPostedEvents.
#include "canvas/CanvasView.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/view/ViewportController.h"
#include "support/PSDHeavyFiles.h"
#include "support/PostedEventProbe.h"
#include "workspace/ProjectController.h"
#include "workspace/RecentProjects.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using bench::PostedEventProbe;

/// Runs the event loop until `done` holds.
template <typename Done> void runUntil(const Done& done) {
  while (!done())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// Eight 4,500-pixel text boxes on a canvas of 15,000 × 3,333 (argument 0), or
/// eight 9,000-pixel ones on 30,000 × 6,666 (argument 1).
void BM_ImportAnswersPostedEvents(benchmark::State& state) {
  const bool full = state.range(0) == 1;
  const QByteArray bytes =
      testing::psdTextBoxesFile(8, full ? 9000 : 4500, full ? 30000 : 15000, full ? 6666 : 3333)
          .bytes();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("text boxes.psd"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      state.SkipWithError("cannot write the file");
      return;
    }
  }
  double idleMax = 0, importMax = 0, import99 = 0, seconds = 0, saveMax = 0, saveSeconds = 0;
  for (auto _ : state) {
    PostedEventProbe probe;
    // The yardstick: the same loop with nothing to do.
    QElapsedTimer idle;
    idle.start();
    runUntil([&] { return idle.elapsed() > 1000; });
    idleMax = std::max(idleMax, probe.maxMilliseconds());

    auto shared = std::make_shared<EditorSession>();
    EditorSession& session = *shared;
    ProjectController project(shared);
    // As in the window, a save notes the project in the recent list.
    RecentProjects recent(std::make_unique<QSettings>(dir.filePath(QStringLiteral("recent.ini")),
                                                      QSettings::IniFormat));
    project.setRecentProjects(&recent);
    CanvasView view(session);
    view.resize(1400, 900);
    view.show();
    runUntil([&] { return session.viewport().viewport().viewSize == QSizeF(1400, 900); });
    probe.restart();
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    ImportController& imports = session.imports();
    imports.importImages({QUrl::fromLocalFile(path)}, std::nullopt, [&] { done = true; });
    runUntil([&] {
      if (!done && imports.conversionContinuation)
        imports.answerPSDConversion(true);
      return done && session.document() && view.isPictureReady();
    });
    seconds += timer.elapsed() / 1000.0;
    if (!session.document() || session.document()->layers.size() < 8) {
      state.SkipWithError("the file did not come in");
      return;
    }
    importMax = std::max(importMax, probe.maxMilliseconds());
    import99 = std::max(import99, probe.percentile99());

    // File ▸ Save of the new project, to a location already chosen.
    session.setProjectURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("saved.tess"))));
    probe.restart();
    timer.restart();
    std::optional<bool> saved;
    project.saveProject(false, [&](bool ok) { saved = ok; });
    runUntil([&] { return saved.has_value(); });
    saveSeconds += timer.elapsed() / 1000.0;
    if (!*saved) {
      state.SkipWithError("the save failed");
      return;
    }
    saveMax = std::max(saveMax, probe.maxMilliseconds());
  }
  state.counters["idle max ms"] = idleMax;
  state.counters["import max ms"] = importMax;
  state.counters["import p99 ms"] = import99;
  state.counters["import s"] = seconds / double(state.iterations());
  state.counters["save max ms"] = saveMax;
  state.counters["save s"] = saveSeconds / double(state.iterations());
}
BENCHMARK(BM_ImportAnswersPostedEvents)
    ->ArgName("full")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace velmora
