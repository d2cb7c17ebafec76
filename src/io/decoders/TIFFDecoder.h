// TIFFDecoder: TIFF files read with libtiff.
#pragma once

#include "io/decoders/ImageDecoder.h"

namespace velmora {

/// Every directory is an image (pages of a multi-page file). 16-bit integer
/// and 32-bit float RGB and grey pictures (with or without alpha, strips or
/// tiles, contiguous or planar) keep their depth; every other kind libtiff
/// can turn into RGBA (palette, bilevel, YCbCr, CMYK, JPEG, LZW, Deflate,
/// fax …) is read as 8-bit RGBA. An embedded ICC profile is converted to
/// sRGB; float samples count as linear light. The orientation comes from the
/// Orientation tag. libtiff's errors are reported to a per-file handler (no
/// global state, no longjmp) and end in ImageImportError::unreadable; no
/// single allocation inside libtiff may exceed 256 MiB.
class TIFFDecoder : public ImageDecoder {
public:
  explicit TIFFDecoder(QByteArray data) : data_(std::move(data)) {}

  int imageCount() override;
  ImageProperties properties(int index) override;
  QImage decode(int index) override;

private:
  QByteArray data_;
};

} // namespace velmora
