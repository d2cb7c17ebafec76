// opacityThroughAncestors: a layer's opacity multiplied through its enclosing folders.
#pragma once

#include <QHash>
#include <QUuid>

#include <optional>

namespace velmora {

/// `opacity` times the opacity of each ancestor, from the one `parentID` names
/// up through each ancestor's own `parentID` in `byID`, at most 64 levels up;
/// a missing ancestor ends the walk. `opacityOf(entry)` gives an ancestor's
/// opacity. Layers and stored layer records share this walk.
template <typename Entry, typename OpacityOf>
double opacityThroughAncestors(double opacity, std::optional<QUuid> parentID,
                               const QHash<QUuid, Entry>& byID, OpacityOf opacityOf) {
  for (int step = 0; step < 64 && parentID; ++step) {
    const auto it = byID.constFind(*parentID);
    if (it == byID.constEnd())
      break;
    opacity *= opacityOf(*it);
    parentID = it->parentID;
  }
  return opacity;
}

} // namespace velmora
