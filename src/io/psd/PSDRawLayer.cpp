#include "io/psd/PSDRawLayer.h"

#include <algorithm>

namespace velmora {

/// Cuts one rectangle to (0, 0, width, height); whether it changed.
static bool cutRect(std::int64_t& top, std::int64_t& left, std::int64_t& bottom,
                    std::int64_t& right, std::int64_t width, std::int64_t height) {
  const std::int64_t newLeft = std::min(std::max(left, std::int64_t(0)), width);
  const std::int64_t newTop = std::min(std::max(top, std::int64_t(0)), height);
  const std::int64_t newRight = std::max(newLeft, std::min(right, width));
  const std::int64_t newBottom = std::max(newTop, std::min(bottom, height));
  if (newLeft == left && newTop == top && newRight == right && newBottom == bottom)
    return false;
  top = newTop;
  left = newLeft;
  bottom = newBottom;
  right = newRight;
  return true;
}

/// The part (left, top, right, bottom) of the stored rectangle whose corner
/// is (sourceLeft, sourceTop).
static PSDCrop keptPart(std::int64_t top, std::int64_t left, std::int64_t bottom,
                        std::int64_t right, std::int64_t sourceTop, std::int64_t sourceLeft) {
  return PSDCrop{left - sourceLeft, top - sourceTop, right - left, bottom - top};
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

bool PSDRawLayer::hasChannelsNotRead(bool isCMYK) const {
  const int lastColor = isCMYK ? 3 : 2;
  return std::any_of(channels.begin(), channels.end(), [&](const Channel& channel) {
    if (channel.length < 2)
      return false;
    if (channel.id == -2 || channel.id == -3)
      return !hasMask;
    return channel.id < -1 || channel.id > lastColor;
  });
}

bool PSDRawLayer::decodesMask() const {
  if (!hasMask || maskFromRender || maskLeftOut || maskOverNothing || maskWidth() < 1 ||
      maskHeight() < 1)
    return false;
  return std::any_of(channels.begin(), channels.end(), [](const Channel& channel) {
    return channel.id == -2 && channel.length >= 2;
  });
}

void PSDRawLayer::cropToCanvas(std::int64_t canvasWidth, std::int64_t canvasHeight) {
  if (cutRect(top, left, bottom, right, canvasWidth, canvasHeight)) {
    imageCrop = keptPart(top, left, bottom, right, sourceTop, sourceLeft);
    cropped = true;
  }
  if (!hasMask)
    return;
  if (cutRect(maskTop, maskLeft, maskBottom, maskRight, canvasWidth, canvasHeight)) {
    maskCrop = keptPart(maskTop, maskLeft, maskBottom, maskRight, sourceMaskTop, sourceMaskLeft);
    cropped = true;
  }
}

void PSDRawLayer::cropMaskToImage() {
  if (!hasMask || width() < 1 || height() < 1 || maskWidth() < 1 || maskHeight() < 1)
    return;
  const std::int64_t keptLeft = std::max(maskLeft, left);
  const std::int64_t keptTop = std::max(maskTop, top);
  const std::int64_t keptRight = std::min(maskRight, right);
  const std::int64_t keptBottom = std::min(maskBottom, bottom);
  if (keptLeft >= keptRight || keptTop >= keptBottom) {
    // Wholly beside the layer, the mask only gives its default to every
    // pixel: its corner pixel, which falls off the layer, carries that.
    maskRight = maskLeft + 1;
    maskBottom = maskTop + 1;
  } else if (keptLeft == maskLeft && keptTop == maskTop && keptRight == maskRight &&
             keptBottom == maskBottom) {
    return;
  } else {
    maskLeft = keptLeft;
    maskTop = keptTop;
    maskRight = keptRight;
    maskBottom = keptBottom;
  }
  maskCrop = keptPart(maskTop, maskLeft, maskBottom, maskRight, sourceMaskTop, sourceMaskLeft);
}

} // namespace velmora
