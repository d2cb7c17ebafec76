#include "render/composite/HalvingWindows.h"

#include "kernels/planes/PlaneMemory.h"
#include "kernels/resample/Resampler.h"
#include "kernels/rows/RowBandPool.h"
#include "kernels/rows/RowBands.h"
#include "model/pixels/BitmapMemory.h"

#include "model/export/ExportError.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

namespace velmora {

namespace {

/// The transparent border around the picture before it is halved, in pixels.
constexpr int pad = 8;
/// Rows of the padded picture's half (the resampler's target) whose taps
/// reach past a window's first or last row: Lanczos-3 widened to 6 source
/// rows at half reads source rows 2o − 5 … 2o + 6 for target row o.
constexpr int lostAbove = 3;
constexpr int lostBelow = 3;

} // namespace

HalvingWindows::HalvingWindows(int width, int height, std::size_t windowBytes)
    : width_(width), height_(height) {
  const int halfWidth = (width + 1) / 2;
  const int halfHeight = (height + 1) / 2;
  halved_ = makeBitmap(QSize(halfWidth, halfHeight), QImage::Format_RGBA8888_Premultiplied);
  halvedBits_ = writablePixels(halved_);
  // The padded picture's half has halfHeight + pad rows, of which rows
  // pad / 2 … pad / 2 + halfHeight − 1 are kept.
  const std::size_t paddedRowBytes = std::size_t(2 * halfWidth + 2 * pad) * 4;
  const auto rows = std::int64_t(windowBytes / paddedRowBytes / 2);
  windowRows_ = int(std::max<std::int64_t>(16, std::min<std::int64_t>(rows, halfHeight + pad)));
  const int keptRows = windowRows_ - lostAbove - lostBelow;
  // Window k resamples target rows [k · keptRows, k · keptRows + windowRows)
  // and keeps [k · keptRows + lostAbove, …): the first keeps from row 3, and
  // the kept rows start at pad / 2 = 4.
  windowCount_ = (halfHeight + pad / 2 - lostAbove + keptRows - 1) / keptRows;
  assert(keptRows > 0 && windowCount_ >= 1 && "windows that keep rows");
}

std::size_t HalvingWindows::scratchBytes() const {
  const int halfWidth = (width_ + 1) / 2;
  const std::size_t padded =
      std::size_t(2 * windowRows_) * std::size_t(2 * halfWidth + 2 * pad) * 4;
  const std::size_t target = std::size_t(windowRows_) * std::size_t(halfWidth + pad) * 4;
  return padded + target;
}

int HalvingWindows::sourceRowsRead(int window) const {
  const int keptRows = windowRows_ - lostAbove - lostBelow;
  const int firstTarget = window * keptRows;
  // Padded row r holds picture row r − pad.
  return std::clamp(2 * (firstTarget + windowRows_) - pad, 0, height_);
}

int HalvingWindows::halvedRowsWritten(int window) const {
  const int keptRows = windowRows_ - lostAbove - lostBelow;
  const int halfHeight = (height_ + 1) / 2;
  return std::clamp(window * keptRows + windowRows_ - lostBelow - pad / 2, 0, halfHeight);
}

void HalvingWindows::halveWindow(int window, const uchar* source, std::size_t rowBytes,
                                 uchar* scratch) {
  const int halfWidth = (width_ + 1) / 2;
  const int halfHeight = (height_ + 1) / 2;
  const int keptRows = windowRows_ - lostAbove - lostBelow;
  const int firstTarget = window * keptRows;
  const int paddedWidth = 2 * halfWidth + 2 * pad;
  const std::size_t paddedRowBytes = std::size_t(paddedWidth) * 4;
  const std::size_t pictureBytes = std::size_t(width_) * 4;
  const int sourceRows = 2 * windowRows_;
  // The window's rows of the padded picture; rows past its end are
  // transparent too, and no kept row reaches them.
  for (int r = 0; r < sourceRows; ++r) {
    uchar* row = scratch + std::size_t(r) * paddedRowBytes;
    const int y = 2 * firstTarget + r - pad;
    if (y < 0 || y >= height_) {
      std::memset(row, 0, paddedRowBytes);
      continue;
    }
    std::memset(row, 0, std::size_t(pad) * 4);
    std::memcpy(row + std::size_t(pad) * 4, source + std::size_t(y) * rowBytes, pictureBytes);
    std::memset(row + std::size_t(pad) * 4 + pictureBytes, 0,
                paddedRowBytes - std::size_t(pad) * 4 - pictureBytes);
  }
  uchar* target = scratch + std::size_t(sourceRows) * paddedRowBytes;
  const std::size_t targetRowBytes = std::size_t(halfWidth + pad) * 4;
  resample(ResampleLayout::rgba8, {scratch, paddedWidth, sourceRows, paddedRowBytes},
           {target, halfWidth + pad, windowRows_, targetRowBytes});
  // Kept: the window's rows with every tap inside it, that lie in the cut.
  const int from = std::max(firstTarget + lostAbove, pad / 2);
  const int to = std::min(firstTarget + windowRows_ - lostBelow, halfHeight + pad / 2);
  const std::size_t halvedRowBytes = std::size_t(halved_.bytesPerLine());
  for (int o = from; o < to; ++o)
    std::memcpy(halvedBits_ + std::size_t(o - pad / 2) * halvedRowBytes,
                target + std::size_t(o - firstTarget) * targetRowBytes + std::size_t(pad / 2) * 4,
                std::size_t(halfWidth) * 4);
}

QImage HalvingWindows::halve(const QImage& picture, std::size_t windowBytes) {
  HalvingWindows windows(picture.width(), picture.height(), windowBytes);
  const int bands = std::min(windows.windowCount(), RowBandPool::shared().workerCount() + 1);
  const uchar* source = picture.constBits();
  const std::size_t rowBytes = std::size_t(picture.bytesPerLine());
  forEachBand(std::size_t(windows.windowCount()), bands,
              [&](int, std::size_t first, std::size_t end) {
                if (first == end)
                  return;
                std::optional<ScratchBuffer> scratch;
                try {
                  scratch.emplace(windows.scratchBytes());
                } catch (const std::bad_alloc&) {
                  throw ExportError::render();
                }
                for (std::size_t window = first; window < end; ++window)
                  windows.halveWindow(int(window), source, rowBytes, scratch->as<uchar>());
              });
  return windows.halved_;
}

} // namespace velmora
