/*
 * Smooths a float plane by averaging each pixel with neighbours whose surrounding patches look
 * alike. nonlocalMeansDenoise checks its arguments, gives each row band its own scratch and cuts
 * the band into tiles. smoothTile copies a tile with its surroundings, runs offsetPass for each
 * offset except (0, 0), then blends in the pixel itself. Three arrays in the scratch carry sums
 * from one offset to the next, so they are cleared for each tile. installDenoiseHook publishes the
 * entry point through denoiseHook.
 */
#include "kernels/denoise/NonlocalMeans.h"

#include "kernels/denoise/DenoiseHook.h"
#include "kernels/library/KernelFamily.h"
#include "kernels/planes/PlaneMemory.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

namespace velmora {

namespace {

// The plane is smoothed in tiles of up to 64 × 32 pixels, each with its
// neighbourhood copied into scratch of its own. Per offset, a tile's squared
// differences are summed across the patch once, and those sums down it, so
// every squared difference is computed once per offset.
constexpr std::size_t tileWidth = 64;
constexpr std::size_t tileHeight = 32;
constexpr int bandCount = 32;
// An offset plus a patch radius reaches at most 9 pixels, so a block is 82 × 50 values and
// offsetPass needs no bounds checks.
constexpr std::size_t margin = NonlocalMeans::largestReach;
constexpr std::size_t blockStride = tileWidth + 2 * margin;
constexpr std::size_t blockRows = tileHeight + 2 * margin;
constexpr std::size_t patchedWidth = tileWidth + 2 * NonlocalMeans::largestPatch;
constexpr std::size_t patchedRows = tileHeight + 2 * NonlocalMeans::largestPatch;

/// e^−x for 0 ≤ x ≤ 6 within two units in the last place: a polynomial on
/// the remainder after taking out whole powers of 2, in plain float
/// operations so its loop vectorises.
inline float expNegative(float x) {
  // The factor is 1 / ln 2, so t is the exponent in powers of 2. For x = 1, t is about −1.44, n is
  // −1, r is about −0.307, and e^r × 2^−1 gives 0.368.
  const float t = -x * 1.44269504088896341f;
  // Adding the constant leaves no bits for a fraction, so the sum rounds to a whole number; the
  // compiler must not reorder these two operations.
  const float n = (t + 12582912.0f) - 12582912.0f; // t rounded to an integer
  // ln 2 is subtracted in two parts, a short one whose product with n is exact and a small
  // correction, to keep the remainder accurate.
  float r = -x - n * 0.693359375f;
  r = r - n * -2.12194440e-4f;
  float p = 1.9875691500e-4f;
  p = p * r + 1.3981999507e-3f;
  p = p * r + 8.3334519073e-3f;
  p = p * r + 4.1665795894e-2f;
  p = p * r + 1.6666665459e-1f;
  p = p * r + 5.0000001201e-1f;
  const float y = p * r * r + r + 1.0f;
  // Builds 2^n straight from its exponent bits. With x up to 6, n is no lower than −9, so the
  // biased exponent stays between 118 and 127.
  return y * std::bit_cast<float>(std::uint32_t(std::int32_t(n) + 127) << 23);
}

struct Settings {
  int search;
  int patch;
  float inverseH2;
  float allowance;
  float area;
};

/// Scratch of one band, all tiles of the band in turn.
struct TileScratch {
  float value[blockStride * blockRows];
  float weight[blockStride * blockRows];
  float difference[patchedWidth * patchedRows];
  // Sums across the patch are needed just for the tile's own columns, but for the extra patch rows
  // above and below too.
  float across[tileWidth * patchedRows];
  float total[tileWidth * tileHeight];
  float weights[tileWidth * tileHeight];
  float strongest[tileWidth * tileHeight];
};

/// One offset (dx, dy) over a tile of tw × th pixels whose neighbourhood is in
/// `s.value` and `s.weight` (rows blockStride apart, the tile's first pixel
/// at (margin, margin)).
VELMORA_KERNEL_ROW void offsetPass(TileScratch& s, std::size_t tw, std::size_t th, int dx, int dy,
                                   const Settings& settings) {
  const std::size_t p = std::size_t(settings.patch);
  const std::size_t reach = 2 * p + 1;
  const std::size_t dw = tw + 2 * p;
  const std::size_t dh = th + 2 * p;
  // Signed distance from a pixel to its neighbour in the block: dx = 2, dy = −1 gives −82 + 2 =
  // −80.
  const std::ptrdiff_t shift = std::ptrdiff_t(dy) * std::ptrdiff_t(blockStride) + dx;
  for (std::size_t y = 0; y < dh; ++y) {
    // The pass starts p rows and columns before the tile, so entries x to x + 2p of a difference
    // row span the patch centred on tile column x.
    const float* a = s.value + (y + margin - p) * blockStride + (margin - p);
    const float* b = a + shift;
    float* d = s.difference + y * patchedWidth;
    for (std::size_t x = 0; x < dw; ++x) {
      const float t = a[x] - b[x];
      d[x] = t * t;
    }
  }
  for (std::size_t y = 0; y < dh; ++y) {
    const float* d = s.difference + y * patchedWidth;
    float* across = s.across + y * tileWidth;
    for (std::size_t x = 0; x < tw; ++x)
      across[x] = d[x];
    for (std::size_t k = 1; k < reach; ++k)
      for (std::size_t x = 0; x < tw; ++x)
        across[x] += d[x + k];
  }
  for (std::size_t y = 0; y < th; ++y) {
    float distance[tileWidth];
    for (std::size_t x = 0; x < tw; ++x)
      distance[x] = s.across[y * tileWidth + x];
    for (std::size_t k = 1; k < reach; ++k)
      for (std::size_t x = 0; x < tw; ++x)
        distance[x] += s.across[(y + k) * tileWidth + x];
    const std::size_t at = (y + margin) * blockStride + margin;
    const float* neighbourValue = s.value + std::ptrdiff_t(at) + shift;
    const float* neighbourWeight = s.weight + std::ptrdiff_t(at) + shift;
    float* total = s.total + y * tileWidth;
    float* weights = s.weights + y * tileWidth;
    float* strongest = s.strongest + y * tileWidth;
    for (std::size_t x = 0; x < tw; ++x) {
      // With patch 1, a sum of 0.9 is a mean of 0.1. Sigma 0.1 allows 0.02 of that as noise, and h
      // = 0.2 multiplies the remaining 0.08 by 25, so the exponent is 2 and the weight about
      // 0.135.
      const float excess = distance[x] / settings.area - settings.allowance;
      const float scaled = (excess > 0.0f ? excess : 0.0f) * settings.inverseH2;
      const bool counts = scaled < 6.0f;
      // The inner choice keeps the argument within expNegative's range even where the result is
      // dropped, so both sides can be computed in a vectorised loop.
      const float weight = counts ? expNegative(counts ? scaled : 6.0f) * neighbourWeight[x] : 0.0f;
      total[x] += weight * neighbourValue[x];
      weights[x] += weight;
      strongest[x] = strongest[x] > weight ? strongest[x] : weight;
    }
  }
}

struct Plane {
  const float* values;
  const float* weights;
  std::size_t width;
  std::size_t height;
};

/// Copies the tile's neighbourhood, edges repeated, into the scratch.
void loadBlock(const Plane& plane, TileScratch& s, std::size_t x0, std::size_t y0, std::size_t tw,
               std::size_t th) {
  const auto lastColumn = std::ptrdiff_t(plane.width) - 1;
  const auto lastRow = std::ptrdiff_t(plane.height) - 1;
  for (std::size_t ly = 0; ly < th + 2 * margin; ++ly) {
    // The subtraction is signed so that rows above the plane come out negative before clamping: y0
    // = 0, ly = 0 gives −9, then row 0.
    const std::ptrdiff_t sy =
        std::clamp(std::ptrdiff_t(y0 + ly) - std::ptrdiff_t(margin), std::ptrdiff_t(0), lastRow);
    const float* values = plane.values + std::size_t(sy) * plane.width;
    const float* weights = plane.weights + std::size_t(sy) * plane.width;
    float* value = s.value + ly * blockStride;
    float* weight = s.weight + ly * blockStride;
    // A narrow tile leaves the rest of each scratch row stale; offsetPass never reads beyond tw +
    // margin columns.
    for (std::size_t lx = 0; lx < tw + 2 * margin; ++lx) {
      const std::ptrdiff_t sx = std::clamp(std::ptrdiff_t(x0 + lx) - std::ptrdiff_t(margin),
                                           std::ptrdiff_t(0), lastColumn);
      value[lx] = values[sx];
      weight[lx] = weights[sx];
    }
  }
}

void smoothTile(const Plane& plane, float* out, TileScratch& s, std::size_t x0, std::size_t y0,
                std::size_t tw, std::size_t th, const Settings& settings) {
  loadBlock(plane, s, x0, y0, tw, th);
  std::fill_n(s.total, tileWidth * tileHeight, 0.0f);
  std::fill_n(s.weights, tileWidth * tileHeight, 0.0f);
  std::fill_n(s.strongest, tileWidth * tileHeight, 0.0f);
  // The zero offset is left out because a patch always matches itself; the pixel gets its weight
  // after the loops.
  for (int dy = -settings.search; dy <= settings.search; ++dy)
    for (int dx = -settings.search; dx <= settings.search; ++dx)
      if (dx != 0 || dy != 0)
        offsetPass(s, tw, th, dx, dy, settings);
  for (std::size_t y = 0; y < th; ++y) {
    float* row = out + (y0 + y) * plane.width + x0;
    const float* centre = s.value + (y + margin) * blockStride + margin;
    for (std::size_t x = 0; x < tw; ++x) {
      const std::size_t i = y * tileWidth + x;
      // The fallback of 1 returns the pixel unchanged when no neighbour counted and avoids 0 / 0.
      // With neighbours 10 at weight 0.5 and 20 at 0.25, a centre of 12 gets 0.5: 16 / 1.25 =
      // 12.8.
      const float own = s.strongest[i] > 0.0f ? s.strongest[i] : 1.0f;
      row[x] = (s.total[i] + own * centre[x]) / (s.weights[i] + own);
    }
  }
}

bool overlaps(const float* a, const float* b, std::size_t count) {
  const auto first = reinterpret_cast<std::uintptr_t>(a);
  const auto second = reinterpret_cast<std::uintptr_t>(b);
  const std::uintptr_t bytes = count * sizeof(float);
  // The ranges are half-open, so planes that merely touch do not overlap.
  return first < second + bytes && second < first + bytes;
}

} // namespace

const NonlocalMeans* NonlocalMeans::shared() {
  // The slot is never deleted, so it stays usable while static objects are being destroyed.
  static auto& slot = *new KernelFamilySlot<NonlocalMeans>;
  return slot.get([] { return std::unique_ptr<NonlocalMeans>(new NonlocalMeans); });
}

std::int32_t nonlocalMeansDenoise(const float* values, const float* weights, float* out,
                                  std::ptrdiff_t width, std::ptrdiff_t height, std::int32_t search,
                                  std::int32_t patch, double h, double sigma) {
  if (values == nullptr || weights == nullptr || out == nullptr)
    return 0;
  if (NonlocalMeans::shared() == nullptr)
    return 0;
  // Writing !(h > 0) also turns away a NaN. The reach limits are what keep offsetPass inside its
  // block.
  if (width <= 0 || height <= 0 || search < 0 || patch < 0 || patch > NonlocalMeans::largestPatch ||
      search + patch > NonlocalMeans::largestReach || !(h > 0) || !std::isfinite(sigma))
    return 0;
  const std::size_t w = std::size_t(width);
  const std::size_t rows = std::size_t(height);
  // Dividing avoids overflow in w * rows; rows is above 0 by now. Planes of more than 2^31 pixels
  // are refused.
  if (w > (std::size_t(1) << 31) / rows)
    return 0;
  const Settings settings{search, patch, float(1.0 / (h * h)), float(2.0 * sigma * sigma),
                          float((2 * patch + 1) * (2 * patch + 1))};
  try {
    const int bands = int(std::min<std::size_t>(bandCount, rows));
    // The memory starts uninitialised; smoothTile fills what it reads. One entry per band keeps
    // bands from sharing scratch.
    const auto scratch = std::make_unique_for_overwrite<TileScratch[]>(std::size_t(bands));
    // The result goes straight into `out` unless `out` is one of the planes
    // the tiles still read.
    std::optional<ScratchBuffer> result;
    float* target = out;
    if (overlaps(out, values, w * rows) || overlaps(out, weights, w * rows)) {
      result.emplace(w * rows * sizeof(float));
      target = result->as<float>();
    }
    const Plane plane{values, weights, w, rows};
    forEachBand(rows, bands, [&](int band, std::size_t first, std::size_t end) {
      TileScratch& s = scratch[std::size_t(band)];
      // Tiles start at the band's first row and the last may be shorter. Band limits do not change
      // the result, since loadBlock reads neighbours from the whole plane.
      for (std::size_t y0 = first; y0 < end; y0 += tileHeight)
        for (std::size_t x0 = 0; x0 < w; x0 += tileWidth)
          smoothTile(plane, target, s, x0, y0, std::min(tileWidth, w - x0),
                     std::min(tileHeight, end - y0), settings);
    });
    // Copied back after the band pass, because tiles still need the original neighbours until
    // then.
    if (target != out)
      std::memcpy(out, target, w * rows * sizeof(float));
  } catch (...) {
    // A failed allocation becomes 0, so the caller does the smoothing itself.
    return 0;
  }
  return 1;
}

void installDenoiseHook() {
  static std::once_flag once;
  // Simultaneous callers wait for the first, so the hook is set when any of them returns.
  std::call_once(once, [] { denoiseHook.store(&nonlocalMeansDenoise); });
}

} // namespace velmora
