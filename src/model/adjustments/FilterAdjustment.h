// FilterAdjustment: the adjustment-layer settings that render a filter kind exactly as its filter
// layer would.
#pragma once

#include "model/adjustments/FilterKind.h"
#include "model/adjustments/FilterSettings.h"
#include "model/adjustments/LayerAdjustment.h"

#include <cstdint>
#include <optional>

namespace velmora {

/// The adjustment kind that backs a filter layer of `kind`; none for the
/// kinds that exist only as filters (dither, scanlines, the lights, lens
/// correction, camera raw, background removal, content-aware fill).
std::optional<AdjustmentKind> adjustmentKindOf(FilterKind kind);

/// The adjustment settings of a filter layer of `kind` holding the values
/// of `settings` (sanitise first) that the kind reads, with `seed` as the
/// seed of its noise or grain; none for the kinds without a filter layer.
std::optional<LayerAdjustment>
filterLayerAdjustment(FilterKind kind, const FilterSettings& settings, std::uint32_t seed);

} // namespace velmora
