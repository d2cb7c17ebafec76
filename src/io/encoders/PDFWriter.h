// PDFWriter: one-page PDF files that hold one picture, written by our own small writer.
#pragma once

#include <QByteArray>

#include <array>
#include <optional>

namespace velmora {

/// Writes a PDF 1.7 file of one page whose media box is the page size given,
/// with the picture stretched over the whole page: an image XObject of 8-bit
/// samples, Flate compressed, in an ICC-based colour space built from the
/// picture's profile, with its alpha, when it has any, as a soft mask. An
/// optional matte colour (sRGB, in its own ICC-based space) fills the page
/// first. The cross-reference table gives every object's offset, so readers
/// open the file without repairing it.
class PDFWriter {
public:
  struct Image {
    int width = 0;
    int height = 0;
    /// Samples a pixel: 3 (RGB) or 4 (CMYK, 0 = no ink).
    int components = 3;
    /// width × components bytes a row, rows packed, top row first; colour
    /// not premultiplied.
    QByteArray samples;
    /// width bytes a row of alpha, or empty for an opaque picture.
    QByteArray alpha;
    /// The ICC profile the samples are in (components channels).
    QByteArray iccProfile;
  };

  /// The file. `pageWidth` and `pageHeight` are in points, finite and above
  /// 0; `matte` holds sRGB components 0 … 1. Throws ExportError::encode when
  /// the picture does not match its description or compression fails,
  /// ExportError::render when memory runs out.
  static QByteArray write(const Image& image, double pageWidth, double pageHeight,
                          const std::optional<std::array<double, 3>>& matte);

  /// The sRGB ICC profile that RGB pictures and mattes are written in
  /// (Little CMS's built-in sRGB); empty when it cannot be made.
  static QByteArray sRGBProfile();

  /// `value` as a PDF real: fixed notation (PDF has no exponents), at most
  /// four decimals, no trailing zeros.
  static QByteArray number(double value);
};

} // namespace velmora
