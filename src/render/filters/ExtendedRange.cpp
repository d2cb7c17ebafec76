/*
 * Turns a picture into half floats whose colours stay at or below alpha, and back. The constructor
 * converts and scales the overbright pixels down; a filter then edits the halves in place, and
 * restore multiplies them by the same divisors before converting, so it is to run once, after the
 * filter.
 */
#include "render/filters/ExtendedRange.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/planes/PixelRegions.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

/// The largest finite half.
constexpr float largestHalf = 65504.0f;

} // namespace

ExtendedRange::ExtendedRange(ResampleLayout layout, const void* pixels, std::size_t rowBytes,
                             int width, int height)
    : layout_(layout), width_(std::max(width, 0)), height_(std::max(height, 0)),
      halves_(std::size_t(width_) * std::size_t(height_) * 4) {
  if (halves_.empty())
    return;
  convertPixelRegion(layout, pixels, rowBytes, ResampleLayout::rgbaHalf, halves_.data(),
                     this->rowBytes(), width_, height_);
  // Only half-float input is scaled; for the other layouts restore just converts.
  if (layout != ResampleLayout::rgbaHalf)
    return;
  const std::size_t count = std::size_t(width_) * std::size_t(height_);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t* p = halves_.data() + 4 * i;
    const float alpha = halfToFloat(p[3]);
    const float peak = std::max({halfToFloat(p[0]), halfToFloat(p[1]), halfToFloat(p[2])});
    if (!(alpha > 0) || !(peak > alpha) || !std::isfinite(peak))
      continue;
    if (divisors_.empty())
      divisors_.assign(count, 1.0f);
    // At alpha 0.5 and peak 2 the divisor is 4: the peak is stored as 0.5 and restored to 2.
    const float divisor = std::min(peak / alpha, largestHalf);
    divisors_[i] = divisor;
    // The cap at alpha catches a quotient that rounds above it.
    for (int c = 0; c < 3; ++c)
      p[c] = floatToHalf(std::min(halfToFloat(p[c]) / divisor, alpha));
  }
}

void ExtendedRange::restore(void* pixels, std::size_t rowBytes) {
  for (std::size_t i = 0; i < divisors_.size(); ++i) {
    if (divisors_[i] == 1.0f)
      continue;
    std::uint16_t* p = halves_.data() + 4 * i;
    for (int c = 0; c < 3; ++c)
      p[c] = floatToHalf(std::min(halfToFloat(p[c]) * divisors_[i], largestHalf));
  }
  if (!halves_.empty())
    convertPixelRegion(ResampleLayout::rgbaHalf, halves_.data(), this->rowBytes(), layout_, pixels,
                       rowBytes, width_, height_);
}

} // namespace velmora
