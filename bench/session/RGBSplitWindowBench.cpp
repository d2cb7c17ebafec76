// RGB Split opened from the Filter menu on a 2 MP photo: from the command until the window's
// first preview is prepared, through the session's filter controller and its worker.
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "support/CopyBaseline.h"
#include "support/OneLayerSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>

using namespace velmora;

namespace {

/// An opaque photo-like picture of varied colour.
QImage splitPhoto(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* row = image.scanLine(y);
    for (int x = 0; x < w; ++x) {
      // Multiplication binds before the xor, and the unsigned products wrap at 32 bits by
      // definition. Each channel below adds a different four bits of the result, so the grain
      // differs between channels.
      const std::uint32_t hash = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u;
      // Ramp plus grain stays within a byte at this size: red peaks at 1731 / 8 + 15 = 231, and
      // blue at 2885 / 12 + 15 = 255. A larger picture would wrap to dark bands.
      row[4 * x] = std::uint8_t(x / 8 + (hash & 15));
      row[4 * x + 1] = std::uint8_t(y / 6 + (hash >> 8 & 15));
      row[4 * x + 2] = std::uint8_t((x + y) / 12 + (hash >> 16 & 15));
      row[4 * x + 3] = 255;
    }
  }
  return image;
}

void BM_FilterWindowRGBSplit2MP(benchmark::State& state) {
  constexpr int width = 1732;
  constexpr int height = 1155;
  bench::OneLayerSession split(splitPhoto(width, height), QStringLiteral("Photo"));
  EditorSession& session = split.session;
  FilterController& filters = session.filters();
  for (auto _ : state) {
    filters.beginFilter(FilterKind::rgbSplit);
    const std::shared_ptr<FilterEdit> edit = session.adjustmentEdits().filterEdit();
    if (!edit) {
      state.SkipWithError("the edit did not open");
      return;
    }
    // Sleeps until an event arrives, then looks again; testing the error too ends the wait when
    // the preview fails.
    while (!edit->preparedPreview && !edit->previewError)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (edit->previewError) {
      state.SkipWithError("the preview failed");
      return;
    }
    // Closing the edit and draining the events it posted stay untimed, so the next round opens the
    // filter afresh.
    state.PauseTiming();
    filters.cancelFilterEdit();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["load1"] = bench::loadAverage();
}
// Wall time counts, because this thread sleeps while the worker computes.
BENCHMARK(BM_FilterWindowRGBSplit2MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
