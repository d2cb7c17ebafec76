/*
 * Guards the memory a decode may claim and turns decoded pixels into their final premultiplied
 * form. Sizes and stored byte counts are tested before a bitmap is made; a decoder then fills the
 * straight-alpha bitmap, and the finishing step converts colour, premultiplies and relabels it in
 * place. A picture that covers only part of its frame can be placed into a full-size one by its
 * offset.
 */
#include "io/decoders/DecodedPixels.h"

#include "io/decoders/ColorManagement.h"
#include "io/import/ImageImportError.h"
#include "kernels/planes/AlphaPlaneKernels.h"
#include "model/pixels/BitmapMemory.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace velmora {

void checkDecodeSize(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1)
    throw ImageImportError::unreadable();
  // The sides are tested first, so the product is only formed from values too small to overflow 64
  // bits.
  if (width > decodeSideLimit || height > decodeSideLimit || width * height > decodePixelLimit)
    throw ImageImportError::tooLarge();
}

bool dataCanHold(std::uint64_t storedBytes, std::uint64_t decodedBytes,
                 std::uint64_t largestRatio) {
  // A little slack covers headers and padding in data that is really there.
  const std::uint64_t slack = 4096;
  // The first test keeps the subtraction from wrapping below zero, and dividing avoids an
  // overflowing product. At a ratio of 1032, 1,036,096 decoded bytes need (1,036,096 - 4096) /
  // 1032 = 1000 stored bytes.
  return decodedBytes <= slack || (decodedBytes - slack) / largestRatio <= storedBytes;
}

void checkDataCanHold(std::uint64_t storedBytes, std::uint64_t decodedBytes,
                      std::uint64_t largestRatio) {
  if (!dataCanHold(storedBytes, decodedBytes, largestRatio))
    throw ImageImportError::unreadable();
}

std::uint64_t bytesHeldOnce(std::vector<StoredRange> ranges, std::uint64_t fileBytes) {
  std::sort(ranges.begin(), ranges.end(),
            [](const StoredRange& a, const StoredRange& b) { return a.offset < b.offset; });
  std::uint64_t held = 0;
  // The end of the bytes counted so far: every range starts at or after the
  // one before it, so a byte before this end has been counted.
  std::uint64_t countedTo = 0;
  for (const StoredRange& range : ranges) {
    // Sorted order means later ranges start past the end too; stopping also keeps the subtraction
    // below from wrapping.
    if (range.offset >= fileBytes)
      break;
    const std::uint64_t end = range.offset + std::min(range.size, fileBytes - range.offset);
    const std::uint64_t from = std::max(range.offset, countedTo);
    // With 120 file bytes, ranges 0+100, 50+100 and 60+10 add 100, then 20, then nothing, as the
    // last lies inside bytes already counted.
    if (end > from) {
      held += end - from;
      countedTo = end;
    }
  }
  return held;
}

QImage makeDecodeBitmap(std::int64_t width, std::int64_t height, QImage::Format format) {
  assert((format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA64 ||
          format == QImage::Format_RGBA32FPx4) &&
         "a straight-alpha decode format");
  checkDecodeSize(width, height);
  return makeBitmap(QSize(int(width), int(height)), format);
}

QImage placedInFrame(const QImage& part, QSize frame) {
  const QRect held(part.offset(), part.size());
  if (held == QRect(QPoint(), frame))
    return part;
  if (part.isNull() || !QRect(QPoint(), frame).contains(held))
    throw ImageImportError::unreadable();
  QImage whole = makeBitmap(frame, part.format());
  // The copy below writes only the part's rectangle, so the rest must be cleared to transparent
  // first.
  std::memset(writablePixels(whole), 0, std::size_t(whole.sizeInBytes()));
  const std::size_t pixelBytes = std::size_t(part.depth() / 8);
  for (int y = 0; y < part.height(); ++y)
    std::memcpy(whole.scanLine(held.y() + y) + std::size_t(held.x()) * pixelBytes,
                part.constScanLine(y), std::size_t(part.width()) * pixelBytes);
  return whole;
}

QImage finishDecodedPixels(QImage straight, const QByteArray& iccProfile, bool hasAlpha) {
  const int width = straight.width();
  const int height = straight.height();
  const std::size_t rowBytes = std::size_t(straight.bytesPerLine());
  switch (straight.format()) {
  case QImage::Format_RGBA8888:
    // Colour is converted before premultiplying, because the profile describes colours not yet
    // scaled by alpha.
    convertProfileToSRGB(straight, iccProfile);
    if (hasAlpha)
      premultiplyRGBA8(writablePixels(straight), rowBytes, width, height);
    straight.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    break;
  case QImage::Format_RGBA64:
    convertProfileToSRGB(straight, iccProfile);
    if (hasAlpha)
      premultiplyRGBA16(reinterpret_cast<std::uint16_t*>(writablePixels(straight)), rowBytes, width,
                        height);
    straight.reinterpretAsFormat(QImage::Format_RGBA64_Premultiplied);
    break;
  case QImage::Format_RGBA32FPx4:
    // The profile is not used for float pixels: they must already be encoded as sRGB, as the EXR
    // reader does before calling.
    if (hasAlpha)
      premultiplyRGBAFloat(reinterpret_cast<float*>(writablePixels(straight)), rowBytes, width,
                           height);
    straight.reinterpretAsFormat(QImage::Format_RGBA32FPx4_Premultiplied);
    break;
  default:
    assert(false && "a straight-alpha decode format");
  }
  return straight;
}

} // namespace velmora
