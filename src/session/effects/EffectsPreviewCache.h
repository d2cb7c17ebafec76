// EffectsPreviewCache: the layer-effect previews one session shows, rendered
// in the background, debounced, reused and pruned.
#pragma once

#include "model/effects/LayerEffects.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QUuid>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velmora {

struct ImageLayer;
class LayerList;

/// The previews of a session's effect layers: each layer's pixels with its
/// effects rendered around and over them, no larger than `sideLimit` pixels
/// a side. The canvas asks for a layer's preview on every redraw and is
/// answered at once with the best image at hand; when nothing matches, a
/// render is scheduled 0.06 s later on one serial worker shared by every
/// session, and its result is stored on the main thread (a newer request
/// for the layer makes it stale: it is recognised by its request's id and
/// dropped) before the requester's completion runs. Seeds are exact images
/// from elsewhere (a finished live stroke, a distorted preview), shown until
/// a matching render replaces them. Main thread only, but for the render.
class EffectsPreviewCache {
public:
  /// The largest and smallest side a preview is rendered at.
  static constexpr int maximumSideLimit = 1536;
  static constexpr int minimumSideLimit = 32;
  /// The pixels all previews of a document may cover together.
  static constexpr double pixelBudget = 16'777'216;
  /// How long a render waits for a newer request to replace it.
  static constexpr int debounceMilliseconds = 60;

  /// A preview: the image, its margin around the layer's content on every
  /// side (pixels of `image`), and where it is drawn; rendered previews
  /// leave `placement` absent (the layer's placement grown by the inset).
  struct Result {
    PixelImage image;
    double inset = 0;
    std::optional<LayerTransform> placement;
  };

  /// What one render is asked for. Immutable once made but for
  /// `cancelled`, which the main thread sets and the worker reads, both
  /// under `lock`.
  struct Request {
    QUuid id;
    PixelImage image;
    /// The layer's grey mask in its pixel grid, for rendering; never compared.
    PixelImage mask;
    /// The layer's own mask picture while its mask is on; compared.
    PixelImage maskSource;
    std::optional<LayerTransform> placement;
    LayerTransform transform;
    LayerEffects effects;
    int sideLimit = maximumSideLimit;

    /// Whether this (earlier) request's result serves `newer`.
    bool matches(const Request& newer) const;
    void cancel();
    bool isCancelled() const;

  private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
  };

  /// The current request of a layer and the result shown for it (the
  /// placeholder while its render is pending).
  struct Entry {
    std::shared_ptr<Request> request;
    std::optional<Result> result;
  };

  EffectsPreviewCache();
  ~EffectsPreviewCache();
  EffectsPreviewCache(const EffectsPreviewCache&) = delete;
  EffectsPreviewCache& operator=(const EffectsPreviewCache&) = delete;

  int sideLimit() const { return sideLimit_; }

  /// The preview to draw now for `layer`, whose grey `mask` (in its pixel
  /// grid, may be null) lies at `maskPlacement`, placed at `transform`.
  /// Schedules a render when nothing finished or pending matches;
  /// `completion` runs on the main thread once that render is stored.
  std::optional<Result> request(const ImageLayer& layer, const PixelImage& mask,
                                const std::optional<LayerTransform>& maskPlacement,
                                const LayerTransform& transform, std::function<void()> completion);
  /// The layer's shown result, else its seed, else nothing. Schedules nothing.
  std::optional<Result> cachedResult(const QUuid& layerID) const;
  /// Makes `result` the layer's seed, dropping its entry and cancelling its
  /// pending render.
  void storeResult(Result result, const QUuid& layerID);
  /// The seed of an exact `image` drawn at `placement`.
  void storeResult(const PixelImage& image, const LayerTransform& placement, const QUuid& layerID);
  /// Forgets the layers of `layers` without active effects and those no
  /// longer there, and sets the side limit to clamp(√(16,777,216 ÷ n), 32,
  /// 1536) for the n layers with active effects (at least 1).
  void prune(const LayerList& layers);
  /// A preview rendered now at the current side limit; nothing when the
  /// render fails. Nothing is stored.
  std::optional<Result> renderNow(const PixelImage& image, const PixelImage& mask,
                                  const LayerEffects& effects) const;

  /// Renders `request` reduced to its side limit. Throws ExportError::render.
  static Result renderPreview(const Request& request);

  /// The scale a preview of an image of `imageSize` with `effects` is
  /// rendered at under `sideLimit`: at most 1, the image and the effects'
  /// reach beyond it at most the side limit less 8; not above 0 when no
  /// preview can be had.
  static double previewScale(QSize imageSize, const LayerEffects& effects, int sideLimit);
  /// The size of an image of `imageSize` in a preview at `scale`.
  static QSize reducedSize(QSize imageSize, double scale);
  /// `image` reduced to `size` in `format` (premultiplied RGBA8 or grey) as
  /// a preview reduces it: resampled from the shared downsample cache's
  /// halved copy nearest above the preview's scale. Throws
  /// ExportError::render.
  static QImage reducedImage(const PixelImage& image, QSize size, QImage::Format format);
  /// Brings `target`, the reducedImage of an image that differs from `image`
  /// only in its rows `firstRow` … `endRow − 1`, up to date with `image`:
  /// writes the target rows those rows reach, each as reducedImage of
  /// `image` would hold it, and returns them (first, end). Nothing when the
  /// rows cannot be written.
  static std::optional<std::pair<int, int>> reduceRows(const PixelImage& image, QImage& target,
                                                       int firstRow, int endRow);

  /// Renders finished since the process started (for tests and benchmarks).
  static int renderCount();
  /// Debounce timers started and not yet run, of every cache (tests).
  static int pendingDebounceCount();
  /// Waits until the worker has no render queued or running (tests).
  static void waitForWorker();

private:
  void schedule(const QUuid& layerID, std::shared_ptr<Request> request,
                std::function<void()> completion);
  void finish(const QUuid& layerID, const std::shared_ptr<Request>& request,
              std::optional<Result> result, const std::function<void()>& completion);
  void dropEntry(const QUuid& layerID);

  int sideLimit_ = maximumSideLimit;
  QHash<QUuid, Entry> entries_;
  QHash<QUuid, std::deque<Entry>> recent_;
  QHash<QUuid, Result> seeds_;
  /// Held by pending work as a weak pointer: gone with the cache.
  std::shared_ptr<EffectsPreviewCache*> self_;
};

} // namespace velmora
