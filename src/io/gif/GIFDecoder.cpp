#include "io/gif/GIFDecoder.h"

#include "io/gif/GIFFrameCompositor.h"
#include "io/import/ImageImportError.h"
#include "io/import/RunningThumbnail.h"
#include "model/document/Thumbnail.h"
#include "model/pixels/BitmapMemory.h"
#include "platform/CancellationError.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace velmora {

int gifThumbnailSide(int frameCount) {
  const double side = std::floor(std::sqrt(16'000'000.0 / std::max(frameCount, 1)));
  return int(std::min(std::max(side, 1.0), double(thumbnailSide)));
}

std::shared_ptr<const GIFSource> decodeGIF(const QByteArray& data, std::int64_t pixelBudget,
                                           std::stop_token stop, QImage* firstPicture) {
  if (data.isEmpty() || data.size() > gifMaximumFileBytes)
    throw ImageImportError::tooLarge();
  auto compositor = std::make_shared<GIFFrameCompositor>(data);
  const GIFFileIndex& index = compositor->index();
  if (std::int64_t(index.width) * index.height > pixelBudget)
    throw ImageImportError::tooLarge();

  const int side = gifThumbnailSide(compositor->frameCount());
  std::vector<GIFTimelineFrame> frames;
  frames.reserve(index.frames.size());
  // A frame's picture differs from the one before only where the compositor
  // changed it (the pixels the previous frame's disposal cleared or put back
  // and the pixels of its own that differ), so only those rows are summed
  // again for the thumbnail.
  std::optional<RunningThumbnail> thumbnail;
  for (int i = 0; i < compositor->frameCount(); ++i) {
    if (stop.stop_requested())
      throw CancellationError();
    const QImage& picture = compositor->compose(i);
    if (!thumbnail)
      thumbnail.emplace(picture, side);
    else
      thumbnail->update(picture, compositor->lastChanges());
    frames.push_back(
        {i, PixelImage(thumbnail->thumbnail()), gifFrameDuration(index.frames[size_t(i)])});
  }
  // The canvas of a file of one frame holds that frame: handed out, not
  // composed again (a large screen's canvas is handed out without a copy).
  if (firstPicture && compositor->frameCount() == 1)
    *firstPicture = compositor->frame(0);
  compositor->releaseLargeCanvas();

  auto source = std::make_shared<GIFSource>(data, std::move(frames), index.width, index.height);
  // The compositor that made the thumbnails becomes the source's reader, so
  // its patches and restart points serve the first frame renders.
  source->readerState() = std::move(compositor);
  return source;
}

/// The picture of file frame `frame`, composed by the source's reader.
static QImage composedFrame(const GIFSource& source, int frame) {
  std::lock_guard lock(source.readerLock());
  std::shared_ptr<void>& state = source.readerState();
  if (!state)
    state = std::make_shared<GIFFrameCompositor>(source.data());
  auto& compositor = *std::static_pointer_cast<GIFFrameCompositor>(state);
  if (frame >= compositor.frameCount())
    throw ImageImportError::unreadable();
  return compositor.frame(frame);
}

/// `frame` drawn into a geometry-sized bitmap: the frame's normalized point
/// (u, v) lands at (width · (a·u + c·v + tx), height · (b·u + d·v + ty)).
static QImage drawThroughGeometry(const QImage& frame, const GIFFrameGeometry& geometry) {
  QImage output =
      makeBitmap(QSize(geometry.width, geometry.height), QImage::Format_RGBA8888_Premultiplied);
  output.fill(Qt::transparent);
  const QTransform transform =
      QTransform::fromScale(1.0 / frame.width(), 1.0 / frame.height()) *
      QTransform(geometry.a, geometry.b, geometry.c, geometry.d, geometry.tx, geometry.ty) *
      QTransform::fromScale(geometry.width, geometry.height);
  const bool interpolates = geometry.sampling != LayerSampling::nearest;
  QPainter painter(&output);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolates);
  painter.setRenderHint(QPainter::Antialiasing, interpolates);
  painter.setTransform(transform);
  painter.drawImage(QPointF(0, 0), frame);
  painter.end();
  return output;
}

ImportedImage renderGIFFrame(const GIFAnimation& animation, int index, const QString& name) {
  const std::optional<int> file = animation.sourceFrameIndex(index);
  if (!animation.source || !file || *file < 0 || *file >= animation.source->frameCount())
    throw ImageImportError::unreadable();
  if (animation.geometry && !animation.geometry->isValid())
    throw ImageImportError::unreadable();
  if (const auto edited = animation.framePixels.find(index); edited != animation.framePixels.end())
    return edited->second;

  QImage image = composedFrame(*animation.source, *file);
  if (animation.geometry)
    image = drawThroughGeometry(image, *animation.geometry);
  return gifFrameAsset(std::move(image), name);
}

ImportedImage gifFrameAsset(QImage image, const QString& name) {
  ImportedImage asset;
  asset.thumbnail = PixelImage(makeThumbnail(image));
  asset.image = PixelImage(std::move(image));
  asset.name = name;
  return asset;
}

} // namespace velmora
