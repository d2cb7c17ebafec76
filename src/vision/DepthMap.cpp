/*
 * Spreads depth values by rank and turns the grid into 16-bit grey pictures. image builds on
 * greyImage and stretches its result with OpenCV, which reads and writes the Qt pixel buffers in
 * place. None of the methods changes the map it is called on.
 */
#include "vision/DepthMap.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace velmora {

DepthMap DepthMap::withContrast(float strength) const {
  const std::size_t n = values.size();
  // The negated test also turns away a NaN strength, and two values are the fewest for which n − 1
  // below is not zero.
  if (!(strength > 0) || n < 2)
    return *this;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  DepthMap out = *this;
  for (std::size_t r = 0; r < n; ++r) {
    const float v = values[order[r]];
    // Of 0.2, 0.9 and 0.4, the last has rank 1, so its target is 1 / 2; at strength 0.5 it becomes
    // 0.45.
    out.values[order[r]] = v + strength * (float(r) / float(n - 1) - v);
  }
  return out;
}

QImage DepthMap::greyImage() const {
  if (width <= 0 || height <= 0 || values.size() != std::size_t(width) * std::size_t(height))
    return {};
  QImage grey(width, height, QImage::Format_Grayscale16);
  if (grey.isNull())
    return {};
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(grey.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const float v = values[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      // Both range tests come before the cast, because converting a NaN or an out-of-range float
      // to an integer is undefined.
      row[x] = v < 0 ? 0 : !(v < 1) ? 65535 : std::uint16_t(v * 65535);
    }
  }
  return grey;
}

QImage DepthMap::image(QSize size) const {
  if (size.isEmpty())
    return {};
  const QImage grey = greyImage();
  QImage out(size, QImage::Format_Grayscale16);
  if (out.isNull())
    return {};
  if (grey.isNull()) {
    out.fill(0);
    return out;
  }
  const cv::Mat source(grey.height(), grey.width(), CV_16U, const_cast<uchar*>(grey.constBits()),
                       std::size_t(grey.bytesPerLine()));
  // The matrix already has the size and type resize asks for, so the result lands directly in
  // out's pixels.
  cv::Mat target(out.height(), out.width(), CV_16U, out.bits(), std::size_t(out.bytesPerLine()));
  try {
    cv::resize(source, target, target.size(), 0, 0, cv::INTER_LINEAR);
  } catch (const cv::Exception&) {
    out.fill(0);
  }
  return out;
}

} // namespace velmora
