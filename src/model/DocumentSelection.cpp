/*
 * Compares selections exactly, testing the two cheap fields before walking the path elements.
 */
#include "model/DocumentSelection.h"

namespace velmora {

bool pathsIdentical(const QPainterPath& a, const QPainterPath& b) {
  if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
    return false;
  // The element counts are already known to match, so an index is valid in both paths.
  for (int i = 0; i < a.elementCount(); ++i) {
    const QPainterPath::Element ea = a.elementAt(i);
    const QPainterPath::Element eb = b.elementAt(i);
    if (ea.type != eb.type || ea.x != eb.x || ea.y != eb.y)
      return false;
  }
  return true;
}

bool operator==(const DocumentSelection& a, const DocumentSelection& b) {
  return a.antialiased == b.antialiased && a.feather == b.feather && pathsIdentical(a.path, b.path);
}

} // namespace velmora
