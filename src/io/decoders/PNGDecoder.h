// PNGDecoder: PNG files read with libpng.
#pragma once

#include "io/decoders/ImageDecoder.h"

#include <optional>

namespace velmora {

/// One image; every colour type and depth, interlaced or not. Grey and
/// palette pixels become RGBA, tRNS becomes alpha, 16-bit files stay 16-bit.
/// An iCCP profile is converted to sRGB; without one (and without an sRGB
/// chunk) a gAMA value is honoured. The orientation comes from an eXIf chunk.
/// Before the bitmap is made, the image data chunks (IDAT, less the zeros
/// that end them) must be able to hold the filtered rows at deflate's
/// largest expansion, 1,032 times: bytes in other chunks or after the end
/// chunk stand for no rows.
/// libpng's errors (bad signatures, CRCs, bit depths, missing or short data)
/// end in ImageImportError::unreadable; they are caught in small functions
/// that hold no C++ objects, so libpng's longjmp skips no destructor.
class PNGDecoder : public ImageDecoder {
public:
  explicit PNGDecoder(QByteArray data) : data_(std::move(data)) {}

  int imageCount() override;
  ImageProperties properties(int index) override;
  QImage decode(int index) override;

  /// An 8-bit grey picture without alpha, such as a mask, as one
  /// Format_Grayscale8 plane: the grey values as stored, one byte a pixel.
  /// None when the file is of another kind, or carries an ICC profile or a
  /// gamma that `decode` would apply. Fails as `decode` does.
  std::optional<QImage> decodeGreyPlane();

private:
  QByteArray data_;
};

} // namespace velmora
