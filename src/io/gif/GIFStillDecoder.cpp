/*
 * Serves a GIF's frames in two stages built on demand: the index answers counts and properties,
 * and the compositor, built from that index, draws the pictures.
 */
#include "io/gif/GIFStillDecoder.h"

#include "io/import/ImageImportError.h"

namespace velmora {

const GIFFileIndex& GIFStillDecoder::index() {
  // If indexGIF throws, index_ stays empty and the next call tries again.
  if (!index_)
    index_.emplace(indexGIF(data_));
  return *index_;
}

GIFFrameCompositor& GIFStillDecoder::compositor() {
  if (!compositor_)
    compositor_.emplace(data_, index(), GIFFrameCompositor::Budget());
  return *compositor_;
}

int GIFStillDecoder::imageCount() {
  try {
    return int(index().frames.size());
  } catch (const ImageImportError&) {
    // A file that cannot be indexed counts as having no images.
    return 0;
  }
}

ImageProperties GIFStillDecoder::properties(int image) {
  const GIFFileIndex& file = index();
  if (image < 0 || image >= int(file.frames.size()))
    throw ImageImportError::unreadable();
  const GIFFrameRecord& frame = file.frames[size_t(image)];
  ImageProperties properties;
  properties.pixelWidth = file.width;
  properties.pixelHeight = file.height;
  properties.hasAlpha = true;
  const double stored = std::max(frame.delayCentiseconds, 0) / 100.0;
  properties.gifUnclampedDelayTime = stored;
  // A stored 1 gives 0.01 and is reported as 0.1, while 2 stays 0.02; -1 counts as 0.
  properties.gifDelayTime = stored < 0.011 ? 0.1 : stored;
  return properties;
}

QImage GIFStillDecoder::decode(int index) {
  GIFFrameCompositor& frames = compositor();
  if (index < 0 || index >= frames.frameCount())
    throw ImageImportError::unreadable();
  return frames.frame(index);
}

} // namespace velmora
