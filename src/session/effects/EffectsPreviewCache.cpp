/*
 * Renders reduced previews of layers with effects on one background worker and keeps the results
 * per layer. A request is first compared with the layer's current entry and its recent renders; a
 * new one becomes the entry, waits out a debounce timer, renders on the worker and returns through
 * the application's event queue to `finish`, which drops stale results. Meanwhile the caller gets
 * an older result or a stored seed to show. The worker touches only its request, never the maps,
 * and learns through the request's locked flag that it was cancelled. `prune` drops layers without
 * shown effects and sets the size limit of later requests.
 */
#include "session/effects/EffectsPreviewCache.h"

#include "kernels/resample/Resampler.h"
#include "model/effects/LayerEffectsRenderer.h"
#include "model/export/ExportError.h"
#include "model/layers/LayerList.h"
#include "model/pixels/ImageResampling.h"
#include "platform/WorkerPools.h"
#include "render/composite/DownsampleCache.h"

#include <QCoreApplication>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// Finished renders kept for each layer, so going back to one of the last few settings needs no new
// render.
constexpr int recentLimit = 3;

// Both counters are shared by all caches of the process; this one is raised on the worker and read
// from elsewhere, hence atomic.
std::atomic<int> finishedRenders{0};
std::atomic<int> waitingDebounces{0};

/// The one serial worker every session's previews render on, made on first
/// use and kept for the process.
QThreadPool& previewQueue() {
  // The pool is never deleted, so no destruction at process exit has to wait for a render. Its
  // single thread runs the previews one after another.
  static QThreadPool* const pool = [] {
    auto* made = new QThreadPool();
    made->setMaxThreadCount(1);
    made->setObjectName(QStringLiteral("velmora.effects-preview"));
    addWorkerPool(*made);
    return made;
  }();
  return *pool;
}

/// How far the outside effects reach beyond the layer's pixels.
double outsideReach(const LayerEffects& e) {
  // The effects overlap around the layer, so the widest one counts, not the sum. An outside stroke
  // of 4, a shadow with distance 20 and blur 10, and an outer glow of size 15 reach 4, 50 and 45
  // pixels: the result is 50. Inside strokes and inner effects add nothing.
  double m = 0;
  if (e.stroke && !e.stroke->inside)
    m = std::max(0.0, e.stroke->size);
  if (e.shadow)
    m = std::max(m, e.shadow->distance + 3 * e.shadow->blur);
  if (e.outerGlow)
    m = std::max(m, 3 * e.outerGlow->size);
  return m;
}

/// The copy of `image` a preview of `size` is resampled from: from a
/// scale below one half, the halved copy of the image the shared downsample
/// cache keeps, so that renders of the same pixels with other effects read a
/// copy near the preview's size; in `format`.
DownsampleCache::Reduced reductionSource(const PixelImage& image, QSize size,
                                         QImage::Format format) {
  // The smaller ratio of the two sides decides; the lower bound of 1 avoids dividing by zero for
  // an empty image.
  const double scale = std::min(double(size.width()) / std::max(image.width(), 1),
                                double(size.height()) / std::max(image.height(), 1));
  DownsampleCache::Reduced start = DownsampleCache::shared().image(image, scale);
  // Without a copy from the cache the image itself is the source, at level 0, meaning not halved.
  if (start.image.isNull())
    start = {image, 0};
  if (start.image.format() != format)
    start.image = PixelImage(start.image.image().convertToFormat(format));
  if (start.image.isNull())
    throw ExportError::render();
  return start;
}

/// `image` resampled to `size` in `format`, from its reductionSource.
QImage reduced(const PixelImage& image, QSize size, QImage::Format format) {
  QImage out = resampleImage(reductionSource(image, size, format).image.image(), size);
  if (out.isNull())
    throw ExportError::render();
  return out;
}

} // namespace

bool EffectsPreviewCache::Request::matches(const Request& newer) const {
  if (!(image == newer.image))
    return false;
  // `maskSource` is null for a missing or disabled mask, so these two compare as equal. The `mask`
  // actually rendered is not compared; its source, placement and transform stand for it.
  if (!maskSource.isNull() || !newer.maskSource.isNull()) {
    if (maskSource.isNull() || newer.maskSource.isNull() || !(maskSource == newer.maskSource))
      return false;
    // The layer's transform matters only for a separately placed mask, which shifts against the
    // pixels when the layer moves. Without one, moving the layer keeps its preview valid.
    const bool bothAbsent = !placement && !newer.placement;
    const bool samePlaced = placement && newer.placement && *placement == *newer.placement &&
                            transform == newer.transform;
    if (!bothAbsent && !samePlaced)
      return false;
  }
  return effects == newer.effects && sideLimit == newer.sideLimit;
}

void EffectsPreviewCache::Request::cancel() {
  // The flag is set by the cache's caller while the worker may be reading it.
  const std::lock_guard guard(lock_);
  cancelled_ = true;
}

bool EffectsPreviewCache::Request::isCancelled() const {
  const std::lock_guard guard(lock_);
  return cancelled_;
}

// `self_` is a token of life: timers and renders hold it weakly and find it expired once the cache
// is gone.
EffectsPreviewCache::EffectsPreviewCache() : self_(std::make_shared<EffectsPreviewCache*>(this)) {}

EffectsPreviewCache::~EffectsPreviewCache() {
  for (const Entry& entry : std::as_const(entries_))
    entry.request->cancel();
}

void EffectsPreviewCache::dropEntry(const QUuid& layerID) {
  const auto found = entries_.constFind(layerID);
  if (found == entries_.constEnd())
    return;
  found->request->cancel();
  entries_.erase(found);
}

std::optional<EffectsPreviewCache::Result>
EffectsPreviewCache::request(const ImageLayer& layer, const PixelImage& mask,
                             const std::optional<LayerTransform>& maskPlacement,
                             const LayerTransform& transform, std::function<void()> completion) {
  const bool usable = layer.asset && !layer.asset->image.isNull() && layer.effects &&
                      !layer.effects->activeOnly().isEmpty() && layer.effects->isValid();
  // Hidden effects do not count as usable. Dropping the entry cancels its render, while recent
  // renders and seeds stay until `prune`.
  if (!usable) {
    dropEntry(layer.id);
    return std::nullopt;
  }
  auto made = std::make_shared<Request>();
  made->id = QUuid::createUuid();
  made->image = layer.asset->image;
  made->mask = mask;
  if (layer.mask && layer.mask->isEnabled)
    made->maskSource = layer.mask->asset.image;
  made->placement = maskPlacement;
  made->transform = transform;
  made->effects = layer.effects->activeOnly();
  made->sideLimit = sideLimit_;

  std::optional<Entry> old;
  if (const auto found = entries_.constFind(layer.id); found != entries_.constEnd()) {
    // The same request is pending or done, so no second timer starts. The answer may still be a
    // placeholder, or empty after a failed render, which is not retried until the request changes.
    if (found->request->matches(*made))
      return found->result;
    old = *found;
    old->request->cancel();
  }
  if (const auto list = recent_.constFind(layer.id); list != recent_.constEnd()) {
    // Newest first. Changing an opacity from 50 to 60 and back finds the render for 50 here and
    // returns it directly, without a timer or a call of `completion`.
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
      if (!it->request->matches(*made))
        continue;
      if (!it->result)
        break;
      entries_.insert(layer.id, *it);
      seeds_.remove(layer.id);
      return it->result;
    }
  }
  // Until the render is done, the last result for the same pixels is shown even though its effects
  // differ. It may itself be a placeholder, which carries one picture through a quick run of
  // changes. With other pixels only a seed will do.
  std::optional<Result> placeholder;
  if (old && old->request->image == made->image && old->result)
    placeholder = old->result;
  else if (const auto seed = seeds_.constFind(layer.id); seed != seeds_.constEnd())
    placeholder = *seed;
  // Stored before scheduling, because `finish` accepts a result only while the entry holds that
  // request.
  entries_.insert(layer.id, {made, placeholder});
  schedule(layer.id, std::move(made), std::move(completion));
  return placeholder;
}

void EffectsPreviewCache::schedule(const QUuid& layerID, std::shared_ptr<Request> request,
                                   std::function<void()> completion) {
  const std::weak_ptr<EffectsPreviewCache*> cache = self_;
  ++waitingDebounces;
  // Each request has its own timer. In a quick run of changes every newer request cancels the one
  // before, so the older timers end without rendering.
  QTimer::singleShot(debounceMilliseconds, [cache, layerID, request, completion] {
    --waitingDebounces;
    if (request->isCancelled() || cache.expired())
      return;
    previewQueue().start([cache, layerID, request, completion] {
      // Checked again, as the request may have been replaced while it waited behind another
      // render.
      if (request->isCancelled())
        return;
      std::optional<Result> result;
      try {
        result = renderPreview(*request);
      } catch (const std::exception&) {
        // A failure is delivered as an empty result, so the placeholder does not stay as if it
        // were the finished preview.
        result.reset();
      }
      ++finishedRenders;
      if (request->isCancelled())
        return;
      QCoreApplication* app = QCoreApplication::instance();
      if (app == nullptr)
        return;
      // Queued to the application's thread, so the worker never touches the maps; whether the
      // cache still lives is decided there, just before use.
      QMetaObject::invokeMethod(
          app,
          [cache, layerID, request, result, completion] {
            if (const auto alive = cache.lock())
              (*alive)->finish(layerID, request, result, completion);
          },
          Qt::QueuedConnection);
    });
  });
}

void EffectsPreviewCache::finish(const QUuid& layerID, const std::shared_ptr<Request>& request,
                                 std::optional<Result> result,
                                 const std::function<void()>& completion) {
  const auto found = entries_.find(layerID);
  // A newer request replaced this one: its result is stale.
  if (found == entries_.end() || found->request->id != request->id)
    return;
  found->result = result;
  if (result) {
    seeds_.remove(layerID);
    std::deque<Entry>& list = recent_[layerID];
    // An equal render is replaced, not repeated, so duplicates do not push out other settings.
    std::erase_if(list, [&](const Entry& e) { return e.request->matches(*request); });
    list.push_back({request, result});
    while (list.size() > std::size_t(recentLimit))
      list.pop_front();
  }
  // Called last, once the result can be read, and also after a failure. It may make new requests,
  // so `found` must not be used after it.
  if (completion)
    completion();
}

std::optional<EffectsPreviewCache::Result>
EffectsPreviewCache::cachedResult(const QUuid& layerID) const {
  if (const auto found = entries_.constFind(layerID); found != entries_.constEnd() && found->result)
    return found->result;
  if (const auto seed = seeds_.constFind(layerID); seed != seeds_.constEnd())
    return *seed;
  return std::nullopt;
}

void EffectsPreviewCache::storeResult(Result result, const QUuid& layerID) {
  // Cancels a pending render, whose `finish` would otherwise remove the seed, and drops the
  // entry's result, which `cachedResult` would prefer to it.
  dropEntry(layerID);
  seeds_.insert(layerID, std::move(result));
}

void EffectsPreviewCache::storeResult(const PixelImage& image, const LayerTransform& placement,
                                      const QUuid& layerID) {
  storeResult(Result{image, 0, placement}, layerID);
}

void EffectsPreviewCache::prune(const LayerList& layers) {
  QSet<QUuid> withEffects;
  for (const ImageLayer& layer : layers)
    if (layer.effects && !layer.effects->activeOnly().isEmpty())
      withEffects.insert(layer.id);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (withEffects.contains(it.key())) {
      ++it;
      continue;
    }
    it->request->cancel();
    it = entries_.erase(it);
  }
  seeds_.removeIf([&](const auto& seed) { return !withEffects.contains(seed.key()); });
  recent_.removeIf([&](const auto& list) { return !withEffects.contains(list.key()); });
  // The pixel budget is split evenly: before clamping, four layers get half the side length of a
  // single one. The limit is part of `Request::matches`, so a changed one makes the next request
  // render anew.
  const double n = std::max<qsizetype>(withEffects.size(), 1);
  const int side = int(std::sqrt(pixelBudget / n));
  sideLimit_ = std::clamp(side, minimumSideLimit, maximumSideLimit);
}

std::optional<EffectsPreviewCache::Result>
EffectsPreviewCache::renderNow(const PixelImage& image, const PixelImage& mask,
                               const LayerEffects& effects) const {
  // Renders on the calling thread and stores nothing; the mask source stays unset because this
  // request is never matched.
  Request request;
  request.image = image;
  request.mask = mask;
  request.effects = effects.activeOnly();
  request.sideLimit = sideLimit_;
  try {
    return renderPreview(request);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

double EffectsPreviewCache::previewScale(QSize imageSize, const LayerEffects& effects,
                                         int sideLimit) {
  const double m = outsideReach(effects);
  const double longest = std::max(imageSize.width(), imageSize.height());
  // The reach is added on both sides of the longer edge. For 3000 x 2000 pixels, a reach of 10 and
  // a limit of 1,536 this gives 1528 / 3024, about 0.505; a small image is capped at 1 and never
  // enlarged. A limit of 8 or less gives no positive scale, which `renderPreview` rejects.
  return std::min(1.0, (sideLimit - 8) / (longest + 2 * (std::ceil(m) + 2)));
}

QSize EffectsPreviewCache::reducedSize(QSize imageSize, double scale) {
  // A thin image keeps at least one pixel: 3000 x 2 at 0.1 becomes 300 x 1.
  return {std::max(1, int(std::round(scale * imageSize.width()))),
          std::max(1, int(std::round(scale * imageSize.height())))};
}

QImage EffectsPreviewCache::reducedImage(const PixelImage& image, QSize size,
                                         QImage::Format format) {
  return reduced(image, size, format);
}

std::optional<std::pair<int, int>>
EffectsPreviewCache::reduceRows(const PixelImage& image, QImage& target, int firstRow, int endRow) {
  if (image.isNull() || target.isNull() || endRow <= firstRow)
    return std::nullopt;
  const QImage::Format format = target.format();
  if (format != QImage::Format_RGBA8888_Premultiplied && format != QImage::Format_Grayscale8)
    return std::nullopt;
  const DownsampleCache::Reduced start = reductionSource(image, target.size(), format);
  const QImage& source = start.image.image();
  // The rows of the halved copy the change reaches: each halving reaches 8
  // pixels to either side of the last, 16 at most in all.
  const int levelFirst = std::max((firstRow >> start.level) - 16, 0);
  // At level 1, changed rows 100 up to 110 give 34 up to 71 in a copy tall enough. The last
  // changed row is 109, hence `endRow - 1` before the shift.
  const int levelEnd = std::min(((endRow - 1) >> start.level) + 17, source.height());
  // And the target rows whose taps reach those: 3 target rows to either side
  // when reducing (the kernel widened by the reduction), 3 source rows
  // when enlarging; one more for the rounding of the map.
  const double rowScale = double(target.height()) / source.height();
  // Continuing with a row scale of 0.6, rows 34 up to 71 lead to target rows 16 up to 47. Rows
  // outside are not written, so `target` must already hold an earlier reduction of the image.
  const int first =
      std::max(int(std::floor(levelFirst * rowScale - 3 * std::max(rowScale, 1.0))) - 1, 0);
  const int end = std::min(int(std::ceil(levelEnd * rowScale + 3 * std::max(rowScale, 1.0))) + 1,
                           target.height());
  if (end <= first)
    return std::nullopt;
  // At equal size the rows map one to one and are copied without resampling.
  if (source.size() == target.size()) {
    for (int y = first; y < end; ++y)
      std::memcpy(target.scanLine(y), source.constScanLine(y), std::size_t(target.bytesPerLine()));
    return std::pair{first, end};
  }
  try {
    resampleRows(
        resampleLayoutOf(format),
        {source.constBits(), source.width(), source.height(), std::size_t(source.bytesPerLine())},
        {target.bits(), target.width(), target.height(), std::size_t(target.bytesPerLine())}, first,
        end);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return std::pair{first, end};
}

EffectsPreviewCache::Result EffectsPreviewCache::renderPreview(const Request& request) {
  if (request.image.isNull())
    throw ExportError::render();
  const QImage& source = request.image.image();
  const double s = previewScale(source.size(), request.effects, request.sideLimit);
  // Written as a negation so that a scale that is not a number is rejected too.
  if (!(s > 0))
    throw ExportError::render();
  QImage image = source;
  QImage mask = request.mask.isNull() ? QImage() : request.mask.image();
  LayerEffects effects = request.effects;
  // At exactly 1 the original pixels and effects are used as they are. Below it, image and mask
  // are reduced to the same size so that they still cover each other.
  if (s != 1) {
    const QSize size = reducedSize(source.size(), s);
    image = reduced(request.image, size, QImage::Format_RGBA8888_Premultiplied);
    if (!mask.isNull())
      mask = reduced(request.mask, size, QImage::Format_Grayscale8);
    // Every length shrinks with the pixels, so the preview shows the same
    // picture as the full-size render.
    effects = effects.scaled(s);
  }
  const LayerEffectsRender rendered = LayerEffectsRenderer::render(image, mask, effects);
  // The margin is in pixels of the preview, not of the layer; the absent placement sets a render
  // apart from a stored result that brings its own.
  return {rendered.image, rendered.margin, std::nullopt};
}

int EffectsPreviewCache::renderCount() {
  // Failed renders count too, as do those cancelled while they ran.
  return finishedRenders.load();
}

int EffectsPreviewCache::pendingDebounceCount() {
  return waitingDebounces.load();
}

void EffectsPreviewCache::waitForWorker() {
  // Waits for renders already queued or running, not for debounce timers or for results still on
  // their way to `finish`.
  previewQueue().waitForDone();
}

} // namespace velmora
