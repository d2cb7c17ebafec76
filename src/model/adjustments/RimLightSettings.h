// RimLightSettings: the lights of the Rim Light filter and the glow around its subject.
#pragma once

#include "model/tools/PaletteColor.h"

#include <QList>
#include <QUuid>

namespace velmora {

/// One coloured light behind the subject. Angles in degrees (0 from the
/// right, 90 from above), the rest in percent.
struct RimLight {
  QUuid id = QUuid::createUuid();
  double angle = 135;
  PaletteColor color{1.0, 0.86, 0.7};
  double strength = 50;
  double width = 30;
  double choke = 0;

  friend bool operator==(const RimLight&, const RimLight&) = default;
};

/// The lights in order and the glow (0 … 100) spilling into the air around
/// the subject. Equality compares the glow and the lights pairwise. The
/// default settings hold one default light whose id is the same in every
/// default value, so that default settings compare equal.
struct RimLightSettings {
  QList<RimLight> lights{firstLight()};
  double glow = 10;

  /// The light of the default settings.
  static RimLight firstLight();
  /// The most lights that render; later ones are dropped.
  static constexpr int maximumLights = 3;

  /// The first three lights, each number limited to its range (angle
  /// ±180, colour channels 0 … 1, strength, width and choke 0 … 100) with a
  /// number that is not finite becoming its default (a colour channel 0),
  /// and glow 0 … 100 (not finite: 10).
  RimLightSettings clamped() const;
  /// No light, or every light at strength exactly 0.
  bool isUnlit() const;
  /// The light with `id`, else a light of that id with the default values.
  RimLight light(const QUuid& id) const;
  /// Replaces the light with `light.id` in place; nothing when there is none.
  void setLight(const RimLight& light);
  /// The light the add-light action appends: a new id at strength 50;
  /// without lights angle 135 in (0.7, 0.84, 1.0), width 30, choke 0;
  /// otherwise opposite the last light (angle − 180 when above 0, else
  /// + 180) with its width and choke, in (0.7, 0.84, 1.0) after one light
  /// and white after more.
  RimLight nextLight() const;

  friend bool operator==(const RimLightSettings&, const RimLightSettings&) = default;
};

} // namespace velmora
