// A 6,000 × 4,000 layer with 200 committed 256 × 256 brush patches, drawn in
// pieces (reduced base and cached pieces) against drawing its materialised
// bitmap, at fit (a 1,500 × 1,000 view: scale 0.25) and at 100 % (a
// 1,920 × 1,080 view over the layer's middle). Both paths reuse their caches
// between frames, as the canvas does; the "FirstFrame" runs start cold.
#include "model/document/RasterSnapshot.h"
#include "model/pixels/ImportedImage.h"
#include "model/transform/LayerTransform.h"
#include "render/composite/DownsampleCache.h"
#include "render/composite/DrawingContext.h"
#include "render/composite/TiledLayerRenderer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

using namespace velmora;

namespace {

// Both sizes are multiples of neither 256 nor each other's tiles: 6000 / 256 gives 23 whole
// columns and 4000 / 256 gives 15 whole rows, so the patches below stay inside the layer and leave
// the last 112 columns and 160 rows bare.
constexpr int width = 6000;
constexpr int height = 4000;

// Opaque pattern whose bytes wrap at 256: with seed 5, x = 100 gives 305, stored as 49. Alpha is
// 255 throughout, so any colour value is valid premultiplied data.
QImage picture(int w, int h, int seed) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < h; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < w; ++x) {
      row[4 * x] = uchar(x * 3 + seed);
      row[4 * x + 1] = uchar(y * 5 + seed * 7);
      row[4 * x + 2] = uchar((x ^ y) + seed);
      row[4 * x + 3] = 255;
    }
  }
  return image;
}

/// 200 patches on a scattered 256-pixel grid, as a stroke commit leaves them.
std::shared_ptr<const RasterSnapshot> makeSnapshot() {
  const PixelImage base(picture(width, height, 0));
  std::vector<BrushPatch> patches;
  for (int i = 0; i < 200; ++i) {
    // The 200 cells are all different. 37 shares no factor with 23, so the columns repeat only
    // after 23 patches, and each such round moves the row by one: patch 0 lands in cell (0, 0),
    // patch 23 in column 0, row 254 % 15 = 14.
    const int column = (i * 37) % (width / 256);
    const int row = (i * 11 + i / 23) % (height / 256);
    patches.push_back({QRect(column * 256, row * 256, 256, 256), PixelImage(picture(256, 256, i))});
  }
  const ImportedImage asset{base, base, QStringLiteral("Layer"), nullptr, std::nullopt};
  return RasterSnapshot::build(asset, patches, false, QRect(0, 0, width, height),
                               QRect(0, 0, width, height), 0);
}

// Built on the first call and then kept, so pieces cached with the snapshot survive from frame to
// frame.
const std::shared_ptr<const RasterSnapshot>& sharedSnapshot() {
  static const std::shared_ptr<const RasterSnapshot> snapshot = makeSnapshot();
  return snapshot;
}

const PixelImage& materialised() {
  static const PixelImage image(sharedSnapshot()->materializedImage());
  return image;
}

struct View {
  QSize size;
  QTransform documentToDevice;
};

// A quarter of 6000 × 4000 is exactly 1500 × 1000, so the whole layer fills the view.
View fitView() {
  return {QSize(1500, 1000), QTransform::fromScale(0.25, 0.25)};
}

// The shift is (-2040, -1460), whole numbers at scale 1, so document pixel (2040, 1460) lands on
// the view's first pixel.
View actualPixelsView() {
  return {QSize(1920, 1080),
          QTransform::fromTranslate(-(width - 1920) / 2.0, -(height - 1080) / 2.0)};
}

// Both drawing paths take this same placement, which keeps their output areas comparable.
LayerTransform layerPlacement() {
  LayerTransform placement;
  placement.size = {width, height};
  return placement;
}

void drawTiled(QImage& target, const View& view) {
  DrawingContext context(target, view.documentToDevice);
  TiledLayerRenderer::drawRaster(context, sharedSnapshot(), layerPlacement(),
                                 BlendKernelMode::normal, {}, 0, 1);
}

void drawMaterialised(QImage& target, const View& view) {
  DrawingContext context(target, view.documentToDevice);
  context.drawImage(materialised(), layerPlacementTransform(layerPlacement(), width, height),
                    LayerSampling::smooth, 1, BlendKernelMode::normal);
}

template <void (*Draw)(QImage&, const View&), View (*Make)()> void frames(benchmark::State& state) {
  const View view = Make();
  QImage target(view.size, QImage::Format_RGBA8888_Premultiplied);
  // This untimed draw also builds the shared snapshot and, for the materialised path, its full
  // bitmap.
  Draw(target, view); // caches warm, as on a canvas after its first frame
  for (auto _ : state) {
    // Normal blending draws over what is there, so the previous frame is cleared first. The
    // clearing is timed, equally for both paths.
    std::memset(target.bits(), 0, std::size_t(target.sizeInBytes()));
    Draw(target, view);
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_TiledFitFirstFrame(benchmark::State& state) {
  const View view = fitView();
  QImage target(view.size, QImage::Format_RGBA8888_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    // A new snapshot each time: no cached pieces or reduced base.
    auto snapshot = makeSnapshot();
    state.ResumeTiming();
    DrawingContext context(target, view.documentToDevice);
    TiledLayerRenderer::drawRaster(context, snapshot, layerPlacement(), BlendKernelMode::normal, {},
                                   0, 1);
    benchmark::DoNotOptimize(target.constBits());
  }
}

// Only building the snapshot is untimed. Materialising belongs to this path's first frame, so it
// comes after the timer resumes, and the shared bitmap is not used.
void BM_MaterialisedFitFirstFrame(benchmark::State& state) {
  const View view = fitView();
  QImage target(view.size, QImage::Format_RGBA8888_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    auto snapshot = makeSnapshot();
    state.ResumeTiming();
    // The full bitmap is built, then reduced and drawn.
    const PixelImage image(snapshot->materializedImage());
    DrawingContext context(target, view.documentToDevice);
    context.drawImage(image, layerPlacementTransform(layerPlacement(), width, height),
                      LayerSampling::smooth, 1, BlendKernelMode::normal);
    benchmark::DoNotOptimize(target.constBits());
  }
}

} // namespace

// The name replaces the template expression in the results. Real time counts the elapsed time,
// including waits for work on other threads.
BENCHMARK(frames<drawTiled, fitView>)
    ->Name("BM_TiledFit")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(frames<drawMaterialised, fitView>)
    ->Name("BM_MaterialisedFit")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(frames<drawTiled, actualPixelsView>)
    ->Name("BM_Tiled100Percent")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(frames<drawMaterialised, actualPixelsView>)
    ->Name("BM_Materialised100Percent")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// A fixed count bounds the untimed work: every iteration builds a full base and 200 patches, which
// the library would otherwise repeat until enough timed work had added up.
BENCHMARK(BM_TiledFitFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MaterialisedFitFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
