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

/// A side given as `value` in `unit`, in pixels: percent counts from `whole`
/// pixels, inches and centimetres at `resolution` pixels per inch.
double canvasUnitToPixels(double value, CanvasUnit unit, double whole, double resolution);
/// `pixels` of a side in `unit`, the inverse of canvasUnitToPixels; a percent
/// of no whole is 0.
double pixelsToCanvasUnit(double pixels, CanvasUnit unit, double whole, double resolution);

} // namespace velmora
