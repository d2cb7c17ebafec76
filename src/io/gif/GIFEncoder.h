// GIFEncoder: animated and still GIF files written into memory with giflib.
#pragma once

#include "model/gif/GIFExportError.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <memory>

namespace velmora {

/// Writes `frameCount` full-screen frames of one size, each with its own
/// colour table of up to 256 colours chosen for that frame (libimagequant)
/// and Floyd–Steinberg dithering. A frame with transparent pixels gets one
/// transparent palette entry, which dithering never uses for an opaque
/// pixel, and is disposed to the background so the next frame starts clear.
/// The file has no global colour table; the endless loop extension is
/// written only for more than one frame.
///
/// Each frame is quantised and compressed on one thread of a pool of its own
/// while the caller goes on making the next frames; finished frames are
/// joined in order, and `addFrame` waits only when as many frames as threads
/// (or 32 megapixels) are in flight. The byte limit is checked while each
/// frame is compressed, so a file over it is abandoned before it grows
/// further. Not thread-safe: one caller at a time.
class GIFEncoder {
public:
  /// Throws ExportError::tooLarge for a side outside 1…30000, ExportError::encode
  /// for a frame count below 1 or when giflib fails.
  GIFEncoder(int width, int height, int frameCount, bool loopsForever,
             std::int64_t byteLimit = gifExportMaximumBytes);
  ~GIFEncoder();
  GIFEncoder(const GIFEncoder&) = delete;
  GIFEncoder& operator=(const GIFEncoder&) = delete;

  /// Adds the next frame, shown for `ticks` hundredths of a second (clamped
  /// to 1…65535). `picture` is 8-bit RGBA (premultiplied or not) of the
  /// encoder's size; a pixel of alpha below 128 is transparent, any other is
  /// written opaque with its straight colour. Throws
  /// ExportError::encode for a picture of another size or format, or beyond
  /// the frame count; GIFExportError::tooLarge past the byte limit.
  void addFrame(const QImage& picture, int ticks);

  /// Joins the frames still in flight, writes the trailer and returns the
  /// file. Throws
  /// ExportError::encode unless exactly the frame count was added,
  /// GIFExportError::tooLarge past the byte limit.
  QByteArray finish();

  /// Bytes of the file joined so far (frames still in flight not counted).
  std::int64_t bytesWritten() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace velmora
