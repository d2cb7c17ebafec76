// CanvasDocument: an open picture as one plain value.
#pragma once

#include "model/document/CanvasGuide.h"
#include "model/layers/LayerList.h"
#include "model/selection/DocumentSelection.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

namespace velmora {

/// Every edit builds a new document value; copies are cheap because layers
/// share their pixels and a copy's layers stay shared until one is edited.
/// `layers` is the whole folder tree as one flat array, index 0 at the
/// bottom. Width and height never change for a value: a new canvas size
/// makes a new document. Copies share storage, which equality uses as a
/// shortcut.
struct CanvasDocument {
  QUuid id;
  int width = 0;
  int height = 0;
  double resolution = 72;
  LayerList layers;
  QList<CanvasGuide> guides;
  std::optional<DocumentSelection> selection;

  /// Fields in order, resolution exactly; layers and guides pairwise, a
  /// shared list or layer counting as equal.
  friend bool operator==(const CanvasDocument& a, const CanvasDocument& b);

  /// The layer with this id, or null.
  const ImageLayer* layer(const QUuid& layerID) const;
  /// Position of the layer with this id in `layers`, or -1.
  qsizetype indexOfLayer(const QUuid& layerID) const;

  /// The layers to composite, bottom first: the drawable list of
  /// LayerOrder::resolve. Needs unique layer ids.
  LayerList layersInDrawingOrder() const;
  /// Every layer's effective opacity (ImageLayer::effectiveOpacity), by id.
  QHash<QUuid, double> effectiveOpacities() const;
};

} // namespace velmora
