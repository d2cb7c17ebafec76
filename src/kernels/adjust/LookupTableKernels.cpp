/*
 * Maps premultiplied colours through float tables and gathers their histograms. Both mapping loops
 * divide alpha out of a colour, interpolate between table entries, then multiply alpha back in and
 * cap the result at it, so the output stays premultiplied. The histogram loop does the same
 * division but only reads the pixels. It adds to whatever the caller's array already holds, so
 * that array must be initialised first, and parallel calls need an array each.
 */
#include "kernels/adjust/LookupTableKernels.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velmora {

namespace {

/// round(value × A) within 0 … A, halves away from zero; NaN stores 0.
inline std::uint8_t storeChannel(float value, float alpha) {
  const float scaled = value * alpha;
  // The negated test also catches NaN, whose conversion to an integer would be undefined.
  if (!(scaled > 0))
    return 0;
  return std::uint8_t(std::min(std::floor(scaled + 0.5f), alpha));
}

} // namespace

void applyChannelCurves(std::uint8_t* pixels, std::size_t count, const float* tables) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* p = pixels + 4 * i;
    if (p[3] == 0)
      continue;
    const float alpha = float(p[3]);
    for (int k = 0; k < 3; ++k) {
      const float* table = tables + 256 * k;
      // Colour 50 at alpha 200 gives 63.75, which blends entries 63 and 64 with fraction 0.75. The
      // cap keeps a colour above its alpha inside the table.
      const float v = std::min(float(p[k]) * 255.0f / alpha, 255.0f);
      const int index = int(v);
      // At index 255 this yields 255 again, so the read stays within this channel's 256 entries.
      const int next = std::min(index, 254) + 1;
      const float fraction = v - float(index);
      const float out = table[index] + (table[next] - table[index]) * fraction;
      p[k] = storeChannel(out, alpha);
    }
  }
}

void applyColorLattice(std::uint8_t* pixels, std::size_t count, const float* lattice,
                       std::int32_t n) {
  assert(n >= 2 && "a lattice has at least two entries an axis");
  const float step = float(n - 1) / 255.0f;
  const std::size_t side = std::size_t(n);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* p = pixels + 4 * i;
    if (p[3] == 0)
      continue;
    const float alpha = float(p[3]);
    int index[3];
    float fraction[3];
    for (int k = 0; k < 3; ++k) {
      const float v = step * std::min(float(p[k]) * 255.0f / alpha, 255.0f);
      // Stopping at n − 2 leaves an upper neighbour on each axis; full intensity then has a
      // fraction of about 1 in the last cell.
      index[k] = std::min(int(v), n - 2);
      fraction[k] = v - float(index[k]);
    }
    // Red varies fastest: with n = 3, indices (1, 0, 1) give 1 + 3 × (0 + 3 × 1) = 10, which
    // starts at float 40.
    const std::size_t base =
        std::size_t(index[0]) + side * (std::size_t(index[1]) + side * std::size_t(index[2]));
    // The digits in the corner names are the steps along red, green and blue.
    const float* e000 = lattice + 4 * base;
    const float* e100 = e000 + 4;
    const float* e010 = e000 + 4 * side;
    const float* e110 = e010 + 4;
    const float* e001 = e000 + 4 * side * side;
    const float* e101 = e001 + 4;
    const float* e011 = e001 + 4 * side;
    const float* e111 = e011 + 4;
    for (int k = 0; k < 3; ++k) {
      const float c00 = e000[k] + (e100[k] - e000[k]) * fraction[0];
      const float c10 = e010[k] + (e110[k] - e010[k]) * fraction[0];
      const float c01 = e001[k] + (e101[k] - e001[k]) * fraction[0];
      const float c11 = e011[k] + (e111[k] - e011[k]) * fraction[0];
      const float c0 = c00 + (c10 - c00) * fraction[1];
      const float c1 = c01 + (c11 - c01) * fraction[1];
      p[k] = storeChannel(c0 + (c1 - c0) * fraction[2], alpha);
    }
  }
}

void accumulateHistograms(const std::uint8_t* pixels, const std::uint8_t* mask, std::size_t count,
                          double* histograms) {
  // Opaque pixels weigh their coverage in 255ths and fall in their own
  // byte's bin: summed as integers, divided once at the end.
  std::uint64_t opaque[3][256] = {};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = pixels + 4 * i;
    if (p[3] == 255) {
      // Without a mask the weight is 255, which the final division turns into exactly one pixel.
      const std::uint64_t weight = mask ? mask[i] : 255u;
      opaque[0][p[0]] += weight;
      opaque[1][p[1]] += weight;
      opaque[2][p[2]] += weight;
      continue;
    }
    if (p[3] == 0)
      continue;
    const double alpha = p[3];
    double weight = alpha / 255.0;
    if (mask)
      weight *= double(mask[i]) / 255.0;
    for (int k = 0; k < 3; ++k) {
      // Without the cap, a colour above its alpha would land in the next channel's bins or past
      // the array.
      const int bin = int(std::min(std::round(double(p[k]) * 255.0 / alpha), 255.0));
      histograms[256 * (k + 1) + bin] += weight;
      // A third per channel makes a pixel add its weight once to the combined histogram.
      histograms[bin] += weight / 3.0;
    }
  }
  for (int k = 0; k < 3; ++k)
    for (int bin = 0; bin < 256; ++bin) {
      if (opaque[k][bin] == 0)
        continue;
      const double weight = double(opaque[k][bin]) / 255.0;
      histograms[256 * (k + 1) + bin] += weight;
      histograms[bin] += weight / 3.0;
    }
}

} // namespace velmora
