// CanvasUnit: the unit canvas-size values are typed and shown in.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace velmora {

/// The raw value is the display title.
enum class CanvasUnit { pixels, percent, inches, centimeters };

inline constexpr std::array allCanvasUnits{CanvasUnit::pixels, CanvasUnit::percent,
                                           CanvasUnit::inches, CanvasUnit::centimeters};

QString canvasUnitTitle(CanvasUnit unit);
/// None for a title that names no unit.
std::optional<CanvasUnit> canvasUnitFromTitle(const QString& title);

} // namespace velmora
