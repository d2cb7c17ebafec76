#include "model/layers/LayerHierarchy.h"

#include "model/layers/LayerList.h"
#include "model/project/ProjectError.h"

#include <algorithm>

namespace velmora {

namespace LayerHierarchy {

RecordsByParent RecordsByParent::group(const QList<ProjectLayerRecord>& records) {
  RecordsByParent grouped;
  grouped.topLevel.reserve(records.size());
  for (const ProjectLayerRecord& record : records) {
    if (record.parentID)
      grouped.children[*record.parentID].append(record);
    else
      grouped.topLevel.append(record);
  }
  return grouped;
}

QList<ProjectLayerRecord> RecordsByParent::membersOf(const std::optional<QUuid>& parentID) const {
  if (!parentID)
    return topLevel;
  return children.value(*parentID);
}

/// `expanded` holds the folders already flattened in this call, so repeated
/// folder ids in a malformed list cannot multiply the rows.
static void flatten(const std::optional<QUuid>& parentID, int depth, bool parentVisible,
                    const RecordsByParent& records, bool reversed, const QSet<QUuid>& collapsed,
                    QSet<QUuid>& expanded, QList<Entry>& output) {
  if (depth > 64)
    return;
  // Read in place, top first when reversed: the members stay shared with `records`.
  const QList<ProjectLayerRecord> members = records.membersOf(parentID);
  for (qsizetype k = 0; k < members.size(); ++k) {
    const ProjectLayerRecord& child = members[reversed ? members.size() - 1 - k : k];
    const bool visible = parentVisible && child.isVisible;
    output.append(Entry{child, depth, visible});
    if (!child.isFolder() || collapsed.contains(child.id) || expanded.contains(child.id))
      continue;
    expanded.insert(child.id);
    flatten(child.id, depth + 1, visible, records, reversed, collapsed, expanded, output);
  }
}

void entries(const std::optional<QUuid>& parentID, int depth, bool parentVisible,
             const RecordsByParent& records, bool reversed, const QSet<QUuid>& collapsed,
             QList<Entry>& output) {
  QSet<QUuid> expanded;
  flatten(parentID, depth, parentVisible, records, reversed, collapsed, expanded, output);
}

QList<ProjectLayerRecord> drawableRecords(const QList<ProjectLayerRecord>& records) {
  QList<Entry> rows;
  entries(std::nullopt, 0, true, RecordsByParent::group(records), false, {}, rows);
  QList<ProjectLayerRecord> drawn;
  for (const Entry& row : rows)
    if (row.visible && !row.layer.isFolder())
      drawn.append(row.layer);
  return drawn;
}

} // namespace LayerHierarchy

void validateLayerHierarchy(const QList<ProjectLayerRecord>& records) {
  QHash<QUuid, const ProjectLayerRecord*> byID;
  byID.reserve(records.size());
  for (const ProjectLayerRecord& record : records) {
    if (byID.contains(record.id))
      throw ProjectError::invalid();
    if (record.isFolder() && record.imageFile)
      throw ProjectError::invalid();
    byID.insert(record.id, &record);
  }
  for (const ProjectLayerRecord& record : records) {
    QSet<QUuid> seen{record.id};
    std::optional<QUuid> p = record.parentID;
    while (p) {
      if (seen.size() > 64 || seen.contains(*p))
        throw ProjectError::invalid();
      seen.insert(*p);
      const ProjectLayerRecord* parent = byID.value(*p);
      if (!parent || !parent->isFolder())
        throw ProjectError::invalid();
      p = parent->parentID;
    }
    if (record.isFolder() && seen.size() > 64)
      throw ProjectError::invalid();
  }
}

QList<ProjectLayerRecord> layerRecords(const LayerList& layers) {
  QList<ProjectLayerRecord> records;
  records.reserve(layers.size());
  for (const ImageLayer& layer : layers)
    records.append(ProjectLayerRecord(layer));
  return records;
}

bool isValidLayerHierarchy(const LayerList& layers) {
  try {
    validateLayerHierarchy(layerRecords(layers));
    return true;
  } catch (const ProjectError&) {
    return false;
  }
}

QSet<QUuid> layerIDsWithDescendants(const LayerList& layers, const QUuid& layerID) {
  return layerIDsWithDescendants(layers, QSet<QUuid>{layerID});
}

QSet<QUuid> layerIDsWithDescendants(const LayerList& layers, const QSet<QUuid>& layerIDs) {
  QHash<QUuid, QList<QUuid>> childrenByParent;
  for (const ImageLayer& layer : layers)
    if (layer.parentID)
      childrenByParent[*layer.parentID].append(layer.id);
  QSet<QUuid> result;
  QList<QUuid> stack(layerIDs.cbegin(), layerIDs.cend());
  while (!stack.isEmpty()) {
    const QUuid id = stack.takeLast();
    for (const QUuid& child : childrenByParent.value(id)) {
      if (result.contains(child))
        continue;
      result.insert(child);
      stack.append(child);
    }
  }
  return result;
}

} // namespace velmora
