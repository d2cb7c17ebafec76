/*
 * Processes four-channel pixels of 16 bits a channel, held either as integers with 65535 for 1 or
 * as half floats. It carries 8-bit edits into such pictures, splits half floats into an integer
 * picture plus a gain per pixel and joins them again, maps colours through a cube, and applies
 * exposure. The public functions return early when there are no pixels, check their strides, then
 * go row by row through `forEachRow`. Rows share no mutable state, so their order does not matter.
 * Split and join must agree on the gain plane, which is packed at `width` floats a row.
 */
#include "kernels/DeepPixelKernels.h"

#include "kernels/HalfFloat.h"
#include "kernels/RawRows.h"
#include "kernels/RowBands.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velmora {

// Row functions are kept out of line with unaliased pointers, and their
// selects written on whole values, so the compiler vectorises them.

VELMORA_KERNEL_ROW static void mergeSixteenBitRow(std::uint16_t* __restrict out,
                                                  const std::uint8_t* __restrict now,
                                                  const std::uint8_t* __restrict before,
                                                  std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    // Compares the pixel as one word, so a change in a single channel replaces all four; an
    // unchanged pixel keeps the depth that 8 bits could not hold.
    const bool changed = loadPixelWord(now + 4 * x) != loadPixelWord(before + 4 * x);
    // All ones or all zeros, so the masks below choose between new and old value without a branch.
    const std::uint16_t take = changed ? 0xffff : 0;
    // Multiplying by 257 stretches 8 bits to 16 exactly: 0 stays 0, 128 becomes 32896 and 255
    // becomes 65535.
    for (std::size_t c = 0; c < 4; ++c)
      out[4 * x + c] = std::uint16_t((now[4 * x + c] * 257 & take) | (out[4 * x + c] & ~take));
  }
}

VELMORA_KERNEL_ROW static void mergeHalfFloatRow(std::uint16_t* __restrict out,
                                                 const std::uint8_t* __restrict now,
                                                 const std::uint8_t* __restrict before,
                                                 std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const bool changed = loadPixelWord(now + 4 * x) != loadPixelWord(before + 4 * x);
    const std::uint16_t take = changed ? 0xffff : 0;
    for (std::size_t c = 0; c < 4; ++c) {
      // Converted for kept pixels too, whose result the mask then discards; 255 becomes exactly
      // 1.0.
      const std::uint16_t value = floatToHalf(float(now[4 * x + c]) / 255.0f);
      out[4 * x + c] = std::uint16_t((value & take) | (out[4 * x + c] & ~take));
    }
  }
}

// `edited` and `reference` share one stride and must both cover the whole region; `destination` is
// read as well as written.
void mergeChangedPixelsIntoSixteenBit(std::uint16_t* destination, std::size_t destinationRowBytes,
                                      const std::uint8_t* edited, const std::uint8_t* reference,
                                      std::size_t eightBitRowBytes, int width, int height) {
  // Has to come before the casts below, as a negative size cast to size_t becomes huge.
  if (!hasPixels(width, height))
    return;
  assert(destinationRowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  assert(eightBitRowBytes >= 4 * std::size_t(width) && "rows hold four bytes a pixel");
  const std::size_t w = std::size_t(width);
  forEachRow(std::size_t(height), [=](std::size_t y) {
    mergeSixteenBitRow(rowAt(destination, destinationRowBytes, y),
                       rowAt(edited, eightBitRowBytes, y), rowAt(reference, eightBitRowBytes, y),
                       w);
  });
}

void mergeChangedPixelsIntoHalfFloat(std::uint16_t* destination, std::size_t destinationRowBytes,
                                     const std::uint8_t* edited, const std::uint8_t* reference,
                                     std::size_t eightBitRowBytes, int width, int height) {
  if (!hasPixels(width, height))
    return;
  assert(destinationRowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  assert(eightBitRowBytes >= 4 * std::size_t(width) && "rows hold four bytes a pixel");
  const std::size_t w = std::size_t(width);
  // The same row walk as the sixteen-bit merge; here `destination` holds half-float bits in its
  // 16-bit words.
  forEachRow(std::size_t(height), [=](std::size_t y) {
    mergeHalfFloatRow(rowAt(destination, destinationRowBytes, y),
                      rowAt(edited, eightBitRowBytes, y), rowAt(reference, eightBitRowBytes, y), w);
  });
}

VELMORA_KERNEL_ROW static void splitGainRow(const std::uint16_t* __restrict in,
                                            std::uint16_t* __restrict out, float* __restrict gains,
                                            std::size_t w) {
  // Premultiplied (2, 1, 0.5) with alpha 0.5 is (4, 2, 1) straight, so the gain is 4 and the
  // scaled colours are 1, 0.5 and 0.25. Multiplied by alpha again, they are stored as 32768, 16384
  // and 8192, with alpha 32768.
  for (std::size_t x = 0; x < w; ++x) {
    const float alpha = halfToFloat(in[4 * x + 3]);
    const float a = alpha > 0 ? (alpha < 1 ? alpha : 1.0f) : 0.0f; // NaN counts as 0
    // Avoids dividing by 0; a pixel without alpha ends up with zeros in all channels and gain 1.
    const float divisor = a > 0 ? a : 1.0f;
    // Four lanes alike (the alpha lane counts as 0 for the gain) so the loop
    // vectorises.
    float straight[4];
    for (std::size_t c = 0; c < 4; ++c) {
      const float v = halfToFloat(in[4 * x + c]) / divisor;
      // Negative colours also become 0, since the integer output cannot hold them.
      straight[c] = c < 3 && a > 0 && v > 0 ? v : 0.0f; // NaN counts as 0
    }
    float brightest = 0;
    // Infinity is passed over so that the gain stays finite; an infinite channel is then capped at
    // 1 when it is stored.
    for (std::size_t c = 0; c < 3; ++c)
      brightest = straight[c] > brightest && straight[c] < INFINITY ? straight[c] : brightest;
    // Never below 1, so a pixel whose colours are already within 0 … 1 is not brightened and its
    // gain changes nothing on joining.
    const float g = brightest > 1 ? brightest : 1.0f;
    gains[x] = g;
    for (std::size_t c = 0; c < 4; ++c) {
      const float scaled = c == 3 ? 1.0f : straight[c] / g;
      // The colour is limited to 1 before alpha is applied, so a stored colour never exceeds the
      // stored alpha.
      out[4 * x + c] = std::uint16_t(roundHalfAway(a * (scaled < 1 ? scaled : 1.0f) * 65535.0f));
    }
  }
}

void splitHalfFloatToSixteenBitAndGain(const std::uint16_t* source, std::size_t sourceRowBytes,
                                       std::uint16_t* destination, std::size_t destinationRowBytes,
                                       float* gain, int width, int height) {
  if (!hasPixels(width, height))
    return;
  assert(sourceRowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  assert(destinationRowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  const std::size_t w = std::size_t(width);
  forEachRow(std::size_t(height), [=](std::size_t y) {
    // The gain plane has no stride of its own: row y starts at y × width floats.
    splitGainRow(rowAt(source, sourceRowBytes, y), rowAt(destination, destinationRowBytes, y),
                 gain + y * w, w);
  });
}

VELMORA_KERNEL_ROW static void joinGainRow(const std::uint16_t* __restrict in,
                                           const float* __restrict gains,
                                           std::uint16_t* __restrict out, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const float g = gains[x];
    for (std::size_t c = 0; c < 4; ++c) {
      const float value = float(in[4 * x + c]) / 65535.0f;
      // One gain serves all three colours, so it can multiply premultiplied values directly; alpha
      // was never divided by it. A stored 16384 with gain 4 comes back as about 1.
      out[4 * x + c] = floatToHalf(c == 3 ? value : g * value);
    }
  }
}

void joinSixteenBitAndGainToHalfFloat(const std::uint16_t* source, std::size_t sourceRowBytes,
                                      const float* gain, std::uint16_t* destination,
                                      std::size_t destinationRowBytes, int width, int height) {
  if (!hasPixels(width, height))
    return;
  assert(sourceRowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  assert(destinationRowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  const std::size_t w = std::size_t(width);
  forEachRow(std::size_t(height), [=](std::size_t y) {
    // Steps through the gains with the packing that the split writes, so both calls need the same
    // width.
    joinGainRow(rowAt(source, sourceRowBytes, y), gain + y * w,
                rowAt(destination, destinationRowBytes, y), w);
  });
}

VELMORA_KERNEL_ROW static void cubeRow(std::uint16_t* __restrict p, std::size_t w,
                                       const float* __restrict cube, int n) {
  // Maps 0 … 65535 onto the cube's 0 … n − 1.
  const float scale = float(n - 1) / 65535.0f;
  const std::size_t side = std::size_t(n);
  // Entries are four floats wide with red varying fastest, so a step in green skips one line of
  // entries and a step in blue a whole plane.
  const std::size_t dg = 4 * side;
  const std::size_t db = 4 * side * side;
  auto lerp = [](float from, float to, float f) { return from + (to - from) * f; };
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint16_t a = p[4 * x + 3];
    // A transparent pixel is computed with divisor 1 and then left as it was.
    const float divisor = a == 0 ? 1.0f : float(a);
    std::size_t index[3];
    float t[3];
    for (std::size_t c = 0; c < 3; ++c) {
      // Divides alpha out, as the cube is indexed by straight colour, and caps a colour larger
      // than its alpha. With n = 33, a value of 16384 under alpha 32768 gives 32767.5 and so
      // position 16.
      const float s = scale * std::min(float(p[4 * x + c]) * 65535.0f / divisor, 65535.0f);
      // Stops at n − 2 so that the upper neighbour exists. Full white with n = 33 has s = 32,
      // giving index 31 and fraction 1, which is the last entry.
      const int i = std::min(n - 2, int(s));
      index[c] = std::size_t(i);
      t[c] = s - float(i);
    }
    // The lowest corner of the surrounding cell. All three indices are settled before any channel
    // is written, because the row is changed in place.
    const float* base = cube + 4 * (index[0] + index[1] * side + index[2] * side * side);
    for (std::size_t c = 0; c < 3; ++c) {
      // Blends the cell's eight corners along red, then green, then blue; the fourth float of an
      // entry is not read.
      const float g0b0 = lerp(base[c], base[4 + c], t[0]);
      const float g1b0 = lerp(base[dg + c], base[dg + 4 + c], t[0]);
      const float g0b1 = lerp(base[db + c], base[db + 4 + c], t[0]);
      const float g1b1 = lerp(base[db + dg + c], base[db + dg + 4 + c], t[0]);
      const float value = lerp(lerp(g0b0, g1b0, t[1]), lerp(g0b1, g1b1, t[1]), t[2]);
      // max(0, ·) first turns a NaN from a damaged cube into 0.
      const float scaled = std::min(std::max(0.0f, value * float(a)), float(a));
      // Multiplied by alpha again and held within 0 … alpha, so the pixel stays validly
      // premultiplied.
      const auto result = std::uint16_t(roundHalfAway(scaled));
      p[4 * x + c] = a == 0 ? p[4 * x + c] : result;
    }
  }
}

void applyColorCubeSixteenBit(std::uint16_t* pixels, std::size_t rowBytes, int width, int height,
                              const float* cube, int n) {
  if (!hasPixels(width, height))
    return;
  assert(n >= 2 && "a colour cube has at least two entries a side");
  assert(rowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  const std::size_t w = std::size_t(width);
  // Rows write to separate pixels and only read the cube, which must stay alive and unchanged
  // during the call.
  forEachRow(std::size_t(height),
             [=](std::size_t y) { cubeRow(rowAt(pixels, rowBytes, y), w, cube, n); });
}

static float linearFromSRGB(float encoded) {
  const float l = std::fabs(encoded);
  const float linear = l <= 0.04045f ? l / 12.92f : std::pow((l + 0.055f) / 1.055f, 2.4f);
  return std::copysign(linear, encoded);
}

static float sRGBFromLinear(float linear) {
  const float l = std::fabs(linear);
  // The exponent is 1 / 2.4, undoing `linearFromSRGB`; the short linear piece near 0 avoids the
  // steep start of the power curve.
  const float encoded = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 0.41666666f) - 0.055f;
  return std::copysign(encoded, linear);
}

// Works in place on premultiplied, sRGB-encoded half floats; gain, offset and power act on linear
// light, and alpha is left as it is.
void applyExposureHalfFloat(std::uint16_t* pixels, std::size_t rowBytes, int width, int height,
                            float gain, float offset, float power) {
  if (!hasPixels(width, height))
    return;
  assert(rowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  const std::size_t w = std::size_t(width);
  forEachRow(std::size_t(height), [=](std::size_t y) {
    std::uint16_t* row = rowAt(pixels, rowBytes, y);
    for (std::size_t x = 0; x < w; ++x) {
      std::uint16_t* p = row + 4 * x;
      const float a = halfToFloat(p[3]);
      // Written as a negation so that a NaN alpha is skipped too, along with 0 and negative alpha.
      if (!(a > 0))
        continue;
      for (std::size_t c = 0; c < 3; ++c) {
        // Alpha must be divided out first, because the curve is not linear and would give another
        // colour for a premultiplied value.
        const float l = linearFromSRGB(halfToFloat(p[c]) / a);
        // The floor of 0 keeps a negative base out of `pow`, which would return NaN for a
        // fractional power. With gain 2, offset 0 and power 1, an encoded 0.5 goes from 0.214 to
        // 0.428 and is encoded as about 0.686.
        const float curved = std::pow(std::max(l * gain + offset, 0.0f), power);
        // There is no upper limit, so results brighter than 1 are kept.
        p[c] = floatToHalf(sRGBFromLinear(curved) * a);
      }
    }
  });
}

} // namespace velmora
