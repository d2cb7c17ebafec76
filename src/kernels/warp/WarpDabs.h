// WarpDabs: the smudge and liquify dabs on a plain 8-bit RGBA bitmap.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

/// The bitmap the dabs work on in place: `width` × `height` premultiplied
/// RGBA pixels, one byte a channel, rows exactly `width` × 4 bytes apart,
/// top row first.
struct WarpBitmap {
  std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

/// The brush of a dab: its diameter (R = diameter / 2, the dab visits the
/// square of side 2r + 1 with r = ⌈R⌉ around the centre rounded half away
/// from zero), the fraction of R at full weight, and the strength.
///
/// A pixel at offset (dx, dy) from the centre weighs 0 beyond the rim
/// (u = √(dx² + dy²) / R ≥ 1), 1 within `hardness`, and t²(3 − 2t) with
/// t = (1 − u) / (1 − hardness) between; only pixels of positive weight
/// change. Every value is a 32-bit float on 0 … 255, premultiplied values
/// mixed as they are, and stored rounded half away from zero and clamped.
/// Pixels outside the bitmap are skipped. None of the dabs fails.
struct WarpBrush {
  float diameter = 2;
  float hardness = 0;
  float strength = 1;

  /// r, the half side of the square a dab visits.
  int radius() const;
  /// The weight at the offset (dx, dy) from the centre.
  float weight(int dx, int dy) const;
};

/// Smudge pick-up: `carried` becomes the (2r + 1)² pixels around `point`,
/// four floats each, row by row (the element of offset (dx, dy) at
/// ((dy + r)(2r + 1) + dx + r) × 4); those beyond the bitmap are 0.
void warpPickUp(const WarpBitmap& bitmap, const WarpBrush& brush, double x, double y,
                std::vector<float>& carried);

/// Smudge dab at `point`: each channel of each weighted pixel becomes
/// P = w (C − O) strength + O from its value O and the carried C, and the
/// carried element becomes P unrounded. Does nothing when `carried` does not
/// hold the brush's square.
void warpSmudge(const WarpBitmap& bitmap, const WarpBrush& brush, double x, double y,
                std::vector<float>& carried);

/// Liquify dab from the previous centre a to the new centre b: with the move
/// m = (b − a) × strength, every weighted pixel of b's square takes the
/// colour found m × w behind it, sampled bilinearly from a snapshot of the
/// window around b grown by the margin ⌈max(|m.x|, |m.y|)⌉ + 2 and held to
/// the window's edges. `scratch` holds the snapshot; it only grows, and is
/// zero-filled when it does.
void warpPushDab(const WarpBitmap& bitmap, const WarpBrush& brush, double ax, double ay, double bx,
                 double by, std::vector<float>& scratch);

} // namespace velmora
