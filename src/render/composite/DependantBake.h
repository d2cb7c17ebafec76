// DependantBake: a layer's pixels as they look through its live mask, baked into a new image.
#pragma once

#include "model/pixels/ImportedImage.h"

#include <QUuid>

#include <optional>

class QThreadPool;

namespace velmora {

struct ProjectSnapshot;

/// The pixels of layer `layerID` of `snapshot` as its live mask shows them:
/// its image (the frame it displayed, for an animated layer), drawn unchanged
/// over its own pixel grid, clipped by the appearance of its mask source. The
/// source is drawn alone at its placement, effective opacity and enabled
/// mask, in normal mode, without its effects or adjustment. The result is an
/// 8-bit premultiplied image of the layer image's pixel size under the same
/// name, with its thumbnail; fully transparent when the source's appearance
/// cannot be made. None when the snapshot has no record or image for the
/// layer. A pure function of the snapshot, safe on any thread. Throws
/// ExportError::render when a bitmap cannot be made.
std::optional<ImportedImage> bakeDependantLayer(const ProjectSnapshot& snapshot,
                                                const QUuid& layerID);

/// The pool dependant layers are baked on when layers are deleted or copied
/// between projects, one thread per usable CPU, kept for the process (never
/// Qt's global pool, whose split fills a paint waits for).
QThreadPool& dependantBakePool();

} // namespace velmora
