// ImageResampling: bitmaps resized with the one high-quality resampler.
#pragma once

#include "kernels/resample/Resampler.h"

#include <QImage>
#include <QSize>

namespace velmora {

/// `image` resampled to `size` by the kernels' resampler (Lanczos-3, area
/// correct when reducing), in the same format. Grayscale8 and the
/// premultiplied RGBA formats of 8 bits, 16 bits and half floats a channel
/// are resampled as they are; any other format is first converted to
/// Format_RGBA8888_Premultiplied. An image already of `size` comes back as
/// it is. Throws ExportError::render for a null image, an empty size, or
/// memory that cannot be had.
QImage resampleImage(const QImage& image, QSize size);

/// The resampler's pixel layout of `format`: grey, or premultiplied RGBA of
/// 8 bits, 16 bits or half floats (the default for any other format).
ResampleLayout resampleLayoutOf(QImage::Format format);

} // namespace velmora
