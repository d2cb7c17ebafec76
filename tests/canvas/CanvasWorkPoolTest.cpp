#include "canvas/CanvasWorkPool.h"

#include "CanvasFixtures.h"
#include "support/OneThreadGlobalPool.h"

#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Layers whose pixels are made only once the gate opens, as an import's
/// drawn layers are made by the first composite that needs them.
struct GatedPixels {
  QSemaphore gate;
  std::atomic<int> making{0};
  std::atomic<bool> madeOnMainThread{false};

  ImageLayer layer(const char* name, QRect rect, QRgb color) {
    ImageLayer made = layerOf(name, rect, color);
    const QImage pixels = made.asset->image.image();
    made.asset->image = PixelImage::deferred(
        pixels.width(), pixels.height(), pixels.format(),
        [this, pixels] {
          if (QThread::currentThread() == qApp->thread())
            madeOnMainThread = true;
          ++making;
          gate.acquire();
          gate.release();
          return pixels;
        },
        [] { throw std::runtime_error("mismatch"); });
    return made;
  }
};

} // namespace

// Qt's raster engine splits a large fill over its global pool and the main
// thread waits for the parts. While the canvas's own long jobs (composites of
// layers whose pixels take long to make) fill its pool, a paint of the canvas
// still returns, even with the single global thread of a one-CPU process.
TEST(CanvasWorkPoolTest, APaintReturnsWhileTheCanvasJobsRun) {
  const OneThreadGlobalPool oneCPU;
  GatedPixels pixels;
  // Opens the gate if the paint never returns, so that a failure ends.
  QSemaphore paintReturned;
  std::atomic<bool> forced{false};
  std::thread watchdog([&] {
    if (!paintReturned.tryAcquire(1, 30000)) {
      forced = true;
      pixels.gate.release();
    }
  });

  EditorSession session;
  ShownCanvas shown(session, {800, 600});
  // A picture whose right half is transparent: the canvas shows its tiles
  // and, beside them, the checkerboard.
  session.setDocument(documentOf(600, 400, {layerOf("A", QRect(0, 0, 300, 400), red)}));
  session.viewport().setZoom(1);
  ASSERT_TRUE(shown.waitForPicture());
  // New pixels for the whole picture, made on the canvas's jobs.
  CanvasDocument changed = *session.document();
  changed.layers.edit(0).asset = pixels.layer("A", QRect(0, 0, 300, 400), green).asset;
  changed.layers.append(pixels.layer("B", QRect(100, 50, 300, 300), blue));
  session.setDocument(changed);
  ASSERT_TRUE(waitUntil([&] { return pixels.making.load() > 0; }) || forced);

  // The previous picture is painted meanwhile, and any paint of the window.
  const QImage frame = shown.view.grab().toImage();
  const QImage painted = paintSplitOverTheGlobalPool();
  paintReturned.release();
  watchdog.join();
  EXPECT_FALSE(forced) << "the paint waited for the canvas's jobs";
  EXPECT_FALSE(pixels.madeOnMainThread) << "the main thread made a layer's pixels";
  EXPECT_FALSE(shown.view.isPictureReady());
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  EXPECT_EQ(frame.pixel(origin + QPoint(20, 20)), red) << "the previous picture stays";
  EXPECT_FALSE(painted.isNull());

  // Once the pixels come, the picture they make is shown.
  pixels.gate.release();
  const QImage shownFrame = shown.frame();
  EXPECT_EQ(shownFrame.pixel(origin + QPoint(20, 20)), green);
  EXPECT_EQ(shownFrame.pixel(origin + QPoint(200, 200)), blue);
}
