#include "model/layers/MaskSourceLinks.h"

#include "model/layers/LayerHierarchy.h"
#include "model/layers/LayerList.h"
#include "model/project/ProjectError.h"
#include "model/project/ProjectLayerRecord.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace velmora {

void validateLayerRecords(const QList<ProjectLayerRecord>& records) {
  QHash<QUuid, const ProjectLayerRecord*> byID;
  byID.reserve(records.size());
  for (const ProjectLayerRecord& record : records) {
    if (byID.contains(record.id))
      throw ProjectError::invalid();
    byID.insert(record.id, &record);
  }
  // The links from each record already checked to the end of its chain: a
  // walk stops at the first such record, so every link is followed once.
  QHash<QUuid, int> linksToEnd;
  linksToEnd.reserve(records.size());
  QList<QUuid> path;
  QSet<QUuid> onPath;
  for (const ProjectLayerRecord& record : records) {
    path.clear();
    onPath.clear();
    QUuid current = record.id;
    int rest = 0;
    while (true) {
      if (const auto known = linksToEnd.constFind(current); known != linksToEnd.constEnd()) {
        rest = *known;
        break;
      }
      if (path.size() >= 256 || onPath.contains(current))
        throw ProjectError::invalid();
      path.append(current);
      onPath.insert(current);
      const ProjectLayerRecord* layer = byID.value(current);
      if (!layer)
        throw ProjectError::invalid();
      if (!layer->maskSourceID) {
        rest = -1; // `current` ends the chain: 0 links from it
        break;
      }
      if (layer->isFolder())
        throw ProjectError::invalid();
      const ProjectLayerRecord* source = byID.value(*layer->maskSourceID);
      if (!source || source->isFolder() || source->adjustment)
        throw ProjectError::invalid();
      current = source->id;
    }
    // path[i] lies (path.size() - 1 - i) links before `current`, which has
    // `rest` links of its own (the end itself is on the path when rest is -1).
    const int links = int(path.size()) + rest;
    if (links > 255)
      throw ProjectError::invalid();
    for (qsizetype i = 0; i < path.size(); ++i)
      linksToEnd.insert(path[i], links - int(i));
  }
}

bool areValidMaskSourceLinks(const LayerList& layers) {
  try {
    validateLayerRecords(layerRecords(layers));
    return true;
  } catch (const ProjectError&) {
    return false;
  }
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
