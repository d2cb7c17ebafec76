/*
 * Blurs a region by taking, for each output pixel, the weighted mean of the input texels under an
 * aperture. The plan chooses the shrink, the region and the record; processing then validates the
 * record, fills in the region corners and starts the gather. The gather runs in bands of rows,
 * each with its own slice of one scratch block, and within a band in column strips whose converted
 * input rows sit in a ring. Most shapes share one table of taps, while the cat's eye works out
 * weights and a total for each pixel.
 */
#include "kernels/bokeh/BokehKernel.h"

#include "kernels/KernelError.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/library/KernelFamily.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

namespace velmora {

namespace {

constexpr std::uint32_t hexagonShape = 1;
constexpr std::uint32_t ovalShape = 2;
constexpr std::uint32_t catsEyeShape = 3;

/// Output columns are gathered in strips of at most this many pixels, so a
/// band's input rows and sums stay in the processor's caches.
constexpr std::size_t stripWidth = 512;

inline float lengthOf(float x, float y) {
  return std::sqrt(x * x + y * y);
}

// The edges must differ, or this divides by zero. Callers pass either constants or 1 − 1 / r and
// 1, which are apart for any finite radius.
inline float smoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

/// Distance of offset (ox, oy), in disc radii, towards the aperture's edge
/// (1 on the edge).
inline float aperture(float ox, float oy, std::uint32_t shape, float outwardX, float outwardY) {
  switch (shape) {
  case hexagonShape: {
    // Absolute values fold the hexagon into one quadrant, so two edge tests cover its six sides.
    // Offset (0, 1) gives 1 / 0.866025 × 0.93, about 1.07, which is outside.
    const float qx = std::fabs(ox);
    const float qy = std::fabs(oy);
    return std::max(qx * 0.866025f + qy * 0.5f, qy) / 0.866025f * 0.93f;
  }
  case ovalShape:
    // Shrinking oy puts the edge at 1 / 0.62, about 1.613 radii, above and below; discOf must
    // reach at least that far.
    return lengthOf(ox, oy * 0.62f);
  case catsEyeShape:
    // The larger of two distances keeps only the overlap of two discs, the second moved against
    // the outward vector. At the frame's centre that vector is 0, the discs coincide and the
    // aperture is round.
    return std::max(lengthOf(ox, oy), lengthOf(ox + outwardX * 1.25f, oy + outwardY * 1.25f));
  default:
    return lengthOf(ox, oy);
  }
}

inline float discWeight(float ox, float oy, float r, const BokehParameters& p, float outwardX,
                        float outwardY) {
  const float d = aperture(ox, oy, p.shape, outwardX, outwardY);
  // One pixel is 1 / r in disc radii, so the edge fades over one pixel: from 0.95 to 1 at radius
  // 20.
  const float inside = 1.0f - smoothstep(1.0f - 1.0f / r, 1.0f, d);
  if (inside <= 0.0f)
    return 0.0f;
  // The rim gain grows from distance 0.6 to 0.97, up to 3.5 times the plain weight when ring is 1.
  return inside * (1.0f + p.ring * 2.5f * smoothstep(0.6f, 0.97f, d));
}

struct Disc {
  float r;
  std::int64_t reachX;
  std::int64_t reachY;
  std::int64_t columns() const { return 2 * reachX + 1; }
  std::int64_t rows() const { return 2 * reachY + 1; }
};

Disc discOf(const BokehParameters& p) {
  // The floor keeps divisions by r finite. At 0.5 only the centre tap of a shared table has
  // weight, 0.5, and dividing by the same total returns the input pixel.
  const float r = std::max(p.radius, 0.5f);
  const auto reachX = std::int64_t(std::ceil(r));
  // The oval needs more rows: radius 20 reaches ceil(32.4) = 33 up and down, but 20 sideways.
  const auto reachY = std::int64_t(p.shape == ovalShape ? std::ceil(r * 1.62f) : std::ceil(r));
  return {r, reachX, reachY};
}

struct Tap {
  std::int64_t dx;
  std::int64_t dy;
  float weight;
};

template <typename T> inline float valueOf(T v) {
  if constexpr (std::is_same_v<T, float>)
    return v;
  else
    return halfToFloat(v);
}

template <typename T> inline T storedAs(float v) {
  if constexpr (std::is_same_v<T, float>)
    return v;
  else
    return floatToHalf(v);
}

/// Input rows of one strip, edges repeated, converted to floats: the padded
/// copy of virtual input row k (any integer; the row read is k clamped to
/// the input) sits in slot k mod the ring's size.
template <typename T> class RowRing {
public:
  RowRing(const RegionPlane<const T>& input, std::int64_t firstColumn, std::size_t width,
          std::size_t slots, float* memory)
      : input_(input), firstColumn_(firstColumn), width_(width), slots_(slots), memory_(memory) {}

  const float* row(std::int64_t k) const {
    // The second remainder keeps slots non-negative for rows above the input: with 41 slots, row
    // −3 goes to −3 + 41 = 38.
    return memory_ +
           std::size_t(((k % std::int64_t(slots_)) + std::int64_t(slots_)) % std::int64_t(slots_)) *
               width_ * 4;
  }

  void load(std::int64_t k) {
    float* into = const_cast<float*>(row(k));
    // Clamping needs at least one input row, which process ensures by rejecting an empty input.
    const std::int64_t y = std::clamp<std::int64_t>(k, 0, input_.region.height - 1);
    const T* from = input_.row(y);
    const std::int64_t last = input_.region.width - 1;
    for (std::size_t j = 0; j < width_; ++j) {
      const std::int64_t x = std::clamp<std::int64_t>(firstColumn_ + std::int64_t(j), 0, last);
      for (std::size_t c = 0; c < 4; ++c)
        into[4 * j + c] = valueOf(from[4 * std::size_t(x) + c]);
    }
  }

private:
  RegionPlane<const T> input_;
  std::int64_t firstColumn_;
  std::size_t width_;
  std::size_t slots_;
  float* memory_;
};

/// sum[i] += weight × row[i] for i below count.
VELMORA_KERNEL_ROW void addWeighted(float* __restrict sum, const float* __restrict row,
                                    std::size_t count, float weight) {
  for (std::size_t i = 0; i < count; ++i)
    sum[i] += weight * row[i];
}

/// One cat's-eye tap at offset (ox, oy) disc radii for a row of pixels
/// whose discs are moved by `outward`: the weight of discWeight, each pixel
/// adding weight × texel to its sums when the weight is above 0.
VELMORA_KERNEL_ROW void catsEyeTap(float* __restrict sum, float* __restrict totals,
                                   const float* __restrict row, const float* __restrict outwardX,
                                   const float* __restrict outwardY, std::size_t count, float ox,
                                   float oy, float r, float ring) {
  const float own = lengthOf(ox, oy);
  const float edge = 1.0f - 1.0f / r;
  for (std::size_t i = 0; i < count; ++i) {
    const float d = std::max(own, lengthOf(ox + outwardX[i] * 1.25f, oy + outwardY[i] * 1.25f));
    const float inside = 1.0f - smoothstep(edge, 1.0f, d);
    const float w = inside * (1.0f + ring * 2.5f * smoothstep(0.6f, 0.97f, d));
    // Selecting 0 instead of multiplying by a zero weight keeps an infinite texel outside the
    // aperture from turning the sum into NaN.
    const bool counts = w > 0.0f;
    for (std::size_t c = 0; c < 4; ++c)
      sum[4 * i + c] += counts ? row[4 * i + c] * w : 0.0f;
    totals[i] += counts ? w : 0.0f;
  }
}

template <typename T>
void gather(const BokehParameters& p, const RegionPlane<const T>& input,
            const RegionPlane<T>& output) {
  const Disc disc = discOf(p);
  const KernelRegion& region = output.region;
  const TexelOffset offset = texelOffset(region, input.region);
  const bool catsEye = p.shape == catsEyeShape;

  // The shared weight table, in gather order, and its total.
  std::vector<Tap> taps;
  float total = 0.0f;
  if (!catsEye)
    for (std::int64_t dy = -disc.reachY; dy <= disc.reachY; ++dy)
      for (std::int64_t dx = -disc.reachX; dx <= disc.reachX; ++dx) {
        const float w = discWeight(float(dx) / disc.r, float(dy) / disc.r, disc.r, p, 0, 0);
        if (w <= 0.0f)
          continue;
        taps.push_back({dx, dy, w});
        total += w;
      }
  const float divisor = std::max(total, 0.00001f);

  const std::size_t rows = std::size_t(region.height);
  // From 64 rows up there are 32 bands, so there are at least two rows for each; fewer rows run as
  // one band.
  const int bands = rows >= 64 ? 32 : 1;
  const std::size_t strip = std::min(stripWidth, std::size_t(region.width));
  const std::size_t padded = strip + 2 * std::size_t(disc.reachX);
  const std::size_t slots = std::size_t(disc.rows());
  // The seven floats per strip pixel are four sums, two outward components and a total. A round
  // disc of radius 20 with a full strip takes 41 × 552 × 4 + 512 × 7 = 94112 floats.
  const std::size_t perBand = slots * padded * 4 + strip * 7;
  const auto scratch = std::make_unique_for_overwrite<float[]>(perBand * std::size_t(bands));

  // Where the disc of output texel (px, py) centres, for the cat's eye.
  const float regionTopX = p.regionOrigin[0];
  // Region coordinates grow upwards while rows count downwards, so vertical positions are measured
  // from the top edge.
  const float regionTopY = p.regionOrigin[1] + p.regionSize[1];
  const float half = std::max(p.regionSize[0], p.regionSize[1]) / 2.0f;

  forEachBand(rows, bands, [&](int band, std::size_t first, std::size_t end) {
    float* ringMemory = scratch.get() + std::size_t(band) * perBand;
    float* sum = ringMemory + slots * padded * 4;
    for (std::size_t x0 = 0; x0 < std::size_t(region.width); x0 += strip) {
      const std::size_t width = std::min(strip, std::size_t(region.width) - x0);
      // The ring starts reachX columns left of the strip, so tap dx lies at column dx + reachX,
      // which is never negative.
      RowRing<T> ring(input, offset.x + std::int64_t(x0) - disc.reachX,
                      width + 2 * std::size_t(disc.reachX), slots, ringMemory);
      // Each strip covers other columns, so its ring is filled afresh. The first row loads the
      // whole disc height; each later row loads one more, replacing the row that has just gone out
      // of reach.
      std::int64_t nextRow = offset.y + std::int64_t(first) - disc.reachY;
      for (std::size_t py = first; py < end; ++py) {
        const std::int64_t centreRow = offset.y + std::int64_t(py);
        for (; nextRow <= centreRow + disc.reachY; ++nextRow)
          ring.load(nextRow);
        T* out = output.row(std::int64_t(py)) + 4 * x0;
        if (!catsEye) {
          std::fill_n(sum, 4 * width, 0.0f);
          for (const Tap& tap : taps)
            addWeighted(sum, ring.row(centreRow + tap.dy) + 4 * (tap.dx + disc.reachX), 4 * width,
                        tap.weight);
          for (std::size_t i = 0; i < 4 * width; ++i)
            out[i] = storedAs<T>(sum[i] / divisor);
          continue;
        }
        // The cat's eye: each tap's weight differs from pixel to pixel, so
        // the taps are taken in order for the whole row at once.
        float* outwardX = sum + 4 * strip;
        float* outwardY = outwardX + strip;
        float* totals = outwardY + strip;
        const float hereY = regionTopY - p.outputTop[1] + float(py) + 0.5f;
        for (std::size_t px = 0; px < width; ++px) {
          const float hereX = p.outputTop[0] - regionTopX + float(x0 + px) + 0.5f;
          // Both axes divide by half the longer side: in a 1000 × 500 region the right edge is at
          // 1 and the bottom edge at 0.5.
          const float fromX = (hereX - p.regionSize[0] / 2.0f) / half;
          const float fromY = (hereY - p.regionSize[1] / 2.0f) / half;
          // Multiplying by the capped distance makes clipping start gently: 0.5 from the centre
          // gives 0.25 outward, a disc shift of 0.3125 radii.
          const float spread = std::min(1.0f, lengthOf(fromX, fromY));
          outwardX[px] = fromX * spread;
          outwardY[px] = fromY * spread;
          totals[px] = 0.0f;
        }
        std::fill_n(sum, 4 * width, 0.0f);
        for (std::int64_t dy = -disc.reachY; dy <= disc.reachY; ++dy) {
          const float* source = ring.row(centreRow + dy);
          for (std::int64_t dx = -disc.reachX; dx <= disc.reachX; ++dx)
            catsEyeTap(sum, totals, source + 4 * (dx + disc.reachX), outwardX, outwardY, width,
                       float(dx) / disc.r, float(dy) / disc.r, disc.r, p.ring);
        }
        for (std::size_t px = 0; px < width; ++px) {
          // The floor avoids dividing by zero where no tap counted; such a pixel stores 0.
          const float divisor = std::max(totals[px], 0.00001f);
          for (std::size_t c = 0; c < 4; ++c)
            out[4 * px + c] = storedAs<T>(sum[4 * px + c] / divisor);
        }
      }
    }
  });
}

template <typename T>
void process(std::span<const std::byte> parameters, const RegionPlane<const T>& input,
             const RegionPlane<T>& output) {
  requireFamily(BokehKernel::shared());
  BokehParameters record = readParameterRecord<BokehParameters>(parameters);
  requireFinite(record.radius, record.ring, record.regionOrigin[0], record.regionOrigin[1],
                record.regionSize[0], record.regionSize[1]);
  // This bound also limits the scratch memory: at 64 an oval needs 2 × 104 + 1 = 209 ring rows.
  if (!(record.radius <= BokehKernel::largestRadius))
    throw KernelError::invalidInput();
  checkRegionPlane(input);
  checkRegionPlane(output);
  // Testing the output first lets an empty output succeed even when the input is empty too.
  if (output.region.isEmpty())
    return;
  if (input.region.isEmpty())
    throw KernelError::invalidInput();
  // The corners come from the planes, so whatever the caller's record holds there is ignored. The
  // record is a local copy.
  record.outputTop[0] = float(output.region.minX);
  record.outputTop[1] = float(output.region.maxY());
  record.inputTop[0] = float(input.region.minX);
  record.inputTop[1] = float(input.region.maxY());
  try {
    gather<T>(record, input, output);
  } catch (const std::bad_alloc&) {
    // The tap table and scratch are allocated before the bands start, so running out of memory
    // there leaves the output unwritten.
    throw KernelError::outOfMemory();
  }
}

} // namespace

const BokehKernel* BokehKernel::shared() {
  // The slot is never deleted, so the instance stays valid while other static objects are
  // destroyed at exit.
  static auto& slot = *new KernelFamilySlot<BokehKernel>;
  return slot.get([] { return std::unique_ptr<BokehKernel>(new BokehKernel); });
}

BokehPlan BokehKernel::plan(double radius, std::uint32_t shape, float ring, double extentX,
                            double extentY, double extentWidth, double extentHeight) {
  BokehPlan plan;
  // Radius 50 gives scale 0.4 and a shrunk radius of 20, hence a margin of 34 + 2 = 36 and a reach
  // of 33 + 2 = 35.
  plan.scale = radius <= 0.5 ? 1.0 : std::min(20.0 / radius, 1.0);
  const double shrunk = radius * plan.scale;
  const auto margin = std::int64_t(std::ceil(shrunk * 1.7)) + 2;
  // Rounding outwards keeps partly covered pixels: x from 5 to 106 at scale 0.4 becomes 2 to 43.
  const auto minX = std::int64_t(std::floor(extentX * plan.scale));
  const auto minY = std::int64_t(std::floor(extentY * plan.scale));
  const auto maxX = std::int64_t(std::ceil((extentX + extentWidth) * plan.scale));
  const auto maxY = std::int64_t(std::ceil((extentY + extentHeight) * plan.scale));
  plan.region = KernelRegion{minX, minY, maxX - minX, maxY - minY}.grownBy(margin);
  // This must be no less than discOf's largest reach, the oval's, or taps would repeat edge texels
  // inside the image.
  plan.reach = std::int64_t(std::ceil(shrunk * 1.62)) + 2;
  plan.parameters.radius = float(shrunk);
  plan.parameters.shape = shape;
  plan.parameters.ring = ring;
  plan.parameters.regionOrigin[0] = float(plan.region.minX);
  plan.parameters.regionOrigin[1] = float(plan.region.minY);
  // The size includes the margin, so the cat's eye measures from the centre of the grown region.
  plan.parameters.regionSize[0] = float(plan.region.width);
  plan.parameters.regionSize[1] = float(plan.region.height);
  return plan;
}

void BokehKernel::processRegion(std::span<const std::byte> parameters,
                                const RegionPlane<const std::uint16_t>& input,
                                const RegionPlane<std::uint16_t>& output) {
  process<std::uint16_t>(parameters, input, output);
}

void BokehKernel::processRegion(std::span<const std::byte> parameters,
                                const RegionPlane<const float>& input,
                                const RegionPlane<float>& output) {
  process<float>(parameters, input, output);
}

} // namespace velmora
