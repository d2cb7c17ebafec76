// PNGEncoder: PNG files of export pictures, their image data compressed on several threads.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <cstdint>
#include <optional>
#include <stop_token>

namespace velmora {

class RowBandPool;

/// Writes one picture as a non-interlaced RGBA PNG with straight alpha: 8 bits
/// a channel from an 8-bit picture, 16 bits from a 16-bit or half-float one
/// (half-float colour limited to 0 … 1). The chunks are IHDR, sRGB
/// (perceptual), pHYs when the resolution can be stated, the image data in
/// IDAT chunks of at most 1 MiB, and IEND. Each row is filtered by libpng's
/// default rule (kernels/PNGRowFilter.h) and the rows are deflated at level 6
/// in parallel bands into one zlib stream (ParallelDeflate), so libpng, or any
/// other reader, decodes the file as if one thread had written it.
class PNGEncoder {
public:
  struct Options {
    /// Bands of ParallelDeflate: 0 picks by size, 1 writes on the calling thread.
    int bandCount = 0;
    /// The pool of the bands; null for the shared row-band pool.
    RowBandPool* pool = nullptr;
    /// Tested before each band; a request ends the call with CancellationError.
    std::stop_token stop;
  };

  /// The PNG bytes of `image` (any format; see encoderPixels) at `resolution`
  /// pixels per inch. Throws ExportError (tooLarge, render, encode) and
  /// CancellationError.
  static QByteArray encode(const QImage& image, double resolution, const Options& options);
  static QByteArray encode(const QImage& image, double resolution) {
    return encode(image, resolution, Options{});
  }

  /// The pHYs value for `resolution` pixels per inch: pixels per metre,
  /// rounded, when that is 1 … 2³¹ − 1; none otherwise (no pHYs is written).
  static std::optional<std::uint32_t> pixelsPerMetre(double resolution);

  /// Appends one chunk (length, type, data, CRC-32) to `png`. `type` is four
  /// ASCII letters; `data` is at most 2³¹ − 1 bytes.
  static void appendChunk(QByteArray& png, const char* type, QByteArrayView data);
};

} // namespace velmora
