// GIFFileIndex: the layout of a GIF file, read without decoding any pixels.
#pragma once

#include <QByteArray>
#include <QRect>

#include <vector>

namespace velmora {

/// How a frame leaves the canvas for the next one (GIF89a disposal method).
enum class GIFDisposal { keep, clearToTransparent, restorePrevious };

/// One image of the file: where it sits on the logical screen and how it is
/// drawn. `rect` is the image's own rectangle, which may reach past the screen.
struct GIFFrameRecord {
  /// Byte offset of the image separator (0x2C) that starts the image.
  qsizetype offset = 0;
  QRect rect;
  GIFDisposal disposal = GIFDisposal::keep;
  /// Palette entry drawn as transparent, or -1.
  int transparentIndex = -1;
  /// Stored delay in hundredths of a second, or -1 without a graphic control
  /// extension.
  int delayCentiseconds = -1;
};

/// The logical screen and every image of a file, in file order.
struct GIFFileIndex {
  int width = 0;
  int height = 0;
  std::vector<GIFFrameRecord> frames;
};

/// Reads the structure of `data` and skips every image's compressed pixels
/// without decompressing them, so the frame count and screen size are known
/// before anything costly happens. Stops at the 4,097th image. Throws
/// ImageImportError: unreadable for data that is not a GIF or whose structure
/// is damaged, or an image without any palette; tooManyFrames above 4,096
/// images. The screen size is not checked here.
GIFFileIndex indexGIF(const QByteArray& data);

/// A frame's display time in seconds: its stored delay when positive, else
/// 0.1; never below 0.02.
double gifFrameDuration(const GIFFrameRecord& frame);

} // namespace velmora
