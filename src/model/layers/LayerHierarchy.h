// LayerHierarchy: the layer tree as indented rows, its structural checks and
// the descendant query.
#pragma once

#include "model/project/ProjectLayerRecord.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace velmora {

struct ImageLayer;
class LayerList;

namespace LayerHierarchy {

/// One row of the flattened tree.
struct Entry {
  ProjectLayerRecord layer;
  /// 0 at the top level.
  int depth = 0;
  /// The record's own flag and every ancestor's flag are on.
  bool visible = true;

  friend bool operator==(const Entry&, const Entry&) = default;
};

/// Records grouped by parent, each list in document order.
struct RecordsByParent {
  QList<ProjectLayerRecord> topLevel;
  QHash<QUuid, QList<ProjectLayerRecord>> children;

  static RecordsByParent group(const QList<ProjectLayerRecord>& records);
  /// The members of `parentID` (the top level for none); empty when it has none.
  QList<ProjectLayerRecord> membersOf(const std::optional<QUuid>& parentID) const;
};

/// Appends to `output` the rows of the members of `parentID` and, below each
/// folder that is not in `collapsed`, of that folder's members: pre-order,
/// each level bottom first, or top first when `reversed` (the layers panel's
/// order). A collapsed folder gets its row, its members none. Levels deeper
/// than 64 are left out.
void entries(const std::optional<QUuid>& parentID, int depth, bool parentVisible,
             const RecordsByParent& records, bool reversed, const QSet<QUuid>& collapsed,
             QList<Entry>& output);

/// One row of the flattened tree of a layer list: its layer by index in the
/// list, with the depth and visibility `Entry` gives that layer's record.
struct LayerRow {
  qsizetype index = 0;
  int depth = 0;
  bool visible = true;

  friend bool operator==(const LayerRow&, const LayerRow&) = default;
};

/// The rows `entries` makes, from the top level, of the records of `layers`
/// grouped by parent, in the same order and with the same depths and
/// visibility, each naming its layer by index: no record is made.
QList<LayerRow> layerRows(const LayerList& layers, bool reversed, const QSet<QUuid>& collapsed);

/// The records that are drawn, in drawing order (bottom first): the visible
/// non-folder rows of the whole tree.
QList<ProjectLayerRecord> drawableRecords(const QList<ProjectLayerRecord>& records);

} // namespace LayerHierarchy

/// Throws ProjectError::invalid unless the records form one sound tree: ids
/// unique, no folder names an image file, every parent exists and is a folder,
/// no parent chain returns to a layer, a layer has at most 64 ancestors and a
/// folder at most 63. Nothing is repaired.
void validateLayerHierarchy(const QList<ProjectLayerRecord>& records);

/// The light records of `layers`, in the same order.
QList<ProjectLayerRecord> layerRecords(const LayerList& layers);

/// Whether `layers` pass validateLayerHierarchy; the restructuring commands
/// refuse an array that does not.
bool isValidLayerHierarchy(const LayerList& layers);

/// The ids of every layer inside `layerID` at any depth (not `layerID`
/// itself); ends on malformed parent chains too.
QSet<QUuid> layerIDsWithDescendants(const LayerList& layers, const QUuid& layerID);

/// The ids of every layer inside any of `layerIDs` at any depth, none of
/// them itself unless it lies inside another; one pass over `layers` for
/// them all.
QSet<QUuid> layerIDsWithDescendants(const LayerList& layers, const QSet<QUuid>& layerIDs);

} // namespace velmora
