// RawImporter: the camera-raw service: as-shot values, the pixel-size probe and the serial develop
// queue.
#pragma once

#include "io/raw/RawDevelopSettings.h"
#include "io/raw/RawFilter.h"
#include "platform/PoolFuture.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace velmora {

/// Reading camera-raw files. Every develop runs on the one Queue; the
/// as-shot read and the probe run on the caller's thread with a decoder of
/// their own.
class RawImporter {
public:
  class Queue;

  /// Whether the file name's extension names a camera-raw type.
  static bool isCameraRaw(const QString& path);

  /// The file's as-shot values and support flags (exposure 0, boost 1, the
  /// edited fields equal to their as-shot values); none when the file cannot
  /// be opened as a camera-raw file. Opens and releases a filter of its own.
  static std::optional<RawDevelopSettings> asShotSettings(const QString& path);

  /// Width and height of the developed picture, turned upright, read from
  /// the headers without unpacking any pixel; none when the file cannot be
  /// read as a camera-raw file or records no size.
  static std::optional<QSize> pixelSize(const QString& path);
};

/// The serial worker of all camera-raw decoding: its calls run one at a time,
/// in order, on a thread of its own. It keeps one open filter, of the file
/// the develop dialog previews, so a change of setting does not decode the
/// file again.
class RawImporter::Queue {
public:
  /// The longer side of previews.
  static constexpr int previewSide = 800;

  Queue();
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  /// The instance of the process, made on first use.
  static Queue& shared();

  /// Queues `work`; the future gives its result, or rethrows what it threw.
  template <typename Work> auto run(Work work) -> QFuture<decltype(work())>;

  /// The full-size 16-bit develop of the file with `settings`, with a filter
  /// of its own (the cache is neither read nor written). Fails with
  /// ImageImportError::unreadable when the file cannot be opened or gives no
  /// picture.
  QFuture<QImage> develop(const QString& path, const RawDevelopSettings& settings);

  /// The dialog's 8-bit preview, at most `previewSide` on the longer side in
  /// draft mode. Reuses the cached filter when it is of the same file and
  /// prepared for `previewSide`; otherwise opens one and caches it in place
  /// of any other. A null image when the file cannot be opened or gives none.
  QFuture<QImage> preview(const QString& path, const RawDevelopSettings& settings);

  /// Empties the cache.
  QFuture<void> clearCache();

  /// The file whose filter is cached, if any (read on the queue).
  QFuture<std::optional<QString>> cachedFile();

private:
  struct Cached {
    QString path;
    double size = 0;
    std::unique_ptr<RawFilter> filter;
  };

  /// Read and written only on the queue.
  std::optional<Cached> cached_;
  QThreadPool pool_;
};

template <typename Work> auto RawImporter::Queue::run(Work work) -> QFuture<decltype(work())> {
  return runOnPool(pool_, std::move(work));
}

} // namespace velmora
