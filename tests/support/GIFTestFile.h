// GIFTestFile: small GIF files built in code with giflib's encoder.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRgb>

#include <string>
#include <vector>

namespace velmora::testing {

/// One image of a test file. `pixels` holds palette indices row by row in
/// display order (the builder interlaces them when asked). Without a delay, a
/// transparent index or a disposal the image gets no graphic control extension.
struct GIFTestFrame {
  QRect rect;
  std::vector<unsigned char> pixels;
  int delayCentiseconds = -1;
  int transparentIndex = -1;
  /// GIF89a disposal method: 0 none, 1 keep, 2 clear to background, 3 restore previous.
  int disposal = 0;
  bool interlaced = false;
  /// A local palette replacing the global one for this image; empty: none.
  std::vector<QRgb> palette;
};

/// A frame of `rect` with these palette indices, row by row.
GIFTestFrame gifFrame(QRect rect, std::vector<unsigned char> pixels);

/// A frame of `rect` filled with palette index `color`.
GIFTestFrame solidGIFFrame(QRect rect, unsigned char color);

/// A GIF89a file with a `width` × `height` screen and the global `palette`
/// (padded to a power of two, at least 2 entries).
QByteArray makeGIF(int width, int height, const std::vector<QRgb>& palette,
                   const std::vector<GIFTestFrame>& frames);

/// The palette most tests use: 0 red, 1 green, 2 blue, 3 white.
std::vector<QRgb> basicGIFPalette();

/// A picture as one character a pixel, row after row: R, G, B, W for the
/// colours of the basic palette, K for black, Y for yellow, . for transparent
/// and ? for anything else.
std::string gifPixelText(const QImage& image);

} // namespace velmora::testing
