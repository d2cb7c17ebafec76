#include "kernels/develop/CameraRawOptics.h"

#include "kernels/KernelError.h"
#include "kernels/RawRows.h"
#include "kernels/develop/DevelopPixel.h"
#include "kernels/develop/DevelopScratch.h"
#include "kernels/lens/LensDistortion.h"

#include <cstring>
#include <vector>

namespace velmora {

namespace {

std::unique_ptr<ScratchBuffer> copyOf(const std::uint8_t* pixels, int width, int height,
                                      std::size_t bytesPerRow) {
  auto copy = develop::tryScratch(std::size_t(height) * bytesPerRow);
  if (!copy)
    return nullptr;
  // Row by row: the last row of the caller's buffer may end at its pixels.
  std::uint8_t* to = copy->as<std::uint8_t>();
  const std::size_t rowPixels = std::size_t(width) * 4;
  forEachRow(std::size_t(height), [&](std::size_t y) {
    std::memcpy(to + y * bytesPerRow, pixels + y * bytesPerRow, rowPixels);
  });
  return copy;
}

/// Rounds half away from zero and clamps to 0 … last.
inline std::size_t columnOf(double x, int last) {
  const double rounded = x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
  return std::size_t(std::clamp(rounded, 0.0, double(last)));
}

/// The distance of pixel centres from the image centre over the left half
/// of row y (columns 0 … (width + 1) / 2 − 1). Column x and its mirror
/// width − 1 − x lie at offsets ±(x + 0.5 − width / 2), both exact, so the
/// right half reads the same values.
void rowRadii(double* radius, int width, int height, std::size_t y) {
  const double cx = width / 2.0, cy = height / 2.0;
  const double dy = double(y) + 0.5 - cy;
  for (int x = 0; x < (width + 1) / 2; ++x)
    radius[x] = std::hypot(double(x) + 0.5 - cx, dy);
}

/// The left-half column whose value column x shares.
inline std::size_t mirrored(int x, int width) {
  return std::size_t(std::min(x, width - 1 - x));
}

VELMORA_KERNEL_ROW void aberrationRow(std::uint8_t* row, const std::uint8_t* copy, int width,
                                      int height, const double* radius) {
  const double rmax = std::hypot(width / 2.0, height / 2.0);
  for (int x = 0; x < width; ++x) {
    std::uint8_t* p = row + 4 * std::size_t(x);
    if (p[3] == 0)
      continue;
    const double alpha = p[3];
    const double r = radius[mirrored(x, width)];
    const double shift = (r / rmax) * (r / rmax * 0.45) * 2.5;
    const std::uint8_t* from = copy + 4 * columnOf(double(x) - shift, width - 1);
    const std::uint8_t* to = copy + 4 * columnOf(double(x) + shift, width - 1);
    const double red = develop::unpremultiplied(from[0], std::max<double>(from[3], 1));
    const double green = develop::unpremultiplied(p[1], alpha);
    const double blue = develop::unpremultiplied(to[2], std::max<double>(to[3], 1));
    p[0] = develop::premultipliedByte(red, alpha);
    p[1] = develop::premultipliedByte(green, alpha);
    p[2] = develop::premultipliedByte(blue, alpha);
  }
}

/// The hue in degrees of a colour whose channels differ by d > 0.
inline double hueDegrees(const double* c, double max, double d) {
  double h;
  if (max == c[0])
    h = (c[1] - c[2]) / d; // within −1 … 1, so already its own value mod 6
  else if (max == c[1])
    h = (c[2] - c[0]) / d + 2;
  else
    h = (c[0] - c[1]) / d + 4;
  h *= 60;
  return h < 0 ? h + 360 : h;
}

struct LensSettings {
  double purple; // purpleAmount / 100 when positive, else 0
  double purpleLow, purpleHigh;
  double green;
  double greenLow, greenHigh;
  double vignette;      // g = 1.98 × sign(v) × (|v| / 100)^1.15, or 0 for none
  double midpointScale; // 1 + (50 − vignetteMidpoint) / 100
  const std::uint8_t* tables;
  std::size_t tableBytes; // bytes of one table
  int tableSize;
  int width, height;
};

/// The vignette's table position of each left-half column of a row, from
/// the row's radii (in place).
void rowPositions(double* radius, const LensSettings& s) {
  const double rmax = std::hypot(s.width / 2.0, s.height / 2.0);
  for (int x = 0; x < (s.width + 1) / 2; ++x) {
    const double base = s.midpointScale * radius[x] / rmax;
    radius[x] = std::clamp((s.vignette * std::pow(base, 4.3) + 5) * 2, 0.0, 20.0);
  }
}

VELMORA_KERNEL_ROW void lensRow(std::uint8_t* row, const double* position, const LensSettings& s) {
  for (int x = 0; x < s.width; ++x) {
    std::uint8_t* p = row + 4 * std::size_t(x);
    if (p[3] == 0)
      continue;
    const double alpha = p[3];
    double c[3];
    for (int k = 0; k < 3; ++k)
      c[k] = develop::unpremultiplied(p[k], alpha);
    const double max = std::max(c[0], std::max(c[1], c[2]));
    const double min = std::min(c[0], std::min(c[1], c[2]));
    const double d = max - min;
    if ((s.purple > 0 || s.green > 0) && d >= 1e-6) {
      const double hue = hueDegrees(c, max, d);
      double b = 0;
      if (s.purple > 0 && hueInRange(hue, s.purpleLow, s.purpleHigh))
        b = s.purple;
      if (s.green > 0 && hueInRange(hue, s.greenLow, s.greenHigh))
        b = std::max(b, s.green);
      if (b > 0) {
        const double f = 1 - b * d / max;
        const double luma = develop::luma709(c[0], c[1], c[2]);
        for (double& v : c)
          v = develop::clamp01(luma + (v - luma) * f);
      }
    }
    if (s.vignette != 0) {
      const double q = position[mirrored(x, s.width)];
      const int k = q >= 20 ? 19 : int(q);
      const double t = q - k;
      double first[3], second[3];
      develop::sampleLattice(s.tables + std::size_t(k) * s.tableBytes, s.tableSize, c, 255.0,
                             first);
      develop::sampleLattice(s.tables + std::size_t(k + 1) * s.tableBytes, s.tableSize, c, 255.0,
                             second);
      for (int i = 0; i < 3; ++i)
        c[i] = develop::clamp01((1 - t) * first[i] + t * second[i]);
    }
    for (int k = 0; k < 3; ++k)
      p[k] = develop::premultipliedByte(c[k], alpha);
  }
}

} // namespace

bool hueInRange(double hue, double low, double high) {
  if (low <= high)
    return low <= hue && hue <= high;
  return hue >= low || hue <= high;
}

void applyCameraRawOptics(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                          const CameraRawOpticsParameters& settings,
                          const std::uint8_t* vignetteTables, std::size_t vignetteTableBytes,
                          int tableSize) {
  std::size_t tableBytes = 0;
  if (vignetteTables) {
    if (tableSize < 2 || tableSize > 256)
      throw KernelError::invalidInput();
    tableBytes = std::size_t(tableSize) * std::size_t(tableSize) * std::size_t(tableSize) * 3;
    if (vignetteTableBytes / std::size_t(cameraRawVignetteTableCount) < tableBytes)
      throw KernelError::invalidInput();
  }
  if (!hasPixels(width, height))
    return;
  assertRowBytes(bytesPerRow, width, 4);

  if (settings.distortion != 0) {
    auto copy = copyOf(pixels, width, height, bytesPerRow);
    if (!copy)
      return;
    correctLensDistortion(copy->as<std::uint8_t>(), pixels, width, height, bytesPerRow,
                          settings.distortion);
  }
  if (settings.removeChromaticAberration) {
    // Each row reads the copy only, so the rows may run in bands.
    if (auto copy = copyOf(pixels, width, height, bytesPerRow)) {
      const std::uint8_t* from = copy->as<std::uint8_t>();
      forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
        std::vector<double> radius(std::size_t(width + 1) / 2);
        for (std::size_t y = first; y < end; ++y) {
          rowRadii(radius.data(), width, height, y);
          aberrationRow(pixels + y * bytesPerRow, from + y * bytesPerRow, width, height,
                        radius.data());
        }
      });
    }
  }

  const double v = (settings.enableLensProfile ? 35 * settings.profileVignetting / 100 : 0) +
                   settings.vignetteAmount;
  if (settings.purpleAmount == 0 && settings.greenAmount == 0 && v == 0)
    return;
  LensSettings lens{};
  lens.purple = settings.purpleAmount > 0 ? settings.purpleAmount / 100 : 0;
  lens.purpleLow = settings.purpleHueLow;
  lens.purpleHigh = settings.purpleHueHigh;
  lens.green = settings.greenAmount > 0 ? settings.greenAmount / 100 : 0;
  lens.greenLow = settings.greenHueLow;
  lens.greenHigh = settings.greenHueHigh;
  if (v != 0 && vignetteTables)
    lens.vignette = 1.98 * (v > 0 ? 1.0 : -1.0) * std::pow(std::fabs(v) / 100, 1.15);
  lens.midpointScale = 1 + (50 - settings.vignetteMidpoint) / 100;
  lens.tables = vignetteTables;
  lens.tableBytes = tableBytes;
  lens.tableSize = tableSize;
  lens.width = width;
  lens.height = height;
  if (lens.purple == 0 && lens.green == 0 && lens.vignette == 0)
    return;
  forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
    std::vector<double> position(lens.vignette != 0 ? std::size_t(width + 1) / 2 : 0);
    for (std::size_t y = first; y < end; ++y) {
      if (lens.vignette != 0) {
        rowRadii(position.data(), width, height, y);
        rowPositions(position.data(), lens);
      }
      lensRow(pixels + y * bytesPerRow, position.data(), lens);
    }
  });
}

} // namespace velmora
