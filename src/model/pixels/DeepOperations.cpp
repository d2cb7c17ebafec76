/*
 * Runs picture operations at more than 8-bit precision. The colour cube, exposure and inversion
 * have deep kernels, which work in place on a converted copy, while an 8-bit operation is replayed
 * over several dithered levels and rebuilt from the results. For half-float input, the replay and
 * the cube go through runOnHalfFloatThroughSixteenBit, which calls the same function again with a
 * 16-bit picture, so the recursion ends after one step.
 */
#include "model/pixels/DeepOperations.h"

#include "kernels/adjust/InvertKernel.h"
#include "kernels/deep/DeepPixelKernels.h"
#include "kernels/deep/DitherKernels.h"
#include "kernels/planes/GreyPlane.h"
#include "model/adjustments/ExposureSettings.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/SRGBBitmapContext.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace velmora {

// The constness of the bitmap picks the overload: this one detaches shared pixels before they are
// written, the const one only reads. An input that a conversion returned unchanged is therefore
// not altered by the kernels.
static std::uint16_t* deepPixels(QImage& bitmap) {
  return reinterpret_cast<std::uint16_t*>(writablePixels(bitmap));
}

static const std::uint16_t* deepPixels(const QImage& bitmap) {
  return reinterpret_cast<const std::uint16_t*>(bitmap.constBits());
}

static std::size_t rowBytes(const QImage& bitmap) {
  return std::size_t(bitmap.bytesPerLine());
}

QImage runOnHalfFloatThroughSixteenBit(const QImage& image, const ImageOperation& operation) {
  const QImage half = renderToHalfFloatContext(image);
  const int width = half.width();
  const int height = half.height();
  QImage split = makeDeepBitmapContext(width, height, false);
  // One gain per pixel is set aside while the operation sees only the scaled colours, and is
  // joined to the result afterwards.
  GreyPlane gain = withRenderError([&] { return makeGreyPlane(width, height, 1); });
  splitHalfFloatToSixteenBitAndGain(deepPixels(half), rowBytes(half), deepPixels(split),
                                    rowBytes(split), gain.data(), width, height);
  const QImage result = renderToSixteenBitContext(operation(split));
  // The join walks the result and the gain plane with the same width and height, so a result of
  // another size cannot be used.
  if (result.size() != half.size())
    throw ExportError::render();
  QImage joined = makeDeepBitmapContext(width, height, true);
  joinSixteenBitAndGainToHalfFloat(deepPixels(result), rowBytes(result), gain.data(),
                                   deepPixels(joined), rowBytes(joined), width, height);
  return joined;
}

QImage replayEightBitOperationDeep(const QImage& image, bool perChannel,
                                   const ImageOperation& operation) {
  if (isFloatingPointImage(image)) {
    return runOnHalfFloatThroughSixteenBit(image, [&](const QImage& sixteen) {
      return replayEightBitOperationDeep(sixteen, perChannel, operation);
    });
  }
  const QImage source = renderToSixteenBitContext(image);
  const int width = source.width();
  const int height = source.height();

  struct Level {
    int offset;
    int channel;
  };
  // The order of this list fixes where each result is found later. The plain level comes first,
  // then offsets 1, 2 and 4, each as one entry or as three in channel order. Channel -1 means that
  // no single channel is picked out.
  std::vector<Level> levels{{0, -1}};
  for (int offset : {1, 2, 4}) {
    if (!perChannel) {
      levels.push_back({offset, -1});
      continue;
    }
    for (int channel = 0; channel < 3; ++channel)
      levels.push_back({offset, channel});
  }

  std::vector<QImage> results;
  for (const Level& level : levels) {
    QImage dithered = makeBitmap(QSize(width, height), QImage::Format_RGBA8888_Premultiplied);
    makeDitheredEightBitLevel(deepPixels(source), rowBytes(source), writablePixels(dithered),
                              rowBytes(dithered), width, height, level.offset, level.channel);
    const QImage result = operation(dithered);
    if (result.size() != source.size())
      throw ExportError::render();
    // The operation may answer in any format, while the rebuild reads all passes as the same kind
    // of 8-bit bitmap.
    results.push_back(makeSRGBBitmapContext(result));
  }

  EightBitPasses passes;
  // The passes are bare pointers into `results`, which must stay alive and unmodified until the
  // rebuild is done. The stride of the first result serves for all.
  passes.pass0 = results[0].constBits();
  passes.rowBytes = rowBytes(results[0]);
  for (int pass = 0; pass < 3; ++pass) {
    for (int channel = 0; channel < 3; ++channel) {
      // With perChannel, pass 1 and channel 2 give 1 + 3 + 2 = 6, the level with offset 2 and
      // channel 2. Otherwise the three channels of a pass share one bitmap.
      const std::size_t index =
          perChannel ? std::size_t(1 + 3 * pass + channel) : std::size_t(1 + pass);
      passes.raised[pass][channel] = results[index].constBits();
    }
  }
  QImage rebuilt = makeDeepBitmapContext(width, height, false);
  rebuildSixteenBitFromEightBitPasses(deepPixels(source), rowBytes(source), passes,
                                      deepPixels(rebuilt), rowBytes(rebuilt), width, height,
                                      perChannel);
  return rebuilt;
}

/// True when `bytes` holds at least n³ entries of 16 bytes, without overflow.
static bool holdsCube(qsizetype bytes, int n) {
  // Dividing twice avoids computing n³, which could overflow. For n = 33 a cube needs 35,937
  // entries: that many give 33 and pass, one fewer gives 32 and fails. `n` must not be 0, which
  // the caller checks first.
  const qsizetype entries = bytes / 16;
  const qsizetype side = n;
  return entries / side / side >= side;
}

QImage applyColorCubeDeep(const QImage& image, QByteArrayView cube, int n) {
  if (isFloatingPointImage(image)) {
    return runOnHalfFloatThroughSixteenBit(
        image, [&](const QImage& sixteen) { return applyColorCubeDeep(sixteen, cube, n); });
  }
  if (n < 2 || !holdsCube(cube.size(), n))
    throw ExportError::render();
  // Cannot overflow, since the cube was just found to hold this many floats.
  const std::size_t floats = 4 * std::size_t(n) * std::size_t(n) * std::size_t(n);
  std::vector<float> entries;
  try {
    entries.resize(floats);
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
  std::memcpy(entries.data(), cube.data(), floats * sizeof(float)); // the bytes may be unaligned
  QImage bitmap = renderToSixteenBitContext(image);
  applyColorCubeSixteenBit(deepPixels(bitmap), rowBytes(bitmap), bitmap.width(), bitmap.height(),
                           entries.data(), n);
  return bitmap;
}

QImage applyExposureDeep(const QImage& image, double exposure, double offset, double gamma) {
  const ExposureSettings settings = ExposureSettings::sanitized(exposure, offset, gamma);
  QImage bitmap = renderToHalfFloatContext(image);
  // The kernel takes a factor and a reciprocal: a sanitized exposure of 1 arrives as 2, and a
  // gamma of 2 as 0.5.
  applyExposureHalfFloat(deepPixels(bitmap), rowBytes(bitmap), bitmap.width(), bitmap.height(),
                         float(std::exp2(settings.exposure)), float(settings.offset),
                         float(1 / settings.gamma));
  return bitmap;
}

QImage invertDeepImage(const QImage& image, const QImage& coverage) {
  // Only these two formats take the half-float path; any other input is converted to 16-bit
  // integers.
  const bool half = image.format() == QImage::Format_RGBA16FPx4_Premultiplied ||
                    image.format() == QImage::Format_RGBA16FPx4;
  QImage inverted = image.convertToFormat(half ? QImage::Format_RGBA16FPx4_Premultiplied
                                               : QImage::Format_RGBA64_Premultiplied);
  if (inverted.isNull())
    throw ExportError::render();
  QImage mask;
  if (!coverage.isNull()) {
    // The mask is read with the picture's width and height, so its size has to match exactly.
    if (coverage.size() != image.size())
      throw ExportError::render();
    mask = coverage.convertToFormat(QImage::Format_Grayscale8);
  }
  const std::uint8_t* maskBits = mask.isNull() ? nullptr : mask.constBits();
  const std::ptrdiff_t maskStride = mask.isNull() ? 0 : mask.bytesPerLine();
  if (half)
    invertPremultipliedHalf(deepPixels(inverted), inverted.bytesPerLine(), inverted.width(),
                            inverted.height(), maskBits, maskStride);
  else
    invertPremultipliedRGBA64(deepPixels(inverted), inverted.bytesPerLine(), inverted.width(),
                              inverted.height(), maskBits, maskStride);
  return inverted;
}

} // namespace velmora
