/*
 * Turns picked colours into a selection mask, a small preview and an outline. workOutColorRange
 * drives the steps: makeColorRangeMask fills one byte a pixel, makeColorRangePreview rescales
 * those bytes, and traceMaskPath outlines them. sampleAverageColor stands apart and reads one
 * colour around a point. Images in another format are converted to premultiplied RGBA before their
 * bytes are read.
 */
#include "model/selection/ColorRangeSampling.h"

#include "kernels/KernelError.h"
#include "kernels/resample/Resampler.h"
#include "kernels/retouch/ColorRangeMask.h"
#include "model/export/ExportError.h"
#include "model/selection/TraceMaskPath.h"
#include "platform/UserError.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace velmora {

/// The preview's area in points; it is made at twice that resolution.
static constexpr double previewWidth = 292;
static constexpr double previewHeight = 200;

std::optional<RGBBytes> sampleAverageColor(const QImage& image, double x, double y) {
  // The range test is negated as a whole so that a NaN coordinate, which fails every comparison,
  // is refused before it is converted to int.
  if (image.isNull() || !(x >= 0 && x < image.width() && y >= 0 && y < image.height()))
    return std::nullopt;
  const QImage pixels = image.format() == QImage::Format_RGBA8888_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (pixels.isNull())
    return std::nullopt;
  const int px = int(std::floor(x));
  const int py = int(std::floor(y));
  std::int64_t sums[4] = {0, 0, 0, 0};
  // The window is cut at the image's edges: at pixel (0, 0) of a larger image only four pixels are
  // read. The missing ones add nothing to the colour or alpha sums, so they do not darken the
  // result.
  for (int j = std::max(0, py - 1); j <= std::min(py + 1, pixels.height() - 1); ++j) {
    const std::uint8_t* row = pixels.constScanLine(j);
    for (int i = std::max(0, px - 1); i <= std::min(px + 1, pixels.width() - 1); ++i)
      for (int c = 0; c < 4; ++c)
        sums[c] += row[4 * i + c];
  }
  const std::int64_t alpha = sums[3];
  if (alpha < 1)
    return std::nullopt;
  RGBBytes colour;
  // Premultiplied bytes already carry their alpha weight, so dividing by the alpha sum gives the
  // weighted mean. If a single pixel with red 64 and alpha 128 is the only one not transparent,
  // red becomes (64 × 255 + 64) / 128 = 128. Adding half the divisor rounds to nearest, and the
  // cap covers colour sums larger than the alpha sum.
  for (int c = 0; c < 3; ++c)
    colour[std::size_t(c)] =
        std::uint8_t(std::min<std::int64_t>(255, (sums[c] * 255 + alpha / 2) / alpha));
  return colour;
}

/// The number of colours in a list of triples, as the kernel takes it.
static int colourCount(std::span<const std::uint8_t> colours) {
  // The division drops an incomplete triple at the end: 7 bytes count as 2 colours.
  const std::size_t count = colours.size() / 3;
  if (count > std::size_t(std::numeric_limits<int>::max()))
    throw ExportError::render();
  return int(count);
}

std::vector<std::uint8_t> makeColorRangeMask(const QImage& image,
                                             std::span<const std::uint8_t> include,
                                             std::span<const std::uint8_t> exclude, int fuzziness,
                                             bool invert) {
  if (image.isNull())
    throw ExportError::render();
  const QImage pixels = image.format() == QImage::Format_RGBA8888_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (pixels.isNull())
    throw ExportError::render();
  try {
    // The mask is allocated inside the try so that running out of memory here is also reported as
    // a render error.
    std::vector<std::uint8_t> mask(std::size_t(pixels.width()) * std::size_t(pixels.height()));
    colorRangeMask(pixels.constBits(), pixels.width(), pixels.height(),
                   std::size_t(pixels.bytesPerLine()), {include.data(), colourCount(include)},
                   {exclude.data(), colourCount(exclude)}, std::max(0, fuzziness), invert,
                   mask.data());
    return mask;
  } catch (const KernelError&) {
    throw ExportError::render();
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
}

QImage makeColorRangePreview(std::span<const std::uint8_t> mask, int width, int height) {
  if (width <= 0 || height <= 0 || mask.size() != std::size_t(width) * std::size_t(height))
    return QImage();
  // The tighter side decides. A 1460 × 500 mask has ratios 0.2 and 0.4, so the scale is 0.4 and
  // the preview is 584 × 200. For a very long mask such as 10000 × 1 the height would floor to 0,
  // which the lower bound of 1 prevents.
  const double scale = 2 * std::min(previewWidth / width, previewHeight / height);
  const int targetWidth = std::max(1, int(std::floor(scale * width)));
  const int targetHeight = std::max(1, int(std::floor(scale * height)));
  QImage preview(targetWidth, targetHeight, QImage::Format_Grayscale8);
  if (preview.isNull())
    return QImage();
  try {
    resample(ResampleLayout::grey8, {mask.data(), width, height, std::size_t(width)},
             {preview.bits(), targetWidth, targetHeight, std::size_t(preview.bytesPerLine())});
  } catch (const KernelError&) {
    return QImage();
  }
  return preview;
}

ColorRangeResult workOutColorRange(const QImage& image, std::span<const std::uint8_t> include,
                                   std::span<const std::uint8_t> exclude, int fuzziness,
                                   bool invert) {
  ColorRangeResult result;
  std::vector<std::uint8_t> mask;
  try {
    mask = makeColorRangeMask(image, include, exclude, fuzziness, invert);
  } catch (const UserError& error) {
    result.error = error.message();
    return result;
  }
  result.preview = makeColorRangePreview(mask, image.width(), image.height());
  // The preview is already set here, so a mask that selects nothing still shows one, with no path
  // and no error.
  if (std::all_of(mask.begin(), mask.end(), [](std::uint8_t byte) { return byte == 0; }))
    return result;
  try {
    result.path = traceMaskPath(mask, image.width(), image.height());
  } catch (const UserError& error) {
    result.error = error.message();
  }
  return result;
}

} // namespace velmora
