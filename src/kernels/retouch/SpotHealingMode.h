// SpotHealingMode: how the spot-healing brush fills what it paints over.
#pragma once

namespace velmora {

/// The spot-healing tool's modes, in the order the tool offers them; each
/// case's value is the mode number the healing kernel takes.
enum class SpotHealingMode {
  contentAware = 0,   // content-aware fill, or create texture when it finds no source
  createTexture = 1,  // a membrane from the ring around the spot, with matching noise
  proximityMatch = 2, // the best nearby patch, corrected along its border
};

} // namespace velmora
