// ImagePixelLimit: the most pixels one image may hold, whatever the document's budget.
#pragma once

#include <cstdint>

namespace velmora {

/// The largest pixel count of a single image the program makes or reads: a
/// layer mask, a GIF screen or frame, the padded canvas of layer effects.
inline constexpr std::int64_t maxImagePixels = 200'000'000;

} // namespace velmora
