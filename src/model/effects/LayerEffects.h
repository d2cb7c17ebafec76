// LayerEffects: the stroke, shadow, overlay and glow effects a layer carries.
#pragma once

#include "model/effects/ColorOverlayEffect.h"
#include "model/effects/InnerGlowEffect.h"
#include "model/effects/InnerShadowEffect.h"
#include "model/effects/LayerEffectKind.h"
#include "model/effects/OuterGlowEffect.h"
#include "model/effects/ShadowEffect.h"
#include "model/effects/StrokeEffect.h"
#include "model/tools/PaletteColor.h"
#include "model/transform/LayerTransform.h"

#include <QJsonObject>
#include <QSize>

#include <optional>
#include <vector>

namespace velmora {

/// The effects of one layer, at most one of each kind. A plain value copied
/// with the layer; the empty value (all absent) means the layer has none.
struct LayerEffects {
  std::optional<StrokeEffect> stroke;
  std::optional<ShadowEffect> shadow;
  std::optional<ColorOverlayEffect> colorOverlay;
  std::optional<InnerShadowEffect> innerShadow;
  std::optional<OuterGlowEffect> outerGlow;
  std::optional<InnerGlowEffect> innerGlow;

  /// True when all six effects are absent.
  bool isEmpty() const;
  /// True when the effect of `kind` is present, enabled or not.
  bool contains(LayerEffectKind kind) const;
  /// True when the effect of `kind` is present and not switched off.
  bool isEnabled(LayerEffectKind kind) const;
  /// Stores `flag` explicitly in the effect of `kind`; no change when absent.
  void setEnabled(bool flag, LayerEffectKind kind);
  /// The kinds present, disabled ones included, in LayerEffectKind order.
  std::vector<LayerEffectKind> kinds() const;
  /// A copy without the effects whose `enabled` is false.
  LayerEffects activeOnly() const;
  /// A copy for a document resized by `factor`: every length of a present
  /// effect is multiplied and capped at its maximum; nothing else changes.
  LayerEffects scaled(double factor) const;
  /// True when every present effect is valid, enabled or not.
  bool isValid() const;
  /// The colour of the effect of `kind`; nothing when it is absent.
  std::optional<PaletteColor> color(LayerEffectKind kind) const;
  /// Writes the colour of the effect of `kind`; no change when it is absent.
  void setColor(LayerEffectKind kind, double red, double green, double blue);
  /// Replaces the effect of `kind` (its slot) whole by the one of `source`,
  /// present or absent.
  void replaceSlot(LayerEffectKind kind, const LayerEffects& source);

  /// The stored form: one key per present effect, named after the field.
  QJsonObject toJson() const;
  /// Reads the stored form. Missing or null effect keys give absent effects;
  /// unknown keys are ignored. Throws DecodingError when a present effect
  /// lacks a required key or has one of the wrong JSON type.
  static LayerEffects fromJson(const QJsonObject& object);

  /// Where to draw an effects image of `effectsImageSize` pixels rendered
  /// with `margin` so that its inner rectangle falls exactly on a layer
  /// placed by `transform`: each side grows by the image's side over its
  /// inner side about the same centre; rotation, flips and sampling are kept.
  /// `transform` itself when 2 × margin is not below both sides.
  static LayerTransform paddedPlacement(const LayerTransform& transform, QSize effectsImageSize,
                                        double margin);

  friend bool operator==(const LayerEffects&, const LayerEffects&) = default;
};

} // namespace velmora
