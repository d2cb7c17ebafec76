#include "canvas/live/KeptGreyPicture.h"

#include "render/composite/DownsampleCache.h"

namespace velmora {

void KeptGreyPicture::start(const PixelImage& picture) {
  bitmaps_.reset(picture.image());
  levels_.clear();
  shown_ = picture;
  anchor_ = picture;
  pending_ = QRect();
}

QImage* KeptGreyPicture::writable() {
  if (shown_.isNull() || !bitmaps_.takeUnshared())
    return nullptr;
  QImage& bitmap = bitmaps_.writable();
  return bitmap.isNull() || bitmap.format() != QImage::Format_Grayscale8 ? nullptr : &bitmap;
}

void KeptGreyPicture::publish(const QRect& changed) {
  bitmaps_.markChanged(changed);
  const PixelImage next(bitmaps_.current());
  DownsampleCache& cache = DownsampleCache::shared();
  pending_ |= changed;
  // A picture no composite has halved has no copies to carry: the last one
  // handed out may have.
  if (!cache.holds(anchor_)) {
    anchor_ = shown_;
    pending_ = changed;
  }
  cache.reuse(next, anchor_, pending_, &levels_);
  if (cache.holds(next)) {
    anchor_ = next;
    pending_ = QRect();
  }
  shown_ = next;
}

} // namespace velmora
