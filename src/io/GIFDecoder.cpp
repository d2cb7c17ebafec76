/*
 * Turns the bytes of a GIF into a source holding a small thumbnail and a display time for each
 * frame. The file is indexed and its screen size held against the pixel budget before any frame is
 * drawn. One compositor then draws the frames in ascending order.
 */
#include "io/GIFDecoder.h"

#include "io/GIFFrameCompositor.h"
#include "io/ImageImportError.h"
#include "io/ThumbnailScaling.h"
#include "platform/CancellationError.h"

#include <algorithm>
#include <cmath>

namespace velmora {

int gifThumbnailSide(int frameCount) {
  // Square thumbnails of this side stay within 16,000,000 pixels together: up to 1,736 frames get
  // the full 96, while 4,096 frames get floor(62.5) = 62.
  const double side = std::floor(std::sqrt(16'000'000.0 / std::max(frameCount, 1)));
  return int(std::min(std::max(side, 1.0), 96.0));
}

std::shared_ptr<const GIFSource> decodeGIF(const QByteArray& data, std::int64_t pixelBudget,
                                           std::stop_token stop) {
  if (data.isEmpty() || data.size() > gifMaximumFileBytes)
    throw ImageImportError::tooLarge();
  auto compositor = std::make_shared<GIFFrameCompositor>(data);
  const GIFFileIndex& index = compositor->index();
  if (std::int64_t(index.width) * index.height > pixelBudget)
    throw ImageImportError::tooLarge();

  const int side = gifThumbnailSide(compositor->frameCount());
  std::vector<GIFTimelineFrame> frames;
  frames.reserve(index.frames.size());
  for (int i = 0; i < compositor->frameCount(); ++i) {
    if (stop.stop_requested())
      throw CancellationError();
    // Ascending order lets compose continue from the canvas of frame i - 1 instead of replaying.
    const QImage thumbnail = scaledThumbnail(compositor->compose(i), side);
    frames.push_back({i, PixelImage(thumbnail), gifFrameDuration(index.frames[size_t(i)])});
  }
  // compose leaves its canvas allocated, so a canvas over the retained budget must be freed here.
  compositor->releaseLargeCanvas();

  auto source = std::make_shared<GIFSource>(data, std::move(frames), index.width, index.height);
  // The compositor that made the thumbnails becomes the source's reader, so
  // its keyframes serve the first frame renders.
  source->readerState() = std::move(compositor);
  return source;
}

} // namespace velmora
