// Six stacked layer effects on a 6000 × 4000 layer: the whole layer through
// the effects pass and through the renderer's own path, and the live
// surface's re-render after one 64 × 64 dab.
#include "model/effects/LayerEffectsPass.h"
#include "model/effects/LayerEffectsRenderer.h"
#include "render/composite/LayerEffectsSurface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace velmora;

namespace {

// The ellipse's centre and radii and the dab's position are written as plain numbers for this
// size, so they must change along with it.
constexpr int layerWidth = 6000;
constexpr int layerHeight = 4000;

/// An opaque ellipse with antialiased edges on a transparent layer.
const QImage& layerImage() {
  static const QImage image = [] {
    QImage made(layerWidth, layerHeight, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < made.height(); ++y) {
      uchar* row = made.scanLine(y);
      for (int x = 0; x < made.width(); ++x) {
        const double u = (x + 0.5 - 3000) / 2700;
        const double v = (y + 0.5 - 2000) / 1800;
        // The ramp is one pixel wide at the top and bottom and 1.5 pixels at the sides, where the
        // radius is 2700. At x = 300, y = 2000 it gives about 0.333, so alpha is 85 and the red
        // below is 200 * 85 / 255 = 66.
        const double inside = std::clamp((1 - std::sqrt(u * u + v * v)) * 1800, 0.0, 1.0);
        const int alpha = int(inside * 255 + 0.5);
        row[x * 4 + 0] = uchar(200 * alpha / 255);
        row[x * 4 + 1] = uchar(120 * alpha / 255);
        row[x * 4 + 2] = uchar(40 * alpha / 255);
        row[x * 4 + 3] = uchar(alpha);
      }
    }
    return made;
  }();
  return image;
}

// Values are given by position, so reordering a struct's fields would change the effects. All
// three benchmarks use this set.
LayerEffects sixEffects() {
  LayerEffects e;
  e.stroke = StrokeEffect{std::nullopt, 3, 1, 1, 1, 1, false};
  e.shadow = ShadowEffect{std::nullopt, 120, 12, 16, 0, 0, 0, 0.6};
  e.colorOverlay = ColorOverlayEffect{std::nullopt, 0.2, 0.4, 0.9, 0.3};
  e.innerShadow = InnerShadowEffect{std::nullopt, 120, 6, 8, 0, 0, 0, 0.5};
  e.outerGlow = OuterGlowEffect{std::nullopt, 10, 1, 1, 0.5, 0.75};
  e.innerGlow = InnerGlowEffect{std::nullopt, 8, 1, 1, 1, 0.5};
  return e;
}

QImage paddedLayer(int margin) {
  const QImage& layer = layerImage();
  QImage out(layer.width() + 2 * margin, layer.height() + 2 * margin,
             QImage::Format_RGBA8888_Premultiplied);
  // A new QImage holds undefined pixels, so the border has to be cleared before the rows are
  // copied in.
  out.fill(Qt::transparent);
  for (int y = 0; y < layer.height(); ++y)
    std::memcpy(out.scanLine(y + margin) + 4 * margin, layer.constScanLine(y),
                std::size_t(layer.width()) * 4);
  return out;
}

void BM_PassFullRender(benchmark::State& state) {
  const LayerEffects effects = sixEffects();
  // The pass is given a layer with its margin already added, prepared here outside the timing; the
  // renderer's benchmark hands over the bare layer.
  const QImage padded = paddedLayer(int(LayerEffectsRenderer::margin(effects)));
  for (auto _ : state)
    benchmark::DoNotOptimize(LayerEffectsPass::render(padded, effects));
  // Counts the padded picture, so it exceeds the layer's 24 megapixels when the margin is above
  // zero.
  state.counters["MPix"] = double(padded.width()) * padded.height() / 1e6;
}

void BM_RendererFullRender(benchmark::State& state) {
  const LayerEffects effects = sixEffects();
  const QImage& layer = layerImage();
  for (auto _ : state)
    benchmark::DoNotOptimize(LayerEffectsRenderer::render(layer, {}, effects));
}

/// One dab's 64 × 64 tile across the ellipse's edge, repainted (a new
/// picture each time), then the surface brought up to date.
void BM_SurfaceDabRerender(benchmark::State& state) {
  const LayerEffects effects = sixEffects();
  auto surface = LayerEffectsSurface::make({}, effects, {layerWidth, layerHeight},
                                           {0, 0, layerWidth, layerHeight});
  // The calls below dereference the surface, so a failed creation ends the run with an error and
  // no figure.
  if (!surface) {
    state.SkipWithError("no surface");
    return;
  }
  const PixelImage base(layerImage());
  // The first update, without tiles, stays outside the loop so that the timing covers only updates
  // with the dab.
  surface->updateMaskStroke(base, {}, {}, std::nullopt);
  const QRect dab(300 - 32, 2000 - 32, 64, 64); // on the left edge of the ellipse
  int shade = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each tile starts from the untouched layer, so earlier dabs do not build up.
    QImage tile = layerImage().copy(dab);
    // 37 is odd, so all 256 shades occur before one repeats, and consecutive tiles always differ.
    shade = (shade + 37) % 256;
    // Paints the middle 32 × 32 pixels, leaving a 16-pixel rim of the layer's own. With alpha at
    // 255, the green and blue left in place remain valid premultiplied values.
    for (int y = 16; y < 48; ++y)
      for (int x = 16; x < 48; ++x) {
        uchar* d = tile.scanLine(y) + 4 * x;
        d[0] = uchar(shade);
        d[3] = 255;
      }
    const std::vector<BrushPatch> tiles{{dab, PixelImage(tile)}};
    state.ResumeTiming();
    surface->updateMaskStroke(base, tiles, {}, std::nullopt);
    benchmark::DoNotOptimize(surface->image());
  }
  // Describes the last update only; an area of just the dab would read 4.096.
  const QRect area = surface->lastRendered();
  state.counters["areaKPix"] = double(area.width()) * area.height() / 1e3;
}

} // namespace

BENCHMARK(BM_PassFullRender)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RendererFullRender)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_SurfaceDabRerender)->Unit(benchmark::kMillisecond)->UseRealTime();
