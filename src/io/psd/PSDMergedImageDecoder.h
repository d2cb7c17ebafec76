// PSDMergedImageDecoder: the merged image of a Photoshop file, for files without layer records.
#pragma once

#include "io/decoders/ImageDecoder.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace velmora {

/// Reads the image-data section at the end of an 8-bit RGB or CMYK PSD or
/// PSB file: raw or PackBits planes, CMYK converted through the embedded
/// profile (else the one in use). Extra channels (saved selections) are
/// ignored; the picture is opaque. Every length is checked against the bytes
/// present before anything is allocated for it. One image; a file that is
/// not such a document has none. Not thread-safe.
class PSDMergedImageDecoder : public ImageDecoder {
public:
  explicit PSDMergedImageDecoder(const QByteArray& data);

  int imageCount() override;
  ImageProperties properties(int index) override;
  QImage decode(int index) override;

private:
  struct Header {
    bool isPSB = false;
    int channels = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool isCMYK = false;
    QByteArray icc;
    /// Where the image data's compression field begins.
    std::int64_t imageData = 0;
  };
  /// The header and the offset of the image data; none when damaged or unsupported.
  std::optional<Header> readHeader() const;

  const QByteArray& data_;
  std::optional<Header> header_;
};

} // namespace velmora
