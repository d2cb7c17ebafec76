/*
 * Makes deep bitmaps, converts pictures between half-float, 16-bit and 8-bit pixels, and draws one
 * picture into another by nearest pixel. Floating-point pictures reach 16 bits through a clamping
 * row kernel of their own, while others are left to Qt. Drawing first brings the source to the
 * target's format, so that pixels can then be copied as plain bytes. Where rows go through
 * forEachRow, the pixel pointers are taken beforehand, so any detaching happens once, before the
 * first row is touched.
 */
#include "model/pixels/DeepImage.h"

#include "kernels/deep/DitherKernels.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/SRGBBitmapContext.h"

#include <QPixelFormat>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>

namespace velmora {

static constexpr QImage::Format sixteenBitFormat = QImage::Format_RGBA64_Premultiplied;
static constexpr QImage::Format halfFloatFormat = QImage::Format_RGBA16FPx4_Premultiplied;

bool isFloatingPointImage(const QImage& image) {
  return !image.isNull() && image.pixelFormat().typeInterpretation() == QPixelFormat::FloatingPoint;
}

static QImage requireImage(QImage image) {
  if (image.isNull())
    throw ExportError::render();
  return image;
}

// An image already in `format` comes back sharing its pixels with the input, so a caller that
// writes must go through writablePixels, which detaches it.
static QImage converted(const QImage& image, QImage::Format format) {
  if (image.isNull())
    throw ExportError::render();
  return requireImage(image.format() == format ? image : image.convertToFormat(format));
}

/// Half-float pixels to 16-bit integers with alpha clamped to 0 … 1 and colour
/// to 0 … alpha (straight colour to 0 … 1); NaN counts as 0.
VELMORA_KERNEL_ROW static void clampHalfFloatRow(const std::uint16_t* __restrict in,
                                                 std::uint16_t* __restrict out, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    // The order of the arguments matters: std::max returns its first one when the comparison
    // fails, so NaN becomes 0 here, while with the two swapped it would pass through.
    const float a = std::min(std::max(0.0f, halfToFloat(in[4 * x + 3])), 1.0f);
    for (std::size_t c = 0; c < 4; ++c) {
      // Clamping to alpha keeps the pixel validly premultiplied: with alpha 0.25, a colour of 0.5
      // becomes 0.25 and both are stored as 16384. Alpha itself takes the same path as the fourth
      // component and is unchanged by the second clamp.
      const float v = std::min(std::max(0.0f, halfToFloat(in[4 * x + c])), a);
      out[4 * x + c] = std::uint16_t(roundHalfAway(v * 65535.0f));
    }
  }
}

static void clampHalfFloatToSixteenBit(const QImage& source, QImage& destination) {
  const std::size_t w = std::size_t(source.width());
  const std::uint8_t* in = source.constBits();
  const std::size_t inRowBytes = std::size_t(source.bytesPerLine());
  std::uint8_t* out = writablePixels(destination);
  const std::size_t outRowBytes = std::size_t(destination.bytesPerLine());
  forEachRow(std::size_t(source.height()), [=](std::size_t y) {
    clampHalfFloatRow(reinterpret_cast<const std::uint16_t*>(in + y * inRowBytes),
                      reinterpret_cast<std::uint16_t*>(out + y * outRowBytes), w);
  });
}

QImage renderToSixteenBitContext(const QImage& image) {
  if (!isFloatingPointImage(image))
    return converted(image, sixteenBitFormat);
  // The row kernel reads four half floats a pixel, so any other floating-point format is converted
  // to that layout first.
  const QImage half = converted(image, halfFloatFormat);
  QImage bitmap = makeBitmap(half.size(), sixteenBitFormat);
  clampHalfFloatToSixteenBit(half, bitmap);
  return bitmap;
}

QImage renderToHalfFloatContext(const QImage& image) {
  return converted(image, halfFloatFormat);
}

void clampHalfFloatToSixteenBitInPlace(QImage& image) {
  assert(image.format() == halfFloatFormat && "a half-float picture");
  const std::size_t w = std::size_t(image.width());
  std::uint8_t* pixels = writablePixels(image);
  const std::size_t rowBytes = std::size_t(image.bytesPerLine());
  forEachRow(std::size_t(image.height()), [=](std::size_t y) {
    // The row kernel reads and writes apart: one row's copy stands between.
    auto* row = reinterpret_cast<std::uint16_t*>(pixels + y * rowBytes);
    const std::vector<std::uint16_t> in(row, row + 4 * w);
    clampHalfFloatRow(in.data(), row, w);
  });
  // Only the label changes here, which works because both formats take 64 bits a pixel. It has to
  // follow the row loop, once the integers have replaced the half floats.
  image.reinterpretAsFormat(sixteenBitFormat);
}

QImage makeDeepBitmapContext(int width, int height, bool floatingPoint) {
  if (width <= 0 || height <= 0)
    throw ExportError::render();
  QImage bitmap =
      makeBitmap(QSize(width, height), floatingPoint ? halfFloatFormat : sixteenBitFormat);
  // makeBitmap leaves the pixels unwritten. All-zero bytes are transparent black in both deep
  // formats.
  std::memset(writablePixels(bitmap), 0, std::size_t(bitmap.sizeInBytes()));
  return bitmap;
}

QImage redrawDeepImage(const QImage& image, double width, double height, const QRectF& rect) {
  // The range is checked before the casts below, since converting NaN or a value outside int's
  // range is undefined. A width of 10.9 passes and becomes 10.
  if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 ||
      width > INT_MAX || height > INT_MAX)
    throw ExportError::render();
  QImage bitmap = makeDeepBitmapContext(int(width), int(height), isFloatingPointImage(image));
  drawImageCopy(bitmap, image, rect);
  return bitmap;
}

QImage ownedPackedCopy(const QImage& image) {
  if (image.isNull())
    throw ExportError::render();
  QImage copy = makeBitmap(image.size(), image.format());
  // Only the bytes of the pixels themselves are copied, row by row, because the source's stride
  // may be wider than the copy's.
  const std::size_t rowBytes = std::size_t(image.width()) * std::size_t(image.depth() / 8);
  std::uint8_t* out = writablePixels(copy);
  const std::size_t outRowBytes = std::size_t(copy.bytesPerLine());
  const std::uint8_t* in = image.constBits();
  const std::size_t inRowBytes = std::size_t(image.bytesPerLine());
  forEachRow(std::size_t(image.height()), [=](std::size_t y) {
    std::memcpy(out + y * outRowBytes, in + y * inRowBytes, rowBytes);
  });
  return copy;
}

QImage makeEightBitCopy(const QImage& image) {
  // The dithering kernel reads 16-bit integers, so a half-float picture is clamped to the 0 … 1
  // range first.
  const QImage deep = renderToSixteenBitContext(image);
  QImage bitmap = makeBitmap(deep.size(), QImage::Format_RGBA8888_Premultiplied);
  convertSixteenToEightBitDithered(reinterpret_cast<const std::uint16_t*>(deep.constBits()),
                                   std::size_t(deep.bytesPerLine()), writablePixels(bitmap),
                                   std::size_t(bitmap.bytesPerLine()), deep.width(), deep.height());
  return bitmap;
}

/// The first pixel index whose centre lies at or after `edge`.
static qsizetype firstCentreFrom(double edge) {
  // Pixel i has its centre at i + 0.5. An edge of 2.5 gives 2 and one of 2.6 gives 3. Used for the
  // right and bottom edges, the result is an exclusive end, so two rectangles that share an edge
  // never both cover a pixel.
  return qsizetype(std::ceil(edge - 0.5));
}

void drawImageCopy(QImage& target, const QImage& image, const QRectF& rect) {
  if (image.isNull())
    throw ExportError::render();
  const QImage::Format format = target.format();
  assert((format == sixteenBitFormat || format == halfFloatFormat ||
          format == QImage::Format_RGBA8888_Premultiplied) &&
         "drawing goes into a deep or an 8-bit sRGB bitmap");
  // `source` holds its own reference to the pixels, so if the target shares them, writablePixels
  // below detaches the target and the copy still reads the old contents.
  const QImage source = format == sixteenBitFormat  ? renderToSixteenBitContext(image)
                        : format == halfFloatFormat ? renderToHalfFloatContext(image)
                                                    : makeSRGBBitmapContext(image);
  // An empty or non-finite rectangle draws nothing and is not an error. This also rules out a zero
  // width or height, by which the scales below divide.
  if (!rect.isValid() || !std::isfinite(rect.x()) || !std::isfinite(rect.y()) ||
      !std::isfinite(rect.width()) || !std::isfinite(rect.height()))
    return;
  const std::size_t pixelBytes = std::size_t(source.depth() / 8);
  const qsizetype x0 = std::max<qsizetype>(0, firstCentreFrom(rect.left()));
  const qsizetype x1 = std::min<qsizetype>(target.width(), firstCentreFrom(rect.right()));
  const qsizetype y0 = std::max<qsizetype>(0, firstCentreFrom(rect.top()));
  const qsizetype y1 = std::min<qsizetype>(target.height(), firstCentreFrom(rect.bottom()));
  // A rectangle outside the target, or one too thin to contain a pixel centre, ends here, before
  // the target is detached.
  if (x0 >= x1 || y0 >= y1)
    return;
  std::uint8_t* out = writablePixels(target);
  const std::size_t outRowBytes = std::size_t(target.bytesPerLine());
  const std::uint8_t* in = source.constBits();
  const std::size_t inRowBytes = std::size_t(source.bytesPerLine());
  // Source pixels per target pixel: a source 200 wide drawn into a width of 100 gives 2.
  const double scaleX = source.width() / rect.width();
  const double scaleY = source.height() / rect.height();
  // At scale 1 with a whole-number origin, neighbouring target pixels take neighbouring source
  // pixels, so each row can be copied in one piece.
  const bool unscaled = scaleX == 1 && scaleY == 1 && rect.left() == std::floor(rect.left()) &&
                        rect.top() == std::floor(rect.top());
  // Maps the centre of target pixel i into the source: with edge 0 and scale 2, pixel 3 gives 3.5
  // × 2 = 7. The clamp catches rounding that would step just past the last source pixel.
  auto sourceIndex = [](qsizetype i, double edge, double scale, int size) {
    const auto s = qsizetype(std::floor((double(i) + 0.5 - edge) * scale));
    return std::size_t(std::clamp<qsizetype>(s, 0, size - 1));
  };
  for (qsizetype y = y0; y < y1; ++y) {
    const std::uint8_t* from =
        in + sourceIndex(y, rect.top(), scaleY, source.height()) * inRowBytes;
    std::uint8_t* to = out + std::size_t(y) * outRowBytes;
    if (unscaled) {
      // A rectangle cut off at the left starts partway into the source row: with left at -2, x0 is
      // 0 and the copy starts at source pixel 2.
      const std::size_t sx0 = sourceIndex(x0, rect.left(), 1, source.width());
      std::memcpy(to + std::size_t(x0) * pixelBytes, from + sx0 * pixelBytes,
                  std::size_t(x1 - x0) * pixelBytes);
      continue;
    }
    for (qsizetype x = x0; x < x1; ++x)
      std::memcpy(to + std::size_t(x) * pixelBytes,
                  from + sourceIndex(x, rect.left(), scaleX, source.width()) * pixelBytes,
                  pixelBytes);
  }
}

} // namespace velmora
