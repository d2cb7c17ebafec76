#include "platform/PixelImage.h"

#include <atomic>

namespace velmora {

static std::uint64_t nextSerial() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

PixelImage::PixelImage(QImage image) {
  if (image.isNull())
    return;
  d_ = std::make_shared<const Data>(Data{std::move(image), nextSerial()});
}

const QImage& PixelImage::image() const {
  static const QImage null;
  return d_ ? d_->image : null;
}

} // namespace velmora
