// JPEGEncoder: baseline JPEG files written with libjpeg-turbo.
#pragma once

#include "io/cmyk/CMYKImage.h"

#include <QByteArray>
#include <QImage>

namespace velmora {

/// Writes opaque RGB or CMYK pictures as baseline JPEG files. The quality is
/// the export's 0 … 1 figure; a resolution that a JFIF header can state (a
/// whole number of pixels per inch, 1 … 65535 after rounding) goes into it,
/// any other leaves the density unstated (aspect 1:1).
class JPEGEncoder {
public:
  /// libjpeg's 1 … 100 quality for `quality`: limited to 0 … 1 (NaN counts
  /// as 0), times 100, rounded, at least 1.
  static int libjpegQuality(double quality);

  /// The JPEG of an opaque 8-bit picture (Format_RGBX8888, or any format,
  /// whose alpha is then ignored after conversion to it), YCbCr in a JFIF
  /// file, chroma subsampled 2 × 2 below quality 0.9 and kept whole from
  /// there on. Throws ExportError::render for a null picture or when memory
  /// runs out, ExportError::encode when libjpeg fails.
  static QByteArray encodeRGB(const QImage& image, double quality, double resolution);

  /// The JPEG of a CMYK picture with an Adobe marker and the ink values
  /// stored inverted (255 = no ink), as Adobe's readers and ours expect, and
  /// `iccProfile` embedded when it is not empty. Errors as encodeRGB.
  static QByteArray encodeCMYK(const CMYKImage& image, const QByteArray& iccProfile, double quality,
                               double resolution);
};

} // namespace velmora
