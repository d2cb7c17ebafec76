// BrushDabs: dabs laid into a stroke tile's coverage, and the tile rebuilt from its pixels before
// the stroke through that coverage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

// Shared rules:
// - A coverage plane holds one byte a pixel, 0 untouched … 255 fully reached,
//   its rows `rowBytes` apart. A region is the half-open pixel box
//   [x0, x1) × [y0, y1) of a plane; an empty region does nothing.
// - Two ways a dab meets the coverage already there, with s the dab's grey
//   and a its alpha (both 0 … 1) and c the coverage: lighten,
//   c' = c + a × (max(c, s) − c), which keeps the strongest dab (hard tips);
//   screen, c' = c + a × s × (1 − c), which stacks dabs like translucent
//   layers (soft tips).
// - The functions never allocate and never fail; callers own the buffers.

/// Grey stops of a soft tip's profile, 1 at the centre falling to exactly 0
/// at the rim: stop i (at distance i / 24 of the way from the tip's hard core
/// to its rim) is max(0, (e^(−2.5 x²) − e^(−2.5)) / (1 − e^(−2.5))), x = i / 24.
inline constexpr int brushFalloffStops = 25;
std::array<float, brushFalloffStops> brushFalloffProfile();

/// The soft profile at `fraction` (distance / radius): 1 inside `hardness`,
/// interpolated linearly between the stops from there to 0 at 1 and beyond.
float brushFalloffAt(const std::array<float, brushFalloffStops>& stops, float fraction,
                     float hardness);

/// Renders a tip into an `n` × `n` plane (rows `rowBytes` apart), sampled at
/// pixel centres around the square's centre with radius n / 2: a hard tip
/// (hardness ≥ 1) as a disc antialiased over one pixel, a soft one by its
/// falloff profile; values rounded to 0 … 255.
void renderBrushTip(std::uint8_t* tip, std::size_t rowBytes, int n, float hardness,
                    const std::array<float, brushFalloffStops>& stops);

/// Banded when large. Lays a pre-rendered tip (rows `tipRowBytes` apart)
/// whose pixel (0, 0) lies on plane pixel (tipX, tipY) into the plane pixels
/// of `region` (which the caller keeps inside the tip's square), alpha 1:
/// lighten when `lighten`, else screen. Results are rounded: lighten keeps
/// max(c, s); screen gives c + ⌊(s × (255 − c) + 127) / 255⌋.
void stampTipIntoCoverage(std::uint8_t* coverage, std::size_t rowBytes, int x0, int y0, int x1,
                          int y1, const std::uint8_t* tip, std::size_t tipRowBytes, int tipX,
                          int tipY, bool lighten);

/// A dab drawn through the raster's placement: each plane pixel's centre is
/// carried into document space, and the dab is evaluated there.
struct DabShape {
  /// Document step of one plane pixel along x (a, b) and along y (c, d).
  float mapping[4] = {1, 0, 0, 1};
  /// Document point of the plane's pixel corner (0, 0).
  float origin[2] = {0, 0};
  float centre[2] = {0, 0};
  float radius = 0;
  /// Inner fraction of the radius held at full strength (soft tips).
  float hardness = 0;
  /// Document size of one raster pixel: the width a hard disc's edge is antialiased over.
  float antialias = 1;
  /// Pixels whose centre falls outside [0, width) × [0, height) stay as they are.
  float canvasWidth = 0;
  float canvasHeight = 0;
  enum class Kind {
    /// A disc of grey `grey` antialiased over `antialias`; the edge coverage is the alpha.
    disc,
    /// The pre-rendered `stamp` stretched over the dab's square, sampled
    /// bilinearly (0 beyond it), at alpha `alpha`.
    stamp,
    /// The soft profile `falloff` at alpha `alpha`.
    falloff,
  };
  Kind kind = Kind::disc;
  float grey = 1;
  float alpha = 1;
  bool lighten = true;
  const std::uint8_t* stamp = nullptr;
  int stampSize = 0;
  std::size_t stampRowBytes = 0;
  const std::array<float, brushFalloffStops>* falloff = nullptr;
};

/// Banded when large. Draws `dab` into the plane pixels of `region`,
/// blending in floating point and rounding half away from zero.
void stampDabIntoCoverage(std::uint8_t* coverage, std::size_t rowBytes, int x0, int y0, int x1,
                          int y1, const DabShape& dab);

/// What a tile shows where the stroke reached it.
enum class BrushTileEffect {
  /// The paint colour laid over the pixels.
  paint,
  /// The pixels' alpha (and premultiplied colour) removed.
  erase,
  /// Source pixels laid over the pixels (source-over).
  sourceOver,
  /// Source pixels replacing the pixels.
  sourceReplace,
};

/// One rebuild of a region of a tile.
struct BrushTileComposite {
  int width = 0;
  int height = 0;
  /// One byte a pixel (a mask tile) or premultiplied RGBA8.
  bool grey = false;
  const std::uint8_t* base = nullptr;
  std::size_t baseRowBytes = 0;
  std::uint8_t* out = nullptr;
  std::size_t outRowBytes = 0;
  const std::uint8_t* coverage = nullptr;
  std::size_t coverageRowBytes = 0;
  /// The selection's coverage of each pixel; null selects every pixel.
  const std::uint8_t* selection = nullptr;
  std::size_t selectionRowBytes = 0;
  /// Source pixels (same layout as `base`) for the source effects.
  const std::uint8_t* source = nullptr;
  std::size_t sourceRowBytes = 0;
  /// Premultiplied paint colour; a grey tile reads the first byte.
  std::uint8_t color[4] = {0, 0, 0, 255};
  /// The stroke's strength 0 … 255.
  std::uint8_t strength = 255;
  BrushTileEffect effect = BrushTileEffect::paint;
};

/// Banded. Writes every pixel of the region from its `base` value and the
/// effect, in integers (div255(v) = ⌊(v + 128 + ⌊(v + 128) / 256⌋) / 256⌋,
/// the rounded quotient v / 255): with k the coverage, m the selection (255
/// without one) and α = div255(div255(k × m) × strength),
/// - paint: div255(color × α + base × (255 − α)) per channel;
/// - erase: div255(base × (255 − α));
/// - sourceOver: min(255, div255(src × α) + div255(base × (255 − div255(srcA × α)))),
///   srcA the source's alpha (a grey source counts as opaque);
/// - sourceReplace: div255(src × α + base × (255 − α)).
/// Where α is 0 the base is copied unchanged.
void compositeBrushTile(const BrushTileComposite& job);

} // namespace velmora
