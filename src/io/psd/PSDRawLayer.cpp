#include "io/psd/PSDRawLayer.h"

#include <algorithm>

namespace velmora {

/// Cuts one rectangle; gives the cut when the rectangle changed.
static std::optional<PSDCrop> cutRect(std::int64_t& top, std::int64_t& left, std::int64_t& bottom,
                                      std::int64_t& right, std::int64_t width,
                                      std::int64_t height) {
  const std::int64_t newLeft = std::min(std::max(left, std::int64_t(0)), width);
  const std::int64_t newTop = std::min(std::max(top, std::int64_t(0)), height);
  const std::int64_t newRight = std::max(newLeft, std::min(right, width));
  const std::int64_t newBottom = std::max(newTop, std::min(bottom, height));
  const PSDCrop cut{newLeft - left, newTop - top, newRight - newLeft, newBottom - newTop};
  if (cut.x == 0 && cut.y == 0 && cut.width == right - left && cut.height == bottom - top)
    return std::nullopt;
  top = newTop;
  left = newLeft;
  bottom = newBottom;
  right = newRight;
  return cut;
}

bool PSDRawLayer::hasPixelData(bool isCMYK) const {
  // Transparency is −1, red, green, blue (or cyan, magenta, yellow) 0 … 2,
  // black 3, which an RGB document skips. A channel shorter than its
  // compression field is skipped unread.
  const int lastColor = isCMYK ? 3 : 2;
  return std::any_of(channels.begin(), channels.end(), [&](const Channel& channel) {
    return channel.id >= -1 && channel.id <= lastColor && channel.length >= 2;
  });
}

bool PSDRawLayer::decodesMask() const {
  if (!hasMask || maskFromRender || maskLeftOut || maskWidth() < 1 || maskHeight() < 1)
    return false;
  return std::any_of(channels.begin(), channels.end(), [](const Channel& channel) {
    return channel.id == -2 && channel.length >= 2;
  });
}

void PSDRawLayer::cropToCanvas(std::int64_t canvasWidth, std::int64_t canvasHeight) {
  if (const std::optional<PSDCrop> cut =
          cutRect(top, left, bottom, right, canvasWidth, canvasHeight)) {
    imageCrop = cut;
    cropped = true;
  }
  if (!hasMask)
    return;
  if (const std::optional<PSDCrop> cut =
          cutRect(maskTop, maskLeft, maskBottom, maskRight, canvasWidth, canvasHeight)) {
    maskCrop = cut;
    cropped = true;
  }
}

} // namespace velmora
