/*
 * Recolours premultiplied pixels in place through a colour cube or per-channel curves. The two
 * entry points wrap their table in a functor that maps one straight colour, and mapPixels picks
 * the row loop for the layout; 8-bit cubes go to cubeRows8 instead. The integer loops hand
 * translucent pixels to mapPremultiplied, which divides by alpha, maps and multiplies back, while
 * the half-float loop does this itself so that values above 1 survive. Opaque 8-bit pixels take
 * table-driven shortcuts meant to give the same bytes as the general path, so the arithmetic of
 * the two has to change together.
 */
#include "kernels/adjust/ColorTableLookup.h"

#include "kernels/deep/HalfFloatLanes.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace velmora {

namespace {

// Pixels that mapRowsHalf converts at a time: four values to a pixel, so a full run fills
// halfLaneRun floats.
constexpr std::size_t runPixels = halfLaneRun / 4;

/// A run of straight colours and their alphas, as floats.
struct StraightRun {
  float rgb[runPixels * 3];
  float alpha[runPixels];
};

inline float clampedUnit(float v) {
  // The comparison is false for NaN, so NaN becomes 0 and later casts to integer stay defined.
  return v > 0 ? std::min(v, 1.0f) : 0.0f;
}

/// Maps one premultiplied pixel of 8 or 16 bits a channel, not fully
/// transparent, through `map` in straight colour and back, rounded and held
/// within its alpha.
template <typename Channel, typename Map> inline void mapPremultiplied(Channel* p, const Map& map) {
  // Callers skip alpha 0, which would be a division by zero here. Adding 0.5 before the truncating
  // cast rounds to nearest: alpha 101 and a mapped 0.5 give 50.5 + 0.5, stored as 51.
  const float alpha = float(p[3]);
  float c[3] = {float(p[0]) / alpha, float(p[1]) / alpha, float(p[2]) / alpha};
  map(c);
  for (int k = 0; k < 3; ++k)
    p[k] = Channel(std::min(clampedUnit(c[k]) * alpha + 0.5f, alpha));
}

/// Trilinear sample of a red-fastest RGBA cube at a colour already in 0 … 1.
struct CubeMap {
  const float* cube;
  int n;

  // Clamps its input itself, so colours beyond 0 … 1 read the cube's outer faces. Cells and
  // fractions of the three channels are found before c is overwritten, since each result depends
  // on all three inputs.
  void operator()(float* c) const {
    const float top = float(n - 1);
    int cell[3];
    float f[3];
    for (int k = 0; k < 3; ++k) {
      const float scaled = clampedUnit(c[k]) * top;
      // With n = 17 an input of 0.3 scales to 4.8: cell 4, fraction 0.8. An input of 1 scales to
      // 16 and is held to cell 15 with fraction 1, so the upper corners stay inside the cube.
      cell[k] = std::min(int(scaled), n - 2);
      f[k] = scaled - float(cell[k]);
    }
    const std::size_t side = std::size_t(n);
    const float* e000 = cube + 4 * (std::size_t(cell[0]) +
                                    side * (std::size_t(cell[1]) + side * std::size_t(cell[2])));
    // The digits name the steps along red, green and blue: e100 is one entry on in red, e001 one
    // whole red-green plane on in blue.
    const float* e100 = e000 + 4;
    const float* e010 = e000 + 4 * side;
    const float* e110 = e010 + 4;
    const float* e001 = e000 + 4 * side * side;
    const float* e101 = e001 + 4;
    const float* e011 = e001 + 4 * side;
    const float* e111 = e011 + 4;
    for (int k = 0; k < 3; ++k) {
      const float c00 = e000[k] + (e100[k] - e000[k]) * f[0];
      const float c10 = e010[k] + (e110[k] - e010[k]) * f[0];
      const float c01 = e001[k] + (e101[k] - e001[k]) * f[0];
      const float c11 = e011[k] + (e111[k] - e011[k]) * f[0];
      const float c0 = c00 + (c10 - c00) * f[1];
      const float c1 = c01 + (c11 - c01) * f[1];
      c[k] = c0 + (c1 - c0) * f[2];
    }
  }
};

/// The cube over 8-bit pixels. An opaque pixel's lattice cell and
/// fractions come from tables of the 256 channel values, worked out exactly
/// as CubeMap does, so it maps to the same bytes without the divisions;
/// others go through CubeMap.
void cubeRows8(std::uint8_t* pixels, std::size_t rowBytes, int width, int height,
               const CubeMap& map) {
  const int n = map.n;
  const float top = float(n - 1);
  const std::size_t side = std::size_t(n);
  // Offsets count floats and need a table per axis, as a cell is worth 4, 4n or 4n² of them; the
  // fraction depends on the value alone and is shared. For n = 33, value 255 gives cell 31,
  // fraction 1 and a blue offset of 135036.
  std::uint32_t offset[3][256];
  float fraction[256];
  for (int v = 0; v < 256; ++v) {
    const float scaled = clampedUnit(float(v) / 255.0f) * top;
    const int cell = std::min(int(scaled), n - 2);
    fraction[v] = scaled - float(cell);
    offset[0][v] = std::uint32_t(4 * std::size_t(cell));
    offset[1][v] = std::uint32_t(4 * side * std::size_t(cell));
    offset[2][v] = std::uint32_t(4 * side * side * std::size_t(cell));
  }
  const std::size_t stepG = 4 * side;
  const std::size_t stepB = 4 * side * side;
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = pixels + y * rowBytes;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = row + 4 * x;
      // The tables are built from byte / 255, which is the straight colour just when alpha is 255.
      if (p[3] != 255) {
        if (p[3] == 0)
          continue;
        mapPremultiplied(p, map);
        continue;
      }
      const float f0 = fraction[p[0]], f1 = fraction[p[1]], f2 = fraction[p[2]];
      const float* e000 = map.cube + offset[0][p[0]] + offset[1][p[1]] + offset[2][p[2]];
      const float* e010 = e000 + stepG;
      const float* e001 = e000 + stepB;
      const float* e011 = e001 + stepG;
#if defined(__SSE2__)
      // The three channels (and the entries' fourth, unused) side by side
      // in one register, each through the same operations as below.
      const __m128 w0 = _mm_set1_ps(f0), w1 = _mm_set1_ps(f1), w2 = _mm_set1_ps(f2);
      // Blends along red between an entry and the next. It reads eight floats from e, and the cell
      // limit of n − 2 keeps the last of them within the cube. The loads are unaligned because the
      // table is a plain float pointer with no promised alignment.
      const auto along = [w0](const float* e) {
        const __m128 low = _mm_loadu_ps(e);
        return _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(e + 4), low), w0));
      };
      const __m128 c00 = along(e000), c10 = along(e010), c01 = along(e001), c11 = along(e011);
      const __m128 c0 = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), w1));
      const __m128 c1 = _mm_add_ps(c01, _mm_mul_ps(_mm_sub_ps(c11, c01), w1));
      const __m128 c = _mm_add_ps(c0, _mm_mul_ps(_mm_sub_ps(c1, c0), w2));
      // clampedUnit: a NaN or a value not above 0 gives 0 (maxps returns its
      // second operand then), above 1 gives 1.
      const __m128 unit = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
      const __m128 v = _mm_mul_ps(unit, _mm_set1_ps(255.0f));
      const __m128i bytes =
          _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(v, _mm_set1_ps(0.5f)), _mm_set1_ps(255.0f)));
      // Narrows 32-bit lanes to bytes; the values already lie in 0 … 255, so neither saturating
      // pack alters the colour. The mask drops the unused fourth lane, and p[3] keeps its 255.
      const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), bytes);
      const std::uint32_t rgb = std::uint32_t(_mm_cvtsi128_si32(packed)) & 0x00ffffffu;
      p[0] = std::uint8_t(rgb);
      p[1] = std::uint8_t(rgb >> 8);
      p[2] = std::uint8_t(rgb >> 16);
#else
      for (int k = 0; k < 3; ++k) {
        const float c00 = e000[k] + (e000[k + 4] - e000[k]) * f0;
        const float c10 = e010[k] + (e010[k + 4] - e010[k]) * f0;
        const float c01 = e001[k] + (e001[k + 4] - e001[k]) * f0;
        const float c11 = e011[k] + (e011[k + 4] - e011[k]) * f0;
        const float c0 = c00 + (c10 - c00) * f1;
        const float c1 = c01 + (c11 - c01) * f1;
        const float v = clampedUnit(c0 + (c1 - c0) * f2) * 255.0f;
        p[k] = std::uint8_t(std::min(v + 0.5f, 255.0f));
      }
#endif
    }
  });
}

/// Per-channel lookup in an interleaved curves table over 0 … domain.
struct CurvesMap {
  const float* table;
  int entries;
  float scale; // (entries − 1) / domain

  // Five entries over a domain of 2 give scale 2: input 1.5 falls on entry 3, while input 3 is
  // held to position 4, read as entry 3 with fraction 1. NaN and negatives read the first entry.
  // The result is not clamped here; the callers limit it as their layout needs.
  void operator()(float* c) const {
    const float last = float(entries - 1);
    for (int k = 0; k < 3; ++k) {
      const float x = c[k] > 0 ? std::min(c[k] * scale, last) : 0.0f;
      const int i = std::min(int(x), entries - 2);
      const float f = x - float(i);
      const float a = table[3 * i + k];
      const float b = table[3 * (i + 1) + k];
      c[k] = a + (b - a) * f;
    }
  }
};

/// Maps one straight colour, dividing extended colours by their peak first.
template <typename Map> inline void mapColour(const Map& map, float* c, bool split) {
  if (!split) {
    map(c);
    return;
  }
  // One divisor for the three channels keeps their ratios: (2, 1, 0.5) is mapped as (1, 0.5, 0.25)
  // and the result doubled.
  const float peak = std::max({c[0], c[1], c[2]});
  // The cap is the largest finite half float, so an infinite peak still gives a finite divisor.
  const float divisor = peak > 1 ? std::min(peak, 65504.0f) : 1.0f;
  if (divisor == 1.0f) {
    map(c);
    return;
  }
  for (int k = 0; k < 3; ++k)
    c[k] /= divisor;
  map(c);
  for (int k = 0; k < 3; ++k)
    c[k] *= divisor;
}

// The general 8-bit loop. For CurvesMap the plain overload below is chosen instead, since overload
// resolution prefers a non-template that matches equally well.
template <typename Map>
void mapRows8(std::uint8_t* pixels, std::size_t rowBytes, int width, int height, const Map& map) {
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = pixels + y * rowBytes;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = row + 4 * x;
      if (p[3] == 0)
        continue;
      mapPremultiplied(p, map);
    }
  });
}

/// mapRows8 for the per-channel curves: an opaque pixel's result depends on
/// its byte alone, so it is read from 256-entry byte tables worked out with
/// the very operations of the general path; other pixels take that path.
void mapRows8(std::uint8_t* pixels, std::size_t rowBytes, int width, int height,
              const CurvesMap& map) {
  // The channels have separate curves, hence three tables; one call with a grey input fills the
  // three entries for v.
  std::uint8_t opaque[3][256];
  for (int v = 0; v < 256; ++v) {
    const float alpha = 255.0f;
    float c[3] = {float(v) / alpha, float(v) / alpha, float(v) / alpha};
    map(c);
    for (int k = 0; k < 3; ++k)
      opaque[k][v] = std::uint8_t(std::min(clampedUnit(c[k]) * alpha + 0.5f, alpha));
  }
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = pixels + y * rowBytes;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = row + 4 * x;
      if (p[3] == 255) {
        p[0] = opaque[0][p[0]];
        p[1] = opaque[1][p[1]];
        p[2] = opaque[2][p[2]];
        continue;
      }
      if (p[3] == 0)
        continue;
      mapPremultiplied(p, map);
    }
  });
}

template <typename Map>
void mapRows16(std::uint8_t* pixels, std::size_t rowBytes, int width, int height, const Map& map) {
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint16_t* row = rowAt(reinterpret_cast<std::uint16_t*>(pixels), rowBytes, y);
    for (std::size_t x = 0; x < w; ++x) {
      std::uint16_t* p = row + 4 * x;
      if (p[3] == 0)
        continue;
      mapPremultiplied(p, map);
    }
  });
}

template <typename Map>
void mapRowsHalf(std::uint8_t* pixels, std::size_t rowBytes, int width, int height, const Map& map,
                 bool split) {
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint16_t* row = rowAt(reinterpret_cast<std::uint16_t*>(pixels), rowBytes, y);
    float values[halfLaneRun];
    for (std::size_t first = 0; first < w; first += runPixels) {
      const std::size_t count = std::min(runPixels, w - first);
      std::uint16_t* halves = row + 4 * first;
      halvesToFloats(halves, values, 4 * count);
      for (std::size_t i = 0; i < count; ++i) {
        float* p = values + 4 * i;
        const float alpha = p[3];
        // Written so that a NaN alpha is skipped along with 0 and negatives. Such a pixel keeps
        // the floats it was loaded with, and they are stored back with the rest of the run.
        if (!(alpha > 0))
          continue;
        float c[3] = {p[0] / alpha, p[1] / alpha, p[2] / alpha};
        mapColour(map, c, split);
        for (int k = 0; k < 3; ++k)
          p[k] = (c[k] > 0 ? c[k] : 0.0f) * alpha; // extended values stay above 1
      }
      floatsToHalves(values, halves, 4 * count);
    }
  });
}

template <typename Map>
void mapPixels(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width, int height,
               const Map& map, bool split) {
  auto* bytes = static_cast<std::uint8_t*>(pixels);
  // Both 16-bit layouts take 8 bytes a pixel; the default branch assumes 4. Split goes to the
  // half-float path alone, because the integer paths clamp the mapped colour to 1.
  switch (layout) {
  case ResampleLayout::rgba16:
    assertRowBytes(rowBytes, width, 8);
    mapRows16(bytes, rowBytes, width, height, map);
    return;
  case ResampleLayout::rgbaHalf:
    assertRowBytes(rowBytes, width, 8);
    mapRowsHalf(bytes, rowBytes, width, height, map, split);
    return;
  default:
    assertRowBytes(rowBytes, width, 4);
    mapRows8(bytes, rowBytes, width, height, map);
    return;
  }
}

} // namespace

void applyColorCubeTable(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                         int height, const float* cube, int dimension, bool splitExtended) {
  // With fewer than two entries the cell limit n − 2 would be negative and the lookup would read
  // before the cube.
  assert(dimension >= 2 && "a cube has at least two entries an axis");
  if (layout == ResampleLayout::rgba8) {
    assertRowBytes(rowBytes, width, 4);
    cubeRows8(static_cast<std::uint8_t*>(pixels), rowBytes, width, height,
              CubeMap{cube, dimension});
    return;
  }
  mapPixels(layout, pixels, rowBytes, width, height, CubeMap{cube, dimension}, splitExtended);
}

void applyCurvesTable(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                      int height, const float* table, int entries, float domain,
                      bool splitExtended) {
  assert(entries >= 2 && domain > 0 && "a table spans a domain with two entries or more");
  // The scale turns an input into a table position: 257 entries over a domain of 2 give 128, so an
  // input of 1.5 lands on entry 192.
  mapPixels(layout, pixels, rowBytes, width, height,
            CurvesMap{table, entries, float(entries - 1) / domain}, splitExtended);
}

} // namespace velmora
