#include "kernels/planes/AlphaPlaneKernels.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/deep/HalfFloatLanes.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

namespace velmora {

// The 8-bit rows below are walked as 32-bit words (R in the low byte on this
// little-endian host): loops over whole words vectorise without shuffles.
static_assert(std::endian::native == std::endian::little, "pixel words assume little-endian");

static std::uint32_t channel(std::uint32_t word, int c) {
  return (word >> (8 * c)) & 0xff;
}

/// An 8-bit straight colour premultiplied by alpha `a`: ⌊(c × a + 127) / 255⌋.
static std::uint32_t premultiplied8(std::uint32_t c, std::uint32_t a) {
  return (c * a + 127) / 255;
}

/// A 16-bit straight colour premultiplied by alpha `a`:
/// ⌊(c × a + 32767) / 65535⌋ (below 2³² for any two 16-bit values).
static std::uint16_t premultiplied16(std::uint32_t c, std::uint32_t a) {
  return std::uint16_t((c * a + 32767u) / 65535u);
}

VELMORA_KERNEL_ROW static void clampRow(std::uint8_t* __restrict p, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x) {
    const std::uint32_t word = loadPixelWord(p + 4 * x);
    const std::uint32_t a = word >> 24;
    std::uint32_t out = a << 24;
    for (int c = 0; c < 3; ++c)
      out |= std::min(channel(word, c), a) << (8 * c);
    storePixelWord(p + 4 * x, out);
  }
}

/// Pixels per row of a contiguous run split into row bands.
constexpr std::size_t runRow = 4096;

void clampColorToAlpha(std::uint8_t* pixels, std::size_t pixelCount) {
  // The run is cut into rows of runRow pixels for the standard band rule:
  // runs under a quarter of a megapixel stay on the calling thread.
  forEachRow((pixelCount + runRow - 1) / runRow, [=](std::size_t row) {
    const std::size_t first = row * runRow;
    clampRow(pixels + 4 * first, std::min(runRow, pixelCount - first));
  });
}

/// Whether any of the `count` RGBA8 pixels from `p` has alpha above 0: the
/// alpha bytes of whole words, or-ed without a branch, so the loop vectorises.
static bool anyVisible(const std::uint8_t* p, std::size_t count) {
  std::uint32_t seen = 0;
  for (std::size_t x = 0; x < count; ++x)
    seen |= loadPixelWord(p + 4 * x);
  return (seen >> 24) != 0;
}

/// The box around the visible pixels of rows [first, end); maxY 0 when
/// there is none.
static PixelBox opaqueRows(const std::uint8_t* pixels, int width, std::size_t rowBytes,
                           std::size_t firstRow, std::size_t endRow) {
  constexpr int chunk = 32; // pixels tested at a time before the exact scan
  PixelBox box{width, int(endRow), 0, 0};
  for (int y = int(firstRow); y < int(endRow); ++y) {
    const std::uint8_t* row = rowAt(pixels, rowBytes, std::size_t(y));
    int first = 0;
    while (first + chunk <= width && !anyVisible(row + 4 * std::size_t(first), chunk))
      first += chunk;
    while (first < width && row[4 * std::size_t(first) + 3] == 0)
      ++first;
    if (first == width)
      continue;
    int last = width - 1;
    while (last + 1 - chunk > first && !anyVisible(row + 4 * std::size_t(last + 1 - chunk), chunk))
      last -= chunk;
    while (row[4 * std::size_t(last) + 3] == 0)
      --last;
    box.minX = std::min(box.minX, first);
    box.maxX = std::max(box.maxX, last + 1);
    box.minY = std::min(box.minY, y);
    box.maxY = y + 1;
  }
  return box;
}

PixelBox opaqueBounds(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes) {
  if (!hasPixels(width, height))
    return {};
  assertRowBytes(rowBytes, width, 4);
  // Each band finds the box of its rows; the boxes are joined afterwards.
  constexpr int bands = 32;
  std::array<PixelBox, bands> boxes{};
  if (height < 64)
    boxes[0] = opaqueRows(pixels, width, rowBytes, 0, std::size_t(height));
  else
    forEachBand(std::size_t(height), bands, [&](int band, std::size_t first, std::size_t end) {
      boxes[std::size_t(band)] = opaqueRows(pixels, width, rowBytes, first, end);
    });
  PixelBox box{width, height, 0, 0};
  for (const PixelBox& part : boxes) {
    if (part.maxY == 0)
      continue;
    box.minX = std::min(box.minX, part.minX);
    box.maxX = std::max(box.maxX, part.maxX);
    box.minY = std::min(box.minY, part.minY);
    box.maxY = std::max(box.maxY, part.maxY);
  }
  if (box.maxY == 0)
    return {};
  return box;
}

// The select below is written as a float ternary and the clamp as an integer
// minimum so the compiler vectorises this loop with few operations a pixel.
VELMORA_KERNEL_ROW static void unpremultiplyRow(std::uint8_t* __restrict p, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint32_t word = loadPixelWord(p + 4 * x);
    const int a = int(word >> 24);
    // A transparent pixel gets a reciprocal of 0, so every channel comes out
    // as ⌊2⁻⁹⌋ = 0: it becomes black.
    const float reciprocal = a == 0 ? 0.0f : 1.0f / float(a);
    const float half = float(a >> 1);
    // ⌊(⌊A / 2⌋ + c × 255) / A⌋ from one reciprocal a pixel: the numerator n
    // is exact, n × (1 / A) lies within 10⁻⁴ of n / A, and a quotient that is
    // not whole lies at least 1 / A ≥ 1 / 255 from a whole number, so adding
    // 1 / 512 lifts a whole quotient that came out low and moves no other
    // past a whole number. Quotients above 255 saturate.
    std::uint32_t out = 0xff000000u;
    for (int c = 0; c < 3; ++c) {
      const float numerator = float(int(channel(word, c))) * 255.0f + half;
      const int straight = int(numerator * reciprocal + 0x1p-9f);
      out |= std::uint32_t(std::min(straight, 255)) << (8 * c);
    }
    storePixelWord(p + 4 * x, out);
  }
}

void unpremultiplyToOpaque(std::uint8_t* pixels, std::size_t rowBytes, int width, int height) {
  if (!hasPixels(width, height))
    return;
  assertRowBytes(rowBytes, width, 4);
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    std::uint8_t* row = rowAt(pixels, rowBytes, y);
    forEachRowPiece(w, [row](std::size_t first, std::size_t count) {
      prefetchAhead(row, 4 * first, 4 * count, true);
      unpremultiplyRow(row + 4 * first, count);
    });
  });
}

VELMORA_KERNEL_ROW static void alphaRow(const std::uint8_t* __restrict p,
                                        std::uint8_t* __restrict alpha, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x)
    alpha[x] = std::uint8_t(loadPixelWord(p + 4 * x) >> 24);
}

void extractAlphaPlane(const std::uint8_t* source, std::size_t sourceRowBytes, std::uint8_t* plane,
                       std::size_t planeRowBytes, int width, int height) {
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    alphaRow(rowAt(source, sourceRowBytes, y), rowAt(plane, planeRowBytes, y), w);
  });
}

VELMORA_KERNEL_ROW static void reapplyRow(std::uint8_t* __restrict p,
                                          const std::uint8_t* __restrict alpha, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint32_t word = loadPixelWord(p + 4 * x);
    const std::uint32_t a = alpha[x];
    std::uint32_t out = a << 24;
    for (int c = 0; c < 3; ++c)
      out |= premultiplied8(channel(word, c), a) << (8 * c);
    storePixelWord(p + 4 * x, out);
  }
}

void reapplyAlphaPlane(std::uint8_t* pixels, std::size_t rowBytes, const std::uint8_t* plane,
                       std::size_t planeRowBytes, int width, int height) {
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    reapplyRow(rowAt(pixels, rowBytes, y), rowAt(plane, planeRowBytes, y), w);
  });
}

VELMORA_KERNEL_ROW static void premultiplyRow(std::uint8_t* __restrict p, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint32_t word = loadPixelWord(p + 4 * x);
    const std::uint32_t a = word >> 24;
    std::uint32_t out = a << 24;
    for (int c = 0; c < 3; ++c)
      out |= premultiplied8(channel(word, c), a) << (8 * c);
    storePixelWord(p + 4 * x, out);
  }
}

void premultiplyRGBA8(std::uint8_t* pixels, std::size_t rowBytes, int width, int height) {
  if (!hasPixels(width, height))
    return;
  assert(rowBytes >= 4 * std::size_t(width) && "rows hold four bytes a pixel");
  forEachRow(std::size_t(height), [=](std::size_t y) {
    premultiplyRow(rowAt(pixels, rowBytes, y), std::size_t(width));
  });
}

VELMORA_KERNEL_ROW static void premultiplySixteenBitRow(std::uint16_t* __restrict p,
                                                        std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint32_t a = p[4 * x + 3];
    for (std::size_t c = 0; c < 3; ++c)
      p[4 * x + c] = premultiplied16(p[4 * x + c], a);
  }
}

void premultiplyRGBA16(std::uint16_t* pixels, std::size_t rowBytes, int width, int height) {
  if (!hasPixels(width, height))
    return;
  assert(rowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  forEachRow(std::size_t(height), [=](std::size_t y) {
    premultiplySixteenBitRow(rowAt(pixels, rowBytes, y), std::size_t(width));
  });
}

VELMORA_KERNEL_ROW static void premultiplyFloatRow(float* __restrict p, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x)
    for (std::size_t c = 0; c < 3; ++c)
      p[4 * x + c] *= p[4 * x + 3];
}

void premultiplyRGBAFloat(float* pixels, std::size_t rowBytes, int width, int height) {
  if (!hasPixels(width, height))
    return;
  assert(rowBytes >= 16 * std::size_t(width) && "rows hold sixteen bytes a pixel");
  forEachRow(std::size_t(height), [=](std::size_t y) {
    premultiplyFloatRow(rowAt(pixels, rowBytes, y), std::size_t(width));
  });
}

VELMORA_KERNEL_ROW static void splitSixteenBitRow(std::uint16_t* __restrict p,
                                                  std::uint16_t* __restrict alpha, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint32_t a = p[4 * x + 3];
    alpha[x] = std::uint16_t(a);
    const std::uint32_t divisor = a > 1 ? a : 1;
    const float reciprocal = 1.0f / float(divisor);
    const std::uint32_t half = a >> 1;
    const std::uint32_t keep = a == 0 ? 0 : 0xffff; // a transparent pixel becomes black
    // ⌊(⌊A / 2⌋ + c × 65535) / A⌋, at most 65535: the exact numerator is
    // below 2³²; below saturation a float estimate of the quotient is off by
    // less than 1, and the remainder corrects it by one step either way. The
    // estimate is capped before it becomes an integer. As ⌊A / 2⌋ < A, the
    // quotient reaches 65535 exactly when c ≥ A.
    for (std::size_t c = 0; c < 3; ++c) {
      const std::uint32_t v = p[4 * x + c];
      const std::uint32_t numerator = v * 65535u + half;
      const float approximate = (float(int(v)) * 65535.0f + float(int(half))) * reciprocal;
      const auto estimate = std::uint32_t(int(std::min(approximate, 65535.0f)));
      const auto remainder = std::int32_t(numerator - estimate * divisor);
      const std::uint32_t quotient = estimate + std::uint32_t(remainder >= std::int32_t(divisor)) -
                                     std::uint32_t(remainder < 0);
      const bool saturated = int(v) >= int(divisor);
      p[4 * x + c] = std::uint16_t((saturated ? 65535u : quotient) & keep);
    }
    p[4 * x + 3] = 65535;
  }
}

void splitAlphaPlaneSixteenBit(std::uint16_t* pixels, std::size_t rowBytes, std::uint16_t* plane,
                               int width, int height) {
  assertRowBytes(rowBytes, width, 8);
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    std::uint16_t* row = rowAt(pixels, rowBytes, y);
    std::uint16_t* alpha = plane + y * w;
    forEachRowPiece(w, [=](std::size_t first, std::size_t count) {
      prefetchAhead(row, 4 * first, 4 * count, true);
      prefetchAhead(alpha, first, count, true);
      splitSixteenBitRow(row + 4 * first, alpha + first, count);
    });
  });
}

VELMORA_KERNEL_ROW static void reapplySixteenBitRow(std::uint16_t* __restrict p,
                                                    const std::uint16_t* __restrict alpha,
                                                    std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint32_t a = alpha[x];
    for (std::size_t c = 0; c < 3; ++c)
      p[4 * x + c] = premultiplied16(p[4 * x + c], a);
    p[4 * x + 3] = std::uint16_t(a);
  }
}

void reapplyAlphaPlaneSixteenBit(std::uint16_t* pixels, std::size_t rowBytes,
                                 const std::uint16_t* plane, int width, int height) {
  assertRowBytes(rowBytes, width, 8);
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    reapplySixteenBitRow(rowAt(pixels, rowBytes, y), plane + y * w, w);
  });
}

/// Vectors of lanes written out where the compiler would not find them on
/// its own; each lane rounds exactly as a lone value does.
typedef float Float8 __attribute__((vector_size(32)));
typedef std::int32_t Int8 __attribute__((vector_size(32)));

/// Straight colour of a piece of RGBAh pixels whose values `values` holds as
/// floats, in place, two pixels to a vector of eight lanes; `halves` are the
/// pixels themselves, whose alpha goes to the plane bit for bit.
VELMORA_KERNEL_ROW static void straightenRow(float* __restrict values,
                                             const std::uint16_t* __restrict halves,
                                             float* __restrict alpha, std::size_t w) {
  const Int8 alphaLanes = {0, 0, 0, -1, 0, 0, 0, -1};
  std::size_t x = 0;
  for (; x + 2 <= w; x += 2) {
    Float8 v;
    std::memcpy(&v, values + 4 * x, sizeof v);
    const Float8 a = __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7);
    // Colour over alpha where alpha is above 0 (not NaN), else 0; alpha 1.
    const Float8 straight = a > 0.0f ? v / a : Float8{};
    const Float8 out = alphaLanes ? Float8{} + 1.0f : straight;
    std::memcpy(values + 4 * x, &out, sizeof out);
    alpha[x] = halfToFloat(halves[4 * x + 3]);
    alpha[x + 1] = halfToFloat(halves[4 * x + 7]);
  }
  for (; x < w; ++x) {
    float* pixel = values + 4 * x;
    const float a = pixel[3];
    alpha[x] = halfToFloat(halves[4 * x + 3]);
    for (std::size_t c = 0; c < 3; ++c)
      pixel[c] = a > 0 ? pixel[c] / a : 0.0f;
    pixel[3] = 1.0f;
  }
}

void splitAlphaPlaneHalfFloat(std::uint16_t* pixels, std::size_t rowBytes, float* plane, int width,
                              int height) {
  static_assert(4 * prefetchPiece <= halfLaneRun);
  assertRowBytes(rowBytes, width, 8);
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    std::uint16_t* row = rowAt(pixels, rowBytes, y);
    float* alpha = plane + y * w;
    forEachRowPiece(w, [=](std::size_t first, std::size_t count) {
      prefetchAhead(row, 4 * first, 4 * count, true);
      prefetchAhead(alpha, first, count, true);
      float values[halfLaneRun];
      std::uint16_t* piece = row + 4 * first;
      halvesToFloats(piece, values, 4 * count);
      straightenRow(values, piece, alpha + first, count);
      floatsToHalves(values, piece, 4 * count);
    });
  });
}

VELMORA_KERNEL_ROW static void reapplyHalfFloatRow(std::uint16_t* __restrict p,
                                                   const float* __restrict alpha, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const float a = alpha[x];
    // Alpha as a times 1, so all four channels go alike and the loop vectorises.
    for (std::size_t c = 0; c < 4; ++c)
      p[4 * x + c] = floatToHalf(a * (c == 3 ? 1.0f : halfToFloat(p[4 * x + c])));
  }
}

void reapplyAlphaPlaneHalfFloat(std::uint16_t* pixels, std::size_t rowBytes, const float* plane,
                                int width, int height) {
  assertRowBytes(rowBytes, width, 8);
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    reapplyHalfFloatRow(rowAt(pixels, rowBytes, y), plane + y * w, w);
  });
}

/// The largest counted straight colour of a piece of RGBAh pixels whose
/// values `p` holds as floats, at least `largest`: two pixels to a vector of
/// eight lanes, each lane keeping its own maximum. Counted values are never
/// NaN, so the maxima are the same whatever order they are taken in.
VELMORA_KERNEL_ROW static float rowMaxStraight(const float* __restrict p, std::size_t w,
                                               float largest) {
  const Int8 colourLanes = {-1, -1, -1, 0, -1, -1, -1, 0};
  Float8 lanes = Float8{} + largest;
  std::size_t x = 0;
  for (; x + 2 <= w; x += 2) {
    Float8 v;
    std::memcpy(&v, p + 4 * x, sizeof v);
    const Float8 a = __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7);
    const Int8 visible = a > 0.0f;
    const Float8 divisor = visible ? a : Float8{} + 1.0f;
    const Float8 value = v / divisor;
    // Pixels with A ≤ 0 or NaN, and values that are NaN or +∞, never count.
    const Int8 counted = colourLanes & visible & (value > lanes) & (value < INFINITY);
    lanes = counted ? value : lanes;
  }
  for (; x < w; ++x) {
    const float* pixel = p + 4 * x;
    const float a = pixel[3];
    const float divisor = a > 0 ? a : 1.0f;
    for (std::size_t c = 0; c < 3; ++c) {
      const float value = pixel[c] / divisor;
      lanes[0] = a > 0 && value > lanes[0] && value < INFINITY ? value : lanes[0];
    }
  }
  for (std::size_t k = 0; k < 8; ++k)
    largest = std::max(largest, lanes[k]);
  return largest;
}

float maxStraightColorValue(const std::uint16_t* pixels, std::size_t rowBytes, int width,
                            int height) {
  if (!hasPixels(width, height))
    return 0;
  assertRowBytes(rowBytes, width, 8);
  // Each band keeps its own maximum; the largest of them is the same value
  // whatever the order the rows are visited in.
  constexpr int bands = 32;
  std::array<float, bands> largest{};
  forEachBand(std::size_t(height), bands, [&](int band, std::size_t first, std::size_t end) {
    float value = 0;
    for (std::size_t y = first; y < end; ++y) {
      const std::uint16_t* row = rowAt(pixels, rowBytes, y);
      forEachRowPiece(std::size_t(width), [&](std::size_t x, std::size_t count) {
        prefetchAhead(row, 4 * x, 4 * count);
        float values[halfLaneRun];
        halvesToFloats(row + 4 * x, values, 4 * count);
        value = rowMaxStraight(values, count, value);
      });
    }
    largest[std::size_t(band)] = value;
  });
  return *std::max_element(largest.begin(), largest.end());
}

} // namespace velmora
