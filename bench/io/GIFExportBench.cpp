// An animated GIF export of 60 photo-like frames of 1000 × 1000: time, and the
// quality of the per-frame colour tables as the mean PSNR against the source.
#include "io/gif/GIFEncoder.h"
#include "io/gif/GIFExporter.h"

#include "io/GIFReadBack.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {
namespace {

// Exports a generated animation through the GIF exporter and then checks the colours of the
// result, and separately times the encoding of a single frame. The frames are made up front and
// handed over by a load callback, and a render callback returns each one unchanged, so no layer
// compositing is timed. After the timed loop the last file is read back and compared with the
// source frames, which yields the mean PSNR.
constexpr int frameSide = 1000;
constexpr int frameCount = 60;

/// Smooth shading, soft highlights and fine grain that drift from frame to
/// frame: thousands of colours per frame, as in a photograph.
QImage photoLikeFrame(int frame) {
  QImage image(frameSide, frameSide, QImage::Format_RGBA8888_Premultiplied);
  const double t = frame * 0.07;
  // Seeded from the frame number, so a frame has the same grain each time it is made, while
  // different frames differ.
  std::uint32_t seed = 12345u + std::uint32_t(frame);
  for (int y = 0; y < frameSide; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < frameSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top four bits, 0 to 15, become a grain from -7.5 to 7.5. The high bits of such a
      // generator vary better than its low ones.
      const double grain = double(seed >> 28) - 7.5;
      const double u = x / double(frameSide), v = y / double(frameSide);
      const double sky = 0.5 + 0.5 * std::sin(3.1 * u + t) * std::cos(2.3 * v - 0.5 * t);
      // A round highlight that peaks at 1 around (0.3 + 0.2 sin t, 0.4) and sways sideways with
      // the frame; at a distance of 0.1 it is down to exp(-0.3), about 0.74.
      const double sun =
          std::exp(-30 * ((u - 0.3 - 0.2 * std::sin(t)) * (u - 0.3 - 0.2 * std::sin(t)) +
                          (v - 0.4) * (v - 0.4)));
      const double r = 255 * (0.55 * sky + 0.45 * sun) + grain;
      const double g = 255 * (0.35 + 0.4 * v * sky + 0.25 * sun) + grain;
      const double b = 255 * (0.7 - 0.5 * v + 0.2 * std::cos(5 * u + 2 * t)) + grain;
      // The clamp is needed at both ends: red reaches 255 + 7.5 where sky and sun are both 1, and
      // falls below 0 where both vanish under negative grain.
      row[4 * x] = uchar(std::clamp(r, 0.0, 255.0));
      row[4 * x + 1] = uchar(std::clamp(g, 0.0, 255.0));
      row[4 * x + 2] = uchar(std::clamp(b, 0.0, 255.0));
      row[4 * x + 3] = 255;
    }
  }
  return image;
}

// Both images must have the same size and four bytes a pixel in the same channel order, as b is
// walked with a's dimensions. Alpha is left out, hence the 3 in the mean.
double psnr(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* p = a.constScanLine(y);
    const uchar* q = b.constScanLine(y);
    for (int x = 0; x < 4 * a.width(); ++x)
      if (x % 4 != 3)
        sum += double(p[x] - q[x]) * double(p[x] - q[x]);
  }
  const double mse = sum / (3.0 * a.width() * a.height());
  // The floor keeps identical images finite, at about 138 dB. An error of 1 in every colour byte
  // gives a mean of 1 and about 48 dB.
  return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

void BM_GIFExportPhotoFrames(benchmark::State& state) {
  std::vector<QImage> frames;
  for (int i = 0; i < frameCount; ++i)
    frames.push_back(photoLikeFrame(i));

  std::vector<GIFTimelineFrame> timeline;
  // The entries carry an empty picture; the pixels come from the load callback by index.
  for (int i = 0; i < frameCount; ++i)
    timeline.push_back({i, PixelImage(), 0.1});
  GIFAnimation animation;
  animation.source =
      std::make_shared<GIFSource>(QByteArray("GIF89a"), std::move(timeline), frameSide, frameSide);
  ProjectLayerRecord layer;
  layer.id = QUuid::createUuid();
  ProjectSnapshot project;
  project.manifest.layers.append(layer);
  // Stored under the layer's own id, which the render callback uses again to find the frame's
  // picture.
  project.animations.insert(layer.id, animation);

  // Holds the frames by reference, so they must outlive the exports.
  const auto load = [&frames](const GIFAnimation&, int index, const QString&) {
    return ImportedImage{PixelImage(frames[std::size_t(index)]), {}, {}, nullptr, {}};
  };
  const auto render = [id = layer.id](const ProjectSnapshot& frame) {
    return ExportRaster{frame.images.value(id).image, 72};
  };

  GIFExportResult result;
  for (auto _ : state)
    result = GIFExporter::exportAnimation(project, frameSide, frameSide, {}, render, {}, {}, load);

  const test::ReadBackGIF gif = test::readBackGIF(result.data);
  double total = 0;
  for (int i = 0; i < frameCount && std::size_t(i) < gif.frames.size(); ++i)
    total += psnr(gif.frames[std::size_t(i)].image,
                  frames[std::size_t(i)].convertedTo(QImage::Format_RGBA8888));
  state.counters["frames"] = double(gif.frames.size());
  // Divides by the expected count, so a frame missing from the file counts as 0 dB: 59 frames at
  // 30 dB would average 29.5.
  state.counters["meanPSNR_dB"] = total / frameCount;
  state.counters["fileMB"] = double(result.data.size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * frameCount);
}
BENCHMARK(BM_GIFExportPhotoFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// One frame alone: its colours, dithering and compression on one thread,
/// the unit of work the export runs side by side.
void BM_GIFEncodeOnePhotoFrame(benchmark::State& state) {
  const QImage frame = photoLikeFrame(0);
  for (auto _ : state) {
    // A new encoder each round, so its setup and finish are timed and each output holds one frame.
    GIFEncoder encoder(frameSide, frameSide, 1, false);
    encoder.addFrame(frame, 10);
    benchmark::DoNotOptimize(encoder.finish());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GIFEncodeOnePhotoFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
} // namespace velmora
