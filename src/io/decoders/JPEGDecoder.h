// JPEGDecoder: JPEG files read with libjpeg-turbo.
#pragma once

#include "io/decoders/ImageDecoder.h"

namespace velmora {

/// One image, 8 bits a component: baseline, progressive and arithmetic-coded
/// files; grey and CMYK/YCCK pictures become sRGB RGBA (CMYK through its
/// embedded profile, else the system's CMYK profile; Adobe's inverted CMYK is
/// recognised by its APP14 marker). An embedded ICC profile is converted to
/// sRGB; the orientation comes from the EXIF APP1 segment. libjpeg's errors,
/// and data that ends before the picture does, end in
/// ImageImportError::unreadable; they leave libjpeg by longjmp to small
/// functions that hold no C++ objects. Before anything is allocated for the
/// picture (its properties are refused already) the data is shown, once, to
/// code every block the frame header declares: too few bytes for them is
/// ImageImportError::declaresMoreThanHeld, and scans whose data runs out
/// before their blocks do (jpegScanCoverage, which decodes them without
/// keeping a coefficient) are unreadable. A Huffman picture whose bitmap (and
/// in several scans, its coefficient planes) is a small multiple of the file,
/// in a few scans, is not walked: libjpeg refuses data that runs out as it
/// decodes, at a cost the file's bytes bound.
class JPEGDecoder : public ImageDecoder {
public:
  explicit JPEGDecoder(QByteArray data) : data_(std::move(data)) {}

  int imageCount() override;
  ImageProperties properties(int index) override;
  /// The properties from the headers alone; the data is not walked.
  ImageProperties headerProperties(int index) override;
  QImage decode(int index) override;
  /// Runs `follower` while decoding when the rows are final as libjpeg
  /// writes them (no CMYK, no embedded profile to convert), else once the
  /// picture is finished.
  QImage decodeFollowed(int index, RowFollower* follower) override;

  /// Whether the scans of the JPEG file `data` are walked before its picture
  /// is made, rather than left for libjpeg to refuse as it decodes. Throws
  /// ImageImportError::unreadable when libjpeg cannot read its headers.
  static bool walksScans(const QByteArray& data);

private:
  QByteArray data_;
  /// Whether the data has been shown to code the declared picture.
  bool dataChecked_ = false;
};

} // namespace velmora
