/*
 * Adds two octaves of seeded lattice noise to premultiplied pixels, with an amplitude that follows
 * the luma under each pixel. A checked record and a region's placement give one GrainRow per row,
 * holding what depends on y; the column supplies the rest, so no result passes from one pixel or
 * row to another. Float and half planes go through process and grainRow. addGrainRGBA8 works in
 * place, through per-column tables and grainRowRGBA8 when the tables stay small, and otherwise
 * through grainPieceThroughFloats and grainRow. Both row loops spell out the same arithmetic, so a
 * change to noise, luma or clamping in one must be repeated in the other.
 */
#include "kernels/noise/NoiseKernel.h"

#include "kernels/KernelError.h"
#include "kernels/library/KernelFamily.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/library/PointwiseRegion.h"
#include "kernels/noise/GrainParameters.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace velmora {

namespace {

constexpr std::string_view addGrainName = "add_grain";

// Each step can be undone modulo 2³² (xor-shifts and odd multipliers), so different inputs give
// different hashes; 0 stays 0.
inline std::uint32_t mix32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// NaN fails the first comparison and comes out as 0.
inline float clampLevel(float v) {
  v = v > 0.0f ? v : 0.0f;
  return v < 255.0f ? v : 255.0f;
}

/// `v` as an integer, limited to the int32 range (NaN to its bottom).
inline std::int32_t saturatedInt(float v) {
  v = v > -2147483648.0f ? v : -2147483648.0f;
  // 2147483520 is the largest float below 2³¹; 2147483647 would round up to 2³¹, which no int32
  // can hold.
  v = v < 2147483520.0f ? v : 2147483520.0f;
  return std::int32_t(v);
}

/// One octave of grain along one row: what depends on the row alone.
struct GrainOctave {
  // Cell size in grain units, a divisor; checkedGrainRecord lets only values above 0 through.
  float scale;
  float ty;           ///< eased fraction between the two lattice rows
  std::uint32_t low;  ///< mix32(iy × 0x85EBCA77 XOR seed)
  std::uint32_t high; ///< the same for iy + 1
};

// Smoothstep: its slope is 0 at both ends, so neighbouring cells meet without a crease. For
// example, 0.25 becomes 0.0625 × 2.5 = 0.15625.
inline float ease(float t) {
  return t * t * (3.0f - 2.0f * t);
}

// With v = 7 and scale 2 the quotient is 3.5: the row lies between lattice rows 3 and 4, with an
// eased fraction of 0.5.
GrainOctave grainOctave(float v, float scale, std::uint32_t seed) {
  const float fv = v / scale;
  const float cy = std::floor(fv);
  // Negative cells wrap: −1 becomes 0xFFFFFFFF and iy + 1 is then 0, so the lattice runs on
  // unbroken across the origin.
  const std::uint32_t iy = std::uint32_t(saturatedInt(cy));
  return {scale, ease(fv - cy), mix32(iy * 0x85EBCA77u ^ seed),
          mix32((iy + 1u) * 0x85EBCA77u ^ seed)};
}

// The two 16-bit halves of the hash each give 0 … 1; their sum less 1 lies in −1 … 1 and clusters
// around 0.
inline float latticeValue(std::uint32_t ix, std::uint32_t rowHash) {
  const std::uint32_t h = mix32(ix * 0x9E3779B1u ^ rowHash);
  return float(h & 0xFFFFu) / 65535.0f + float(h >> 16) / 65535.0f - 1.0f;
}

inline float grainField(float u, const GrainOctave& octave) {
  const float fu = u / octave.scale;
  const float cx = std::floor(fu);
  const float tx = ease(fu - cx);
  const std::uint32_t ix = std::uint32_t(saturatedInt(cx));
  const float a = latticeValue(ix, octave.low);
  const float b = latticeValue(ix + 1u, octave.low);
  const float c = latticeValue(ix, octave.high);
  const float d = latticeValue(ix + 1u, octave.high);
  const float top = a + (b - a) * tx;
  const float bottom = c + (d - c) * tx;
  // Blending cannot take the value outside the −1 … 1 of the four corners, so an octave stays
  // within about ±1.6 after the gain. grainRowRGBA8 repeats this factor.
  return (top + (bottom - top) * octave.ty) * 1.6f;
}

struct GrainRow {
  GrainOctave smooth;
  GrainOctave fine;
  float originX;
  float unitsPerPixel;
  float roughness;
  float strength;
  std::int32_t firstColumn; ///< working-space column of the row's first pixel
};

VELMORA_KERNEL_ROW void grainRow(const float* in, float* out, std::size_t count,
                                 const GrainRow& row) {
  for (std::size_t i = 0; i < count; ++i) {
    // The whole pixel is copied before anything is written, because grainPieceThroughFloats passes
    // the same plane as input and output.
    const float c[4] = {in[4 * i], in[4 * i + 1], in[4 * i + 2], in[4 * i + 3]};
    const float alpha = c[3];
    // The column comes from integers, not from a running sum, so a pixel gets the same position
    // whichever piece it falls in. The added half samples the pixel's centre.
    const float column = float(row.firstColumn + std::int32_t(i));
    const float u = row.originX + (column + 0.5f) * row.unitsPerPixel;
    const float smooth = grainField(u, row.smooth);
    const float fine = grainField(u, row.fine);
    const float noise = smooth + (fine - smooth) * row.roughness;
    // Alpha 0 yields infinities or NaN here; they are harmless because the selection by `clear`
    // below drops everything derived from them.
    const float r = c[0] / alpha * 255.0f;
    const float g = c[1] / alpha * 255.0f;
    const float b = c[2] / alpha * 255.0f;
    const float luma = (0.2126f * r + 0.7152f * g + 0.0722f * b) / 255.0f;
    const float level = luma < 1.0f ? luma : 1.0f;
    // The weight is 0.4 at black and at white and peaks at mid grey: level 0.5 gives 0.4 + 2.4 ×
    // 0.25 = 1.
    const float delta = noise * row.strength * (0.4f + 2.4f * level * (1.0f - level));
    const bool clear = alpha <= 0.0f;
    // The limit applies to the straight colour, so multiplying by alpha afterwards keeps the
    // result within 0 … alpha. Input colour above alpha is cut to it even where delta is 0.
    out[4 * i] = clear ? c[0] : clampLevel(r + delta) / 255.0f * alpha;
    out[4 * i + 1] = clear ? c[1] : clampLevel(g + delta) / 255.0f * alpha;
    out[4 * i + 2] = clear ? c[2] : clampLevel(b + delta) / 255.0f * alpha;
    out[4 * i + 3] = alpha;
  }
}

/// What a row of grain needs from each column, the same on every row: per
/// octave the lattice cell (counted from the first column's) and the eased
/// fraction across it. Empty when an octave's cells outnumber twice the
/// columns (a preview scaled far down), where the row finds its lattice
/// values pixel by pixel instead.
struct GrainColumns {
  std::vector<std::uint32_t> smoothCell, fineCell;
  std::vector<float> smoothT, fineT;
  std::uint32_t smoothFirst = 0, fineFirst = 0;
  std::size_t smoothCells = 0, fineCells = 0;
};

/// One octave's cells and fractions of columns firstColumn … + w − 1; false
/// when it spans more than 2w + 2 cells.
bool octaveColumns(float originX, float unitsPerPixel, float scale, std::int32_t firstColumn,
                   std::size_t w, std::vector<std::uint32_t>& cells, std::vector<float>& fractions,
                   std::uint32_t& first, std::size_t& count) {
  cells.resize(w);
  fractions.resize(w);
  // 64 bits, as the distance between two int32 cells can exceed the int32 range.
  std::int64_t low = 0, high = 0;
  for (std::size_t i = 0; i < w; ++i) {
    const float column = float(firstColumn + std::int32_t(i));
    // The same steps as in grainRow and grainField, so that a tabled column lands in the same cell
    // with the same fraction.
    const float u = originX + (column + 0.5f) * unitsPerPixel;
    const float fu = u / scale;
    const float cx = std::floor(fu);
    fractions[i] = ease(fu - cx);
    const std::int32_t ix = saturatedInt(cx);
    cells[i] = std::uint32_t(ix);
    // Every column is compared, not just the two ends: unitsPerPixel is only known to be finite,
    // and a negative one makes the cells run backwards.
    low = i == 0 ? ix : std::min<std::int64_t>(low, ix);
    high = i == 0 ? ix : std::max<std::int64_t>(high, ix);
  }
  // Keeps the tables in proportion to the row. 100 columns at 1 unit per pixel and scale 0.25 run
  // from cell 2 to 398, and 396 is above 200, so the caller goes pixel by pixel.
  if (high - low > std::int64_t(2 * w))
    return false;
  // Unsigned subtraction gives the right offset for negative cells too: with low = −2, cell −1
  // becomes 0xFFFFFFFF − 0xFFFFFFFE = 1.
  first = std::uint32_t(low);
  for (std::size_t i = 0; i < w; ++i)
    cells[i] -= first;
  // One more for the inclusive range and one for the right-hand neighbour read at cell + 1: cells
  // −2 … 5 need 9 values, the last for cell 6.
  count = std::size_t(high - low) + 2;
  return true;
}

/// The lattice values of cells first … first + count − 1 on one lattice row.
VELMORA_WIDE_KERNEL_ROW void latticeRow(std::uint32_t first, std::size_t count,
                                        std::uint32_t rowHash, float* values) {
  for (std::size_t k = 0; k < count; ++k)
    values[k] = latticeValue(first + std::uint32_t(k), rowHash);
}

// The same limits as clampLevel, NaN to 0 included; they keep the integer conversions in
// grainRowRGBA8 within a byte.
inline float clampedLevel(float v) {
  v = v > 0.0f ? v : 0.0f;
  return v < 255.0f ? v : 255.0f;
}

/// Premultiplied RGBA8 pixels as "add_grain" over their floats byte × (1 /
/// 255), stored back rounded to nearest with colour at most alpha: the cells
/// and eased fractions of each column, and each octave's lattice values on
/// the row's two lattice rows (low and high) by cell.
VELMORA_WIDE_KERNEL_ROW void
grainRowRGBA8(std::uint8_t* __restrict pixels, std::size_t count,
              const std::uint32_t* __restrict smoothCell, const float* __restrict smoothT,
              const std::uint32_t* __restrict fineCell, const float* __restrict fineT,
              const float* __restrict smoothLow, const float* __restrict smoothHigh,
              const float* __restrict fineLow, const float* __restrict fineHigh,
              const GrainRow& grain) {
  // Stores through the byte pointer cannot alias a local copy, so its fields need no reloading
  // inside the loop.
  const GrainRow row = grain;
  const float unit = 1 / 255.0f;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t word = loadPixelWord(pixels + 4 * i);
    // Multiplies by the rounded 1 / 255 as grainPieceThroughFloats does; dividing by 255 could
    // differ in the last bit.
    const float c[4] = {float(word & 0xffu) * unit, float(word >> 8 & 0xffu) * unit,
                        float(word >> 16 & 0xffu) * unit, float(word >> 24) * unit};
    const float alpha = c[3];
    const std::uint32_t s = smoothCell[i], f = fineCell[i];
    // Index s + 1 stays inside the table because octaveColumns counts one cell beyond the last
    // column's.
    const float sTop = smoothLow[s] + (smoothLow[s + 1] - smoothLow[s]) * smoothT[i];
    const float sBottom = smoothHigh[s] + (smoothHigh[s + 1] - smoothHigh[s]) * smoothT[i];
    const float smooth = (sTop + (sBottom - sTop) * row.smooth.ty) * 1.6f;
    const float fTop = fineLow[f] + (fineLow[f + 1] - fineLow[f]) * fineT[i];
    const float fBottom = fineHigh[f] + (fineHigh[f + 1] - fineHigh[f]) * fineT[i];
    const float fine = (fTop + (fBottom - fTop) * row.fine.ty) * 1.6f;
    const float noise = smooth + (fine - smooth) * row.roughness;
    const float r = c[0] / alpha * 255.0f;
    const float g = c[1] / alpha * 255.0f;
    const float b = c[2] / alpha * 255.0f;
    const float luma = (0.2126f * r + 0.7152f * g + 0.0722f * b) / 255.0f;
    const float level = luma < 1.0f ? luma : 1.0f;
    const float delta = noise * row.strength * (0.4f + 2.4f * level * (1.0f - level));
    // Every value is computed, then selected: no branch, so the loop
    // vectorises.
    const float moved[3] = {clampedLevel(r + delta) / 255.0f * alpha,
                            clampedLevel(g + delta) / 255.0f * alpha,
                            clampedLevel(b + delta) / 255.0f * alpha};
    const bool clear = alpha <= 0.0f;
    // The trip through 1 / 255 and back errs by far less than half a level, so alpha returns to
    // its original byte.
    const float storedAlpha = std::nearbyint(clampedLevel(alpha * 255.0f));
    std::uint32_t stored = std::uint32_t(std::int32_t(storedAlpha)) << 24;
    for (int k = 0; k < 3; ++k) {
      const float level = std::nearbyint(clampedLevel((clear ? c[k] : moved[k]) * 255.0f));
      // Colour and alpha are rounded separately, so the limit is applied again to the stored
      // values. A pixel of alpha 0 therefore stores colour 0.
      stored |= std::uint32_t(std::int32_t(level < storedAlpha ? level : storedAlpha)) << (8 * k);
    }
    storePixelWord(pixels + 4 * i, stored);
  }
}

bool fitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

/// The record of "add_grain", checked as processRegion checks it.
GrainParameters checkedGrainRecord(std::span<const std::byte> parameters) {
  const auto record = readParameterRecord<GrainParameters>(parameters);
  requireFinite(record.strength, record.roughness, record.size, record.detailSize, record.origin[0],
                record.origin[1], record.unitsPerPixel);
  // Both sizes are divisors. The other numbers need only be finite: a roughness outside 0 … 1
  // extrapolates between the octaves, and a negative strength inverts the grain.
  if (!(record.size > 0) || !(record.detailSize > 0))
    throw KernelError::invalidInput();
  return record;
}

/// The grain row of working-space row `rowY` (upward), from column `left`.
GrainRow grainRowAt(const GrainParameters& record, std::uint32_t fineSeed, std::int32_t rowY,
                    std::int32_t left) {
  const float v = record.origin[1] + (float(rowY) + 0.5f) * record.unitsPerPixel;
  return {grainOctave(v, record.size, record.seed),
          grainOctave(v, record.detailSize, fineSeed),
          record.origin[0],
          record.unitsPerPixel,
          record.roughness,
          record.strength,
          left};
}

/// A piece of RGBA8 pixels through the float rows: loaded as byte × (1 /
/// 255), grainRow, stored rounded to nearest with colour at most alpha.
void grainPieceThroughFloats(std::uint8_t* pixels, std::size_t count, const GrainRow& row) {
  // Holds prefetchPiece pixels of four floats; `count` must not exceed that.
  float plane[4 * prefetchPiece];
  const float unit = 1 / 255.0f;
  for (std::size_t i = 0; i < 4 * count; ++i)
    plane[i] = float(pixels[i]) * unit;
  grainRow(plane, plane, count, row);
  for (std::size_t x = 0; x < count; ++x) {
    const float* v = plane + 4 * x;
    const float alpha = std::nearbyint(std::clamp(v[3] * 255.0f, 0.0f, 255.0f));
    for (int c = 0; c < 4; ++c)
      pixels[4 * x + std::size_t(c)] = std::uint8_t(
          c == 3 ? alpha
                 : std::min(std::nearbyint(std::clamp(v[c] * 255.0f, 0.0f, 255.0f)), alpha));
  }
}

template <typename T>
void process(std::string_view kernel, std::span<const std::byte> parameters,
             const RegionPlane<const T>& input, const RegionPlane<T>& output) {
  // Called for its exception on an unknown name; the result is not needed while there is a single
  // kind.
  requireFamily(NoiseKernel::pipelines()).kernelNamed(kernel);
  const KernelRegion& region = output.region;
  // The placement is passed on as 32-bit integers.
  if (!fitsInt32(region.minX) || !fitsInt32(region.maxY() - 1) || !fitsInt32(region.maxX()))
    throw KernelError::invalidInput();
  // Plane rows run downwards while working-space y runs upwards, hence the subtraction of gy: with
  // maxY 4, row 0 is y = 3 and row 3 is y = 0.
  const auto top = std::int32_t(region.maxY() - 1);
  const auto left = std::int32_t(region.minX);
  const GrainParameters record = checkedGrainRecord(parameters);
  // A seed of its own gives the fine octave different lattice values even when both cell sizes are
  // equal. addGrainRGBA8 must derive it identically.
  const std::uint32_t fineSeed = mix32(record.seed ^ 0xA511E9B3u);
  forEachPointwisePiece<T>(
      input, output,
      [&](const float* in, float* out, std::size_t count, std::size_t gx, std::size_t gy) {
        grainRow(in, out, count,
                 grainRowAt(record, fineSeed, top - std::int32_t(gy), left + std::int32_t(gx)));
      });
}

} // namespace

const NoiseKernel* NoiseKernel::pipelines() {
  // The slot is never destroyed, so calls made during process exit still find it.
  static auto& slot = *new KernelFamilySlot<NoiseKernel>;
  return slot.get([] { return std::unique_ptr<NoiseKernel>(new NoiseKernel); });
}

NoiseKernel::Kind NoiseKernel::kernelNamed(std::string_view name) const {
  if (name == addGrainName)
    return Kind::grain;
  throw KernelError::invalidInput();
}

void NoiseKernel::processRegion(std::string_view kernel, std::span<const std::byte> parameters,
                                const RegionPlane<const std::uint16_t>& input,
                                const RegionPlane<std::uint16_t>& output) {
  process<std::uint16_t>(kernel, parameters, input, output);
}

void NoiseKernel::processRegion(std::string_view kernel, std::span<const std::byte> parameters,
                                const RegionPlane<const float>& input,
                                const RegionPlane<float>& output) {
  process<float>(kernel, parameters, input, output);
}

void NoiseKernel::addGrainRGBA8(std::span<const std::byte> parameters, std::uint8_t* pixels,
                                std::size_t rowBytes, const KernelRegion& region) {
  requireFamily(NoiseKernel::pipelines());
  // Negative sizes must be refused before the width and height are cast to unsigned below.
  if (region.width < 0 || region.height < 0 || !fitsInt32(region.minX) ||
      !fitsInt32(region.maxY() - 1) || !fitsInt32(region.maxX()))
    throw KernelError::invalidInput();
  // Checked ahead of the empty-region return, so a bad record throws even when there is nothing to
  // draw.
  const GrainParameters record = checkedGrainRecord(parameters);
  if (region.isEmpty())
    return;
  // Dividing rowBytes avoids overflow in width × 4: a width of 100 passes with 400 bytes and fails
  // with 399, as 399 / 4 = 99.
  if (pixels == nullptr || rowBytes / 4 < std::uint64_t(region.width))
    throw KernelError::invalidInput();
  const auto top = std::int32_t(region.maxY() - 1);
  const auto left = std::int32_t(region.minX);
  const std::uint32_t fineSeed = mix32(record.seed ^ 0xA511E9B3u);
  const std::size_t w = std::size_t(region.width);
  GrainColumns columns;
  // If either octave spans too many cells, both go pixel by pixel. The tables depend on columns
  // alone, so they are built once and only read by the bands.
  const bool tabled =
      octaveColumns(record.origin[0], record.unitsPerPixel, record.size, left, w,
                    columns.smoothCell, columns.smoothT, columns.smoothFirst,
                    columns.smoothCells) &&
      octaveColumns(record.origin[0], record.unitsPerPixel, record.detailSize, left, w,
                    columns.fineCell, columns.fineT, columns.fineFirst, columns.fineCells);
  forEachRowBand(std::size_t(region.height), [&](std::size_t first, std::size_t end) {
    // Each band has its own buffer, so bands never write to shared lattice values.
    std::vector<float> lattice;
    if (tabled)
      lattice.resize(2 * (columns.smoothCells + columns.fineCells));
    // Four runs back to back: with 9 smooth and 20 fine cells the buffer holds 58 floats, starting
    // at 0, 9, 18 and 38.
    float* smoothLow = lattice.data();
    float* smoothHigh = smoothLow + columns.smoothCells;
    float* fineLow = smoothHigh + columns.smoothCells;
    float* fineHigh = fineLow + columns.fineCells;
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* row = pixels + y * rowBytes;
      const GrainRow grain = grainRowAt(record, fineSeed, top - std::int32_t(y), left);
      if (!tabled) {
        forEachRowPiece(w, [&](std::size_t from, std::size_t count) {
          // Only the first column differs between pieces; the row's hashes and fractions are
          // reused.
          GrainRow piece = grain;
          piece.firstColumn = left + std::int32_t(from);
          grainPieceThroughFloats(row + 4 * from, count, piece);
        });
        continue;
      }
      // All four runs are refilled before each row is drawn, since the hashes change with the
      // lattice row. The tables already include `left`, so firstColumn goes unread on this path.
      latticeRow(columns.smoothFirst, columns.smoothCells, grain.smooth.low, smoothLow);
      latticeRow(columns.smoothFirst, columns.smoothCells, grain.smooth.high, smoothHigh);
      latticeRow(columns.fineFirst, columns.fineCells, grain.fine.low, fineLow);
      latticeRow(columns.fineFirst, columns.fineCells, grain.fine.high, fineHigh);
      grainRowRGBA8(row, w, columns.smoothCell.data(), columns.smoothT.data(),
                    columns.fineCell.data(), columns.fineT.data(), smoothLow, smoothHigh, fineLow,
                    fineHigh, grain);
    }
  });
}

} // namespace velmora
