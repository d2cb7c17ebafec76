/*
 * Serves the composed frames of a GIF and their delays through the image decoder interface. Each
 * method reaches the file through one lazily built compositor. A file that cannot be indexed
 * counts as zero images, while the other calls let the error through.
 */
#include "io/GIFStillDecoder.h"

#include "io/ImageImportError.h"

namespace velmora {

GIFFrameCompositor& GIFStillDecoder::compositor() {
  // When construction throws, the optional stays empty and the next call indexes again.
  if (!compositor_)
    compositor_.emplace(data_);
  return *compositor_;
}

int GIFStillDecoder::imageCount() {
  try {
    return compositor().frameCount();
  } catch (const ImageImportError&) {
    return 0;
  }
}

ImageProperties GIFStillDecoder::properties(int index) {
  GIFFrameCompositor& frames = compositor();
  if (index < 0 || index >= frames.frameCount())
    throw ImageImportError::unreadable();
  const GIFFrameRecord& frame = frames.index().frames[size_t(index)];
  ImageProperties properties;
  properties.pixelWidth = frames.index().width;
  properties.pixelHeight = frames.index().height;
  properties.hasAlpha = true;
  const double stored = std::max(frame.delayCentiseconds, 0) / 100.0;
  properties.gifUnclampedDelayTime = stored;
  // A missing delay (-1), 0 and 1 hundredth (0.01) all become 0.1 s; 2 hundredths stay 0.02.
  properties.gifDelayTime = stored < 0.011 ? 0.1 : stored;
  return properties;
}

QImage GIFStillDecoder::decode(int index) {
  GIFFrameCompositor& frames = compositor();
  // Checked here because compose only asserts the range.
  if (index < 0 || index >= frames.frameCount())
    throw ImageImportError::unreadable();
  return frames.frame(index);
}

} // namespace velmora
