/*
 * Converts a layer's set of effects to and from JSON and implements the queries and edits on it.
 * Writing runs from toJson through writeEffect to the encode overload for the effect's type;
 * reading runs from fromJson through readEffect to the matching decode specialisation. Several
 * operations go through forEachEffect, which hands each slot to a generic lambda together with its
 * kind. A new kind needs a slot there, in toJson and fromJson, and in the functions that name the
 * fields directly: isEmpty, scaled and replaceSlot.
 */
#include "model/effects/LayerEffects.h"

#include "platform/JsonCoding.h"

#include <algorithm>

namespace velmora {

// The stored form.

namespace {

// These strings are the stored format. The writers and readers share them, so renaming one would
// make effects already stored under the old name fail to decode when the field is required.
constexpr QLatin1StringView enabledKey("enabled");
constexpr QLatin1StringView sizeKey("size");
constexpr QLatin1StringView angleKey("angle");
constexpr QLatin1StringView distanceKey("distance");
constexpr QLatin1StringView blurKey("blur");
constexpr QLatin1StringView redKey("red");
constexpr QLatin1StringView greenKey("green");
constexpr QLatin1StringView blueKey("blue");
constexpr QLatin1StringView opacityKey("opacity");
constexpr QLatin1StringView insideKey("inside");

// Renaming one of these effect keys fails silently instead: the old key is ignored as unknown and
// the effect reads as absent.
constexpr QLatin1StringView strokeKey("stroke");
constexpr QLatin1StringView shadowKey("shadow");
constexpr QLatin1StringView colorOverlayKey("colorOverlay");
constexpr QLatin1StringView innerShadowKey("innerShadow");
constexpr QLatin1StringView outerGlowKey("outerGlow");
constexpr QLatin1StringView innerGlowKey("innerGlow");

// Writes the fields every effect type has. The enabled key is left out when the optional is empty,
// so that "absent" survives a round trip and does not turn into true, which would compare as
// different.
template <typename Effect> void writeColor(const Effect& e, QJsonObject& object) {
  if (e.enabled)
    object.insert(enabledKey, *e.enabled);
  object.insert(redKey, e.red);
  object.insert(greenKey, e.green);
  object.insert(blueKey, e.blue);
  object.insert(opacityKey, e.opacity);
}

// Counterpart of writeColor. Only enabled may be missing; the three channels and the opacity must
// be there. Ranges are not checked here, so a red of 2 decodes and is refused only by isValid.
template <typename Effect> void readColor(const QJsonObject& object, Effect& e) {
  e.enabled = optionalBool(object, enabledKey);
  e.red = requireDouble(object, redKey);
  e.green = requireDouble(object, greenKey);
  e.blue = requireDouble(object, blueKey);
  e.opacity = requireDouble(object, opacityKey);
}

QJsonObject encode(const StrokeEffect& e) {
  QJsonObject object;
  writeColor(e, object);
  object.insert(sizeKey, e.size);
  object.insert(insideKey, e.inside);
  return object;
}

// The two shadow types are distinct but have the same field names, so one template serves both and
// their stored forms cannot drift apart.
template <typename Shadow> QJsonObject encodeShadow(const Shadow& e) {
  QJsonObject object;
  writeColor(e, object);
  object.insert(angleKey, e.angle);
  object.insert(distanceKey, e.distance);
  object.insert(blurKey, e.blur);
  return object;
}

QJsonObject encode(const ShadowEffect& e) {
  return encodeShadow(e);
}
QJsonObject encode(const InnerShadowEffect& e) {
  return encodeShadow(e);
}

QJsonObject encode(const ColorOverlayEffect& e) {
  QJsonObject object;
  writeColor(e, object);
  return object;
}

template <typename Glow> QJsonObject encodeGlow(const Glow& e) {
  QJsonObject object;
  writeColor(e, object);
  object.insert(sizeKey, e.size);
  return object;
}

QJsonObject encode(const OuterGlowEffect& e) {
  return encodeGlow(e);
}
QJsonObject encode(const InnerGlowEffect& e) {
  return encodeGlow(e);
}

// Declared without a body on purpose of dispatch: readEffect picks a specialisation by type, and
// an effect type without one fails to link rather than decoding wrongly.
template <typename Effect> Effect decode(const QJsonObject& object);

template <> StrokeEffect decode<StrokeEffect>(const QJsonObject& object) {
  StrokeEffect e;
  readColor(object, e);
  e.size = requireDouble(object, sizeKey);
  e.inside = requireBool(object, insideKey);
  return e;
}

template <typename Shadow> Shadow decodeShadow(const QJsonObject& object) {
  Shadow e;
  readColor(object, e);
  e.angle = requireDouble(object, angleKey);
  e.distance = requireDouble(object, distanceKey);
  e.blur = requireDouble(object, blurKey);
  return e;
}

template <> ShadowEffect decode<ShadowEffect>(const QJsonObject& object) {
  return decodeShadow<ShadowEffect>(object);
}

template <> InnerShadowEffect decode<InnerShadowEffect>(const QJsonObject& object) {
  return decodeShadow<InnerShadowEffect>(object);
}

template <> ColorOverlayEffect decode<ColorOverlayEffect>(const QJsonObject& object) {
  ColorOverlayEffect e;
  readColor(object, e);
  return e;
}

template <typename Glow> Glow decodeGlow(const QJsonObject& object) {
  Glow e;
  readColor(object, e);
  e.size = requireDouble(object, sizeKey);
  return e;
}

template <> OuterGlowEffect decode<OuterGlowEffect>(const QJsonObject& object) {
  return decodeGlow<OuterGlowEffect>(object);
}

template <> InnerGlowEffect decode<InnerGlowEffect>(const QJsonObject& object) {
  return decodeGlow<InnerGlowEffect>(object);
}

// An absent effect leaves no key at all, so an empty LayerEffects is stored as an empty object.
template <typename Effect>
void writeEffect(const std::optional<Effect>& effect, QLatin1StringView key, QJsonObject& object) {
  if (effect)
    object.insert(key, encode(*effect));
}

template <typename Effect>
std::optional<Effect> readEffect(const QJsonObject& object, QLatin1StringView key) {
  // A missing effect ends here as an empty optional, but once an object is found its required
  // fields must decode, and any error from decode passes on to the caller.
  const std::optional<QJsonObject> stored = optionalObject(object, key);
  if (!stored)
    return std::nullopt;
  return decode<Effect>(*stored);
}

/// Calls `visit` with the optional effect of every kind, in kind order.
template <typename Effects, typename Visit> void forEachEffect(Effects& effects, Visit visit) {
  // This order must match allLayerEffectKinds, because kinds() returns the slots as they are
  // visited. The slots have different types, so the visitor must accept any of them; Effects
  // deduces as const for the const members, which makes the slots read-only there.
  visit(LayerEffectKind::stroke, effects.stroke);
  visit(LayerEffectKind::shadow, effects.shadow);
  visit(LayerEffectKind::colorOverlay, effects.colorOverlay);
  visit(LayerEffectKind::innerShadow, effects.innerShadow);
  visit(LayerEffectKind::outerGlow, effects.outerGlow);
  visit(LayerEffectKind::innerGlow, effects.innerGlow);
}

} // namespace

QJsonObject LayerEffects::toJson() const {
  QJsonObject object;
  writeEffect(stroke, strokeKey, object);
  writeEffect(shadow, shadowKey, object);
  writeEffect(colorOverlay, colorOverlayKey, object);
  writeEffect(innerShadow, innerShadowKey, object);
  writeEffect(outerGlow, outerGlowKey, object);
  writeEffect(innerGlow, innerGlowKey, object);
  return object;
}

LayerEffects LayerEffects::fromJson(const QJsonObject& object) {
  LayerEffects effects;
  // The result is built in a local value, so an error in any one effect abandons the whole set and
  // no half-read value gets out.
  effects.stroke = readEffect<StrokeEffect>(object, strokeKey);
  effects.shadow = readEffect<ShadowEffect>(object, shadowKey);
  effects.colorOverlay = readEffect<ColorOverlayEffect>(object, colorOverlayKey);
  effects.innerShadow = readEffect<InnerShadowEffect>(object, innerShadowKey);
  effects.outerGlow = readEffect<OuterGlowEffect>(object, outerGlowKey);
  effects.innerGlow = readEffect<InnerGlowEffect>(object, innerGlowKey);
  return effects;
}

// Operations.

bool LayerEffects::isEmpty() const {
  return !stroke && !shadow && !colorOverlay && !innerShadow && !outerGlow && !innerGlow;
}

bool LayerEffects::contains(LayerEffectKind kind) const {
  bool found = false;
  forEachEffect(*this, [&](LayerEffectKind k, const auto& effect) {
    // The visitor cannot stop early, so all six slots are visited and only the matching one writes
    // the result.
    if (k == kind)
      found = effect.has_value();
  });
  return found;
}

bool LayerEffects::isEnabled(LayerEffectKind kind) const {
  bool enabled = false;
  forEachEffect(*this, [&](LayerEffectKind k, const auto& effect) {
    // Presence is tested first, since an absent effect has no enabled field to read. An effect
    // whose enabled is unset counts as on.
    if (k == kind)
      enabled = effect && effect->enabled.value_or(true);
  });
  return enabled;
}

void LayerEffects::setEnabled(bool flag, LayerEffectKind kind) {
  forEachEffect(*this, [&](LayerEffectKind k, auto& effect) {
    if (k == kind && effect)
      effect->enabled = flag;
  });
}

std::vector<LayerEffectKind> LayerEffects::kinds() const {
  std::vector<LayerEffectKind> present;
  forEachEffect(*this, [&](LayerEffectKind k, const auto& effect) {
    if (effect)
      present.push_back(k);
  });
  return present;
}

LayerEffects LayerEffects::activeOnly() const {
  LayerEffects copy = *this;
  forEachEffect(copy, [](LayerEffectKind, auto& effect) {
    // Comparing the optional with false matches only a stored false. An unset enabled is not equal
    // to false, so that effect stays, in agreement with isEnabled.
    if (effect && effect->enabled == false)
      effect.reset();
  });
  return copy;
}

LayerEffects LayerEffects::scaled(double factor) const {
  const auto scale = [factor](double length, double limit) {
    // Only the upper limit is applied: a size of 300 scaled by 2 gives 600 and is held at 500,
    // while 300 scaled by 0.5 gives 150. Without the cap, enlarging a document could turn a valid
    // effect into one that isValid refuses.
    return std::min(factor * length, limit);
  };
  LayerEffects copy = *this;
  if (copy.stroke)
    copy.stroke->size = scale(copy.stroke->size, layerEffectMaxSize);
  if (copy.shadow) {
    // Distance and blur are lengths and have separate limits, 5000 and 500. The angle is a
    // direction and stays as it is.
    copy.shadow->distance = scale(copy.shadow->distance, layerEffectMaxDistance);
    copy.shadow->blur = scale(copy.shadow->blur, layerEffectMaxSize);
  }
  if (copy.innerShadow) {
    copy.innerShadow->distance = scale(copy.innerShadow->distance, layerEffectMaxDistance);
    copy.innerShadow->blur = scale(copy.innerShadow->blur, layerEffectMaxSize);
  }
  if (copy.outerGlow)
    copy.outerGlow->size = scale(copy.outerGlow->size, layerEffectMaxSize);
  if (copy.innerGlow)
    copy.innerGlow->size = scale(copy.innerGlow->size, layerEffectMaxSize);
  return copy;
}

bool LayerEffects::isValid() const {
  bool valid = true;
  forEachEffect(*this, [&](LayerEffectKind, const auto& effect) {
    // Absent effects are skipped, so the empty value is valid. A disabled effect is still checked;
    // callers that want to ignore those reduce with activeOnly first.
    if (effect && !effect->isValid())
      valid = false;
  });
  return valid;
}

std::optional<PaletteColor> LayerEffects::color(LayerEffectKind kind) const {
  std::optional<PaletteColor> found;
  forEachEffect(*this, [&](LayerEffectKind k, const auto& effect) {
    // Opacity is not part of the returned colour, and a disabled effect still reports its own.
    if (k == kind && effect)
      found = PaletteColor{effect->red, effect->green, effect->blue};
  });
  return found;
}

void LayerEffects::setColor(LayerEffectKind kind, double red, double green, double blue) {
  forEachEffect(*this, [&](LayerEffectKind k, auto& effect) {
    if (k != kind || !effect)
      return;
    // The values are stored as given, without a range check. Opacity and enabled keep their
    // values.
    effect->red = red;
    effect->green = green;
    effect->blue = blue;
  });
}

void LayerEffects::replaceSlot(LayerEffectKind kind, const LayerEffects& source) {
  // Each case assigns the whole optional, so an absent effect in the source clears the slot here,
  // and a present one also brings its enabled state.
  switch (kind) {
  case LayerEffectKind::stroke:
    stroke = source.stroke;
    return;
  case LayerEffectKind::shadow:
    shadow = source.shadow;
    return;
  case LayerEffectKind::colorOverlay:
    colorOverlay = source.colorOverlay;
    return;
  case LayerEffectKind::innerShadow:
    innerShadow = source.innerShadow;
    return;
  case LayerEffectKind::outerGlow:
    outerGlow = source.outerGlow;
    return;
  case LayerEffectKind::innerGlow:
    innerGlow = source.innerGlow;
    return;
  }
}

LayerTransform LayerEffects::paddedPlacement(const LayerTransform& transform,
                                             QSize effectsImageSize, double margin) {
  const double width = effectsImageSize.width();
  const double height = effectsImageSize.height();
  // Keeps the divisors below above zero. Written as a negated test so that a NaN margin, for which
  // every comparison is false, also returns the transform unchanged.
  if (!(2 * margin < width && 2 * margin < height))
    return transform;
  LayerTransform padded = transform;
  // Scales by the whole image over its inner part. With an image 120 wide, a margin of 10 and a
  // layer 200 wide, this gives 200 × 120 / 100 = 240.
  padded.size = QSizeF(transform.size.width() * width / (width - 2 * margin),
                       transform.size.height() * height / (height - 2 * margin));
  // Moves the origin back by half the growth so that the centre stays put: in the same example
  // (200 − 240) / 2 shifts it by −20.
  padded.origin = transform.origin + QPointF(transform.size.width() - padded.size.width(),
                                             transform.size.height() - padded.size.height()) /
                                         2;
  return padded;
}

} // namespace velmora
