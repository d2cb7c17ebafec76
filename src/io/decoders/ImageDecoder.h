// ImageDecoder: the interface each format's reader offers the image source.
#pragma once

#include "io/decoders/RowPipeline.h"
#include "io/import/ImageProperties.h"

#include <QByteArray>
#include <QImage>

namespace velmora {

/// Reads one file's bytes, which the caller keeps alive and unchanged for the
/// decoder's life. Properties come from headers only; `decode` allocates the
/// stored size it reported, never more, and gives the pixels as stored (not
/// yet turned upright), converted to sRGB and premultiplied, in one of three
/// formats: Format_RGBA8888_Premultiplied for content of up to 8 bits a
/// component, Format_RGBA64_Premultiplied for deeper integers, and
/// Format_RGBA32FPx4_Premultiplied or Format_RGBA16FPx4_Premultiplied
/// (extended-range sRGB, colour may pass 1) for floating-point content. A
/// file that stores pixels for part of its picture only (an OpenEXR data
/// window) gives that part, placed in the picture by the image's offset();
/// the rest of the picture is transparent. Failures throw ImageImportError::unreadable
/// (damaged or unsupported data) or ExportError::render (no bitmap). Not
/// thread-safe; one caller at a time.
class ImageDecoder {
public:
  virtual ~ImageDecoder() = default;

  /// How many images the file holds (pages, frames); 0 when its headers are
  /// damaged.
  virtual int imageCount() = 0;

  /// The properties of image `index` (0 ≤ index < imageCount()).
  virtual ImageProperties properties(int index) = 0;

  /// The properties of image `index` as its headers state them, without the
  /// checks `properties` makes that the data holds the picture they declare:
  /// for a caller that makes nothing of the picture's size (its colour model
  /// and profile). `properties` for a decoder that makes no such check.
  virtual ImageProperties headerProperties(int index) { return properties(index); }

  /// The pixels of image `index`, decoded now. The caller has checked the
  /// size of `properties(index)` against its limits.
  virtual QImage decode(int index) = 0;

  /// `decode`, with the pieces of `follower` (when given) run on the rows
  /// of the result: here once the whole picture is decoded, in parallel;
  /// a decoder that finishes rows in order runs them while it decodes
  /// (RowPipeline). The follower sees the pixels as `decode` returns them.
  virtual QImage decodeFollowed(int index, RowFollower* follower) {
    QImage image = decode(index);
    if (follower && !image.isNull())
      decodeInPipeline(
          image, [&](const FinalRows& rowsFinal) { rowsFinal(image.height()); }, follower);
    return image;
  }
};

} // namespace velmora
