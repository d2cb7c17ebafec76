// PSDRecord: one Photoshop layer or group after reading, ready for conversion into layers.
#pragma once

#include "io/psd/PSDLayerKind.h"
#include "io/psd/PSDText.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/shapes/LayerShapeStyle.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace velmora {

/// A plain value filled by the reader's record assembly. Records are listed
/// in file order, bottom layer first; groups enclose the records whose
/// `parentID` is theirs.
struct PSDRecord {
  QUuid id;
  /// The enclosing group record; null at the top level.
  QUuid parentID;
  QString name;
  bool isGroup = false;
  bool isVisible = true;
  /// 0 … 1 as read (layer opacity times fill opacity unless the layer has effects).
  double opacity = 1;
  /// The four-character blend key as stored; a group's "norm" arrives as "pass".
  QString blendKey = QStringLiteral("norm");
  bool clipping = false;
  /// The reader cut the layer's pixels to the canvas.
  bool croppedToCanvas = false;
  /// Placement of `image` in document pixels; the whole canvas for groups.
  QRectF bounds;
  /// Premultiplied RGBA pixels; null for none.
  QImage image;
  /// The user mask, 8-bit grey; null for none.
  QImage mask;
  QRectF maskBounds;
  std::uint8_t maskDefault = 255;
  bool maskEnabled = true;
  bool maskLinked = true;
  std::optional<LayerAdjustment> adjustment;
  PSDLayerKind kind = PSDLayerKind::raster;
  /// A live vector shape.
  std::optional<LayerShapeStyle> shape;
  /// Report lines produced while converting the vector shape.
  QStringList shapeNotes;
  /// Report lines of what the reader dropped, clamped or cut to keep the
  /// layer within the document's budget and the program's limits.
  QStringList notes;
  /// Editable text.
  std::optional<PSDText::Source> text;
  /// Artboard rectangle of a group, in document pixels.
  std::optional<QRectF> artboard;
};

} // namespace velmora
