/*
 * Maps units to display titles and back; the reverse lookup searches the same titles, so the two
 * directions cannot disagree.
 */
#include "model/CanvasUnit.h"

namespace velmora {

QString canvasUnitTitle(CanvasUnit unit) {
  switch (unit) {
  case CanvasUnit::pixels:
    return QStringLiteral("Pixels");
  case CanvasUnit::percent:
    return QStringLiteral("Percent");
  case CanvasUnit::inches:
    return QStringLiteral("Inches");
  case CanvasUnit::centimeters:
    return QStringLiteral("Centimeters");
  }
  return {};
}

// The match is exact and case-sensitive: "Inches" is found, "inches" is not.
std::optional<CanvasUnit> canvasUnitFromTitle(const QString& title) {
  for (CanvasUnit unit : allCanvasUnits)
    if (canvasUnitTitle(unit) == title)
      return unit;
  return std::nullopt;
}

} // namespace velmora
