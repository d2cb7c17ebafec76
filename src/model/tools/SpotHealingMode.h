// SpotHealingMode: how the spot-healing brush fills what it paints over.
#pragma once

namespace velmora {

enum class SpotHealingMode { contentAware, createTexture, proximityMatch };

} // namespace velmora
