#include "kernels/develop/CameraRawCalibration.h"

#include "kernels/develop/DevelopPixel.h"
#include "kernels/develop/PixelMemo.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

/// The shadow tint of a dark, coloured pixel.
[[gnu::always_inline]] inline std::uint32_t tintedPixel(const double* c, double alpha,
                                                        double turn) {
  double h, s, l, out[3];
  develop::toHSL(c, h, s, l);
  h = develop::wrapTurns(h + turn);
  develop::fromHSL(h, develop::clamp01(s), l, out);
  std::uint8_t bytes[4] = {0, 0, 0, std::uint8_t(alpha)};
  for (int k = 0; k < 3; ++k)
    bytes[k] = develop::premultipliedByte(out[k], alpha);
  return loadPixelWord(bytes);
}

VELMORA_KERNEL_ROW void shadowTintRow(std::uint8_t* row, std::size_t w, double turn,
                                      develop::PixelMemo& memo) {
  for (std::size_t x = 0; x < w; ++x) {
    std::uint8_t* p = row + 4 * x;
    if (p[3] == 0)
      continue;
    if (p[3] == 255) {
      // An opaque pixel is light when its largest and smallest bytes add up
      // to 179 or more ((a + b) / 510 ≥ 0.35098, far above 0.35 for the
      // doubles below) and grey when they are equal: it keeps its bytes.
      const int most = std::max(p[0], std::max(p[1], p[2]));
      const int least = std::min(p[0], std::min(p[1], p[2]));
      if (most + least >= 179 || most == least)
        continue;
    }
    const double alpha = p[3];
    double c[3];
    for (int k = 0; k < 3; ++k)
      c[k] = develop::unpremultiplied(p[k], alpha);
    const double max = std::max(c[0], std::max(c[1], c[2]));
    const double min = std::min(c[0], std::min(c[1], c[2]));
    if (turn == 0 || (max + min) / 2 >= 0.35 || max - min < 1e-6) {
      // The HSL round trip of an untouched colour lands within a few units in
      // the last place of byte / alpha, far from a rounding boundary: its
      // bytes come back (channels above alpha as alpha).
      for (int k = 0; k < 3; ++k)
        p[k] = std::min(p[k], p[3]);
      continue;
    }
    const std::uint32_t pixel = loadPixelWord(p);
    std::uint32_t result;
    if (!memo.find(pixel, result)) {
      result = tintedPixel(c, alpha, turn);
      memo.remember(pixel, result);
    }
    storePixelWord(p, result);
  }
}

} // namespace

double shadowTintStrength(int processVersion) {
  if (processVersion <= 1)
    return 0.55;
  switch (processVersion) {
  case 2:
    return 0.65;
  case 3:
    return 0.75;
  case 4:
    return 0.85;
  case 5:
    return 0.92;
  default:
    return 1.0;
  }
}

void applyShadowTint(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                     int processVersion, double shadowTint) {
  applyShadowTintFrom(nullptr, 0, pixels, width, height, bytesPerRow, processVersion, shadowTint);
}

void applyShadowTintFrom(const std::uint8_t* source, std::size_t sourceRowBytes,
                         std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                         int processVersion, double shadowTint) {
  assertRowBytes(bytesPerRow, width, 4);
  const double tint = shadowTint / 100 * shadowTintStrength(processVersion);
  const double turn = 0.06 * tint;
  if (!hasPixels(width, height))
    return;
  forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
    develop::PixelMemo memo;
    for (std::size_t y = first; y < end; ++y) {
      if (source)
        std::memcpy(pixels + y * bytesPerRow, source + y * sourceRowBytes, 4 * std::size_t(width));
      shadowTintRow(pixels + y * bytesPerRow, std::size_t(width), turn, memo);
    }
  });
}

} // namespace velmora
