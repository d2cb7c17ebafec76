/*
 * Adds position-hashed noise to premultiplied pixels, in one path for bytes and one for floats.
 * Each entry point checks the buffer, turns the settings into a NoiseRow shared by the whole
 * image, then gives each row a copy carrying that row's hash. The row loops hash the column and
 * seed into it and draw a separate or common delta per channel. No generator state passes from
 * pixel to pixel, so the order in which rows run does not affect the result.
 */
#include "kernels/retouch/AddNoise.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/RetouchBuffers.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <cmath>

namespace velmora {

namespace {

using retouch::hash32;
using retouch::unitDraw;

constexpr std::uint32_t golden = 0x9e3779b9u;
constexpr std::uint32_t rowSalt = 0x85ebca6bu;
constexpr float twoPi = 6.28318530717958647692f;

struct NoiseRow {
  std::uint32_t rowHash;
  std::uint32_t originX;
  std::uint32_t seed;
  std::uint32_t offsets[3];
  float amplitude;
  bool gaussian;
};

/// The noise δ of one channel whose hash is `s`.
float channelNoise(std::uint32_t s, const NoiseRow& n) {
  if (!n.gaussian)
    return n.amplitude * (2.0f * unitDraw(hash32(s)) - 1.0f);
  const float u1 = unitDraw(hash32(s));
  const float u2 = unitDraw(hash32(s ^ retouch::boxMullerSalt));
  // Taking 1 − u1 keeps the logarithm away from zero when the draw is exactly 0.
  const float g = std::sqrt(-2.0f * std::log(1.0f - u1)) * std::cos(twoPi * u2);
  // At amount 100 the amplitude is 127.5, so the deviation is 85.
  return n.amplitude * (2.0f / 3.0f) * g;
}

void noiseRow(std::uint8_t* row, std::size_t w, const NoiseRow& n) {
  for (std::size_t x = 0; x < w; ++x) {
    std::uint8_t* p = row + 4 * x;
    const int a = p[3];
    if (a == 0)
      continue;
    // The unsigned sum wraps, so negative origins work. Column 10 of a tile at origin 100 and
    // column 0 of one at 110 hash alike.
    const std::uint32_t base =
        hash32(n.rowHash ^ ((std::uint32_t(x) + n.originX) * golden)) ^ n.seed;
    const std::uint32_t h = hash32(base);
    const float alpha = float(a);
    for (int c = 0; c < 3; ++c) {
      const float delta = channelNoise(h + n.offsets[c], n);
      // Stored 64 at alpha 128 is 127.5 straight; a delta of 10 gives 137.5, stored again as 69.
      // The clamp to 255 keeps the stored colour from exceeding alpha.
      float v = delta + float(p[c]) * 255.0f / alpha;
      v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
      p[c] = std::uint8_t(roundHalfAway(v * alpha / 255.0f));
    }
  }
}

void noiseFloatRow(float* row, std::size_t w, const NoiseRow& n) {
  for (std::size_t x = 0; x < w; ++x) {
    float* p = row + 4 * x;
    const float alpha = p[3];
    // Written as a negation so that a NaN alpha is skipped too.
    if (!(alpha > 0.0f))
      continue;
    const std::uint32_t base =
        hash32(n.rowHash ^ ((std::uint32_t(x) + n.originX) * golden)) ^ n.seed;
    const std::uint32_t h = hash32(base);
    for (int c = 0; c < 3; ++c) {
      const float straight = p[c] / alpha;
      float v = straight + channelNoise(h + n.offsets[c], n) / 255.0f;
      v = v > 0.0f ? v : 0.0f;
      // Colours already above 1 may stay there; only those that started within range are capped.
      if (straight <= 1.0f && v > 1.0f)
        v = 1.0f;
      p[c] = v * alpha;
    }
  }
}

/// The settings every row shares; throws for an amount out of range.
NoiseRow sharedNoiseRow(const AddNoiseSettings& settings) {
  // The negated range test also rejects a NaN amount.
  if (!(settings.amount >= 0.0f && settings.amount <= maxAddNoiseAmount))
    throw KernelError::invalidInput();
  NoiseRow base{};
  base.originX = std::uint32_t(settings.originX);
  base.seed = settings.seed;
  base.amplitude = settings.amount / 100.0f * 127.5f;
  base.gaussian = settings.gaussian;
  // With monochromatic noise the offsets stay 0, so the three channels hash the same value and get
  // the same delta.
  if (!settings.monochromatic) {
    base.offsets[1] = golden;
    base.offsets[2] = golden * 2u;
  }
  return base;
}

} // namespace

void addNoise(std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
              const AddNoiseSettings& settings) {
  retouch::checkImage(pixels, width, height, rowBytes);
  const NoiseRow base = sharedNoiseRow(settings);
  const std::uint32_t originY = std::uint32_t(settings.originY);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    NoiseRow n = base;
    n.rowHash = hash32((std::uint32_t(y) + originY) * rowSalt);
    noiseRow(rowAt(pixels, rowBytes, y), w, n);
  });
}

void addNoiseToFloats(float* pixels, int width, int height, std::size_t rowFloats,
                      const AddNoiseSettings& settings) {
  retouch::checkImage(pixels, width, height, rowFloats);
  const NoiseRow base = sharedNoiseRow(settings);
  const std::uint32_t originY = std::uint32_t(settings.originY);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    NoiseRow n = base;
    n.rowHash = hash32((std::uint32_t(y) + originY) * rowSalt);
    noiseFloatRow(pixels + y * rowFloats, w, n);
  });
}

} // namespace velmora
