#include "canvas/CompositeSignature.h"

#include "canvas/CanvasDrafts.h"
#include "canvas/CanvasLayerStack.h"
#include "canvas/ExactAdjustments.h"
#include "model/document/CanvasDocument.h"
#include "model/layers/ImageLayer.h"
#include "render/paint/BrushStroke.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace velmora {

namespace {

/// Folders and sources looked through above a layer at most.
constexpr int maximumDepth = 64;

QString number(double value) {
  return QString::number(value, 'g', 17);
}

QString printed(const QJsonObject& object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString transientEntry() {
  return QStringLiteral("transient ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool isFloatFormat(QImage::Format format) {
  return format == QImage::Format_RGBA16FPx4 || format == QImage::Format_RGBA16FPx4_Premultiplied ||
         format == QImage::Format_RGBX16FPx4 || format == QImage::Format_RGBA32FPx4 ||
         format == QImage::Format_RGBA32FPx4_Premultiplied || format == QImage::Format_RGBX32FPx4;
}

struct Printer {
  const CanvasDocument& document;
  const CompositeDisplay& display;
  const CanvasDrafts* drafts;
  QHash<QUuid, ImageLayer> layersByID;

  /// Whether the drafts draw over or in place of the layer's own pixels.
  bool hasDraft(const ImageLayer& layer) const {
    if (!drafts)
      return false;
    if (drafts->stroke && drafts->stroke->layer.id == layer.id)
      return true;
    if (drafts->text && drafts->text->layerID == layer.id)
      return true;
    return drafts->activeLayerID == layer.id &&
           (drafts->shape || (drafts->text && !drafts->text->layerID));
  }

  /// The entries of the layer's own pixels: image, placement, opacity, mask, effects.
  void own(const ImageLayer& layer, QStringList& into) const {
    if (hasDraft(layer)) {
      into.append(transientEntry());
      return;
    }
    const std::optional<ImportedImage> asset = display.imageOf(layer);
    QString image = QStringLiteral("image ");
    image += asset ? QString::number(asset->image.serial()) : QStringLiteral("none");
    if (asset && asset->deep)
      image += QStringLiteral(" deep ") + QString::number(asset->deep->serial());
    image += QLatin1Char(' ') + printed(display.transformOf(layer).toJson());
    image += QLatin1Char(' ') + number(layer.effectiveOpacity(layersByID));
    into.append(image);
    if (layer.mask) {
      const std::optional<LayerTransform> placement = display.maskPlacementOf(layer);
      into.append(QStringLiteral("mask ") + QString::number(layer.mask->asset.image.serial()) +
                  QLatin1Char(' ') + QString::number(layer.mask->asset.thumbnail.serial()) +
                  (layer.mask->isEnabled ? QStringLiteral(" on ") : QStringLiteral(" off ")) +
                  (placement ? printed(placement->toJson()) : QStringLiteral("layer")));
    }
    if (!layer.effects)
      return;
    // The canvas shows a layer's effects as their preview has them.
    if (!display.effectsFromPreviews || !drawsEffectsPreview(layer)) {
      into.append(QStringLiteral("effects ") + printed(layer.effects->toJson()));
      return;
    }
    const auto preview = display.effectsPreviews.constFind(layer.id);
    if (preview == display.effectsPreviews.constEnd()) {
      into.append(QStringLiteral("effects preview none"));
      return;
    }
    into.append(QStringLiteral("effects preview ") + QString::number(preview->image.serial()) +
                QLatin1Char(' ') + number(preview->inset) +
                (preview->placement ? QLatin1Char(' ') + printed(preview->placement->toJson())
                                    : QString()));
  }

  /// The folder masks above the layer.
  void folders(const ImageLayer& layer, QStringList& into) const {
    std::optional<QUuid> parent = layer.parentID;
    QSet<QUuid> seen;
    for (int depth = 0; parent && depth < maximumDepth && !seen.contains(*parent); ++depth) {
      seen.insert(*parent);
      const auto folder = layersByID.constFind(*parent);
      if (folder == layersByID.constEnd())
        break;
      if (folder->mask) {
        const bool painted = drafts && drafts->stroke && drafts->stroke->isMask &&
                             drafts->stroke->layer.id == folder->id;
        if (painted) {
          into.append(transientEntry());
        } else {
          // A folder's mask lies over the folder's displayed placement.
          into.append(QStringLiteral("folder ") + folder->id.toString(QUuid::WithoutBraces) +
                      QLatin1Char(' ') + QString::number(folder->mask->asset.image.serial()) +
                      (folder->mask->isEnabled ? QStringLiteral(" on ") : QStringLiteral(" off ")) +
                      printed(display.transformOf(*folder).toJson()));
        }
      }
      parent = folder->parentID;
    }
  }

  /// The chain of layers whose appearance clips the layer.
  void sources(const ImageLayer& layer, QStringList& into) const {
    std::optional<QUuid> source = layer.maskSourceID;
    QSet<QUuid> seen{layer.id};
    for (int depth = 0; source && depth < maximumDepth && !seen.contains(*source); ++depth) {
      seen.insert(*source);
      const auto found = layersByID.constFind(*source);
      into.append(QStringLiteral("source ") + source->toString(QUuid::WithoutBraces));
      if (found == layersByID.constEnd())
        break;
      own(*found, into);
      source = found->maskSourceID;
    }
  }
};

} // namespace

CompositeSignature CompositeSignature::of(const CanvasDocument& document, double scale,
                                          const CompositeDisplay& display,
                                          const CanvasDrafts* drafts,
                                          const QList<QUuid>& exactLayers) {
  CompositeSignature signature;
  signature.frame = frameEntry(scale, hasFloatingPoint(document), document.width, document.height);
  Printer printer{document, display, drafts, {}};
  printer.layersByID.reserve(document.layers.size());
  for (const ImageLayer& layer : document.layers)
    printer.layersByID.insert(layer.id, layer);
  for (const ImageLayer& layer : document.layersInDrawingOrder()) {
    signature.order.append(layer.id);
    QStringList entries;
    entries.append(QStringLiteral("layer ") + layer.id.toString(QUuid::WithoutBraces) +
                   QLatin1Char(' ') + QString::number(int(display.blendModeOf(layer))));
    printer.sources(layer, entries);
    printer.folders(layer, entries);
    if (layer.adjustment) {
      const bool painted = drafts && drafts->stroke && drafts->stroke->isMask &&
                           drafts->stroke->layer.id == layer.id;
      if (painted)
        entries.append(transientEntry());
      else
        printer.own(layer, entries);
      entries.append(QStringLiteral("adjustment ") + printed(layer.adjustment->toJson()));
      if (isExactAdjustmentKind(layer.adjustment->kind))
        entries.append(exactLayers.contains(layer.id) ? QStringLiteral("exact")
                                                      : QStringLiteral("live"));
    } else {
      printer.own(layer, entries);
    }
    signature.layers.insert(layer.id, std::move(entries));
  }
  // A new text box is drawn over the active layer, or above the whole stack.
  if (drafts && drafts->text && !drafts->text->layerID &&
      !(drafts->activeLayerID && signature.layers.contains(*drafts->activeLayerID))) {
    const QUuid top = QUuid::createUuid();
    signature.order.append(top);
    signature.layers.insert(top, {transientEntry()});
  }
  return signature;
}

QString CompositeSignature::frameEntry(double scale, bool floatingPoint, int width, int height) {
  return QStringLiteral("frame ") + number(scale) + QLatin1Char(' ') +
         (floatingPoint ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(' ') +
         QString::number(width) + QLatin1Char(' ') + QString::number(height);
}

QStringList CompositeSignature::upTo(qsizetype index) const {
  QStringList entries{frame};
  entries += beneath(index + 1);
  return entries;
}

QStringList CompositeSignature::beneath(qsizetype index) const {
  QStringList entries;
  for (qsizetype i = 0; i < std::min(index, order.size()); ++i)
    entries += layers.value(order[i]);
  return entries;
}

bool CompositeSignature::isTransient(const QStringList& entries) {
  return std::any_of(entries.cbegin(), entries.cend(), [](const QString& entry) {
    return entry.startsWith(QLatin1String("transient"));
  });
}

bool CompositeSignature::hasFloatingPoint(const CanvasDocument& document) {
  return std::any_of(document.layers.cbegin(), document.layers.cend(), [](const ImageLayer& layer) {
    return layer.asset && layer.asset->deep && isFloatFormat(layer.asset->deep->format());
  });
}

} // namespace velmora
