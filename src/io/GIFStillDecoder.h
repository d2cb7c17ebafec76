// GIFStillDecoder: the frames of a GIF file as the image source's images.
#pragma once

#include "io/GIFFrameCompositor.h"
#include "io/ImageDecoder.h"

#include <optional>

namespace velmora {

/// Image i is the complete picture seen at frame i (GIFFrameCompositor),
/// over the logical screen, with the frame's delays as properties. The file
/// is indexed once, on first use; the compositor keeps its canvas between
/// calls, so frames read in order cost one decompression each.
class GIFStillDecoder : public ImageDecoder {
public:
  explicit GIFStillDecoder(QByteArray data) : data_(std::move(data)) {}

  int imageCount() override;
  ImageProperties properties(int index) override;
  QImage decode(int index) override;

private:
  GIFFrameCompositor& compositor();

  QByteArray data_;
  std::optional<GIFFrameCompositor> compositor_;
};

} // namespace velmora
