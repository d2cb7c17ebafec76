// ColorPickerTarget: what the shared colour picker edits.
#pragma once

#include "model/effects/LayerEffectKind.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace velmora {

/// One colour the picker can edit, with equality: the same case with equal
/// payloads (two `vignette` targets are equal, two text targets only with the
/// same draft). Made by the named constructors; the default is the
/// foreground colour.
class ColorPickerTarget {
public:
  /// The foreground (false) or background (true) painting colour.
  struct Palette {
    bool background = false;
    friend bool operator==(const Palette&, const Palette&) = default;
  };
  /// The colour of the effect of `kind` on the layer whose effect editor is open.
  struct Effect {
    LayerEffectKind kind = LayerEffectKind::stroke;
    friend bool operator==(const Effect&, const Effect&) = default;
  };
  /// The shadows (false) or highlights (true) colour of a gradient-map filter edit.
  struct GradientMap {
    bool highlights = false;
    friend bool operator==(const GradientMap&, const GradientMap&) = default;
  };
  /// The colour of light `index` (from 0) of a rim-light filter edit.
  struct RimLight {
    int index = 0;
    friend bool operator==(const RimLight&, const RimLight&) = default;
  };
  /// The light (true) or dark (false) colour of a dither or scanlines filter edit.
  struct Dither {
    bool light = false;
    friend bool operator==(const Dither&, const Dither&) = default;
  };
  /// The text colour of the text draft `draftID`; none: the colour of new text.
  struct Text {
    std::optional<QUuid> draftID;
    friend bool operator==(const Text&, const Text&) = default;
  };
  /// A colour swatch of a dialog, named `title`.
  struct Dialog {
    QString title;
    friend bool operator==(const Dialog&, const Dialog&) = default;
  };
  /// The vignette filter's colour.
  struct Vignette {
    friend bool operator==(const Vignette&, const Vignette&) = default;
  };
  /// The volumetric-light filter's light colour.
  struct VolumetricLight {
    friend bool operator==(const VolumetricLight&, const VolumetricLight&) = default;
  };

  ColorPickerTarget() : value_(Palette{}) {}
  static ColorPickerTarget palette(bool background) { return {Palette{background}}; }
  static ColorPickerTarget effect(LayerEffectKind kind) { return {Effect{kind}}; }
  static ColorPickerTarget gradientMap(bool highlights) { return {GradientMap{highlights}}; }
  static ColorPickerTarget rimLight(int index) { return {RimLight{index}}; }
  static ColorPickerTarget dither(bool light) { return {Dither{light}}; }
  static ColorPickerTarget text(std::optional<QUuid> draftID) { return {Text{draftID}}; }
  static ColorPickerTarget dialog(QString title) { return {Dialog{std::move(title)}}; }
  static ColorPickerTarget vignette() { return {Vignette{}}; }
  static ColorPickerTarget volumetricLight() { return {VolumetricLight{}}; }

  /// The payload when this target is of case `Case`; null otherwise.
  template <typename Case> const Case* as() const { return std::get_if<Case>(&value_); }
  /// The effect kind when this is an effect colour; nothing otherwise.
  std::optional<LayerEffectKind> effectKind() const {
    if (const Effect* e = as<Effect>())
      return e->kind;
    return std::nullopt;
  }
  /// One of the five colours of a filter edit (gradient map, rim light,
  /// dither, vignette, volumetric light).
  bool isFilterColor() const {
    return as<GradientMap>() || as<RimLight>() || as<Dither>() || as<Vignette>() ||
           as<VolumetricLight>();
  }
  /// The picker window's title: "Color Picker (Foreground Color)",
  /// "Color Picker (Drop Shadow Color)", "Color Picker (Light 1)", … localized.
  QString windowTitle() const;

  friend bool operator==(const ColorPickerTarget&, const ColorPickerTarget&) = default;

private:
  using Value = std::variant<Palette, Effect, GradientMap, RimLight, Dither, Text, Dialog, Vignette,
                             VolumetricLight>;
  ColorPickerTarget(Value value) : value_(std::move(value)) {}
  Value value_;
};

} // namespace velmora
