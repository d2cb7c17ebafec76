// RadianceDecoder: Radiance HDR (RGBE) files, read by our own small reader.
#pragma once

#include "io/decoders/ImageDecoder.h"

namespace velmora {

/// One image. The header ("#?RADIANCE" or "#?RGBE", lines of variables, a
/// blank line, then the resolution line such as "-Y 85 +X 128") is read
/// before any pixel; FORMAT must be 32-bit_rle_rgbe when given. Scanlines
/// are flat RGBE pixels or new-style run-length rows. The resolution line's
/// axis order and signs become the orientation (-Y +X is 1). The shared
/// exponent gives linear light, encoded as extended-range sRGB floating-point
/// pixels. Data too short for the declared size is refused before the
/// picture is allocated; damaged runs end in ImageImportError::unreadable.
class RadianceDecoder : public ImageDecoder {
public:
  explicit RadianceDecoder(QByteArray data) : data_(std::move(data)) {}

  int imageCount() override;
  ImageProperties properties(int index) override;
  QImage decode(int index) override;

private:
  QByteArray data_;
};

} // namespace velmora
