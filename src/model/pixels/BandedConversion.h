// BandedConversion: QImage format conversions for worker jobs, made in row bands small enough that
// Qt converts each on the calling thread instead of splitting it over its global pool.
#pragma once

#include <QImage>

namespace velmora {

/// The most pixels a band holds. Qt converts an image of fewer than
/// 2 × 65,536 pixels on the calling thread; a larger one it splits over its
/// global pool and waits for the parts, and the main thread's paints wait on
/// that pool too.
inline constexpr qsizetype conversionBandPixels = 65'536;

/// `image` converted to `format` exactly as `QImage::convertToFormat` would
/// (pixels, colour space, resolution, offset and text), made in row bands of
/// at most `bandPixels` pixels (at least one row each) that the row-band
/// workers convert in parallel; Qt's global pool is never asked. An image
/// that already has `format` is returned as it is; one of fewer than two
/// bands, or a conversion to a 1-bit or indexed format (whose palette is
/// chosen from the whole image), is left to Qt in one piece. A null image
/// when the result cannot be allocated. Any thread may call it.
QImage convertedInBands(const QImage& image, QImage::Format format,
                        qsizetype bandPixels = conversionBandPixels);

} // namespace velmora
