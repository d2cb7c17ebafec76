// PSDLayerKind: what kind of Photoshop layer a record was.
#pragma once

namespace velmora {

/// Decided from a record's tagged blocks (PSDReader::layerKind); the import
/// report chooses its lines by it. The reader never produces `other`.
enum class PSDLayerKind { raster, group, adjustment, text, smartObject, effects, vector, other };

} // namespace velmora
