#include "model/layers/MaskSourceLinks.h"

#include "model/layers/LayerList.h"
#include "model/project/ProjectError.h"
#include "model/project/ProjectLayerRecord.h"

#include <QHash>
#include <QSet>

#include <optional>
#include <type_traits>

namespace velmora {

/// What the link checks read of a record or of a layer (its record carries
/// the same id, source, folder flag and adjustment).
static bool isLinkFolder(const ProjectLayerRecord& record) {
  return record.isFolder();
}
static bool isLinkFolder(const ImageLayer& layer) {
  return layer.isGroup;
}

/// Whether the links of `items` (records, or layers read as their records)
/// keep every rule validateLayerRecords checks.
template <typename Items> static bool areSoundMaskSourceLinks(const Items& items) {
  using Item = std::remove_cvref_t<decltype(*items.begin())>;
  QHash<QUuid, const Item*> byID;
  byID.reserve(items.size());
  for (const Item& item : items) {
    if (byID.contains(item.id))
      return false;
    byID.insert(item.id, &item);
  }
  // The links from each item already checked to the end of its chain: a
  // walk stops at the first such item, so every link is followed once.
  QHash<QUuid, int> linksToEnd;
  linksToEnd.reserve(items.size());
  QList<QUuid> path;
  QSet<QUuid> onPath;
  for (const Item& item : items) {
    path.clear();
    onPath.clear();
    QUuid current = item.id;
    int rest = 0;
    while (true) {
      if (const auto known = linksToEnd.constFind(current); known != linksToEnd.constEnd()) {
        rest = *known;
        break;
      }
      if (path.size() >= 256 || onPath.contains(current))
        return false;
      path.append(current);
      onPath.insert(current);
      const Item* layer = byID.value(current);
      if (!layer)
        return false;
      if (!layer->maskSourceID) {
        rest = -1; // `current` ends the chain: 0 links from it
        break;
      }
      if (isLinkFolder(*layer))
        return false;
      const Item* source = byID.value(*layer->maskSourceID);
      if (!source || isLinkFolder(*source) || source->adjustment)
        return false;
      current = source->id;
    }
    // path[i] lies (path.size() - 1 - i) links before `current`, which has
    // `rest` links of its own (the end itself is on the path when rest is -1).
    const int links = int(path.size()) + rest;
    if (links > 255)
      return false;
    for (qsizetype i = 0; i < path.size(); ++i)
      linksToEnd.insert(path[i], links - int(i));
  }
  return true;
}

void validateLayerRecords(const QList<ProjectLayerRecord>& records) {
  if (!areSoundMaskSourceLinks(records))
    throw ProjectError::invalid();
}

bool areValidMaskSourceLinks(const LayerList& layers) {
  return areSoundMaskSourceLinks(layers);
}

std::optional<QUuid> clippingBaseBelow(const LayerList& layers, qsizetype index) {
  if (index < 0 || index >= layers.size())
    return std::nullopt;
  const std::optional<QUuid>& parentID = layers[index].parentID;
  for (qsizetype i = index - 1; i >= 0; --i) {
    const ImageLayer& beneath = layers[i];
    if (beneath.parentID != parentID)
      continue;
    if (beneath.isGroup)
      return std::nullopt;
    return beneath.maskSourceID ? beneath.maskSourceID : std::optional<QUuid>(beneath.id);
  }
  return std::nullopt;
}

void joinClippingGroup(const QUuid& movedLayerID, LayerList& layers) {
  qsizetype moved = -1;
  for (qsizetype i = 0; i < layers.size() && moved < 0; ++i)
    if (layers[i].id == movedLayerID)
      moved = i;
  if (moved < 0 || layers[moved].isGroup)
    return;

  const std::optional<QUuid> parentID = layers[moved].parentID;
  qsizetype below = -1, above = -1;
  for (qsizetype i = moved - 1; i >= 0 && below < 0; --i)
    if (layers[i].parentID == parentID)
      below = i;
  for (qsizetype i = moved + 1; i < layers.size() && above < 0; ++i)
    if (layers[i].parentID == parentID)
      above = i;
  if (below < 0 || above < 0)
    return;

  const std::optional<QUuid> base = layers[above].maskSourceID;
  if (!base || *base == movedLayerID)
    return;
  if (layers[below].id == *base || layers[below].maskSourceID == base)
    layers.edit(moved).maskSourceID = base;
}

void repairMaskSourceLinks(LayerList& layers) {
  // The current base of each set of siblings; the top level is keyed apart.
  struct Run {
    std::optional<QUuid> base;
  };
  Run topLevel;
  QHash<QUuid, Run> runs;
  QList<qsizetype> broken;
  for (qsizetype i = 0; i < layers.size(); ++i) {
    const ImageLayer& layer = layers[i];
    Run& run = layer.parentID ? runs[*layer.parentID] : topLevel;
    if (!layer.maskSourceID) {
      run.base = layer.isGroup ? std::nullopt : std::optional<QUuid>(layer.id);
      continue;
    }
    if (layer.maskSourceID == run.base)
      continue;
    broken.append(i);
    run.base = layer.id;
  }
  for (const qsizetype i : broken)
    layers.edit(i).maskSourceID.reset();
}

} // namespace velmora
