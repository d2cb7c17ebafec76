// ProjectCapacity: how many more layers a document can take and still be saved as a project.
#pragma once

#include "model/layers/LayerList.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace velmora {

/// The largest manifest a project package may hold: 4 MiB.
inline constexpr std::int64_t manifestByteLimit = 4'194'304;

/// A generous estimate of the bytes the manifest spends on `layer`'s record
/// (pretty-printed JSON): a plain pixel layer's fixed fields, its name with
/// every character escaped, and an allowance for each optional part it has
/// (folder, mask, adjustment, effects, shape, text, animation).
std::int64_t manifestRecordBytes(const ImageLayer& layer);

/// The estimate for a new plain pixel layer named `name`.
std::int64_t manifestRecordBytes(const QString& name);

/// How many new plain pixel layers, each named no longer than
/// `longestName`, fit beside `layers` within both the project's layer limit
/// (`maximumLayerCount`) and `manifestByteLimit`; never negative. An import
/// adds no more than this, so everything it places can be saved.
qsizetype projectLayerRoom(const LayerList& layers, const QString& longestName);

/// Whether a document of `layers` can still be saved as a project: at most
/// `maximumLayerCount` layers whose estimated records fit in
/// `manifestByteLimit`.
bool fitsInProject(const LayerList& layers);

} // namespace velmora
