#include "canvas/ExactAdjustments.h"

#include "canvas/CompositeSignature.h"
#include "model/layers/ImageLayer.h"
#include "platform/PoolFuture.h"
#include "render/DocumentComposite.h"
#include "render/DrawingContext.h"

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

void ExactAdjustments::request(const CanvasDocument& document,
                               const CompositeSignature& signature) {
  if (CompositeSignature::hasFloatingPoint(document))
    return;
  QHash<QUuid, const ImageLayer*> layersByID;
  for (const ImageLayer& layer : document.layers)
    layersByID.insert(layer.id, &layer);
  for (qsizetype i = 0; i < signature.order.size(); ++i) {
    const ImageLayer* layer = layersByID.value(signature.order[i]);
    // A layer clipped to another is rendered live, with its group.
    if (!layer || !layer->adjustment || layer->maskSourceID ||
        !isExactAdjustmentKind(layer->adjustment->kind))
      continue;
    QStringList key = signature.beneath(i);
    key.append(QStringLiteral("exact ") + layer->id.toString(QUuid::WithoutBraces) +
               QLatin1Char(' ') +
               QString::fromUtf8(
                   QJsonDocument(layer->adjustment->toJson()).toJson(QJsonDocument::Compact)) +
               QLatin1Char(' ') + QString::number(document.width) + QLatin1Char(' ') +
               QString::number(document.height));
    latest_.insert(layer->id, key);
    if (CompositeSignature::isTransient(key))
      continue;
    if (const auto found = exact_.constFind(layer->id);
        found != exact_.constEnd() && found->key == key)
      continue;
    schedule(layer->id, key, *layer->adjustment);
  }
}

QHash<QUuid, PixelImage> ExactAdjustments::current() const {
  QHash<QUuid, PixelImage> renders;
  for (auto it = exact_.constBegin(); it != exact_.constEnd(); ++it)
    if (latest_.value(it.key()) == it->key)
      renders.insert(it.key(), it->image);
  return renders;
}

void ExactAdjustments::schedule(const QUuid& layerID, const QStringList& key,
                                const LayerAdjustment& settings) {
  if (const auto found = waiting_.constFind(layerID); found != waiting_.constEnd() && *found == key)
    return;
  waiting_.insert(layerID, key);
  // Earlier timers are left to find that they are no longer wanted.
  QTimer::singleShot(settleDelay, this,
                     [this, layerID, key, settings] { renderExact(layerID, key, settings); });
}

void ExactAdjustments::renderExact(const QUuid& layerID, const QStringList& key,
                                   const LayerAdjustment& settings) {
  const auto waiting = waiting_.constFind(layerID);
  if (waiting == waiting_.constEnd() || *waiting != key)
    return;
  waiting_.remove(layerID);
  if (latest_.value(layerID) != key || !document_)
    return;
  std::optional<CanvasDocument> document = document_();
  if (!document || document->width <= 0 || document->height <= 0 ||
      std::int64_t(document->width) * document->height > largestDocument)
    return;
  const QList<ImageLayer> order = document->layersInDrawingOrder();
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
  for (qsizetype i = 0; i < position; ++i)
    below.insert(order[i].id);
  for (ImageLayer& layer : document->layers)
    if (!layer.isGroup && !below.contains(layer.id))
      layer.isVisible = false;
  ++started_;
  auto* watcher = new QFutureWatcher<PixelImage>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, layerID, key] {
    watcher->deleteLater();
    PixelImage image;
    try {
      image = watcher->result();
    } catch (...) {
      return; // the live preview stays
    }
    if (image.isNull() || latest_.value(layerID) != key)
      return;
    prune();
    exact_.insert(layerID, {key, std::move(image)});
    ++kept_;
    emit rendered();
  });
  watcher->setFuture(
      runOnPool(*QThreadPool::globalInstance(), [document = std::move(*document), settings, apply] {
        QImage pixels(document.width, document.height, QImage::Format_RGBA8888_Premultiplied);
        if (pixels.isNull())
          return PixelImage();
        pixels.fill(Qt::transparent);
        DrawingContext context(pixels);
        renderDocumentComposite(document, context);
        AdjustmentFrame frame;
        frame.documentSize = QSizeF(document.width, document.height);
        apply(settings, frame, ResampleLayout::rgba8, pixels.bits(),
              std::size_t(pixels.bytesPerLine()), pixels.width(), pixels.height());
        return PixelImage(std::move(pixels));
      }));
}

void ExactAdjustments::prune() {
  for (auto it = exact_.begin(); it != exact_.end();)
    it = latest_.contains(it.key()) ? std::next(it) : exact_.erase(it);
}

} // namespace velmora
