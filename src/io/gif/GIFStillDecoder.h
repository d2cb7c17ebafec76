// GIFStillDecoder: the frames of a GIF file as the image source's images.
#pragma once

#include "io/decoders/ImageDecoder.h"
#include "io/gif/GIFFrameCompositor.h"

#include <optional>

namespace velmora {

/// Image i is the complete picture seen at frame i (GIFFrameCompositor),
/// over the logical screen, with the frame's delays as properties. The file
/// is indexed once, on first use, and its screen is reported as stored; the
/// compositor, made on the first decode, checks the screen's size and keeps
/// its canvas between calls, so frames read in order cost one decompression
/// each.
class GIFStillDecoder : public ImageDecoder {
public:
  explicit GIFStillDecoder(QByteArray data) : data_(std::move(data)) {}

  int imageCount() override;
  ImageProperties properties(int index) override;
  QImage decode(int index) override;

private:
  /// The file's index, read on first use; indexGIF's error is thrown again
  /// on each call.
  const GIFFileIndex& index();
  GIFFrameCompositor& compositor();

  QByteArray data_;
  std::optional<GIFFileIndex> index_;
  std::optional<GIFFrameCompositor> compositor_;
};

} // namespace velmora
