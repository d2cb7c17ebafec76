// EXREncoder: OpenEXR files of export pictures, written with the OpenEXR library.
#pragma once

#include <QByteArray>
#include <QImage>

namespace velmora {

/// Writes one picture as a scan-line OpenEXR file of half-float R, G, B and A
/// channels, ZIP compressed, alpha premultiplied as OpenEXR expects. The
/// picture's extended-range sRGB values are turned into the linear light that
/// OpenEXR files hold (our reader encodes them back), so colour above 1
/// stays above 1. The resolution goes into the standard `xDensity`
/// attribute (pixels per inch) when it is finite and above 0.
class EXREncoder {
public:
  /// The file of `image` (a half-float picture keeps its full range; an 8- or
  /// 16-bit one is widened first; any other format as encoderPixels converts
  /// it). Throws ExportError (tooLarge, render, encode).
  static QByteArray encode(const QImage& image, double resolution);
};

} // namespace velmora
