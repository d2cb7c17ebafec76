/*
 * Runs Levels over a whole image and gathers the histograms that go with it. applyLevels brings
 * the image to a format the table kernel handles, maps a separate copy through levelsCurvesTable
 * in parallel row bands, then blends that copy with the untouched original under the selection.
 * levelsHistogram works on an 8-bit version, lets each band count into bins of its own and adds
 * these up at the end. Neither function changes the job it is given.
 */
#include "render/adjustments/LevelsJob.h"

#include "kernels/adjust/ColorTableLookup.h"
#include "kernels/adjust/LookupTableKernels.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "render/RenderErrors.h"
#include "render/adjustments/AdjustmentColorTables.h"
#include "render/selection/SelectionBlend.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmora {

namespace {

/// Bands the histogram is summed in; their sums are added in band order.
constexpr int histogramBands = 32;

/// The job's pixels in the format the Levels table runs on.
QImage workingCopy(const QImage& image) {
  const QImage::Format format = image.format();
  if (format == QImage::Format_RGBA64_Premultiplied ||
      format == QImage::Format_RGBA16FPx4_Premultiplied)
    return image;
  // Any format other than the two deep ones becomes 8-bit here, which is why layoutOf can take its
  // default case for rgba8. A null result means the conversion failed.
  QImage converted = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (converted.isNull())
    throw ExportError::render();
  return converted;
}

ResampleLayout layoutOf(const QImage& image) {
  switch (image.format()) {
  case QImage::Format_RGBA64_Premultiplied:
    return ResampleLayout::rgba16;
  case QImage::Format_RGBA16FPx4_Premultiplied:
    return ResampleLayout::rgbaHalf;
  default:
    return ResampleLayout::rgba8;
  }
}

} // namespace

QImage applyLevels(const LevelsJob& job) {
  // Identity comes before the null test, so a null image with identity settings is returned as it
  // is instead of throwing.
  if (job.settings.isIdentity())
    return job.image;
  if (job.image.isNull())
    throw ExportError::render();
  QImage result;
  withRenderErrors([&] {
    const QImage original = workingCopy(job.image);
    // A second bitmap is needed because limitToSelection mixes the adjusted pixels with the
    // original ones.
    QImage adjusted = makeBitmap(original.size(), original.format());
    const ResampleLayout layout = layoutOf(adjusted);
    const std::vector<float> table = levelsCurvesTable(job.settings);
    // Each band copies its rows and maps them while they are in the cache;
    // the nested kernel call runs on the band's own thread.
    std::uint8_t* to = adjusted.bits();
    const std::uint8_t* from = original.constBits();
    const std::size_t stride = std::size_t(adjusted.bytesPerLine());
    const std::size_t fromStride = std::size_t(original.bytesPerLine());
    // The two images may pad their rows differently; copying the shorter length stays inside both,
    // and equal width and format mean that it still holds every pixel.
    const std::size_t rowBytes = std::min(stride, fromStride);
    const int width = adjusted.width();
    forEachRowBand(std::size_t(adjusted.height()), [&](std::size_t first, std::size_t end) {
      for (std::size_t y = first; y < end; ++y)
        std::memcpy(to + y * stride, from + y * fromStride, rowBytes);
      // 1024 is the number of table entries and 1 the largest input they cover; the last argument
      // is set for half floats, the one layout here that can hold colours above 1.
      applyCurvesTable(layout, to + first * stride, stride, width, int(end - first), table.data(),
                       1024, 1, layout == ResampleLayout::rgbaHalf);
    });
    result =
        SelectionBlend::limitToSelection(std::move(adjusted), original, job.selection, job.mapping);
  });
  return result;
}

LevelsHistogram levelsHistogram(const LevelsJob& job) {
  if (job.image.isNull())
    throw ExportError::render();
  LevelsHistogram histogram = emptyLevelsHistogram();
  withRenderErrors([&] {
    const QImage pixels = job.image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull())
      throw ExportError::render();
    const QImage mask = job.selection
                            ? SelectionBlend::coverage(*job.selection, job.mapping, pixels.size())
                            : QImage();
    // Each band writes to its own array, so the threads need no lock.
    std::vector<std::array<double, 1024>> sums(histogramBands);
    forEachBand(std::size_t(pixels.height()), histogramBands,
                [&](int band, std::size_t first, std::size_t end) {
                  std::array<double, 1024>& bins = sums[std::size_t(band)];
                  bins.fill(0);
                  const std::size_t width = std::size_t(pixels.width());
                  // Without a mask the band's rows are one run (they are 4 × width bytes apart).
                  if (mask.isNull()) {
                    // An image with fewer rows than bands can leave a band empty, and its first
                    // row might then lie past the end of the image.
                    if (end > first)
                      accumulateHistograms(pixels.constScanLine(int(first)), nullptr,
                                           (end - first) * width, bins.data());
                    return;
                  }
                  // The mask has its own row spacing, so pixels and mask are paired up again at
                  // the start of each row.
                  for (std::size_t y = first; y < end; ++y)
                    accumulateHistograms(pixels.constScanLine(int(y)), mask.constScanLine(int(y)),
                                         width, bins.data());
                });
    // Sums of doubles depend on their order through rounding, so adding in band order keeps the
    // result independent of which band finishes first. The 1024 bins are four runs of 256: bin 300
    // goes to histogram 1, level 44.
    for (const std::array<double, 1024>& bins : sums)
      for (std::size_t i = 0; i < 1024; ++i)
        histogram[i / 256][i % 256] += bins[i];
  });
  return histogram;
}

} // namespace velmora
