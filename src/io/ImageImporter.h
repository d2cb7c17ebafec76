// ImageImporter: the one serial worker that reads picture files off the main thread.
#pragma once

#include "model/ImportedImage.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>

#include "platform/CancellationError.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace velmora {

/// A series of requests of which only the latest matters, such as the frame
/// loads of one timeline: work queued through a lane is skipped, unstarted,
/// once later work was queued through the same lane or the lane was
/// superseded. Shared between the caller and the queued work.
class ImageImporterLane {
public:
  /// A new ticket; every ticket handed out before it becomes stale.
  std::uint64_t next() { return ++latest_; }
  /// Makes every ticket handed out so far stale.
  void supersede() { ++latest_; }
  bool isLatest(std::uint64_t ticket) const { return latest_.load() == ticket; }

private:
  std::atomic<std::uint64_t> latest_{0};
};

/// Runs its work one call at a time, in the order given, on a thread of its
/// own, so file reading and frame decoding never block the main thread and
/// never run two at once. The frame loader and the import share the one
/// instance.
class ImageImporter {
public:
  ImageImporter();
  ~ImageImporter();
  ImageImporter(const ImageImporter&) = delete;
  ImageImporter& operator=(const ImageImporter&) = delete;

  /// The instance of the process, made on first use.
  static ImageImporter& shared();

  /// Queues `work`; the future gives its result, or the exception it threw
  /// (rethrown by QFuture::result()).
  template <typename Work> auto run(Work work) -> QFuture<decltype(work())>;

  /// Queues `work` and hands its finished future to `done` on the thread of
  /// `context`, always on a later turn of that thread's event loop (never
  /// inside this call), and not at all once `context` is destroyed.
  template <typename Work, typename Done> void run(Work work, QObject* context, Done done);

  /// The still picture in the file at `path` as an asset named after the
  /// file (its name without the last extension). Runs on the calling thread;
  /// the import queues it with `run`. In order, the first failing step ends
  /// the call:
  /// 1. the file cannot be opened or is empty: ImageImportError::unreadable;
  /// 2. its content matches no known signature: unreadable;
  /// 3. its type is none of JPEG, PNG, GIF, HEIC, HEIF, TIFF, WebP, OpenEXR,
  ///    Radiance HDR (and Photoshop when `allowsPhotoshop`): unsupported;
  /// 4. no image, or no size of at least 1 × 1 in image 0's headers: unreadable;
  /// 5. a stored side above 30,000 or width × height above `pixelBudget`
  ///    (which may be zero or negative): tooLarge, before any pixel is decoded;
  /// 6. image 0 cannot be decoded: unreadable (ExportError::render when no
  ///    bitmap can be had).
  /// The picture is then turned upright by its EXIF orientation. 8-bit
  /// content gives an 8-bit asset with a thumbnail scaled by
  /// min(96 / longer side, 1), sides rounded up; 16-bit content a 16-bit
  /// deep image and floating-point content a half-float or 16-bit one
  /// (ImportedImage::fromDeepImage, whose ExportError passes on).
  ImportedImage decodeImage(const QString& path, bool allowsPhotoshop,
                            std::int64_t pixelBudget) const;

  /// The files directly inside `folder` (not in subfolders, not hidden) whose
  /// extension names an importable type: the still-image types, Photoshop,
  /// camera raw, SVG and PDF. Their content is not read here. Sorted by file
  /// name as a file browser sorts (case-insensitive, digit runs by value),
  /// ties in listing order. A folder that cannot be read gives an empty list.
  static QStringList importableFiles(const QString& folder);

  /// As `run` with `done`, but the work is queued through `lane`: when its
  /// turn comes and later work has been queued through the lane meanwhile
  /// (or the lane was superseded), it is skipped and its future holds a
  /// CancellationError, so a stale request never delays the ones behind it.
  template <typename Work, typename Done>
  void runLatest(const std::shared_ptr<ImageImporterLane>& lane, Work work, QObject* context,
                 Done done);

private:
  QThreadPool pool_;
};

template <typename Work> auto ImageImporter::run(Work work) -> QFuture<decltype(work())> {
  using Result = decltype(work());
  auto promise = std::make_shared<QPromise<Result>>();
  QFuture<Result> future = promise->future();
  promise->start();
  pool_.start([promise, work = std::move(work)]() mutable {
    try {
      if constexpr (std::is_void_v<Result>)
        work();
      else
        promise->addResult(work());
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

template <typename Work, typename Done>
void ImageImporter::run(Work work, QObject* context, Done done) {
  using Result = decltype(work());
  run(std::move(work)).then(context, [context, done = std::move(done)](QFuture<Result> finished) {
    // A future that finished before `then` was reached runs this at once;
    // posting keeps the hand-over asynchronous either way.
    QMetaObject::invokeMethod(
        context, [done, finished] { done(finished); }, Qt::QueuedConnection);
  });
}

template <typename Work, typename Done>
void ImageImporter::runLatest(const std::shared_ptr<ImageImporterLane>& lane, Work work,
                              QObject* context, Done done) {
  const std::uint64_t ticket = lane->next();
  run(
      [lane, ticket, work = std::move(work)]() mutable {
        if (!lane->isLatest(ticket))
          throw CancellationError();
        return work();
      },
      context, std::move(done));
}

} // namespace velmora
