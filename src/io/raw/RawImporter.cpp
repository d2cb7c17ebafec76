// The camera-raw service and its serial queue.
#include "io/raw/RawImporter.h"

#include "io/import/ImageImportError.h"
#include "io/import/UniformType.h"
#include "platform/WorkerPools.h"

#include <QFile>
#include <QFileInfo>

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>

namespace velmora {

bool RawImporter::isCameraRaw(const QString& path) {
  // Goes by the text after the name's last dot alone and never opens the file; an extension that
  // maps to no known type gives false.
  const auto type = UniformType::forExtension(QFileInfo(path).suffix());
  const auto rawImage = UniformType::withIdentifier(QString::fromLatin1(UniformType::rawImage));
  return type && rawImage && type->conformsTo(*rawImage);
}

std::optional<RawDevelopSettings> RawImporter::asShotSettings(const QString& path) {
  const auto filter = RawFilter::open(path);
  if (!filter)
    return std::nullopt;
  return filter->asShotSettings();
}

std::optional<QSize> RawImporter::pixelSize(const QString& path) {
  QFile file(path);
  // An empty file is turned away here, so the mapping below covers at least one byte.
  if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
    return std::nullopt;
  uchar* data = file.map(0, file.size());
  if (!data)
    return std::nullopt;
  try {
    auto raw = std::make_unique<LibRaw>();
    // The stream reads straight from the mapping, which stays valid because `file` is declared
    // first and so destroyed last.
    LibRaw_buffer_datastream stream(data, size_t(file.size()));
    std::optional<QSize> size;
    // Opening parses the metadata; the second call then works out the output size, rotation
    // included, without decoding pixels.
    if (raw->open_datastream(&stream) == LIBRAW_SUCCESS &&
        raw->adjust_sizes_info_only() == LIBRAW_SUCCESS) {
      const QSize upright(raw->imgdata.sizes.iwidth, raw->imgdata.sizes.iheight);
      if (!upright.isEmpty())
        size = upright;
    }
    // Resets the decoder while its stream still exists: `stream`, declared after `raw`, is
    // destroyed before it.
    raw->recycle();
    return size;
  } catch (...) {
    return std::nullopt;
  }
}

RawImporter::Queue::Queue() {
  // One thread makes the queue serial, which is what lets `cached_` go without a lock.
  pool_.setMaxThreadCount(1);
  pool_.setExpiryTimeout(-1);
  addWorkerPool(pool_);
}

RawImporter::Queue::~Queue() {
  // Waiting here means no queued work can still touch `cached_` when the members are destroyed.
  removeWorkerPool(pool_);
  pool_.waitForDone();
}

RawImporter::Queue& RawImporter::Queue::shared() {
  static Queue queue;
  return queue;
}

QFuture<QImage> RawImporter::Queue::develop(const QString& path,
                                            const RawDevelopSettings& settings) {
  // Path and settings are captured by value, since the caller's objects may be gone when the work
  // runs.
  return run([path, settings] {
    const auto filter = RawFilter::open(path);
    QImage image = filter ? filter->apply(settings, true) : QImage();
    if (image.isNull())
      throw ImageImportError::unreadable();
    return image;
  });
}

QFuture<QImage> RawImporter::Queue::preview(const QString& path,
                                            const RawDevelopSettings& settings) {
  return run([this, path, settings] {
    if (!cached_ || cached_->path != path || cached_->size != previewSide) {
      // Releases the old filter before opening the next, so two are not held at once, and a failed
      // open leaves the cache empty.
      cached_.reset();
      auto filter = RawFilter::open(path);
      if (!filter)
        return QImage();
      const QSize native = filter->nativeSize();
      const int longer = std::max(native.width(), native.height());
      if (longer > previewSide) {
        // A 6000 × 4000 picture gets 800 / 6000 ≈ 0.133, about 800 × 533; one of 640 × 480 keeps
        // the filter's own scale.
        filter->scaleFactor = double(previewSide) / longer;
        filter->draftModeEnabled = true;
      }
      cached_ = Cached{path, double(previewSide), std::move(filter)};
    }
    // Settings are not part of the cache key; they are applied afresh on each call.
    return cached_->filter->apply(settings, false);
  });
}

QFuture<void> RawImporter::Queue::clearCache() {
  // Queued like the rest, so it cannot release a filter that a preview is using.
  return run([this] { cached_.reset(); });
}

QFuture<std::optional<QString>> RawImporter::Queue::cachedFile() {
  return run([this]() -> std::optional<QString> {
    if (!cached_)
      return std::nullopt;
    return cached_->path;
  });
}

} // namespace velmora
