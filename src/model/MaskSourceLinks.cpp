/*
 * Keeps the links by which a layer takes its mask from another layer consistent. Validation
 * rejects bad records by throwing, whereas the two list operations edit layers in place: one links
 * a moved layer into the group it landed in, the other clears links that do not match the current
 * base among their siblings.
 */
#include "model/MaskSourceLinks.h"

#include "model/ImageLayer.h"
#include "model/ProjectError.h"
#include "model/ProjectLayerRecord.h"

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
  for (const ProjectLayerRecord& record : records) {
    QSet<QUuid> visited;
    QUuid current = record.id;
    while (true) {
      // Tested before the insert, so a chain may hold up to 256 records, and one that returns to
      // an earlier record is rejected instead of looping for ever.
      if (visited.size() >= 256 || visited.contains(current))
        throw ProjectError::invalid();
      visited.insert(current);
      const ProjectLayerRecord* layer = byID.value(current);
      if (!layer)
        throw ProjectError::invalid();
      if (!layer->maskSourceID)
        break;
      if (layer->isFolder())
        throw ProjectError::invalid();
      const ProjectLayerRecord* source = byID.value(*layer->maskSourceID);
      if (!source || source->isFolder() || source->adjustment)
        throw ProjectError::invalid();
      current = source->id;
    }
  }
}

void joinClippingGroup(const QUuid& movedLayerID, QList<ImageLayer>& layers) {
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
  // With siblings A and B, B linked to A, a layer dropped between them finds A below and the link
  // to A above, so it joins A.
  if (layers[below].id == *base || layers[below].maskSourceID == base)
    layers[moved].maskSourceID = base;
}

void repairMaskSourceLinks(QList<ImageLayer>& layers) {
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
      // A folder cannot serve as a base, so a linked sibling right after it counts as broken.
      run.base = layer.isGroup ? std::nullopt : std::optional<QUuid>(layer.id);
      continue;
    }
    if (layer.maskSourceID == run.base)
      continue;
    // In the order A, C, B with B linked to A, the unlinked C has become the base, so B loses its
    // link and becomes the next base itself.
    broken.append(i);
    run.base = layer.id;
  }
  for (const qsizetype i : broken)
    layers[i].maskSourceID.reset();
}

} // namespace velmora
