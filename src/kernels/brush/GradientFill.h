// GradientFill: two-colour gradients, solid colours and clears laid over pixels through a
// coverage plane, in grey, 8-bit, 16-bit and half-float buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Shared rules:
// - Every pixel of the region is written from its `base` value (which may be
//   the output buffer itself): out = paint + base × (1 − paint alpha), paint
//   being the ramp's colour, premultiplied, at alpha × opacity × coverage.
// - The ramp's colours are straight (unpremultiplied) 0 … 1 and are mixed
//   straight before premultiplying; t is clamped to 0 … 1, so the first colour
//   extends before the start and the last one past the end.
// - Pixel (x, y) of the region is evaluated at its centre, whose document
//   point is `origin` + x × `stepX` + y × `stepY` (the region's placement).
// - Integer results are rounded to nearest; half floats keep values above 1.
//   A grey pixel is a mask's level without alpha: it takes the colour's first
//   channel, laid at the paint alpha.

/// The pixel layouts a fill writes.
enum class GradientPixels {
  grey8,
  /// Premultiplied RGBA, 8 bits a channel.
  rgba8,
  /// Premultiplied RGBA, 16 bits a channel.
  rgba16,
  /// Premultiplied RGBA, IEEE half floats.
  rgbaHalf,
};

/// What a fill lays down.
struct GradientRamp {
  enum class Kind {
    /// t is the projection of the point on start → end, 0 at start, 1 at end.
    linear,
    /// t is the distance from start over the distance from start to end.
    radial,
    /// The first colour everywhere.
    solid,
    /// No colour: the base loses alpha by opacity × coverage
    /// (destination-out); a grey base is left as it is.
    clear,
  };
  Kind kind = Kind::linear;
  double start[2] = {0, 0};
  double end[2] = {0, 0};
  /// Straight RGBA at t = 0 and t = 1.
  float first[4] = {0, 0, 0, 1};
  float last[4] = {0, 0, 0, 1};
  /// Clamped to 0 … 1 (a value that is not finite counts as 0).
  float opacity = 1;
};

/// The pixels a fill writes and where they lie.
struct GradientArea {
  GradientPixels format = GradientPixels::rgba8;
  int width = 0;
  int height = 0;
  void* pixels = nullptr;
  std::size_t rowBytes = 0;
  /// The pixels before the fill; null reads `pixels`.
  const void* base = nullptr;
  std::size_t baseRowBytes = 0;
  /// 0 … 255 a pixel; null covers every pixel fully.
  const std::uint8_t* coverage = nullptr;
  std::size_t coverageRowBytes = 0;
  /// Document point of pixel (0, 0)'s centre, and the document steps of one
  /// pixel along x and along y.
  double origin[2] = {0.5, 0.5};
  double stepX[2] = {1, 0};
  double stepY[2] = {0, 1};
};

/// The t a ramp gives the document point (x, y): clamped to 0 … 1, 0 for a
/// start and end that coincide; 0 for the solid and clear kinds.
double gradientPosition(const GradientRamp& ramp, double x, double y);

/// Writes rows [firstRow, endRow) of `area`, on the calling thread; callers
/// that split their own bands call it per band.
void fillGradientRows(const GradientArea& area, const GradientRamp& ramp, std::size_t firstRow,
                      std::size_t endRow);

/// Banded. Writes every row of `area`. A region without pixels does nothing.
void fillGradient(const GradientArea& area, const GradientRamp& ramp);

} // namespace velmora
