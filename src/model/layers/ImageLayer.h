// ImageLayer: one layer of a document as a plain value.
#pragma once

#include "model/adjustments/LayerAdjustment.h"
#include "model/effects/LayerEffects.h"
#include "model/gif/GIFAnimation.h"
#include "model/layers/LayerBlendMode.h"
#include "model/layers/LayerMask.h"
#include "model/pixels/ImportedImage.h"
#include "model/shapes/LayerShape.h"
#include "model/text/LayerText.h"
#include "model/transform/LayerTransform.h"

#include <QHash>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmora {

/// What a layer is, decided by its fields in this order of precedence.
enum class LayerKind { folder, adjustment, text, shape, pixel };

/// A layer is copied freely: its pixels, mask pixels, rendered shape and text
/// images and GIF source are shared immutable objects. Equality compares those
/// by identity and everything else by value, so it never reads pixels.
struct ImageLayer {
  QUuid id;
  std::optional<ImportedImage> asset;
  LayerTransform transform;
  QString name;
  bool isVisible = true;
  std::optional<QUuid> parentID;
  bool isGroup = false;
  double opacity = 1;
  LayerBlendMode blendMode = LayerBlendMode::normal;
  std::optional<QUuid> maskSourceID;
  std::optional<LayerMask> mask;
  std::optional<GIFAnimation> gifAnimation;
  std::optional<LayerAdjustment> adjustment;
  std::optional<LayerShape> shape;
  std::optional<LayerEffects> effects;
  std::optional<LayerText> text;

  /// folder (isGroup), then adjustment, then text (only while the text image
  /// is still the asset's image), then shape, else pixel.
  LayerKind kind() const;

  /// The two layers' transforms are equal, sampling included; pixel commits
  /// use it to tell whether a layer moved while an edit was being rendered.
  bool hasSameTransform(const ImageLayer& other) const { return transform == other.transform; }
  bool hasTransform(const LayerTransform& placement) const { return transform == placement; }

  /// This layer's opacity times that of each ancestor found in
  /// `layersByID`, at most 64 levels up; a missing ancestor ends the walk.
  double effectiveOpacity(const QHash<QUuid, ImageLayer>& layersByID) const;

  /// The axis-aligned box around the placement rectangle turned by its
  /// rotation (flips play no part); transparent margins count.
  QRectF placementBounds() const;

  friend bool operator==(const ImageLayer& a, const ImageLayer& b);
};

/// A new top-level pixel layer around `asset`, placed with its top-left corner
/// at (x, y) at the image's pixel size, with a fresh id and default fields.
ImageLayer makePixelLayer(const ImportedImage& asset, double x, double y);

/// A new layer without pixels of the given size at the origin, with a fresh id.
ImageLayer makeBlankLayer(const QString& name, double width, double height);

} // namespace velmora
