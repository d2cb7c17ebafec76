// TIFFEncoder: LZW-compressed TIFF files written with libtiff, their strips compressed in parallel.
#pragma once

#include "io/cmyk/CMYKImage.h"

#include <QByteArray>
#include <QImage>

#include <stop_token>

namespace velmora {

class RowBandPool;

/// Writes one picture as a single-image TIFF: chunky samples in strips of
/// about 64 KiB, LZW compression (tag 5) with the horizontal predictor, and
/// the resolution in pixels per inch when it is finite and above 0. The
/// strips are compressed by libtiff's own codec on a row-band pool and then
/// written in order, so the file is the one a serial writer makes.
class TIFFEncoder {
public:
  struct Options {
    /// Bands of strips: 0 picks by size, 1 writes on the calling thread.
    int bandCount = 0;
    /// The pool of the bands; null for the shared row-band pool.
    RowBandPool* pool = nullptr;
    /// Tested before each band; a request ends the call with CancellationError.
    std::stop_token stop;
  };

  /// RGBA with unassociated (straight) alpha: 8 bits a sample from an 8-bit
  /// picture, 16 from a 16-bit or half-float one (half-float colour limited
  /// to 0 … 1); any other format as encoderPixels converts it. Throws
  /// ExportError (tooLarge, render, encode) and CancellationError.
  static QByteArray encode(const QImage& image, double resolution, const Options& options);
  static QByteArray encode(const QImage& image, double resolution) {
    return encode(image, resolution, Options{});
  }

  /// A separated (CMYK) TIFF of 8-bit inks, no alpha, with `iccProfile`
  /// embedded when it is not empty. Errors as encode.
  static QByteArray encodeCMYK(const CMYKImage& image, const QByteArray& iccProfile,
                               double resolution, const Options& options);
  static QByteArray encodeCMYK(const CMYKImage& image, const QByteArray& iccProfile,
                               double resolution) {
    return encodeCMYK(image, iccProfile, resolution, Options{});
  }
};

} // namespace velmora
