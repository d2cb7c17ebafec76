// The checks and repairs that keep layers' mask-source links sound.
#pragma once

#include <QList>
#include <QUuid>

#include <optional>

namespace velmora {

struct ImageLayer;
class LayerList;
struct ProjectLayerRecord;

/// Throws ProjectError::invalid at the first broken rule: ids are unique;
/// following `maskSourceID` from any record reaches a record without a source
/// within 255 links, never meets a record twice (a layer linked to itself
/// included) nor a missing id; no folder has a source; no source is a folder
/// or an adjustment or filter layer. Parents are not compared: a source in
/// another folder is valid. Has no side effects.
void validateLayerRecords(const QList<ProjectLayerRecord>& records);

/// Whether the records of `layers` pass validateLayerRecords.
bool areValidMaskSourceLinks(const LayerList& layers);

/// The source the layer at `index` gets when it is clipped: the nearest
/// sibling below it, or that sibling's own source when it has one; none for
/// the lowest sibling, below a folder or for an index out of range.
std::optional<QUuid> clippingBaseBelow(const LayerList& layers, qsizetype index);

/// Run after `movedLayerID` was moved: a non-folder that lands between a
/// sibling clipped to base S and, below it, S itself or another layer clipped
/// to S becomes clipped to S too. Changes only that layer's `maskSourceID`.
void joinClippingGroup(const QUuid& movedLayerID, LayerList& layers);

/// Within each set of siblings, walked bottom first, keeps a link only when it
/// names the current clipping base (the nearest sibling below without a link
/// of its own, a folder between them breaking the run) and clears every
/// other; a layer whose link is cleared becomes the base itself. Changes only
/// `maskSourceID` fields.
void repairMaskSourceLinks(LayerList& layers);

} // namespace velmora
