/*
 * Converts canvas side lengths to and from pixels, and maps units to titles and back. Pixels are
 * the pivot: going from one unit to another takes canvasUnitToPixels, then pixelsToCanvasUnit with
 * the same resolution.
 */
#include "model/document/CanvasUnit.h"

#include "platform/Localization.h"

namespace velmora {

QString canvasUnitTitle(CanvasUnit unit) {
  switch (unit) {
  case CanvasUnit::pixels:
    return QStringLiteral(VELMORA_TR_NOOP("Pixels"));
  case CanvasUnit::percent:
    return QStringLiteral(VELMORA_TR_NOOP("Percent"));
  case CanvasUnit::inches:
    return QStringLiteral(VELMORA_TR_NOOP("Inches"));
  case CanvasUnit::centimeters:
    return QStringLiteral(VELMORA_TR_NOOP("Centimeters"));
  }
  return {};
}

double canvasUnitToPixels(double value, CanvasUnit unit, double whole, double resolution) {
  switch (unit) {
  case CanvasUnit::pixels:
    return value;
  case CanvasUnit::percent:
    return value / 100 * whole;
  case CanvasUnit::inches:
    return value * resolution;
  case CanvasUnit::centimeters:
    // Centimetres become inches first: 5.08 cm at 300 pixels per inch is 2 × 300 = 600 pixels.
    return value / 2.54 * resolution;
  }
  return value;
}

double pixelsToCanvasUnit(double pixels, CanvasUnit unit, double whole, double resolution) {
  switch (unit) {
  case CanvasUnit::pixels:
    return pixels;
  case CanvasUnit::percent:
    // Without this test a whole of 0 would divide by zero and yield infinity or NaN.
    return whole > 0 ? pixels / whole * 100 : 0;
  case CanvasUnit::inches:
    return pixels / resolution;
  case CanvasUnit::centimeters:
    return pixels / resolution * 2.54;
  }
  return pixels;
}

// The comparison is exact, case included, so a differently capitalised title finds no unit.
std::optional<CanvasUnit> canvasUnitFromTitle(const QString& title) {
  for (CanvasUnit unit : allCanvasUnits)
    if (canvasUnitTitle(unit) == title)
      return unit;
  return std::nullopt;
}

} // namespace velmora
