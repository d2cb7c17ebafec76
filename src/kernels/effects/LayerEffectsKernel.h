// LayerEffectsKernel: the layer-effects pass, which composites a layer's
// shadows, glows, overlay and stroke around and over its pixels in one go.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The record of the compose step (144 bytes): colours are (red, green,
/// blue, opacity), 0 … 1; an effect that takes no part has its presence flag
/// 0 and its colour (0, 0, 0, 0).
struct EffectsCompose {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t padding[2] = {0, 0};
  float strokeColor[4] = {0, 0, 0, 0};
  float shadowColor[4] = {0, 0, 0, 0};
  float overlayColor[4] = {0, 0, 0, 0};
  float innerColor[4] = {0, 0, 0, 0}; ///< inner shadow
  float glowColor[4] = {0, 0, 0, 0};  ///< outer glow
  float innerGlowColor[4] = {0, 0, 0, 0};
  /// Stroke present, stroke inside, drop shadow present, inner shadow present.
  std::uint32_t flags[4] = {0, 0, 0, 0};
  /// Colour overlay present, outer glow present, inner glow present, 0.
  std::uint32_t more[4] = {0, 0, 0, 0};
};
static_assert(sizeof(EffectsCompose) == 144);

/// Everything one render of the pass draws: the compose record (presence
/// and colours) and the geometry of the effects that take part.
struct LayerEffectsPassSettings {
  EffectsCompose compose;
  /// Half the side of the square the stroke spreads the layer's shape over:
  /// max(1, round(size)).
  std::uint32_t strokeReach = 1;
  /// Drop shadow: how far the shape moves (pixels, y down) and its blur's
  /// standard deviation (sharp at 0.01 or below).
  float shadowDx = 0;
  float shadowDy = 0;
  float shadowSigma = 0;
  /// Inner shadow, likewise.
  float innerDx = 0;
  float innerDy = 0;
  float innerSigma = 0;
  /// Standard deviations of the outer and inner glows' blurs.
  float glowSigma = 0;
  float innerGlowSigma = 0;
};

/// The pass on the CPU. Planes are float values 0 … 1 over the pixels read;
/// every step is the per-pixel rule below, run in parallel row bands:
/// - shape = alpha ÷ 255;
/// - the stroke's ring: the shape spread (maximum outside, minimum inside,
///   positions beyond the image counting as 0) over a square of side
///   2·strokeReach + 1, minus the shape (outside) or subtracted from it
///   (inside), clamped to 0 … 1;
/// - a shadow: the shape sampled bilinearly at (x − dx, y − dy), 0 where
///   that point lies beyond the image, then blurred;
/// - a blur of σ above 0.01: a Gaussian e^(−k²/2σ²) normalised over
///   k = −r … r with r = max(1, round(3σ)), rows then columns, each position
///   held to the image (edge values repeat); blurs wider than
///   `largestSampledRadius` run as three box filters of the same variance;
/// - the compose, back to front: drop shadow, outer glow × (1 − shape),
///   outside stroke, the layer recoloured (overlay, inner glow 1 − blurred
///   shape, inner shadow 1 − moved shape; each mix(p, colour × alpha,
///   amount)), the layer over what lies below, the inside stroke on top;
///   bytes are clamp(v, 0, 1) × 255 + 0.5 truncated.
/// Effects reaching past the image's edges are cut there: a caller pads the
/// image. Any thread.
class LayerEffectsKernel {
public:
  /// The largest image the pass renders, in pixels.
  static constexpr std::int64_t maxPixels = 80'000'000;
  /// Blur radii up to this are sampled; wider ones use box filters.
  static constexpr std::uint32_t largestSampledRadius = 32;

  /// A rectangle of whole image pixels, origin top-left, y down.
  struct Area {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
  };

  /// The family's instance; nullptr when it could not be made (then for the
  /// whole process). The CPU family is always made.
  static const LayerEffectsKernel* shared();

  /// How far from an output pixel the pass reads the layer's pixels.
  static std::int64_t reach(const LayerEffectsPassSettings& settings);

  /// Renders `area` of the effected image of the `width` × `height` layer
  /// whose premultiplied RGBA8 pixels start at `pixels` (`rowBytes` apart)
  /// into `out` (area-sized, `outRowBytes` apart). Reads only the pixels
  /// within `reach` of the area, and gives exactly the pixels a render of
  /// the whole image gives there. Throws KernelError::invalidInput for an
  /// image of no pixels or above maxPixels, an area outside it, a missing
  /// buffer or a non-finite or negative setting; KernelError::outOfMemory
  /// when its planes cannot be had.
  static void render(const std::uint8_t* pixels, std::size_t rowBytes, int width, int height,
                     const LayerEffectsPassSettings& settings, const Area& area, std::uint8_t* out,
                     std::size_t outRowBytes);

private:
  LayerEffectsKernel() = default;
};

} // namespace velmora
