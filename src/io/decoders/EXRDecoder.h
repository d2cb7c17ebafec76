// EXRDecoder: OpenEXR files read with the OpenEXR library.
#pragma once

#include "io/decoders/ImageDecoder.h"

namespace velmora {

/// One image: the first part of the file, as RGBA (luminance-chroma and
/// RGB-only files included; a missing alpha is opaque), over its display
/// window: pixels of the display window outside the data window are
/// transparent. Half and 32-bit float channels give floating-point pixels;
/// their linear light is encoded as extended-range sRGB (colour above 1 is
/// kept). The display and data windows are checked before anything is
/// allocated; the library's exceptions end in ImageImportError::unreadable.
class EXRDecoder : public ImageDecoder {
public:
  explicit EXRDecoder(QByteArray data) : data_(std::move(data)) {}

  int imageCount() override;
  ImageProperties properties(int index) override;
  QImage decode(int index) override;

private:
  QByteArray data_;
};

} // namespace velmora
