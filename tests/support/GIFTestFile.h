// GIFTestFile: small GIF files built in code with giflib's encoder.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <cstdint>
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

/// LZW codes packed as a GIF image stores them: least significant bit first,
/// each at the width a decoder reads it with at that point of the stream, in
/// data sub-blocks of up to 255 bytes.
class GIFCodeWriter {
public:
  explicit GIFCodeWriter(int minimumCodeSize);
  int clearCode() const { return 1 << minimumCodeSize_; }
  int endCode() const { return clearCode() + 1; }
  /// The entry the next code after a string defines (4,096 once the table is full).
  int nextCode() const { return nextCode_; }
  void put(int code);
  /// The packed codes as sub-blocks, closed by the terminator unless
  /// `terminated` is false.
  QByteArray subBlocks(bool terminated = true) const;

private:
  int minimumCodeSize_;
  int width_;
  int nextCode_;
  bool afterClear_ = true;
  std::vector<unsigned char> bytes_;
  unsigned bits_ = 0;
  int bitCount_ = 0;
};

/// `pixels` compressed as one GIF image's data sub-blocks. A plain LZW
/// encoder: with `clearWhenFull` it sends a clear code when the table fills,
/// as giflib does; without, it keeps using the full table (a deferred clear).
QByteArray encodeGIFPixels(const std::vector<unsigned char>& pixels, int minimumCodeSize,
                           bool clearWhenFull);

/// The sub-blocks of `pixels` pixels of palette index `color`: after the first
/// few thousand codes every code stands for the longest string the table
/// holds, so a billion pixels take about half a megabyte.
QByteArray gifRunOfOneColor(int minimumCodeSize, unsigned char color, std::int64_t pixels);

/// A GIF89a file with a `screen`-sized screen, the basic palette (padded to
/// 256 entries), and one image at `rect` with the given compressed data.
QByteArray gifWithImageData(QSize screen, QRect rect, bool interlaced, int minimumCodeSize,
                            const QByteArray& subBlocks);

/// A picture as one character a pixel, row after row: R, G, B, W for the
/// colours of the basic palette, K for black, Y for yellow, . for transparent
/// and ? for anything else.
std::string gifPixelText(const QImage& image);

} // namespace velmora::testing
