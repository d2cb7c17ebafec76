// EncoderInput: what every encoder checks and prepares of the picture and resolution it is given.
#pragma once

#include <QImage>

#include <optional>

namespace velmora {

/// `image` in the export raster format (ExportRaster.h) that holds it best:
/// itself when it already has one, else converted to 16-bit premultiplied
/// RGBA when it has more than 8 bits a channel and to 8-bit premultiplied
/// RGBA otherwise. Checked first: a null image throws ExportError::render, a
/// size outside the export limits ExportError::tooLarge (before any pixel
/// memory is made); a failed conversion throws ExportError::render.
QImage encoderPixels(const QImage& image);

/// The resolution, in pixels per inch, that may go into a file: finite and
/// above 0; none otherwise (the file then states no resolution).
std::optional<double> writableResolution(double resolution);

} // namespace velmora
