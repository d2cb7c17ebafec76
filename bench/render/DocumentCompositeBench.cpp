// A 6,000 × 4,000 document of 20 layers (mixed blend modes, two masks, one
// clipping run, one folder) flattened by the CPU composite, beside a plain
// copy of the output bytes and the same stack flattened by `vips composite`.
#include "render/DocumentComposite.h"
#include "render/DrawingContext.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <array>
#include <cstring>
#include <vector>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

/// Premultiplied picture `kind` (0 … 3): colour ramps with alpha that varies
/// across the canvas, so every blend does real work.
QImage picture(int kind) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      const int a = kind == 0 ? 255 : 128 + ((x / 7 + y / 5 + 40 * kind) % 128);
      const int r = (x * (kind + 1) / 24) & 255, g = (y * (kind + 2) / 16) & 255,
                b = ((x + y) / (kind + 3)) & 255;
      row[4 * x + 0] = uchar(r * a / 255);
      row[4 * x + 1] = uchar(g * a / 255);
      row[4 * x + 2] = uchar(b * a / 255);
      row[4 * x + 3] = uchar(a);
    }
  }
  return image;
}

QImage maskPicture(int kind) {
  QImage image(width, height, QImage::Format_Grayscale8);
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < width; ++x)
      row[x] = uchar(kind == 0 ? (x * 255 / width) : ((x / 64 + y / 64) % 2 ? 255 : 60));
  }
  return image;
}

/// The stack, bottom first: blend mode and picture of each layer. Layers 5
/// and 13 have masks, 9 and 10 are clipped to 8, 14 … 17 lie in a folder.
struct LayerPlan {
  LayerBlendMode mode;
  /// VipsBlendMode: 2 over, 5 atop, 14 multiply, 15 screen, 16 overlay, 17
  /// darken, 18 lighten, 19 colour dodge, 20 colour burn, 21 hard light, 22
  /// soft light, 23 difference, 24 exclusion.
  int vipsMode;
  int picture;
};
constexpr std::array<LayerPlan, 20> stack{{
    {LayerBlendMode::normal, 2, 0},      {LayerBlendMode::multiply, 14, 1},
    {LayerBlendMode::screen, 15, 2},     {LayerBlendMode::overlay, 16, 3},
    {LayerBlendMode::normal, 2, 1},      {LayerBlendMode::darken, 17, 2},
    {LayerBlendMode::lighten, 18, 3},    {LayerBlendMode::softLight, 22, 1},
    {LayerBlendMode::normal, 2, 2},      {LayerBlendMode::normal, 5, 3},
    {LayerBlendMode::multiply, 5, 1},    {LayerBlendMode::hardLight, 21, 2},
    {LayerBlendMode::difference, 23, 3}, {LayerBlendMode::colorDodge, 19, 1},
    {LayerBlendMode::normal, 2, 2},      {LayerBlendMode::colorBurn, 20, 3},
    {LayerBlendMode::exclusion, 24, 1},  {LayerBlendMode::screen, 15, 2},
    {LayerBlendMode::normal, 2, 3},      {LayerBlendMode::overlay, 16, 1},
}};
constexpr int maskedLayers[2] = {5, 13};
constexpr int clippingBase = 8;
constexpr int folderFirst = 14, folderEnd = 18;

ImportedImage assetOf(const QImage& image) {
  return {PixelImage(image), PixelImage(image), QStringLiteral("Layer"), nullptr, std::nullopt};
}

CanvasDocument benchDocument() {
  std::vector<ImportedImage> pictures;
  for (int kind = 0; kind < 4; ++kind)
    pictures.push_back(assetOf(picture(kind)));
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = width;
  document.height = height;
  ImageLayer folder;
  folder.id = QUuid::createUuid();
  folder.isGroup = true;
  folder.opacity = 0.8;
  folder.transform.size = {width, height};
  for (int i = 0; i < int(stack.size()); ++i) {
    if (i == folderFirst)
      document.layers.append(folder);
    ImageLayer layer = makePixelLayer(pictures[std::size_t(stack[std::size_t(i)].picture)], 0, 0);
    layer.blendMode = stack[std::size_t(i)].mode;
    if (i == maskedLayers[0] || i == maskedLayers[1]) {
      LayerMask mask;
      mask.asset = assetOf(maskPicture(i == maskedLayers[0] ? 0 : 1));
      layer.mask = mask;
    }
    if (i == clippingBase + 1 || i == clippingBase + 2)
      layer.maskSourceID = document.layers[document.layers.size() - (i - clippingBase)].id;
    if (i >= folderFirst && i < folderEnd)
      layer.parentID = folder.id;
    document.layers.append(layer);
  }
  return document;
}

const CanvasDocument& sharedDocument() {
  static const CanvasDocument document = benchDocument();
  return document;
}

void BM_DocumentComposite20Layers(benchmark::State& state) {
  const CanvasDocument& document = sharedDocument();
  QImage target(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (auto _ : state) {
    std::memset(target.bits(), 0, std::size_t(target.sizeInBytes()));
    DrawingContext context(target);
    renderDocumentComposite(document, context);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(target.sizeInBytes()));
}
BENCHMARK(BM_DocumentComposite20Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyOfTheCompositeBytes(benchmark::State& state) {
  const std::vector<unsigned char> from(std::size_t(width) * height * 4, 7);
  std::vector<unsigned char> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(from.size()));
}
BENCHMARK(BM_CopyOfTheCompositeBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Writes `image` (premultiplied RGBA8) as a vips image through a raw load.
bool writeVipsImage(const QString& vips, const QImage& image, const QString& path) {
  const QString raw = path + ".raw";
  QFile file(raw);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  for (int y = 0; y < image.height(); ++y)
    file.write(reinterpret_cast<const char*>(image.constScanLine(y)), qint64(image.width()) * 4);
  file.close();
  const int loaded =
      QProcess::execute(vips, {"rawload", raw, path, QString::number(width),
                               QString::number(height), "4", "--interpretation", "srgb"});
  QFile::remove(raw);
  return loaded == 0;
}

/// The same stack for vips: the two masked layers with their masks folded
/// into their pixels (vips has no layer masks), the clipped layers drawn
/// "atop" (over where there is already something), the folder's members
/// without the folder's opacity (vips has no folders).
void BM_VipsComposite20Layers(benchmark::State& state) {
  const QString vips = QStandardPaths::findExecutable("vips");
  if (vips.isEmpty()) {
    state.SkipWithError("vips not installed (libvips-tools)");
    return;
  }
  const QString base = QDir("/dev/shm").exists() ? "/dev/shm" : QDir::tempPath();
  QTemporaryDir dir(base + "/velmora-vips-XXXXXX");
  QStringList files;
  QStringList modes;
  std::array<QString, 4> pictures;
  for (int kind = 0; kind < 4; ++kind) {
    pictures[std::size_t(kind)] = dir.filePath(QString("picture%1.v").arg(kind));
    if (!writeVipsImage(vips, picture(kind), pictures[std::size_t(kind)])) {
      state.SkipWithError("vips could not load the raw pictures");
      return;
    }
  }
  for (int i = 0; i < int(stack.size()); ++i) {
    const LayerPlan& plan = stack[std::size_t(i)];
    QString file = pictures[std::size_t(plan.picture)];
    if (i == maskedLayers[0] || i == maskedLayers[1]) {
      QImage masked = picture(plan.picture);
      const QImage mask = maskPicture(i == maskedLayers[0] ? 0 : 1);
      for (int y = 0; y < height; ++y) {
        uchar* row = masked.scanLine(y);
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < 4 * width; ++x)
          row[x] = uchar((row[x] * m[x / 4] + 127) / 255);
      }
      file = dir.filePath(QString("masked%1.v").arg(i));
      if (!writeVipsImage(vips, masked, file)) {
        state.SkipWithError("vips could not load the masked pictures");
        return;
      }
    }
    files.append(file);
    if (i > 0)
      modes.append(QString::number(plan.vipsMode));
  }
  const QString output = dir.filePath("out.v");
  for (auto _ : state) {
    QProcess process;
    process.start(vips, {"composite", files.join(' '), output, modes.join(' '), "--premultiplied"});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
      state.SkipWithError("vips composite failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(width) * height * 4);
}
BENCHMARK(BM_VipsComposite20Layers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
