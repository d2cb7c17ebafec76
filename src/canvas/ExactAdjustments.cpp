/*
 * Renders the picture beneath each adjustment layer of an exact kind at document size and applies
 * the adjustment to the whole of it. request() builds a key for such a layer from the composite's
 * signature and passes a new key to schedule(), whose timer leads through renderExact() to
 * start(). start() hands the work to the pool and takes the result back on this object's thread.
 * latest_ is what the later steps compare with: a timer, a queued job or a finished render whose
 * key is no longer the one there ends without effect. current() gives out the renders whose key
 * still matches.
 */
#include "canvas/ExactAdjustments.h"

#include "canvas/CanvasWorkPool.h"
#include "canvas/CompositeSignature.h"
#include "model/layers/LayerList.h"
#include "platform/PoolFuture.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"

#include <QJsonDocument>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace velmora {

bool isExactAdjustmentKind(AdjustmentKind kind) {
  return kind == AdjustmentKind::lensEffects || kind == AdjustmentKind::reduceNoise;
}

ExactAdjustments::ExactAdjustments(QObject* parent)
    : QObject(parent), applier_([](AdjustmentKind kind) { return adjustmentApplier(kind); }) {}

void ExactAdjustments::setDocumentSource(std::function<std::optional<CanvasDocument>()> source) {
  document_ = std::move(source);
}

void ExactAdjustments::setApplierLookup(ApplierLookup lookup) {
  applier_ = std::move(lookup);
}

void ExactAdjustments::request(const CanvasDocument& document, const CompositeSignature& signature,
                               const CompositeDisplay& display) {
  // Most documents hold no adjustment of an exact kind: nothing to ask for.
  if (std::none_of(document.layers.cbegin(), document.layers.cend(), [](const ImageLayer& layer) {
        return layer.adjustment && isExactAdjustmentKind(layer.adjustment->kind);
      }))
    return;
  const bool floatingPoint = CompositeSignature::hasFloatingPoint(document);
  QHash<QUuid, const ImageLayer*> layersByID;
  for (const ImageLayer& layer : document.layers)
    layersByID.insert(layer.id, &layer);
  for (qsizetype i = 0; i < signature.order.size(); ++i) {
    const ImageLayer* layer = layersByID.value(signature.order[i]);
    if (!layer || !layer->adjustment || !isExactAdjustmentKind(layer->adjustment->kind))
      continue;
    // A layer clipped to another is rendered live, with its group, and so is
    // every layer over floating-point pixels: a render made before no
    // longer shows what lies beneath.
    if (floatingPoint || layer->maskSourceID) {
      drop(layer->id);
      continue;
    }
    QStringList key = signature.beneath(i);
    key.append(QStringLiteral("exact ") + layer->id.toString(QUuid::WithoutBraces) +
               QLatin1Char(' ') +
               QString::fromUtf8(
                   QJsonDocument(layer->adjustment->toJson()).toJson(QJsonDocument::Compact)) +
               QLatin1Char(' ') + QString::number(document.width) + QLatin1Char(' ') +
               QString::number(document.height));
    // Recorded before the transient test: an edit in progress beneath the layer changes the key at
    // once, so current() stops giving out the older render although no new one is scheduled yet.
    latest_.insert(layer->id, key);
    if (CompositeSignature::isTransient(key))
      continue;
    // exact_ holds on to a render after latest_ has moved to another key. When an undo brings the
    // old key back before a newer render has replaced it, the render is current again without
    // work.
    if (const auto found = exact_.constFind(layer->id);
        found != exact_.constEnd() && found->key == key)
      continue;
    // The render of this key is on its way.
    if (const auto running = running_.constFind(layer->id);
        running != running_.constEnd() && *running == key)
      continue;
    schedule(layer->id, {key, *layer->adjustment, display});
  }
}

QHash<QUuid, PixelImage> ExactAdjustments::current() const {
  QHash<QUuid, PixelImage> renders;
  for (auto it = exact_.constBegin(); it != exact_.constEnd(); ++it)
    if (latest_.value(it.key()) == it->key)
      renders.insert(it.key(), it->image);
  return renders;
}

// running_ is left alone: a render in progress cannot be taken back, and its entry keeps a second
// one from starting beside it. When it ends it finds no key in latest_ equal to its own and is not
// kept.
void ExactAdjustments::drop(const QUuid& layerID) {
  latest_.remove(layerID);
  exact_.remove(layerID);
  waiting_.remove(layerID);
  queued_.remove(layerID);
}

// Asking again for the key already waiting does not start the delay over, so repeated redraws
// cannot put a render off. With the default delay, key A asked for at 0 ms and key B at 100 ms,
// A's timer fires at 150 ms, finds B waiting and ends; B goes to start() at 250 ms.
void ExactAdjustments::schedule(const QUuid& layerID, Job job) {
  if (const auto found = waiting_.constFind(layerID);
      found != waiting_.constEnd() && *found == job.key)
    return;
  waiting_.insert(layerID, job.key);
  // Earlier timers are left to find that they are no longer wanted.
  QTimer::singleShot(delay_, this,
                     [this, layerID, job = std::move(job)] { renderExact(layerID, job); });
}

void ExactAdjustments::renderExact(const QUuid& layerID, const Job& job) {
  const auto waiting = waiting_.constFind(layerID);
  if (waiting == waiting_.constEnd() || *waiting != job.key)
    return;
  // Removed before start(), which may give up (no document, too many pixels): an entry left behind
  // would make schedule() turn away the same key from then on.
  waiting_.remove(layerID);
  start(layerID, job);
}

// Reached from the settle timer and from the end of the layer's previous render. Time has passed
// in both cases, so the key is compared with latest_ once more.
void ExactAdjustments::start(const QUuid& layerID, const Job& job) {
  const QStringList& key = job.key;
  const LayerAdjustment& settings = job.settings;
  if (latest_.value(layerID) != key || !document_)
    return;
  if (running_.contains(layerID)) {
    if (running_.value(layerID) != key)
      queued_.insert(layerID, job);
    return;
  }
  std::optional<CanvasDocument> document = document_();
  // The pixel count is taken in 64 bits: 50'000 by 50'000 is 2'500'000'000, more than a 32-bit int
  // holds.
  if (!document || document->width <= 0 || document->height <= 0 ||
      std::int64_t(document->width) * document->height > largestDocument)
    return;
  const LayerList order = document->layersInDrawingOrder();
  qsizetype position = order.size();
  for (qsizetype i = 0; i < order.size(); ++i)
    if (order[i].id == layerID)
      position = i;
  if (std::none_of(document->layers.cbegin(), document->layers.cend(),
                   [&](const ImageLayer& layer) { return layer.id == layerID; }))
    return;
  const AdjustmentApplier apply = applier_ ? applier_(settings.kind) : nullptr;
  if (!apply)
    return;
  // Only the layers beneath stay visible; folders keep theirs, and with it
  // the structure and masks of the layers inside them.
  QSet<QUuid> below;
  // With the order A, B, X, C and X the adjustment layer, A and B stay visible while X and C are
  // hidden. X must be hidden too, because its operation is applied to the flattened pixels
  // afterwards.
  for (qsizetype i = 0; i < position; ++i)
    below.insert(order[i].id);
  for (qsizetype i = 0; i < document->layers.size(); ++i)
    if (const ImageLayer& layer = document->layers[i]; !layer.isGroup && !below.contains(layer.id))
      document->layers.edit(i).isVisible = false;
  running_.insert(layerID, key);
  ++started_;
  auto* watcher = new QFutureWatcher<PixelImage>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, layerID, key] {
    watcher->deleteLater();
    // Cleared before the queued job is started below; otherwise start() would take the layer for
    // busy and put the job back in its slot.
    running_.remove(layerID);
    PixelImage image;
    try {
      image = watcher->result();
    } catch (...) {
      image = PixelImage(); // the live preview stays
    }
    if (!image.isNull() && latest_.value(layerID) == key) {
      prune();
      exact_.insert(layerID, {key, std::move(image)});
      ++kept_;
      emit rendered();
    }
    // The newest key asked for meanwhile goes next.
    if (const std::optional<Job> next =
            queued_.contains(layerID) ? std::optional<Job>(queued_.take(layerID)) : std::nullopt;
        next && !(exact_.contains(layerID) && exact_.value(layerID).key == next->key))
      start(layerID, *next);
  });
  // The work holds its own document, display and settings and uses no member of this object, so
  // the canvas can go on changing its state meanwhile.
  watcher->setFuture(runOnPool(
      canvasWorkPool(), [document = std::move(*document), display = job.display, settings, apply] {
        QImage pixels(document.width, document.height, QImage::Format_RGBA8888_Premultiplied);
        // A QImage is null when its memory cannot be had. The null result is not kept by the
        // handler above, and the live preview stays.
        if (pixels.isNull())
          return PixelImage();
        pixels.fill(Qt::transparent);
        DrawingContext context(pixels);
        if (!renderDocumentComposite(document, context, display))
          return PixelImage();
        AdjustmentFrame frame;
        frame.documentSize = QSizeF(document.width, document.height);
        apply(settings, frame, ResampleLayout::rgba8, pixels.bits(),
              std::size_t(pixels.bytesPerLine()), pixels.width(), pixels.height());
        return PixelImage(std::move(pixels));
      }));
  emit started(layerID);
}

void ExactAdjustments::prune() {
  for (auto it = exact_.begin(); it != exact_.end();)
    it = latest_.contains(it.key()) ? std::next(it) : exact_.erase(it);
}

} // namespace velmora
