// HEIFDecoder: HEIC and HEIF files read with libheif.
#pragma once

#include "io/decoders/ImageDecoder.h"

namespace velmora {

/// The top-level images of the file, the primary one first. Pictures of more
/// than 8 bits a component keep 16 bits. libheif applies the file's rotation
/// and mirroring itself, so the sizes are those of the upright picture and
/// no orientation is reported. An embedded ICC profile (Display P3 on phones)
/// is converted to sRGB. Sizes are reported as stored, or as the coded
/// picture or a grid's or an overlay's own data gives them when that is
/// larger, and checked before libheif decodes anything; damaged data, and a
/// grid or an overlay larger than an ordinary photo that its pictures do not
/// half cover, end in ImageImportError::unreadable.
class HEIFDecoder : public ImageDecoder {
public:
  explicit HEIFDecoder(QByteArray data) : data_(std::move(data)) {}

  int imageCount() override;
  ImageProperties properties(int index) override;
  QImage decode(int index) override;

private:
  QByteArray data_;
};

} // namespace velmora
