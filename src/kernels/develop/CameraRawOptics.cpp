#include "kernels/develop/CameraRawOptics.h"

#include "kernels/KernelError.h"
#include "kernels/develop/DevelopPixel.h"
#include "kernels/develop/DevelopQuotient.h"
#include "kernels/develop/DevelopScratch.h"
#include "kernels/lens/LensDistortion.h"
#include "kernels/rows/RawRows.h"

#include <bit>
#include <cstring>
#include <vector>

namespace velmora {

namespace {

static_assert(std::endian::native == std::endian::little);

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

/// The columns chromatic aberration reads red (x − shift) and blue (x +
/// shift) from, for every column of a row whose left half lies `radius`
/// from the centre (a row and its mirror share them); `shift` is scratch of
/// the row's width. Rounded half away from zero and held within the row.
VELMORA_KERNEL_ROW void aberrationColumns(const double* __restrict radius, int width, int height,
                                          double* __restrict shift, std::int32_t* __restrict from,
                                          std::int32_t* __restrict to) {
  const double rmax = std::hypot(width / 2.0, height / 2.0);
  const int half = (width + 1) / 2;
  for (int x = 0; x < half; ++x) {
    const double r = radius[x];
    shift[x] = (r / rmax) * (r / rmax * 0.45) * 2.5;
  }
  for (int x = half; x < width; ++x)
    shift[x] = shift[width - 1 - x];
  const double last = width - 1;
  for (int x = 0; x < width; ++x) {
    const double left = double(x) - shift[x], right = double(x) + shift[x];
    const double l = left < 0 ? -std::floor(-left + 0.5) : std::floor(left + 0.5);
    const double r = right < 0 ? -std::floor(-right + 0.5) : std::floor(right + 0.5);
    from[x] = std::int32_t(std::clamp(l, 0.0, last));
    to[x] = std::int32_t(std::clamp(r, 0.0, last));
  }
}

/// A channel byte over its pixel's alpha byte `a` (1 for 0) as a straight
/// value, min(byte / alpha, 1): divided, or when `fused` through the byte
/// reciprocals as the corrected product of the same bits.
template <bool fused>
[[gnu::always_inline]] inline double straight(std::uint32_t byte, std::uint32_t a,
                                              const double* reciprocal) {
  const double alpha = a == 0 ? 1.0 : double(a);
  if constexpr (fused)
    return std::min(develop::quotientByWhole(double(byte), alpha, reciprocal[a]), 1.0);
  else
    return std::min(double(byte) / alpha, 1.0);
}

/// premultipliedByte of a straight value under alpha `alpha` (above 0).
[[gnu::always_inline]] inline std::uint32_t storedByte(double c, double alpha) {
  const double v = c * alpha;
  return std::uint32_t(std::int32_t(v > 0 ? std::min(std::floor(v + 0.5), alpha) : 0.0));
}

template <bool fused>
[[gnu::always_inline]] inline void
aberrationPixels(std::uint8_t* __restrict row, const std::uint8_t* __restrict before, int width,
                 const std::int32_t* __restrict from, const std::int32_t* __restrict to,
                 const double* __restrict reciprocal) {
  for (int x = 0; x < width; ++x) {
    std::uint32_t word, red, blue;
    std::memcpy(&word, before + 4 * std::size_t(x), 4);
    std::memcpy(&red, before + 4 * std::size_t(from[x]), 4);
    std::memcpy(&blue, before + 4 * std::size_t(to[x]), 4);
    const std::uint32_t a = word >> 24;
    const double alpha = a == 0 ? 1.0 : double(a);
    const double cr = straight<fused>(red & 255, red >> 24, reciprocal);
    const double cg = straight<fused>((word >> 8) & 255, a, reciprocal);
    const double cb = straight<fused>((blue >> 16) & 255, blue >> 24, reciprocal);
    const std::uint32_t made = storedByte(cr, alpha) | storedByte(cg, alpha) << 8 |
                               storedByte(cb, alpha) << 16 | (word & 0xff000000u);
    const std::uint32_t result = a == 0 ? word : made;
    std::memcpy(row + 4 * std::size_t(x), &result, 4);
  }
}

/// Red from column from[x] and blue from column to[x] of `before` (the row
/// as it was before this step), green kept, all under the pixel's own
/// alpha; every pixel of `row` is written, transparent ones as they were.
/// `reciprocal` null divides, else takes the corrected products.
VELMORA_WIDE_KERNEL_ROW void aberrationRow(std::uint8_t* __restrict row,
                                           const std::uint8_t* __restrict before, int width,
                                           const std::int32_t* __restrict from,
                                           const std::int32_t* __restrict to,
                                           const double* __restrict reciprocal) {
  if (reciprocal)
    aberrationPixels<true>(row, before, width, from, to, reciprocal);
  else
    aberrationPixels<false>(row, before, width, from, to, nullptr);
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
  /// The tables as doubles, laid out for reading a pair at once: for table
  /// k (0 … 19) and node n, eight values at (k × nodes + n) × 8: the node's
  /// red, green and blue in table k, then in table k + 1, then two zeros.
  /// Null when the byte tables are read directly.
  const double* pairs;
  /// Whether quotients are taken as corrected products (DevelopQuotient.h),
  /// and the byte reciprocals they use.
  bool fused;
  const double* reciprocal;
};

/// Pixels of a row worked out a step at a time, each step's values side by
/// side so the loops vectorise.
constexpr int lensStep = 64;

/// What the vectorised halves of a step hand each other.
struct LensStep {
  double c[3][lensStep];
  double alpha[lensStep];
  double t[lensStep];           // the mix of table k + 1
  double weight[8][lensStep];   // the lattice corners' weights
  std::int32_t node[lensStep];  // the lower corner's node
  std::int32_t table[lensStep]; // k
  double sum[8][lensStep];      // the corners' weighted sums: k's, then k + 1's
};

/// The vignette's table position of each left-half column of a row, from
/// the row's radii (in place); a position that is not a number counts as 0.
void rowPositions(double* radius, const LensSettings& s) {
  const double rmax = std::hypot(s.width / 2.0, s.height / 2.0);
  for (int x = 0; x < (s.width + 1) / 2; ++x) {
    const double base = s.midpointScale * radius[x] / rmax;
    const double q = std::clamp((s.vignette * std::pow(base, 4.3) + 5) * 2, 0.0, 20.0);
    radius[x] = q >= 0 ? q : 0.0;
  }
}

/// Fills the full row's positions from the left half.
void mirrorPositions(double* position, int width) {
  for (int x = (width + 1) / 2; x < width; ++x)
    position[x] = position[width - 1 - x];
}

/// The first half of a step, for pixels [0, n) of `in`: straight colours,
/// the fringes pulled toward their luma and, with a vignette, the lattice
/// cell and corner weights of each colour. The rule's operations in its
/// order, lane by lane (transparent pixels are worked out as if opaque and
/// their results dropped).
VELMORA_WIDE_KERNEL_ROW void lensColours(const std::uint8_t* __restrict in, int n,
                                         const double* __restrict position, const LensSettings& s,
                                         LensStep& __restrict step) {
  if (s.fused) {
    const double* reciprocal = s.reciprocal;
    for (int i = 0; i < n; ++i) {
      const std::uint8_t a = in[4 * i + 3];
      const double alpha = a == 0 ? 1.0 : double(a);
      const double inverse = reciprocal[a];
      step.alpha[i] = alpha;
      for (int k = 0; k < 3; ++k)
        step.c[k][i] =
            std::min(develop::quotientByWhole(double(in[4 * i + k]), alpha, inverse), 1.0);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const std::uint8_t a = in[4 * i + 3];
      const double alpha = a == 0 ? 1.0 : double(a);
      step.alpha[i] = alpha;
      for (int k = 0; k < 3; ++k)
        step.c[k][i] = std::min(double(in[4 * i + k]) / alpha, 1.0);
    }
  }
  if (s.purple > 0 || s.green > 0) {
    // Written with single comparisons choosing between values (a zero
    // amount pulls nothing, as the rule's tests of the amounts do), so the
    // loop vectorises.
    const bool purpleWraps = s.purpleLow > s.purpleHigh, greenWraps = s.greenLow > s.greenHigh;
    const double purpleLow = s.purpleLow, purpleHigh = s.purpleHigh, purple = s.purple;
    const double greenLow = s.greenLow, greenHigh = s.greenHigh, green = s.green;
    for (int i = 0; i < n; ++i) {
      const double r = step.c[0][i], g = step.c[1][i], b = step.c[2][i];
      const double max = std::max(r, std::max(g, b));
      const double min = std::min(r, std::min(g, b));
      const double d = max - min;
      // The hue's sector: its numerator and offset (adding 0 to the red
      // sector's quotient changes no comparison below).
      const double numerator = max == r ? g - b : max == g ? b - r : r - g;
      const double offset = max == r ? 0.0 : max == g ? 2.0 : 4.0;
      double hue = (numerator / d + offset) * 60;
      hue = hue < 0 ? hue + 360 : hue;
      double amount = purpleWraps ? (hue >= purpleLow    ? purple
                                     : hue <= purpleHigh ? purple
                                                         : 0.0)
                                  : (purpleLow <= hue ? (hue <= purpleHigh ? purple : 0.0) : 0.0);
      const double greener = amount < green ? green : amount;
      amount = greenWraps ? (hue >= greenLow    ? greener
                             : hue <= greenHigh ? greener
                                                : amount)
                          : (greenLow <= hue ? (hue <= greenHigh ? greener : amount) : amount);
      amount = d >= 1e-6 ? amount : 0.0;
      const double f = 1 - amount * d / max;
      const double luma = develop::luma709(r, g, b);
      const double pulledR = develop::clamp01(luma + (r - luma) * f);
      const double pulledG = develop::clamp01(luma + (g - luma) * f);
      const double pulledB = develop::clamp01(luma + (b - luma) * f);
      step.c[0][i] = amount > 0 ? pulledR : r;
      step.c[1][i] = amount > 0 ? pulledG : g;
      step.c[2][i] = amount > 0 ? pulledB : b;
    }
  }
  if (s.vignette == 0)
    return;
  const int side = s.tableSize;
  const double top = side - 1;
  for (int i = 0; i < n; ++i) {
    const double q = position[i];
    const int k = q >= 20 ? 19 : int(q);
    step.table[i] = k;
    step.t[i] = q - k;
    double fraction[3];
    int cell[3];
    for (int c = 0; c < 3; ++c) {
      const double scaled = develop::clamp01(step.c[c][i]) * top;
      cell[c] = scaled >= top ? side - 2 : int(scaled);
      fraction[c] = scaled - cell[c];
    }
    step.node[i] = (cell[0] * side + cell[1]) * side + cell[2];
    for (int corner = 0; corner < 8; ++corner) {
      const int dr = (corner >> 2) & 1, dg = (corner >> 1) & 1, db = corner & 1;
      step.weight[corner][i] = (dr ? fraction[0] : 1 - fraction[0]) *
                               (dg ? fraction[1] : 1 - fraction[1]) *
                               (db ? fraction[2] : 1 - fraction[2]);
    }
  }
}

using Double8 [[gnu::vector_size(64)]] = double;

/// The lattice sums of tables k and k + 1 at each pixel's colour, from the
/// paired double tables: the corners in the rule's order, each adding its
/// weight times its eight values (a corner of weight 0 adds 0, as the rule,
/// which skips it, leaves the sums).
VELMORA_KERNEL_ROW void lensPairSums(const double* __restrict pairs, int side, int n,
                                     LensStep& __restrict step) {
  const std::size_t nodes = std::size_t(side) * side * side;
  const std::size_t steps[8] = {0,
                                1,
                                std::size_t(side),
                                std::size_t(side) + 1,
                                std::size_t(side) * side,
                                std::size_t(side) * side + 1,
                                std::size_t(side) * side + side,
                                std::size_t(side) * side + side + 1};
  for (int i = 0; i < n; ++i) {
    const double* base =
        pairs + (std::size_t(step.table[i]) * nodes + std::size_t(step.node[i])) * 8;
    Double8 sum = {};
    for (int corner = 0; corner < 8; ++corner) {
      Double8 values;
      std::memcpy(&values, base + steps[corner] * 8, sizeof values);
      sum += step.weight[corner][i] * values;
    }
    for (int k = 0; k < 6; ++k)
      step.sum[k][i] = sum[k];
  }
}

/// The same sums read from the byte tables.
VELMORA_KERNEL_ROW void lensByteSums(const std::uint8_t* __restrict tables, std::size_t tableBytes,
                                     int side, int n, LensStep& __restrict step) {
  const std::size_t plane = std::size_t(side) * side;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* first = tables + std::size_t(step.table[i]) * tableBytes;
    double sum[6] = {0, 0, 0, 0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
      const double w = step.weight[corner][i];
      if (w == 0)
        continue;
      const std::size_t node = std::size_t(step.node[i]) + ((corner >> 2) & 1) * plane +
                               ((corner >> 1) & 1) * std::size_t(side) + (corner & 1);
      for (int k = 0; k < 3; ++k) {
        sum[k] += w * double(first[node * 3 + std::size_t(k)]);
        sum[3 + k] += w * double(first[tableBytes + node * 3 + std::size_t(k)]);
      }
    }
    for (int k = 0; k < 6; ++k)
      step.sum[k][i] = sum[k];
  }
}

/// The second half of a step: the two tables' samples mixed (with a
/// vignette), then every pixel stored premultiplied; transparent pixels are
/// copied as they were.
VELMORA_WIDE_KERNEL_ROW void lensStore(const std::uint8_t* __restrict in,
                                       std::uint8_t* __restrict out, int n, bool vignette,
                                       bool fused, LensStep& __restrict step) {
  if (vignette && fused) {
    const double inverse = 1.0 / 255.0;
    for (int i = 0; i < n; ++i) {
      const double t = step.t[i];
      for (int k = 0; k < 3; ++k) {
        const double first = develop::quotientByWhole(step.sum[k][i], 255.0, inverse);
        const double second = develop::quotientByWhole(step.sum[3 + k][i], 255.0, inverse);
        step.c[k][i] = develop::clamp01((1 - t) * first + t * second);
      }
    }
  } else if (vignette) {
    for (int i = 0; i < n; ++i) {
      const double t = step.t[i];
      for (int k = 0; k < 3; ++k) {
        const double first = step.sum[k][i] / 255.0;
        const double second = step.sum[3 + k][i] / 255.0;
        step.c[k][i] = develop::clamp01((1 - t) * first + t * second);
      }
    }
  }
  // Whole pixel words, so the loop vectorises.
  for (int i = 0; i < n; ++i) {
    std::uint32_t word;
    std::memcpy(&word, in + 4 * i, 4);
    const double alpha = step.alpha[i];
    std::uint32_t made = word & 0xff000000u;
    for (int k = 0; k < 3; ++k) {
      const double v = step.c[k][i] * alpha;
      const double stored = v > 0 ? std::min(std::floor(v + 0.5), alpha) : 0.0;
      made |= std::uint32_t(std::int32_t(stored)) << (8 * k);
    }
    const std::uint32_t result = (word >> 24) == 0 ? word : made;
    std::memcpy(out + 4 * i, &result, 4);
  }
}

/// One row through the fringe and vignette steps, from `in` to `out` (the
/// same row or another).
void lensRow(const std::uint8_t* in, std::uint8_t* out, const double* position,
             const LensSettings& s, LensStep& step) {
  for (int x = 0; x < s.width; x += lensStep) {
    const int n = std::min(lensStep, s.width - x);
    const std::uint8_t* from = in + 4 * std::size_t(x);
    lensColours(from, n, position + x, s, step);
    if (s.vignette != 0) {
      if (s.pairs)
        lensPairSums(s.pairs, s.tableSize, n, step);
      else
        lensByteSums(s.tables, s.tableBytes, s.tableSize, n, step);
    }
    lensStore(from, out + 4 * std::size_t(x), n, s.vignette != 0, s.fused, step);
  }
}

/// The paired tables (see LensSettings::pairs) take at most this many
/// bytes; larger lattices are read as bytes.
constexpr std::size_t pairTableLimit = std::size_t(16) << 20;

std::unique_ptr<ScratchBuffer> pairTables(const std::uint8_t* tables, std::size_t tableBytes,
                                          int side) {
  const std::size_t nodes = std::size_t(side) * side * side;
  const std::size_t bytes = (cameraRawVignetteTableCount - 1) * nodes * 8 * sizeof(double);
  if (bytes > pairTableLimit)
    return nullptr;
  auto pairs = develop::tryScratch(bytes);
  if (!pairs)
    return nullptr;
  double* to = pairs->as<double>();
  for (std::size_t k = 0; k + 1 < std::size_t(cameraRawVignetteTableCount); ++k)
    for (std::size_t n = 0; n < nodes; ++n) {
      double* v = to + (k * nodes + n) * 8;
      for (std::size_t c = 0; c < 3; ++c) {
        v[c] = tables[k * tableBytes + n * 3 + c];
        v[3 + c] = tables[(k + 1) * tableBytes + n * 3 + c];
      }
      v[6] = v[7] = 0;
    }
  return pairs;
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

  const double v = (settings.enableLensProfile ? 35 * settings.profileVignetting / 100 : 0) +
                   settings.vignetteAmount;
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
  lens.fused = develop::fusedMultiplyAdd();
  lens.reciprocal = develop::byteReciprocals();
  const bool lensPass = lens.purple != 0 || lens.green != 0 || lens.vignette != 0;
  const bool aberration = settings.removeChromaticAberration;

  // Distortion reads the whole picture, so it goes to a copy; the other
  // steps read only their own row and follow it in one pass, from the
  // distorted copy back into the pixels.
  std::unique_ptr<ScratchBuffer> distorted;
  if (settings.distortion != 0) {
    distorted = develop::tryScratch(std::size_t(height) * bytesPerRow);
    if (!distorted)
      return;
    std::uint8_t* copy = distorted->as<std::uint8_t>();
    if (!aberration && !lensPass) {
      // Row by row: the last row of the caller's buffer may end at its pixels.
      const std::size_t rowPixels = std::size_t(width) * 4;
      forEachRow(std::size_t(height), [&](std::size_t y) {
        std::memcpy(copy + y * bytesPerRow, pixels + y * bytesPerRow, rowPixels);
      });
      correctLensDistortion(copy, pixels, width, height, bytesPerRow, settings.distortion);
      return;
    }
    correctLensDistortion(pixels, copy, width, height, bytesPerRow, settings.distortion);
  }
  if (!aberration && !lensPass)
    return;

  std::unique_ptr<ScratchBuffer> pairs;
  if (lens.vignette != 0) {
    pairs = pairTables(vignetteTables, tableBytes, tableSize);
    lens.pairs = pairs ? pairs->as<double>() : nullptr;
  }
  const std::uint8_t* source = distorted ? distorted->as<std::uint8_t>() : pixels;
  const std::size_t rowPixels = std::size_t(width) * 4;
  // Row y and its mirror height − 1 − y lie ±dy from the centre, both exact,
  // so they share their radii and vignette positions: each band takes pairs.
  const std::size_t rowPairs = (std::size_t(height) + 1) / 2;
  forEachRowBand(rowPairs, [&](std::size_t first, std::size_t end) {
    const std::size_t half = std::size_t(width + 1) / 2;
    const std::size_t columns = aberration ? std::size_t(width) : 0;
    std::vector<double> radius(aberration ? half : 0), shift(columns);
    std::vector<std::int32_t> redFrom(columns), blueFrom(columns);
    std::vector<double> position(lens.vignette != 0 ? std::size_t(width) : 0);
    std::vector<std::uint8_t> before(aberration && !distorted ? rowPixels : 0);
    auto step = std::make_unique<LensStep>();
    const double* reciprocal = lens.fused ? lens.reciprocal : nullptr;
    const auto developRow = [&](std::size_t y) {
      std::uint8_t* row = pixels + y * bytesPerRow;
      const std::uint8_t* from = source + y * bytesPerRow;
      if (aberration) {
        // The row as it was before this step: the distorted copy's row, or
        // a copy of its own.
        const std::uint8_t* earlier = from;
        if (!distorted) {
          std::memcpy(before.data(), row, rowPixels);
          earlier = before.data();
        }
        aberrationRow(row, earlier, width, redFrom.data(), blueFrom.data(), reciprocal);
        from = row;
      }
      if (lensPass)
        lensRow(from, row, position.data(), lens, *step);
    };
    for (std::size_t y = first; y < end; ++y) {
      if (aberration) {
        rowRadii(radius.data(), width, height, y);
        aberrationColumns(radius.data(), width, height, shift.data(), redFrom.data(),
                          blueFrom.data());
      }
      if (lens.vignette != 0) {
        rowRadii(position.data(), width, height, y);
        rowPositions(position.data(), lens);
        mirrorPositions(position.data(), width);
      }
      developRow(y);
      if (const std::size_t mirror = std::size_t(height) - 1 - y; mirror != y)
        developRow(mirror);
    }
  });
}

} // namespace velmora
