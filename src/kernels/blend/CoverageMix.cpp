/*
 * Mixes edited pixels with their originals in place: the result buffer is both an input and the
 * output. Each entry point passes a small mixing function for its channel type to one shared row
 * loop, which calls it with the original, the result and the coverage byte. The loop itself
 * handles full coverage, so the mixing functions only ever see 0 to 254.
 */
#include "kernels/blend/CoverageMix.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RowBands.h"

namespace velmora {

namespace {

template <typename Channel, typename Mix>
void mixRows(Channel* result, const Channel* original, std::ptrdiff_t stride, int width, int height,
             const std::uint8_t* coverage, std::ptrdiff_t coverageStride, const Mix& mix) {
  // This must come before the cast below, which would turn a negative height into a huge row
  // count.
  if (!result || !original || !coverage || width <= 0 || height <= 0)
    return;
  auto* out = reinterpret_cast<std::uint8_t*>(result);
  const auto* in = reinterpret_cast<const std::uint8_t*>(original);
  forEachRow(std::size_t(height), [&](std::size_t y) {
    // Strides count bytes, so rows are stepped on byte pointers and only then cast back to
    // channels.
    auto* r = reinterpret_cast<Channel*>(out + std::ptrdiff_t(y) * stride);
    const auto* o = reinterpret_cast<const Channel*>(in + std::ptrdiff_t(y) * stride);
    const std::uint8_t* m = coverage + std::ptrdiff_t(y) * coverageStride;
    for (int x = 0; x < width; ++x, r += 4, o += 4) {
      const unsigned amount = m[x];
      // Skipping also keeps floats exact: from 1e8 to 1, the formula at full weight would round to
      // 0.
      if (amount == 255)
        continue;
      for (int c = 0; c < 4; ++c)
        r[c] = mix(o[c], r[c], amount);
    }
  });
}

} // namespace

void mixByCoverage8(std::uint8_t* result, const std::uint8_t* original, std::ptrdiff_t stride,
                    int width, int height, const std::uint8_t* coverage,
                    std::ptrdiff_t coverageStride) {
  mixRows(result, original, stride, width, height, coverage, coverageStride,
          [](unsigned from, unsigned to, unsigned amount) {
            // Adding 127 rounds to nearest, and the odd divisor rules out ties: from 0 to 1,
            // coverage 127 gives 254 / 255 = 0 and 128 gives 255 / 255 = 1.
            return std::uint8_t((from * (255 - amount) + to * amount + 127) / 255);
          });
}

void mixByCoverage16(std::uint16_t* result, const std::uint16_t* original, std::ptrdiff_t stride,
                     int width, int height, const std::uint8_t* coverage,
                     std::ptrdiff_t coverageStride) {
  mixRows(result, original, stride, width, height, coverage, coverageStride,
          [](std::uint32_t from, std::uint32_t to, std::uint32_t amount) {
            // The sum peaks at 65535 · 255 + 127 = 16711552, well within 32 bits.
            return std::uint16_t((from * (255 - amount) + to * amount + 127) / 255);
          });
}

void mixByCoverageHalf(std::uint16_t* result, const std::uint16_t* original, std::ptrdiff_t stride,
                       int width, int height, const std::uint8_t* coverage,
                       std::ptrdiff_t coverageStride) {
  mixRows(result, original, stride, width, height, coverage, coverageStride,
          [](std::uint16_t from, std::uint16_t to, unsigned amount) {
            // Without this, an infinite result times 0 would give NaN instead of the original.
            if (amount == 0)
              return from;
            const float t = float(amount) / 255.0f;
            const float a = halfToFloat(from);
            return floatToHalf(a + (halfToFloat(to) - a) * t);
          });
}

void mixByCoverageFloat(float* result, const float* original, std::ptrdiff_t stride, int width,
                        int height, const std::uint8_t* coverage, std::ptrdiff_t coverageStride) {
  mixRows(result, original, stride, width, height, coverage, coverageStride,
          [](float from, float to, unsigned amount) {
            if (amount == 0)
              return from;
            return from + (to - from) * (float(amount) / 255.0f);
          });
}

} // namespace velmora
