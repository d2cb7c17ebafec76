// WebPDecoder: WebP files read with libwebp and its demuxer.
#pragma once

#include "io/decoders/ImageDecoder.h"

namespace velmora {

/// Lossy, lossless and alpha pictures, still or animated; an animation's
/// images are its frames, each the complete canvas seen at that frame. An
/// ICCP chunk is converted to sRGB; the orientation comes from the EXIF
/// chunk. Damaged data ends in ImageImportError::unreadable; an animation's
/// canvas of more than maxImagePixels, which is made whole before any frame
/// is drawn, in ImageImportError::tooLarge, as a GIF's screen does.
class WebPDecoder : public ImageDecoder {
public:
  explicit WebPDecoder(QByteArray data) : data_(std::move(data)) {}

  int imageCount() override;
  ImageProperties properties(int index) override;
  QImage decode(int index) override;

private:
  QByteArray data_;
};

} // namespace velmora
