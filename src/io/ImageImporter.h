// ImageImporter: the one serial worker that reads picture files off the main thread.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace velmora {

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

} // namespace velmora
