// GIFFrameRecord: where one image of a GIF file sits and how it is drawn.
#pragma once

#include <QRect>

namespace velmora {

/// How a frame leaves the canvas for the next one (GIF89a disposal method).
enum class GIFDisposal { keep, clearToTransparent, restorePrevious };

/// One image of a GIF file: where it sits on the logical screen and how it is
/// drawn.
struct GIFFrameRecord {
  /// Byte offset of the image separator (0x2C) that starts the image.
  qsizetype offset = 0;
  /// The part of the image's rectangle that lies on the logical screen; empty
  /// when the image lies wholly outside it.
  QRect rect;
  /// The image's whole rectangle as its descriptor states it.
  QRect image;
  /// Rows are stored in the four interlace passes rather than top to bottom.
  bool interlaced = false;
  /// Byte offset of the palette the image uses (its own or the global one)
  /// and its number of entries.
  qsizetype paletteOffset = 0;
  int paletteSize = 0;
  /// The LZW minimum code size, and the byte offset of the length byte of
  /// the first compressed data sub-block.
  int codeSize = 0;
  qsizetype pixelsOffset = 0;
  /// The file ends inside this image's compressed pixels: the rows that
  /// arrived are drawn and the rest stays as it was.
  bool truncated = false;
  GIFDisposal disposal = GIFDisposal::keep;
  /// Palette entry drawn as transparent, or -1.
  int transparentIndex = -1;
  /// Stored delay in hundredths of a second, or -1 without a graphic control
  /// extension.
  int delayCentiseconds = -1;
};

/// A frame's display time in seconds: its stored delay when positive, else
/// 0.1; never below 0.02.
double gifFrameDuration(const GIFFrameRecord& frame);

} // namespace velmora
