// ColorPickerTarget: what the shared colour picker edits.
#pragma once

#include "model/effects/LayerEffectKind.h"

#include <optional>
#include <variant>

namespace velmora {

/// One target of the colour picker. The painting tools add their own cases.
class ColorPickerTarget {
public:
  /// The colour of the effect of `kind` on the layer whose effect editor is
  /// open.
  struct Effect {
    LayerEffectKind kind = LayerEffectKind::stroke;
    friend bool operator==(const Effect&, const Effect&) = default;
  };

  ColorPickerTarget() = default;
  static ColorPickerTarget effect(LayerEffectKind kind) { return ColorPickerTarget(Effect{kind}); }

  /// The effect kind when this is an effect colour; nothing otherwise.
  std::optional<LayerEffectKind> effectKind() const {
    if (const auto* e = std::get_if<Effect>(&value_))
      return e->kind;
    return std::nullopt;
  }

  friend bool operator==(const ColorPickerTarget&, const ColorPickerTarget&) = default;

private:
  explicit ColorPickerTarget(Effect e) : value_(e) {}
  std::variant<std::monostate, Effect> value_;
};

} // namespace velmora
