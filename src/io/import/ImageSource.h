// ImageSource: reading the images of a picture file, whatever its format.
#pragma once

#include "io/import/ImageProperties.h"
#include "io/import/UniformType.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class ImageDecoder;
class RowFollower;

/// A picture file opened for reading. The type is recognised from the first
/// bytes of the content, never from the file name; each type is read by the
/// reference library of its format (libjpeg-turbo, libpng, giflib, libheif,
/// libtiff, libwebp, OpenEXR) or, for Radiance HDR, by our own reader. The
/// image count and every image's properties come from headers alone, so a
/// caller can refuse an oversized file before any pixel is decoded.
///
/// Images come as Format_RGBA8888_Premultiplied (content of up to 8 bits a
/// component), Format_RGBA64_Premultiplied (deeper integers) or
/// Format_RGBA32FPx4_Premultiplied (floating point, extended-range sRGB), in
/// sRGB, converted from any embedded profile. Nothing is cached: each request
/// decodes anew. Not thread-safe; one caller at a time.
class ImageSource {
public:
  /// A source over the file at `path`, mapped rather than copied; none when
  /// the file is no regular file (a FIFO or device is never opened), cannot
  /// be opened or is empty.
  static std::unique_ptr<ImageSource> open(const QString& path);

  /// A source over bytes in memory; none when there are none.
  static std::unique_ptr<ImageSource> fromData(QByteArray data);

  ~ImageSource();
  ImageSource(const ImageSource&) = delete;
  ImageSource& operator=(const ImageSource&) = delete;

  /// The type of the content; none when no known signature matches.
  const std::optional<UniformType>& type() const { return type_; }

  /// How many images the source holds: pages, frames or top-level images;
  /// 0 for a type without a reader or damaged headers. Read once.
  int imageCount();

  /// The properties of image `index`; none when the source has no such image
  /// or its headers are damaged. A side above 30,000 pixels is reported as
  /// stored, for the caller to refuse. Throws
  /// ImageImportError::declaresMoreThanHeld for headers that declare more
  /// than the file's data can hold, so the refusal says so.
  std::optional<ImageProperties> properties(int index);

  /// The properties of image `index` as its headers state them, without the
  /// checks that its data holds the picture (a JPEG's scans are not walked);
  /// none when the source has no such image or its headers are damaged. For
  /// a caller that makes nothing of the picture's size: its colour model and
  /// profile.
  std::optional<ImageProperties> headerProperties(int index);

  /// Image `index` as stored (not turned upright), decoded now. Throws
  /// ImageImportError::unreadable when the image is missing or cannot be
  /// decoded, ImageImportError::tooLarge for a size over the decoders' limits
  /// (30,000 pixels a side, 800,000,000 in all), ExportError::render when no
  /// bitmap can be had. With a `follower`, its pieces run on the rows of
  /// the image as stored (ImageDecoder::decodeFollowed).
  QImage createImage(int index, RowFollower* follower = nullptr);

private:
  explicit ImageSource(QByteArray data, std::shared_ptr<void> mapping);

  // Members go in reverse order: the decoder reads the mapped bytes, so it
  // goes before them, and they before the mapping.
  std::shared_ptr<void> mapping_;
  QByteArray data_;
  std::optional<UniformType> type_;
  std::unique_ptr<ImageDecoder> decoder_;
  /// The decoder's image count, asked once.
  std::optional<int> imageCount_;
};

/// `image` (one of the source's three formats) turned upright by EXIF
/// `orientation` (ImageProperties::orientation); `image` itself for 1 or any
/// value outside 2 … 8. Throws ExportError::render when no bitmap can be had.
QImage orientedImage(const QImage& image, int orientation);

} // namespace velmora
