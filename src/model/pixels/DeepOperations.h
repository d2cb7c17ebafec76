// DeepOperations: image operations carried out at 16-bit or half-float precision.
#pragma once

#include <QByteArrayView>
#include <QImage>

#include <functional>

namespace velmora {

// Each operation returns a new image, may run on any thread and throws
// ExportError::render when a bitmap cannot be made or reached, or when an
// operation's result is not exactly its input's size (see DeepImage.h for
// the deep formats).

/// An operation on one image that returns an image of the same pixel size
/// (in any format); it may throw, and its error ends the deep operation.
using ImageOperation = std::function<QImage(const QImage&)>;

/// The 16-bit operation `operation` applied to a half-float image: each pixel
/// is scaled into 0 … 1 by its brightest channel, run through the operation as
/// 16-bit integers, and given its scale back. The result is half-float.
QImage runOnHalfFloatThroughSixteenBit(const QImage& image, const ImageOperation& operation);

/// The effect of the 8-bit operation `operation` at 16-bit precision: it runs
/// on four dithered 8-bit levels of the image (ten with `perChannel`) and the
/// results are recombined per pixel. A half-float image comes back half-float,
/// any other as 16-bit integers.
QImage replayEightBitOperationDeep(const QImage& image, bool perChannel,
                                   const ImageOperation& operation);

/// A colour cube of n³ entries of four floats (R, G, B, unused; red fastest)
/// applied at 16-bit precision; a half-float image comes back half-float.
/// Throws ExportError::render when n < 2 or `cube` holds fewer than n³ × 16 bytes.
QImage applyColorCubeDeep(const QImage& image, QByteArrayView cube, int n);

/// The exposure curve (settings sanitized as ExposureSettings::sanitized
/// says) applied in linear light; the result is half-float whatever the input.
QImage applyExposureDeep(const QImage& image, double exposure, double offset, double gamma);

/// The colours of a deep image inverted within their own alpha (alpha − colour;
/// alpha unchanged), taken where `coverage` (8-bit grey of the image's size;
/// null: everywhere) is white and mixed in proportion where it is grey. A
/// 16-bit image comes back 16-bit, a half-float one half-float.
QImage invertDeepImage(const QImage& image, const QImage& coverage);

} // namespace velmora
