/*
 * Flattens the layer tree, given as parent ids in a flat list, into indented rows, checks that it
 * is sound and collects descendants. Flattening first groups the list by parent, then walks down
 * from a starting level, passing depth and inherited visibility along. It exists twice, for
 * records and for layer indices, and the two walks must stay in step. The soundness check is one
 * template shared by records and layers. The walks do not rely on that check: depth limits and
 * sets of visited ids end them on malformed input.
 */
#include "model/layers/LayerHierarchy.h"

#include "model/layers/LayerList.h"
#include "model/project/ProjectError.h"

#include <algorithm>
#include <type_traits>

namespace velmora {

namespace LayerHierarchy {

// One pass that keeps list order within each parent. A record whose parent id matches no folder is
// still filed under that id, so a walk from the top level never reaches it.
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
  // Depths 0 to 64 get rows, which matches the 64 ancestors the soundness check allows a layer.
  if (depth > 64)
    return;
  // Read in place, top first when reversed: the members stay shared with `records`.
  const QList<ProjectLayerRecord> members = records.membersOf(parentID);
  for (qsizetype k = 0; k < members.size(); ++k) {
    const ProjectLayerRecord& child = members[reversed ? members.size() - 1 - k : k];
    // Visibility is combined on the way down, so a hidden folder hides its whole subtree while the
    // rows are still listed.
    const bool visible = parentVisible && child.isVisible;
    output.append(Entry{child, depth, visible});
    if (!child.isFolder() || collapsed.contains(child.id) || expanded.contains(child.id))
      continue;
    // Must be recorded before descending, so that a folder met again inside itself gets a row but
    // is not opened a second time.
    expanded.insert(child.id);
    flatten(child.id, depth + 1, visible, records, reversed, collapsed, expanded, output);
  }
}

void entries(const std::optional<QUuid>& parentID, int depth, bool parentVisible,
             const RecordsByParent& records, bool reversed, const QSet<QUuid>& collapsed,
             QList<Entry>& output) {
  // Starts empty for every call, so folders opened by an earlier call that appended to the same
  // output can be opened again.
  QSet<QUuid> expanded;
  flatten(parentID, depth, parentVisible, records, reversed, collapsed, expanded, output);
}

/// The members of each folder of a layer list by index, in list order, and
/// of the top level.
struct IndicesByParent {
  QList<qsizetype> topLevel;
  QHash<QUuid, QList<qsizetype>> children;
};

/// As `flatten` above, over indices into `layers`.
static void flattenLayerRows(const QList<qsizetype>& members, int depth, bool parentVisible,
                             const LayerList& layers, const IndicesByParent& grouped, bool reversed,
                             const QSet<QUuid>& collapsed, QSet<QUuid>& expanded,
                             QList<LayerRow>& output) {
  if (depth > 64)
    return;
  for (qsizetype k = 0; k < members.size(); ++k) {
    // When reversed, three members are read as 2, 1, 0; the grouped list itself stays in list
    // order.
    const qsizetype index = members[reversed ? members.size() - 1 - k : k];
    const ImageLayer& child = layers[index];
    const bool visible = parentVisible && child.isVisible;
    output.append(LayerRow{index, depth, visible});
    if (!child.isGroup || collapsed.contains(child.id) || expanded.contains(child.id))
      continue;
    expanded.insert(child.id);
    // A folder without members has no entry in the hash; its own row has already been added.
    const auto inside = grouped.children.constFind(child.id);
    if (inside == grouped.children.constEnd())
      continue;
    flattenLayerRows(*inside, depth + 1, visible, layers, grouped, reversed, collapsed, expanded,
                     output);
  }
}

// Groups indices instead of records, then walks from the top level with everything above counted
// as visible.
QList<LayerRow> layerRows(const LayerList& layers, bool reversed, const QSet<QUuid>& collapsed) {
  IndicesByParent grouped;
  grouped.topLevel.reserve(layers.size());
  for (qsizetype i = 0; i < layers.size(); ++i) {
    if (const std::optional<QUuid>& parent = layers[i].parentID)
      grouped.children[*parent].append(i);
    else
      grouped.topLevel.append(i);
  }
  QList<LayerRow> rows;
  rows.reserve(layers.size());
  QSet<QUuid> expanded;
  flattenLayerRows(grouped.topLevel, 0, true, layers, grouped, reversed, collapsed, expanded, rows);
  return rows;
}

// Walks with no collapsed folders, since folding rows in a panel must not affect what is drawn.
// Folders contribute only through the visibility their members inherit.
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

/// What the hierarchy checks read of a record or of a layer (whose record
/// names an image file exactly when the layer has pixels).
static bool isHierarchyFolder(const ProjectLayerRecord& record) {
  return record.isFolder();
}
static bool isHierarchyFolder(const ImageLayer& layer) {
  return layer.isGroup;
}
static bool namesHierarchyImage(const ProjectLayerRecord& record) {
  return record.imageFile.has_value();
}
static bool namesHierarchyImage(const ImageLayer& layer) {
  return layer.asset.has_value();
}

/// Whether `items` (records, or layers read as their records) form one sound
/// tree, as validateLayerHierarchy says.
template <typename Items> static bool isSoundLayerTree(const Items& items) {
  using Item = std::remove_cvref_t<decltype(*items.begin())>;
  // Points into `items`, which must stay unchanged during the check. The map is completed before
  // any chain is followed because a parent may come later in the list than its child.
  QHash<QUuid, const Item*> byID;
  byID.reserve(items.size());
  for (const Item& item : items) {
    if (byID.contains(item.id))
      return false;
    if (isHierarchyFolder(item) && namesHierarchyImage(item))
      return false;
    byID.insert(item.id, &item);
  }
  for (const Item& item : items) {
    // Starting with the item itself makes the set's size one more than the ancestors passed, and
    // catches a layer that is its own parent.
    QSet<QUuid> seen{item.id};
    std::optional<QUuid> p = item.parentID;
    while (p) {
      // Tested before the insertion: the 64th ancestor is met at size 64 and accepted, the 65th at
      // size 65 and refused.
      if (seen.size() > 64 || seen.contains(*p))
        return false;
      seen.insert(*p);
      const Item* parent = byID.value(*p);
      if (!parent || !isHierarchyFolder(*parent))
        return false;
      p = parent->parentID;
    }
    // A folder with 64 ancestors ends at size 65 and is refused, because its members would have
    // 65.
    if (isHierarchyFolder(item) && seen.size() > 64)
      return false;
  }
  return true;
}

void validateLayerHierarchy(const QList<ProjectLayerRecord>& records) {
  if (!isSoundLayerTree(records))
    throw ProjectError::invalid();
}

QList<ProjectLayerRecord> layerRecords(const LayerList& layers) {
  QList<ProjectLayerRecord> records;
  records.reserve(layers.size());
  for (const ImageLayer& layer : layers)
    records.append(ProjectLayerRecord(layer));
  return records;
}

bool isValidLayerHierarchy(const LayerList& layers) {
  return isSoundLayerTree(layers);
}

QSet<QUuid> layerIDsWithDescendants(const LayerList& layers, const QUuid& layerID) {
  return layerIDsWithDescendants(layers, QSet<QUuid>{layerID});
}

// Indexes children by parent, then works through a stack of ids. The starting ids are not put in
// the result, so one appears only if it is found as a child: for A and B with B inside A, B is
// included.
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
      // Each child is stacked only once, which is what ends the loop when parent ids form a cycle.
      if (result.contains(child))
        continue;
      result.insert(child);
      stack.append(child);
    }
  }
  return result;
}

} // namespace velmora
