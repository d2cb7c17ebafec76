#include "io/decoders/DecodedPixels.h"

#include "io/decoders/ColorManagement.h"
#include "io/import/ImageImportError.h"
#include "kernels/AlphaPlaneKernels.h"
#include "kernels/RowBandPool.h"
#include "model/pixels/BitmapMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>

namespace velmora {

void checkDecodeSize(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1)
    throw ImageImportError::unreadable();
  if (width > decodeSideLimit || height > decodeSideLimit || width * height > decodePixelLimit)
    throw ImageImportError::tooLarge();
}

void checkDataCanHold(std::uint64_t storedBytes, std::uint64_t decodedBytes,
                      std::uint64_t largestRatio) {
  // A little slack covers headers and padding in data that is really there.
  const std::uint64_t slack = 4096;
  if (decodedBytes > slack && (decodedBytes - slack) / largestRatio > storedBytes)
    throw ImageImportError::unreadable();
}

QImage makeDecodeBitmap(std::int64_t width, std::int64_t height, QImage::Format format) {
  assert((format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA64 ||
          format == QImage::Format_RGBA32FPx4) &&
         "a straight-alpha decode format");
  checkDecodeSize(width, height);
  return makeBitmap(QSize(int(width), int(height)), format);
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void decodeWhileMappingPages(QImage& bitmap, const std::function<void()>& decode) {
  // Pages are mapped a few huge pages a task, so each task is worth handing out.
  constexpr std::size_t chunkBytes = std::size_t(8) << 20;
  const std::size_t bytes = std::size_t(bitmap.sizeInBytes());
  RowBandPool& pool = RowBandPool::shared();
  if (bytes < 2 * chunkBytes || pool.workerCount() == 0) {
    decode();
    return;
  }
  const auto pageBytes = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(writablePixels(bitmap));
  const std::uintptr_t end = start + bytes;
  const int chunks = int((bytes + chunkBytes - 1) / chunkBytes);
  std::atomic<bool> decoded{false};
  // Task 0 decodes; tasks are handed out in order, so the others map the
  // chunks from the top while it runs, ahead of the rows it writes. Once it
  // is done the rest have nothing left to do.
  pool.run(chunks + 1, [&](int task) {
    if (task == 0) {
      struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = true; }
      } done{decoded};
      decode();
      return;
    }
    if (decoded)
      return;
    const std::uintptr_t from =
        (start + std::uintptr_t(task - 1) * chunkBytes) / pageBytes * pageBytes;
    const std::uintptr_t to = std::min(end, start + std::uintptr_t(task) * chunkBytes);
    // Populating for writing maps the pages without changing their content;
    // a kernel without it refuses, and the decode maps its pages itself.
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  });
}

QImage finishDecodedPixels(QImage straight, const QByteArray& iccProfile, bool hasAlpha) {
  const int width = straight.width();
  const int height = straight.height();
  const std::size_t rowBytes = std::size_t(straight.bytesPerLine());
  switch (straight.format()) {
  case QImage::Format_RGBA8888:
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
