// ProjectCapacity: the limits a document must keep to be saved as a project, and how many more
// layers it can take within them.
#pragma once

#include "model/layers/LayerList.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

/// The largest manifest a project package may hold: 4 MiB.
inline constexpr std::int64_t manifestByteLimit = 4'194'304;
/// The most folders a layer of a project may lie inside.
inline constexpr int projectFolderNestingLimit = 64;
/// The most bytes a layer's name may take in a project, as UTF-8.
inline constexpr qsizetype projectLayerNameByteLimit = 16'384;
/// The farthest a layer's origin may lie from the canvas's, on each axis.
inline constexpr double projectLayerReach = 1'000'000;

/// The bytes the manifest spends on `layer`'s record (pretty-printed JSON),
/// measured by encoding the record a project save writes for it.
std::int64_t manifestRecordBytes(const ImageLayer& layer);

/// The most a new plain pixel layer named `name` may spend, wherever it is
/// placed and however it blends.
std::int64_t manifestRecordBytes(const QString& name);

/// The estimated manifest bytes of a document of `layers`: the records, the
/// document's own fields around them and room for as many guides as a
/// document may hold. Never below what a save of the document writes: a GIF
/// layer's record is counted with the frame the timeline may show.
std::int64_t manifestBytes(const LayerList& layers);

/// How many new plain pixel layers, each named no longer than
/// `longestName`, fit beside `layers` within both the project's layer limit
/// (`maximumLayerCount`) and `manifestByteLimit`; never negative. An import
/// adds no more than this, so everything it places can be saved.
qsizetype projectLayerRoom(const LayerList& layers, const QString& longestName);

/// A limit of the project format that a document can pass.
enum class ProjectLimit {
  /// More than `maximumLayerCount` layers, folders included.
  layerCount,
  /// Records that take more than `manifestByteLimit`.
  manifestSize,
  /// A layer inside more than `projectFolderNestingLimit` folders, or a
  /// folder inside as many.
  folderNesting,
  /// A layer whose origin lies more than `projectLayerReach` from the canvas.
  layerReach,
  /// A layer whose name takes more than `projectLayerNameByteLimit` bytes.
  nameLength,
};

/// The first limit `layers` pass, the cheap ones checked first (count,
/// reach, nesting, name length, then the manifest's size); none when a
/// project can hold them.
std::optional<ProjectLimit> passedProjectLimit(const LayerList& layers);

/// The sentence that names `limit` for the user.
QString projectLimitMessage(ProjectLimit limit);

/// The refusal of the command `commandName` (its undo name) because its
/// result would pass `limit`: the command, then the limit it would pass.
QString projectLimitRefusal(const QString& commandName, ProjectLimit limit);

/// Whether a document of `layers` can still be saved as a project: it
/// passes no project limit.
bool fitsInProject(const LayerList& layers);

} // namespace velmora
