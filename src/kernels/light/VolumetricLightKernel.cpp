/*
 * Marches from each pixel towards a light to gather beams, or lays haze and those beams over the
 * photo; the combine flag picks the pass. processRegion checks the record and planes, moves the
 * light into the region's own pixel frame with y down, and hands each pixel to beamPixel or
 * combinePixel. beamPixel sums emission along the ray and leaves a grey amount, which combinePixel
 * later reads as input 1 and colours. A caller builds the record with parameters and sizes the
 * inputs with regionOfInterest.
 */
#include "kernels/light/VolumetricLightKernel.h"

#include "kernels/KernelError.h"
#include "kernels/library/KernelFamily.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora {

namespace {

constexpr std::size_t beamInputs = 3;
constexpr std::size_t beamCombineInputs = 6;
// Sets both the step length and the divisor of the sum, so changing it alters the sampling density
// and the relative weight of far samples.
constexpr int beamSamples = 96;

inline float beamSmoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

inline float fract(float x) {
  return x - std::floor(x);
}

// Depends on n alone, so a given value yields the same pseudo-random number below 1 on each call.
inline float hash(float n) {
  return fract(std::sin(n * 12.9898f) * 43758.5453f);
}

/// Smooth noise around the light, one value per 2π / cells.
inline float around(float angle, float cells, float seed) {
  // Maps an angle from -π to π onto 0 to cells.
  const float u = (angle / 6.2831853f + 0.5f) * cells;
  const float i = std::floor(u);
  float f = u - i;
  f = f * f * (3.0f - 2.0f * f);
  // The wrap joins the last cell to the first, so no seam shows at ±π: with 97 cells, cell 96
  // blends towards cell 0. This needs a whole number of cells.
  const float a = hash(std::fmod(i, cells) + seed);
  const float b = hash(std::fmod(i + 1.0f, cells) + seed);
  return a + (b - a) * f;
}

inline float rec709(const float* c) {
  return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

// The sRGB decoding curve: 0.5 becomes about 0.214.
inline float linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

/// An input read at texel positions of the output (offset added), clamped
/// to its bounds.
struct BeamReader {
  RegionPlane<const float> plane;
  float dx;
  float dy;

  // Takes the plane's own coordinates. Callers add the offset themselves, whereas sample adds it
  // for them.
  const float* texel(std::int64_t x, std::int64_t y) const {
    x = std::clamp<std::int64_t>(x, 0, plane.region.width - 1);
    y = std::clamp<std::int64_t>(y, 0, plane.region.height - 1);
    return plane.row(y) + 4 * x;
  }

  /// Bilinear sample at output-frame pixel coordinates (texel centres at
  /// half-integers), edges repeated.
  void sample(float x, float y, float* out) const {
    // Texel k has its centre at k + 0.5, so with a whole offset an output pixel's centre lands
    // exactly on one texel and fx is 0.
    const float sx = x + dx - 0.5f;
    const float sy = y + dy - 0.5f;
    const float fx0 = std::floor(sx);
    const float fy0 = std::floor(sy);
    const float fx = sx - fx0;
    const float fy = sy - fy0;
    const float limitX = float(plane.region.width);
    const float limitY = float(plane.region.height);
    // Clamped while still a float, because converting a value beyond the integer's range is
    // undefined. At -1 or at the width, both neighbours clamp to the same edge texel, which
    // repeats the edge.
    const auto x0 = std::int64_t(std::clamp(fx0, -1.0f, limitX));
    const auto y0 = std::int64_t(std::clamp(fy0, -1.0f, limitY));
    const float* a = texel(x0, y0);
    const float* b = texel(x0 + 1, y0);
    const float* c = texel(x0, y0 + 1);
    const float* d = texel(x0 + 1, y0 + 1);
    for (int k = 0; k < 4; ++k) {
      const float top = a[k] + (b[k] - a[k]) * fx;
      const float bottom = c[k] + (d[k] - c[k]) * fx;
      out[k] = top + (bottom - top) * fy;
    }
  }
};

// Light given off at one point of the ray: a disc around the light plus bright openings elsewhere,
// dimmed by the subject and broken into shafts. It divides by brightest, which processRegion keeps
// at 0.05 or more.
float emission(const VolumetricLightParameters& p, const BeamReader* in, float brightest, float x,
               float y) {
  float image[4];
  float subject[4];
  in[0].sample(x, y, image);
  in[1].sample(x, y, subject);
  const float bright = std::clamp(rec709(image) / brightest, 0.0f, 1.0f);
  const float apartX = x - p.light[0];
  const float apartY = y - p.light[1];
  const float distance = std::sqrt(apartX * apartX + apartY * apartY);
  // Starts at 8% of the peak brightness and is full at 38%.
  const float open = std::clamp((bright - 0.08f) / 0.3f, 0.0f, 1.0f);
  const float ratio = distance / p.size;
  // Has fallen to exp(-2), about 0.14, at one disc radius.
  const float disc = std::exp(-2.0f * (ratio * ratio));
  const float openings =
      std::clamp((bright - 0.45f) / 0.45f, 0.0f, 1.0f) * std::exp(-distance / (p.side * 0.5f));
  const float angle = std::atan2(apartY, apartX);
  const float wave = 0.6f * around(angle, 97.0f, 3.1f) + 0.4f * around(angle, 251.0f, 7.7f);
  // With shafts 0 this is 1 and the beams stay even; with shafts 1 it swings between 0 and 1.8
  // with the angle.
  const float broken = 1.0f - p.shafts + p.shafts * (wave * wave) * 1.8f;
  // The disc keeps a quarter of its strength over dark pixels, so a light placed on a dark spot
  // still shines.
  return (disc * (0.25f + 0.75f * open) + openings) * (1.0f - subject[0]) * broken;
}

void beamPixel(const VolumetricLightParameters& p, const BeamReader* in, float brightest,
               std::int64_t px, std::int64_t py, float* out) {
  const float hereX = float(px) + 0.5f;
  const float hereY = float(py) + 0.5f;
  // With length 0.5 and the light 960 pixels away, each step is 960 · 0.5 / 96 = 5 pixels and the
  // ray stops halfway.
  const float stepX = (p.light[0] - hereX) * p.length / float(beamSamples);
  const float stepY = (p.light[1] - hereY) * p.length / float(beamSamples);
  // Shifts the whole ray by part of a step, so neighbouring pixels sample at different points and
  // banding turns into fine noise.
  const float jitter = hash(float(px) * 0.618f + float(py) * 1.414f);
  float sum = 0.0f;
  float weight = 1.0f;
  for (int i = 0; i < beamSamples; ++i) {
    const float along = float(i) + jitter;
    sum += emission(p, in, brightest, hereX + stepX * along, hereY + stepY * along) * weight;
    // Samples nearer the light count less; the last of the 96 weighs about 0.24. A constant
    // emission of 1 therefore gathers to about 2.1 after the scaling below.
    weight *= 0.985f;
  }
  const float gathered = sum / float(beamSamples) * 4.0f;
  out[0] = gathered;
  out[1] = gathered;
  out[2] = gathered;
  out[3] = 1.0f;
}

void combinePixel(const VolumetricLightParameters& p, const BeamReader* in, std::int64_t px,
                  std::int64_t py, float* out) {
  // The offsets are whole numbers held as floats, so casting them back loses nothing.
  auto at = [&](int k) {
    return in[k].texel(px + std::int64_t(in[k].dx), py + std::int64_t(in[k].dy));
  };
  const float* c = at(0);
  if (c[3] <= 0.0f) {
    std::copy(c, c + 4, out);
    return;
  }
  const float gathered = at(1)[0];
  const float front = std::clamp(at(2)[0], 0.0f, 1.0f);
  const float* glows = at(3);
  const float* ambient = at(4);
  float far;
  if (p.hasDepth > 0.5f) {
    // The depth map holds 1 for near, so it is inverted into a distance.
    far = 1.0f - std::clamp(at(5)[0], 0.0f, 1.0f);
  } else {
    // Without depth, height in the frame stands in: three quarters of the way down, far is 0.5,
    // and a nearness of 1 cuts that to 0.1.
    const float down = (p.top + float(py) + 0.5f) / std::max(1.0f, p.height);
    far = (1.0f - beamSmoothstep(0.45f, 1.05f, down)) * (1.0f - 0.8f * front);
  }
  const float gx = float(px) + 0.5f - p.light[0];
  const float gy = float(py) + 0.5f - p.light[1];
  const float glow = std::exp(-std::sqrt(gx * gx + gy * gy) / (p.side * 0.35f));
  const float ramp = beamSmoothstep(p.start, p.end, far);
  // At haze 1 the fog covers about 30% where ramp is 0 and 95% where it is 1; at haze 0 there is
  // none.
  const float fog = 1.0f - std::exp(-3.0f * p.haze * (0.12f + 0.88f * ramp));
  for (int k = 0; k < 3; ++k) {
    const float bloom = std::max(0.0f, glows[k]);
    const float air = std::max(0.0f, ambient[k]);
    const float fogColor =
        air * (1.0f + (p.tint[k] - 1.0f) * 0.6f) * 0.9f + p.tint[k] * glow * 0.45f;
    const float base = std::max(0.0f, c[k] / c[3]);
    const float veiled =
        base + (fogColor - base) * fog + bloom * p.haze * 1.6f * (0.3f + 0.7f * ramp);
    // A nearness of 1 still lets 8% of the beam through.
    const float added = p.color[k] * gathered * 0.5f * (1.0f - 0.92f * front);
    const float capped = std::min(veiled, 1.0f);
    float lit = 1.0f - (1.0f - capped) * std::exp(-added);
    // The screen works on values up to 1, so the part above 1 is put back: a veiled value of 1.5
    // stays 1.5, and one below 1 keeps its screened result.
    lit = std::max(lit, veiled + (lit - capped));
    out[k] = lit * c[3];
  }
  out[3] = c[3];
}

} // namespace

const VolumetricLightKernel* VolumetricLightKernel::shared() {
  // Never deleted, so the instance outlives static destruction.
  static auto& slot = *new KernelFamilySlot<VolumetricLightKernel>;
  return slot.get([] { return std::unique_ptr<VolumetricLightKernel>(new VolumetricLightKernel); });
}

VolumetricLightParameters VolumetricLightKernel::parameters(const float rgb[3], float intensity,
                                                            float size, float length, float shafts,
                                                            float haze, float lightX, float lightY,
                                                            float side) {
  VolumetricLightParameters p;
  for (int k = 0; k < 3; ++k) {
    p.tint[k] = linear(rgb[k]);
    p.color[k] = p.tint[k] * intensity / 100.0f * 5.0f;
  }
  p.light[0] = lightX;
  p.light[1] = lightY;
  p.side = side;
  // Side 1000 and size 50 give 1000 · (0.2 + 0.02) = 220 pixels. The floor of 1 keeps the radius
  // usable as a divisor in emission.
  p.size = std::max(side * (size / 100.0f * 0.4f + 0.02f), 1.0f);
  p.length = length / 100.0f;
  p.shafts = shafts / 100.0f;
  p.haze = haze / 100.0f;
  return p;
}

KernelRegion VolumetricLightKernel::regionOfInterest(int input, const KernelRegion& output,
                                                     const std::optional<KernelRegion>& extent,
                                                     bool combine) {
  // Tested before the input number, since input 2 is the peak only for the beams; here each input
  // is read at the output pixel alone.
  if (combine)
    return output;
  if (input == 2)
    return extent ? KernelRegion{extent->minX, extent->minY, 1, 1} : KernelRegion{0, 0, 1, 1};
  return extent ? *extent : output;
}

void VolumetricLightKernel::processRegion(std::span<const std::byte> parameters,
                                          std::span<const RegionPlane<const float>> inputs,
                                          const RegionPlane<float>& output,
                                          const std::optional<KernelRegion>& extent, bool combine) {
  requireFamily(shared());
  if (inputs.size() != beamInputs && inputs.size() != beamCombineInputs)
    throw KernelError::invalidInput();
  // The beams accept six inputs as well and read the first three.
  if (combine && inputs.size() != beamCombineInputs)
    throw KernelError::invalidInput();
  VolumetricLightParameters p = readParameterRecord<VolumetricLightParameters>(parameters);
  requireFinite(p.color[0], p.color[1], p.color[2], p.tint[0], p.tint[1], p.tint[2], p.light[0],
                p.light[1], p.side, p.size, p.length, p.shafts, p.haze, p.height, p.hasDepth,
                p.start, p.end);
  // These are divisors in the pixel functions: side and size in the falloffs, end - start in the
  // haze ramp.
  if (!(p.side > 0) || !(p.size > 0) || !(p.end > p.start))
    throw KernelError::invalidInput();
  checkRegionPlane(output);
  const KernelRegion& region = output.region;
  BeamReader readers[beamCombineInputs];
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    checkRegionPlane(inputs[k]);
    if (inputs[k].region.isEmpty())
      throw KernelError::invalidInput();
    const TexelOffset offset = texelOffset(region, inputs[k].region);
    p.offsets[2 * k] = float(offset.x);
    p.offsets[2 * k + 1] = float(offset.y);
    readers[k] = {inputs[k], float(offset.x), float(offset.y)};
  }
  // Working space has y up, so the distance between the two upper edges counts the rows above the
  // region: 1000 - 800 gives 200. Without an extent the record's own top stands.
  if (extent)
    p.top = float(extent->maxY() - region.maxY());
  // With the region's minX at 100 and maxY at 800, a light at (400, 900) becomes (300, -100),
  // above the first row. The pixel functions rely on this frame.
  p.light[0] = p.light[0] - float(region.minX);
  p.light[1] = float(region.maxY()) - p.light[1];
  if (region.isEmpty())
    return;
  // The floor stops a nearly black frame from being scaled up to full brightness. The combining
  // pass skips the read, as its input 2 is nearness.
  const float brightest = combine ? 0.0f : std::max(0.05f, readers[2].texel(0, 0)[1]);
  forEachRow(std::size_t(region.height), [&](std::size_t gy) {
    float* row = output.row(std::int64_t(gy));
    for (std::int64_t gx = 0; gx < region.width; ++gx) {
      if (combine)
        combinePixel(p, readers, gx, std::int64_t(gy), row + 4 * gx);
      else
        beamPixel(p, readers, brightest, gx, std::int64_t(gy), row + 4 * gx);
    }
  });
}

} // namespace velmora
