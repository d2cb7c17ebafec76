#include "kernels/develop/DevelopDetail.h"

#include "kernels/denoise/DenoiseHook.h"
#include "kernels/develop/DevelopPixel.h"
#include "kernels/develop/DevelopScratch.h"
#include "kernels/develop/PlaneSmoothing.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace velmora {

namespace {

using develop::clamp01;
using develop::premultipliedByte;
using develop::recolourToLuma;
using develop::tryScratch;

const std::array<float, 1024>& weightTable() {
  static const std::array<float, 1024> table = [] {
    std::array<float, 1024> t{};
    for (int i = 0; i < 1024; ++i)
      t[std::size_t(i)] = float(std::exp(-6.0 * i / 1024.0));
    return t;
  }();
  return table;
}

/// v within lo … hi, NaN read as lo.
double clampedSetting(double v, double lo, double hi) {
  if (!(v > lo))
    return lo;
  return v < hi ? v : hi;
}

/// The preview scale as a radius factor: 1 when not above 0.
double radiusScale(double scale) {
  return scale > 0 ? scale : 1.0;
}

int sharpenRadiusOf(double sharpenRadius, double scale) {
  const double r = clampedSetting((sharpenRadius / 100 * 2.5 + 0.5) * radiusScale(scale), 0.5, 64);
  return std::max(int(std::lround(r)), 1);
}

/// Calls `row(y)` for rows [first, end) in a function built for each vector
/// unit (VELMORA_KERNEL_ROW), so the per-pixel passes' lambdas, inlined into
/// it with all they call (flatten), get the machine's instructions
/// (rounding, for one) rather than the baseline's.
template <typename Row>
VELMORA_KERNEL_ROW [[gnu::flatten]] void kernelRows(std::size_t first, std::size_t end,
                                                    const Row& row) {
  for (std::size_t y = first; y < end; ++y)
    row(y);
}

/// forEachRow through kernelRows.
template <typename Row> void forEachKernelRow(std::size_t rows, const Row& row) {
  forEachRowBand(rows, [&row](std::size_t first, std::size_t end) { kernelRows(first, end, row); });
}

/// The straight channels of a pixel (alpha above 0) and their luma.
struct StraightPixel {
  double c[3];
  double luma;
};

/// (develop::unpremultiplied read from the table: the same values, no
/// division.)
[[gnu::always_inline]] inline StraightPixel straightOf(const std::uint8_t* p) {
  const double* table = develop::unpremultipliedTable();
  const std::size_t row = std::size_t(p[3]) << 8;
  StraightPixel s{{table[row | p[0]], table[row | p[1]], table[row | p[2]]}, 0};
  s.luma = develop::luma709(s.c[0], s.c[1], s.c[2]);
  return s;
}

/// Moves a pixel to luma `target` (clamped to 0 … 1) by ratio and stores it.
[[gnu::always_inline]] inline void storeAtLuma(std::uint8_t* p, StraightPixel s, double target) {
  recolourToLuma(s.c, s.luma, clamp01(target));
  const double alpha = p[3];
  for (int k = 0; k < 3; ++k)
    p[k] = premultipliedByte(s.c[k], alpha);
}

struct Image {
  std::uint8_t* pixels;
  std::size_t width, height, bytesPerRow;
  std::uint8_t* pixel(std::size_t x, std::size_t y) const {
    return pixels + y * bytesPerRow + 4 * x;
  }
};

/// Luma of the straight channels, 0 where alpha is 0, in row bands.
VELMORA_KERNEL_ROW void luminanceRow(const std::uint8_t* __restrict row, float* __restrict out,
                                     std::size_t count, const double* __restrict straight) {
  for (std::size_t x = 0; x < count; ++x) {
    const auto word = std::int32_t(loadPixelWord(row + 4 * x));
    const std::int32_t alpha = word >> 16 & 0xff00;
    const double luma =
        develop::luma709(straight[alpha + (word & 0xff)], straight[alpha + (word >> 8 & 0xff)],
                         straight[alpha + (word >> 16 & 0xff)]);
    out[x] = alpha == 0 ? 0.0f : float(luma);
  }
}

void fillLuminance(const Image& image, float* plane) {
  const double* straight = develop::unpremultipliedTable();
  forEachRow(image.height, [&](std::size_t y) {
    luminanceRow(image.pixel(0, y), plane + y * image.width, image.width, straight);
  });
}

/// The mean absolute difference between a pixel's luminance and that of its
/// eight neighbours at ±radius that lie inside the plane (0 when none do).
double edgeMeasure(const float* plane, std::size_t w, std::size_t h, std::size_t x, std::size_t y,
                   int radius) {
  const double self = plane[y * w + x];
  const std::ptrdiff_t r = radius;
  double sum = 0;
  int count = 0;
  for (std::ptrdiff_t dy = -r; dy <= r; dy += r)
    for (std::ptrdiff_t dx = -r; dx <= r; dx += r) {
      if (dx == 0 && dy == 0)
        continue;
      const std::ptrdiff_t nx = std::ptrdiff_t(x) + dx, ny = std::ptrdiff_t(y) + dy;
      if (nx < 0 || ny < 0 || nx >= std::ptrdiff_t(w) || ny >= std::ptrdiff_t(h))
        continue;
      sum += std::fabs(double(plane[std::size_t(ny) * w + std::size_t(nx)]) - self);
      ++count;
    }
  return count > 0 ? sum / count : 0.0;
}

/// The sharpening mask of an edge measure: 1 without masking, else rising
/// from 0 once the weighted measure passes the masking threshold.
double sharpenMask(double measure, double detail, double masking) {
  const double t = 0.35 * masking / 100;
  if (t <= 0)
    return 1;
  const double m = (measure * (detail / 100 + 0.5) - t) / std::max(0.35 - 0.5 * t, 0.04);
  return clamp01(m);
}

// ---- Luminance noise reduction ----

/// The noise level of the luminance: the mean magnitude of the Laplacian-like
/// kernel [1 −2 1; −2 4 −2; 1 −2 1] over interior pixels of alpha ≥ 0.5,
/// times √(π/2) / 6. Rows are summed in bands, then added in row order.
double noiseEstimate(const float* values, const float* alpha, std::size_t w, std::size_t h,
                     std::vector<double>& rowSums) {
  if (w < 3 || h < 3)
    return 0;
  rowSums.assign(2 * h, 0.0);
  forEachKernelRow(h - 2, [&](std::size_t i) {
    const std::size_t y = i + 1;
    const float* up = values + (y - 1) * w;
    const float* row = values + y * w;
    const float* down = values + (y + 1) * w;
    const float* a = alpha + y * w;
    double sum = 0, count = 0;
    for (std::size_t x = 1; x + 1 < w; ++x) {
      if (!(a[x] >= 0.5f))
        continue;
      const double v = double(up[x - 1]) - 2.0 * up[x] + up[x + 1] - 2.0 * row[x - 1] +
                       4.0 * row[x] - 2.0 * row[x + 1] + down[x - 1] - 2.0 * down[x] + down[x + 1];
      sum += std::fabs(v);
      count += 1;
    }
    rowSums[2 * y] = sum;
    rowSums[2 * y + 1] = count;
  });
  double sum = 0, count = 0;
  for (std::size_t y = 0; y < h; ++y) {
    sum += rowSums[2 * y];
    count += rowSums[2 * y + 1];
  }
  return count > 0 ? sum / count * (1.2533141373155001 / 6) : 0.0;
}

struct NonlocalMeansPlan {
  const float* values;
  const float* alpha;
  float* out;
  std::size_t width, height;
  int search, patch;
  float area;   // (2p + 1)²
  float offset; // 2e²
  float scale;  // 1024 / (6h²)
};

constexpr std::size_t tileRows = 16;
constexpr std::size_t tileColumns = 256;

/// One band's scratch, reused by each of its tiles.
struct DetailTileScratch {
  std::vector<float> difference;                     // (tileRows + 2p) × (tileColumns + 2p)
  std::vector<float> columnSums;                     // tileColumns + 2p
  std::vector<float> weightSum, valueSum, strongest; // tileRows × tileColumns
};

/// The weights of one offset (dx, dy) over the tile of th × tw pixels at
/// (x0, y0). Every index past the plane is clamped into it.
void offsetPass(const NonlocalMeansPlan& plan, DetailTileScratch& s, std::size_t x0, std::size_t y0,
                std::size_t tw, std::size_t th, int dx, int dy) {
  const std::ptrdiff_t p = plan.patch;
  const std::ptrdiff_t lastX = std::ptrdiff_t(plan.width) - 1;
  const std::ptrdiff_t lastY = std::ptrdiff_t(plan.height) - 1;
  const std::size_t reach = std::size_t(2 * p + 1);
  const std::size_t dw = tw + 2 * std::size_t(p);
  const std::size_t stride = tileColumns + 2 * std::size_t(p);
  const std::ptrdiff_t left = std::ptrdiff_t(x0) - p;
  // The tile's columns with their patch margins and shifted ones all inside
  // the plane: no clamping needed along the rows.
  const bool inside = left + std::min<std::ptrdiff_t>(dx, 0) >= 0 &&
                      left + std::ptrdiff_t(dw) - 1 + std::max<std::ptrdiff_t>(dx, 0) <= lastX;
  const auto at = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
    return plan.values[std::size_t(std::clamp(y, std::ptrdiff_t(0), lastY)) * plan.width +
                       std::size_t(std::clamp(x, std::ptrdiff_t(0), lastX))];
  };
  for (std::size_t r = 0; r < th + 2 * std::size_t(p); ++r) {
    const std::ptrdiff_t yy = std::ptrdiff_t(y0 + r) - p;
    const std::ptrdiff_t cy = std::clamp(yy, std::ptrdiff_t(0), lastY);
    const std::ptrdiff_t ny = std::clamp(yy + dy, std::ptrdiff_t(0), lastY);
    float* d = s.difference.data() + r * stride;
    if (inside) {
      const float* a = plan.values + std::size_t(cy) * plan.width + std::size_t(left);
      const float* b = plan.values + std::size_t(ny) * plan.width + std::size_t(left + dx);
      for (std::size_t c = 0; c < dw; ++c) {
        const float t = a[c] - b[c];
        d[c] = t * t;
      }
      continue;
    }
    for (std::size_t c = 0; c < dw; ++c) {
      const std::ptrdiff_t cx = std::clamp(left + std::ptrdiff_t(c), std::ptrdiff_t(0), lastX);
      const float t = at(cx, cy) - at(cx + dx, ny);
      d[c] = t * t;
    }
  }
  const std::array<float, 1024>& table = weightTable();
  for (std::size_t t = 0; t < th; ++t) {
    float* columns = s.columnSums.data();
    const float* first = s.difference.data() + t * stride;
    for (std::size_t c = 0; c < dw; ++c)
      columns[c] = first[c];
    for (std::size_t k = 1; k < reach; ++k) {
      const float* d = first + k * stride;
      for (std::size_t c = 0; c < dw; ++c)
        columns[c] += d[c];
    }
    const std::size_t y = y0 + t;
    const std::size_t ny =
        std::size_t(std::clamp(std::ptrdiff_t(y) + dy, std::ptrdiff_t(0), lastY));
    const float* neighbourValues = plan.values + ny * plan.width;
    const float* neighbourAlpha = plan.alpha + ny * plan.width;
    float* weightSum = s.weightSum.data() + t * tileColumns;
    float* valueSum = s.valueSum.data() + t * tileColumns;
    float* strongest = s.strongest.data() + t * tileColumns;
    for (std::size_t i = 0; i < tw; ++i) {
      float distance = columns[i];
      for (std::size_t k = 1; k < reach; ++k)
        distance += columns[i + k];
      const float excess = distance / plan.area - plan.offset;
      std::size_t index = 0;
      if (excess > 0) {
        const float scaled = excess * plan.scale;
        if (!(scaled < 1024.0f))
          continue;
        index = std::size_t(scaled);
      }
      const std::size_t nx =
          std::size_t(std::clamp(std::ptrdiff_t(x0 + i) + dx, std::ptrdiff_t(0), lastX));
      const float weight = table[index] * neighbourAlpha[nx];
      weightSum[i] += weight;
      valueSum[i] += weight * neighbourValues[nx];
      strongest[i] = std::max(strongest[i], weight);
    }
  }
}

/// Smooths rows [first, end) of the plan's plane into its output. False when
/// its scratch cannot be had.
bool nonlocalMeansBand(const NonlocalMeansPlan& plan, std::size_t first, std::size_t end) {
  const std::size_t p = std::size_t(plan.patch);
  DetailTileScratch s;
  try {
    s.difference.resize((tileRows + 2 * p) * (tileColumns + 2 * p));
    s.columnSums.resize(tileColumns + 2 * p);
    s.weightSum.resize(tileRows * tileColumns);
    s.valueSum.resize(tileRows * tileColumns);
    s.strongest.resize(tileRows * tileColumns);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t y0 = first; y0 < end; y0 += tileRows)
    for (std::size_t x0 = 0; x0 < plan.width; x0 += tileColumns) {
      const std::size_t th = std::min(tileRows, end - y0);
      const std::size_t tw = std::min(tileColumns, plan.width - x0);
      std::fill(s.weightSum.begin(), s.weightSum.end(), 0.0f);
      std::fill(s.valueSum.begin(), s.valueSum.end(), 0.0f);
      std::fill(s.strongest.begin(), s.strongest.end(), 0.0f);
      for (int dy = -plan.search; dy <= plan.search; ++dy)
        for (int dx = -plan.search; dx <= plan.search; ++dx)
          if (dx != 0 || dy != 0)
            offsetPass(plan, s, x0, y0, tw, th, dx, dy);
      for (std::size_t t = 0; t < th; ++t) {
        const float* self = plan.values + (y0 + t) * plan.width + x0;
        float* out = plan.out + (y0 + t) * plan.width + x0;
        for (std::size_t i = 0; i < tw; ++i) {
          const std::size_t k = t * tileColumns + i;
          const float own = s.strongest[k] > 0 ? s.strongest[k] : 1.0f;
          out[i] = (own * self[i] + s.valueSum[k]) / (own + s.weightSum[k]);
        }
      }
    }
  return true;
}

/// Smooths `values` into `out` by non-local means: through the hook when it
/// takes the work, else in row bands. False when a band's memory was short.
bool denoiseLuminance(const NonlocalMeansPlan& plan, double h, double e) {
  const DenoiseFunction hook = denoiseHook.load();
  if (hook != nullptr && hook(plan.values, plan.alpha, plan.out, std::ptrdiff_t(plan.width),
                              std::ptrdiff_t(plan.height), plan.search, plan.patch, h, e) != 0)
    return true;
  std::atomic<int> failed{0};
  forEachRowBand(plan.height, [&](std::size_t first, std::size_t end) {
    if (!nonlocalMeansBand(plan, first, end))
      failed.store(1);
  });
  return failed.load() == 0;
}

/// The luminance step. False when it could not run at all (nothing changed).
bool reduceLuminanceNoise(const Image& image, float* luminance, const DevelopDetailSettings& s) {
  const std::size_t w = image.width, h = image.height, count = w * h;
  auto alphaPlane = tryScratch(count * sizeof(float));
  auto outputPlane = tryScratch(count * sizeof(float));
  if (!alphaPlane || !outputPlane)
    return false;
  float* alpha = alphaPlane->as<float>();
  float* denoised = outputPlane->as<float>();
  forEachKernelRow(h, [&](std::size_t y) {
    for (std::size_t x = 0; x < w; ++x)
      alpha[y * w + x] = float(image.pixel(x, y)[3]) / 255.0f;
  });
  std::vector<double> rowSums;
  double sigma;
  try {
    sigma = noiseEstimate(luminance, alpha, w, h, rowSums);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const double j = std::max(sigma, 0.5 / 255);
  const double scale = s.scale;
  const int search = scale > 0 ? int(std::lround(std::clamp(7 * scale, 3.0, 7.0))) : 7;
  const int patch = scale < 0.5 ? 1 : 2;
  const double detail = s.noiseLuminanceDetail / 100;
  const double strength = (1.3 - 0.6 * detail) * (0.2 + 1.1 * s.noiseLuminance / 100) * j;
  const double offset = (0.4 + 0.6 * (1 - detail)) * j;
  const float area = float((2 * patch + 1) * (2 * patch + 1));
  const NonlocalMeansPlan plan{luminance,
                               alpha,
                               denoised,
                               w,
                               h,
                               search,
                               patch,
                               area,
                               float(2 * offset * offset),
                               float(1024 / (6 * strength * strength))};
  if (!denoiseLuminance(plan, strength, offset))
    return false;
  float* blurred = nullptr;
  std::unique_ptr<ScratchBuffer> blurPlane;
  const double contrast = s.noiseLuminanceContrast / 100 / 2;
  if (s.noiseLuminanceContrast != 0) {
    const double twice = scale > 0 ? 2 * scale : 2.0;
    const int radius = int(std::lround(clampedSetting(twice, 1, 64)));
    blurPlane = tryScratch(count * sizeof(float));
    if (blurPlane && boxBlurPlane(denoised, blurPlane->as<float>(), int(w), int(h), radius))
      blurred = blurPlane->as<float>();
  }
  forEachKernelRow(h, [&](std::size_t y) {
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      if (p[3] == 0)
        continue;
      const std::size_t i = y * w + x;
      double target = denoised[i];
      if (blurred != nullptr)
        target = double(denoised[i]) + contrast * (double(denoised[i]) - double(blurred[i]));
      storeAtLuma(p, straightOf(p), target);
    }
  });
  return true;
}

// ---- Colour noise reduction ----

/// The smoothed chroma of `count` places: the blurred chroma over the
/// blurred weight where that is above 1e-6 (a weight of exactly 1, an
/// opaque neighbourhood, divides nothing: a row of them is only copied).
VELMORA_WIDE_KERNEL_ROW void chromaOf(const float* __restrict red, const float* __restrict blue,
                                      const float* __restrict alpha, std::size_t count,
                                      double* __restrict cr, double* __restrict cb) {
  int opaque = 1;
  for (std::size_t i = 0; i < count; ++i)
    opaque &= int(alpha[i] == 1.0f);
  if (opaque) {
    for (std::size_t i = 0; i < count; ++i) {
      cr[i] = double(red[i]);
      cb[i] = double(blue[i]);
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const double weight = alpha[i] > 1e-6f ? double(alpha[i]) : 1.0;
    cr[i] = double(red[i]) / weight;
    cb[i] = double(blue[i]) / weight;
  }
}

/// The straight colours of `count` pixels and their alpha, rows of
/// `prefetchPiece` doubles (red, green, blue, alpha).
VELMORA_WIDE_KERNEL_ROW void loadStraight(const std::uint8_t* __restrict pixels, std::size_t count,
                                          double* __restrict out) {
  const double* straight = develop::unpremultipliedTable();
  for (std::size_t i = 0; i < count; ++i) {
    const auto word = std::int32_t(loadPixelWord(pixels + 4 * i));
    const std::int32_t alpha = word >> 16 & 0xff00;
    for (std::int32_t k = 0; k < 3; ++k)
      out[std::size_t(k) * prefetchPiece + i] = straight[alpha + (word >> (8 * k) & 0xff)];
    out[3 * prefetchPiece + i] = double(alpha >> 8);
  }
}

/// The alpha-weighted chroma of a loaded piece (red and blue less luma,
/// times alpha / 255) and that weight, 0 where alpha is 0.
VELMORA_WIDE_KERNEL_ROW void weightedChroma(const double* __restrict colours, std::size_t count,
                                            float* __restrict red, float* __restrict blue,
                                            float* __restrict alpha) {
  for (std::size_t i = 0; i < count; ++i) {
    const double c0 = colours[i], c1 = colours[prefetchPiece + i],
                 c2 = colours[2 * prefetchPiece + i];
    const double luma = develop::luma709(c0, c1, c2);
    const double alphaByte = colours[3 * prefetchPiece + i];
    const double a = alphaByte / 255;
    const bool clear = alphaByte == 0;
    red[i] = clear ? 0.0f : float(a * (c0 - luma));
    blue[i] = clear ? 0.0f : float(a * (c2 - luma));
    alpha[i] = clear ? 0.0f : float(a);
  }
}

struct ChromaSettings {
  double amount, detail;
};

/// The smoothed chroma around a piece: the middle row padded by the reach
/// (place x at [x + reach], its left and right neighbours at [x] and
/// [x + 2 reach]), and the rows above and below.
struct ChromaRows {
  const double *crMiddle, *cbMiddle, *crUp, *cbUp, *crDown, *cbDown;
};

/// clamp01 written with one comparison a side, which GCC vectorises.
inline double detailUnitClamp(double v) {
  return v > 0 ? (v < 1 ? v : 1.0) : 0.0;
}

/// Colour noise reduction of a loaded piece in place (the colours; alpha
/// is kept): the chroma moves toward its smoothed mean, less where the
/// smoothed chroma changes.
VELMORA_WIDE_KERNEL_ROW void colourNoisePiece(const ChromaRows& near, std::size_t reach,
                                              std::size_t count, const ChromaSettings& settings,
                                              double* __restrict colours) {
  const ChromaSettings s = settings;
  const double* __restrict crMiddle = near.crMiddle;
  const double* __restrict cbMiddle = near.cbMiddle;
  const double* __restrict crUp = near.crUp;
  const double* __restrict cbUp = near.cbUp;
  const double* __restrict crDown = near.crDown;
  const double* __restrict cbDown = near.cbDown;
  for (std::size_t i = 0; i < count; ++i) {
    const double crMean = crMiddle[i + reach], cbMean = cbMiddle[i + reach];
    const double crL = crMiddle[i], cbL = cbMiddle[i];
    const double crR = crMiddle[i + 2 * reach], cbR = cbMiddle[i + 2 * reach];
    const double g = std::fabs(crR - crL) + std::fabs(cbR - cbL) + std::fabs(crDown[i] - crUp[i]) +
                     std::fabs(cbDown[i] - cbUp[i]);
    const double spread = 3 * g;
    const double u = s.amount * (1 - s.detail * (spread < 1.0 ? spread : 1.0));
    const double c0 = colours[i], c1 = colours[prefetchPiece + i],
                 c2 = colours[2 * prefetchPiece + i];
    const double y0 = develop::luma709(c0, c1, c2);
    const double cr = c0 - y0, cb = c2 - y0;
    const double r1 = y0 + cr + u * (crMean - cr);
    const double b1 = y0 + cb + u * (cbMean - cb);
    const double g1 = (y0 - 0.2126 * r1 - 0.0722 * b1) / 0.7152;
    colours[i] = detailUnitClamp(r1);
    colours[prefetchPiece + i] = detailUnitClamp(g1);
    colours[2 * prefetchPiece + i] = detailUnitClamp(b1);
  }
}

void reduceColourNoise(const Image& image, const DevelopDetailSettings& s) {
  const std::size_t w = image.width, h = image.height, count = w * h;
  auto redPlane = tryScratch(count * sizeof(float));
  auto bluePlane = tryScratch(count * sizeof(float));
  auto alphaPlane = tryScratch(count * sizeof(float));
  if (!redPlane || !bluePlane || !alphaPlane)
    return;
  float* red = redPlane->as<float>();
  float* blue = bluePlane->as<float>();
  float* alpha = alphaPlane->as<float>();
  forEachRow(h, [&](std::size_t y) {
    alignas(64) double colours[4 * prefetchPiece];
    forEachRowPiece(w, [&](std::size_t x0, std::size_t n) {
      const std::size_t i = y * w + x0;
      loadStraight(image.pixel(x0, y), n, colours);
      weightedChroma(colours, n, red + i, blue + i, alpha + i);
    });
  });
  const double amount = s.noiseColor / 100;
  const double k = radiusScale(s.scale);
  const int r = int(std::lround(
      clampedSetting((4 * amount * (s.noiseColorSmoothness / 100 + 0.5) + 1.5) * k, 1, 64)));
  if (!boxBlurPlane(red, red, int(w), int(h), r) || !boxBlurPlane(blue, blue, int(w), int(h), r) ||
      !boxBlurPlane(alpha, alpha, int(w), int(h), r))
    return;
  const double detail = s.noiseColorDetail / 100;
  const ChromaSettings settings{amount, detail};
  const std::size_t reach = std::size_t(r);
  const std::size_t lastY = h - 1;
  // Each band's rows of smoothed chroma: row y padded by r columns each
  // side (the edge columns repeated), and rows y − r and y + r (clamped).
  constexpr int bands = 32;
  const std::size_t bandDoubles = 2 * (w + 2 * reach) + 4 * w;
  auto chromaBuffer = tryScratch(bands * bandDoubles * sizeof(double));
  if (!chromaBuffer)
    return;
  forEachBand(h, bands, [&](int band, std::size_t first, std::size_t end) {
    double* crMiddle = chromaBuffer->as<double>() + std::size_t(band) * bandDoubles;
    double* cbMiddle = crMiddle + w + 2 * reach;
    double* crUp = cbMiddle + w + 2 * reach;
    double* cbUp = crUp + w;
    double* crDown = cbUp + w;
    double* cbDown = crDown + w;
    alignas(64) double colours[4 * prefetchPiece];
    for (std::size_t y = first; y < end; ++y) {
      const auto chromaRow = [&](std::size_t row, double* cr, double* cb) {
        const std::size_t at = row * w;
        chromaOf(red + at, blue + at, alpha + at, w, cr, cb);
      };
      chromaRow(y, crMiddle + reach, cbMiddle + reach);
      std::fill(crMiddle, crMiddle + reach, crMiddle[reach]);
      std::fill(cbMiddle, cbMiddle + reach, cbMiddle[reach]);
      std::fill(crMiddle + reach + w, crMiddle + w + 2 * reach, crMiddle[reach + w - 1]);
      std::fill(cbMiddle + reach + w, cbMiddle + w + 2 * reach, cbMiddle[reach + w - 1]);
      chromaRow(y >= reach ? y - reach : 0, crUp, cbUp);
      chromaRow(std::min(y + reach, lastY), crDown, cbDown);
      std::uint8_t* row = image.pixel(0, y);
      forEachRowPiece(w, [&](std::size_t x0, std::size_t n) {
        loadStraight(row + 4 * x0, n, colours);
        const ChromaRows near{crMiddle + x0, cbMiddle + x0, crUp + x0,
                              cbUp + x0,     crDown + x0,   cbDown + x0};
        colourNoisePiece(near, reach, n, settings, colours);
        develop::storeStraightPiece(row + 4 * x0, n, colours);
      });
    }
  });
}

// ---- Sharpening ----

struct SharpenSettings {
  double amount, detail;
};

/// Unsharp masking of a loaded piece in place: each pixel moved to luma
/// value + amount × mask × (value − blurred) × detail (clamped) by ratio,
/// as storeAtLuma moves it; branch-free, so the loop vectorises.
VELMORA_WIDE_KERNEL_ROW void sharpenPiece(const float* __restrict values,
                                          const float* __restrict blurred,
                                          const double* __restrict masks, std::size_t count,
                                          const SharpenSettings& settings,
                                          double* __restrict colours) {
  const SharpenSettings s = settings;
  for (std::size_t i = 0; i < count; ++i) {
    const double value = values[i];
    const double wanted = value + s.amount * masks[i] * (value - double(blurred[i])) * s.detail;
    const double target = detailUnitClamp(detailUnitClamp(wanted));
    double c[3] = {colours[i], colours[prefetchPiece + i], colours[2 * prefetchPiece + i]};
    const double luma = develop::luma709(c[0], c[1], c[2]);
    // recolourToLuma(c, luma, target)
    const double ratio = target / luma;
    for (std::size_t k = 0; k < 3; ++k) {
      const double scaled = detailUnitClamp(c[k] * ratio);
      const double grey = target > luma ? target : c[k];
      const double moved = luma < 1e-8 ? grey : scaled;
      colours[k * prefetchPiece + i] = std::fabs(target - luma) < 1e-8 ? c[k] : moved;
    }
  }
}

void sharpen(const Image& image, float* luminance, const DevelopDetailSettings& s) {
  const std::size_t w = image.width, h = image.height;
  fillLuminance(image, luminance);
  const int radius = sharpenRadiusOf(s.sharpenRadius, s.scale);
  auto blurPlane = tryScratch(w * h * sizeof(float));
  if (!blurPlane)
    return;
  float* blurred = blurPlane->as<float>();
  if (!boxBlurPlane(luminance, blurred, int(w), int(h), radius))
    return;
  const double detail = s.sharpenDetail / 100 + 0.5;
  const double amount = 1.9 * (s.sharpenAmount / 100);
  // Without masking the mask is 1 whatever the edges: they are not measured.
  const bool masked = !(0.35 * s.sharpenMasking / 100 <= 0);
  const SharpenSettings settings{amount, detail};
  forEachRow(h, [&](std::size_t y) {
    alignas(64) double colours[4 * prefetchPiece];
    alignas(64) double masks[prefetchPiece];
    std::uint8_t* row = image.pixel(0, y);
    forEachRowPiece(w, [&](std::size_t x0, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i)
        masks[i] = masked ? sharpenMask(edgeMeasure(luminance, w, h, x0 + i, y, radius),
                                        s.sharpenDetail, s.sharpenMasking)
                          : 1.0;
      loadStraight(row + 4 * x0, n, colours);
      sharpenPiece(luminance + y * w + x0, blurred + y * w + x0, masks, n, settings, colours);
      develop::storeStraightPiece(row + 4 * x0, n, colours);
    });
  });
}

} // namespace

float nonlocalMeansWeight(int index) {
  return weightTable()[std::size_t(std::clamp(index, 0, 1023))];
}

void applyDetailKernel(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                       const DevelopDetailSettings& settings) {
  assertRowBytes(bytesPerRow, width, 4);
  if (!hasPixels(width, height))
    return;
  const bool luminanceNoise = settings.noiseLuminance > 0;
  const bool colourNoise = settings.noiseColor > 0;
  const bool sharpening = settings.sharpenAmount > 0;
  if (!luminanceNoise && !colourNoise && !sharpening)
    return;
  const Image image{pixels, std::size_t(width), std::size_t(height), bytesPerRow};
  auto luminancePlane = tryScratch(image.width * image.height * sizeof(float));
  if (!luminancePlane)
    return;
  float* luminance = luminancePlane->as<float>();
  if (luminanceNoise) {
    fillLuminance(image, luminance);
    if (!reduceLuminanceNoise(image, luminance, settings))
      return;
  }
  if (colourNoise)
    reduceColourNoise(image, settings);
  if (sharpening)
    sharpen(image, luminance, settings);
}

void showSharpenMask(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                     double sharpenRadius, double sharpenDetail, double sharpenMasking,
                     double scale) {
  assertRowBytes(bytesPerRow, width, 4);
  if (!hasPixels(width, height))
    return;
  const Image image{pixels, std::size_t(width), std::size_t(height), bytesPerRow};
  auto luminancePlane = tryScratch(image.width * image.height * sizeof(float));
  if (!luminancePlane)
    return;
  float* luminance = luminancePlane->as<float>();
  fillLuminance(image, luminance);
  const int radius = sharpenRadiusOf(sharpenRadius, scale);
  forEachKernelRow(image.height, [&](std::size_t y) {
    for (std::size_t x = 0; x < image.width; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      if (p[3] == 0)
        continue;
      const double mask =
          sharpenMask(edgeMeasure(luminance, image.width, image.height, x, y, radius),
                      sharpenDetail, sharpenMasking);
      const std::uint8_t grey = premultipliedByte(mask, double(p[3]));
      p[0] = p[1] = p[2] = grey;
    }
  });
}

} // namespace velmora
