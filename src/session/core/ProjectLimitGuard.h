// ProjectLimitGuard: the check a command that adds layers or grows their records makes before it
// commits, so the document it leaves can still be saved.
#pragma once

#include "model/layers/LayerList.h"

#include <QString>

namespace velmora {

class CanvasFeedback;

/// Whether a command named `commandName` (its undo name) that would leave
/// the document with `layers` must be refused because they pass a limit of
/// the project format (layer count, manifest size, folder nesting, layer
/// reach); a refusal is reported through `feedback` with the command and
/// the limit named. The caller then changes nothing.
bool refusedByProjectLimits(CanvasFeedback& feedback, const LayerList& layers,
                            const QString& commandName);

/// Whether an edit of one layer, the one at `index` of `layers` made into
/// `edited`, must be refused as above. Only an edit that makes the layer's
/// record larger, or gives it a name longer than a project keeps, is
/// checked: one that keeps or shrinks it is never refused, even in a
/// document already past a limit.
bool refusedByProjectLimits(CanvasFeedback& feedback, const LayerList& layers, qsizetype index,
                            const ImageLayer& edited, const QString& commandName);

} // namespace velmora
