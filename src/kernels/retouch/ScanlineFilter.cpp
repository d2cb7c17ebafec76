/*
 * Redraws an image as horizontal lines in place and, in a separate pass, adds a glow.
 * renderScanlines first reduces the picture to the planes of LinePlanes: makeTones turns pixels
 * into toned values, averageLines condenses each period of rows into one line, and smoothLines
 * softens the copy of the brightness that bends the lines. Then drawColumn works out each column
 * from those planes alone and writeColumns overwrites the colours, so no column depends on colours
 * another has changed. The red and blue split reads the finished lines and therefore comes last.
 * Bands share the planes but keep their working rows in slices picked by band index.
 */
#include "kernels/retouch/ScanlineFilter.h"

#include "kernels/KernelError.h"
#include "kernels/planes/PlaneMemory.h"
#include "kernels/retouch/RetouchBuffers.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velmora {

namespace {

/// The band count of the standard rule for `n` rows (or columns).
int bandsFor(std::size_t n) {
  // The same count sizes the per-band scratch and drives the band loop, so both must ask with the
  // same `n`. For example, 63 rows run as one band and 64 as 32 bands.
  return n >= 64 ? 32 : 1;
}

float clampScan(float v) {
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float scanLuma(float r, float g, float b) {
  return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

/// Scratch of one render: planes of the image and of the lines.
struct LinePlanes {
  std::size_t width;
  std::size_t height;
  // Rounded up, so the last line may cover fewer rows: 20 rows at period 6 give (20 + 5) / 6 = 4
  // lines, the last with 2 rows.
  std::size_t lines;
  // 1 when only toned brightness is kept, 3 when red, green and blue stay apart for source
  // colours.
  std::size_t planeCount;
  std::vector<float, PlaneAllocator<float>> tones; // planeCount × width × height, filled in bands
  std::vector<float> averages;                     // planeCount × width × lines
  std::vector<float> luminance;                    // width × lines
  // Starts as a copy of `luminance` and only places the lines; thickness and threshold read
  // `luminance`, so smoothing does not soften them.
  std::vector<float> smoothed;                     // width × lines
  std::vector<float> scratch;                      // width × lines

  // The vector sizes use `lines` and `planeCount`, and members are initialised in the order of
  // their declaration, so those two must stay declared above the vectors.
  LinePlanes(std::size_t w, std::size_t h, std::size_t period, bool sourceColors)
      : width(w), height(h), lines((h + period - 1) / period), planeCount(sourceColors ? 3 : 1),
        tones(planeCount * w * h), averages(planeCount * w * lines), luminance(w * lines),
        smoothed(w * lines), scratch(w * lines) {}
};

// Divides the premultiplied colours by alpha, then applies density as a power and contrast as a
// slope around 0.5. Brightness alone is toned after the luma is taken; with source colours each
// channel is toned by itself.
void makeTones(const std::uint8_t* pixels, std::size_t rowBytes, const ScanlineParams& p,
               LinePlanes& planes) {
  // Density 0 gives 1, density 1 about 2.83, which darkens mid tones, and density −1 about 0.35,
  // which lightens them.
  const float gamma = std::pow(2.0f, 1.5f * p.density);
  // Contrast 1 gives a slope of 1 / 0.05 = 20, nearly a hard step at 0.5; contrast −1 gives 0, so
  // every tone becomes 0.5. The factor 0.95 keeps the divisor above zero at contrast 1.
  const float factor = p.contrast >= 0.0f ? 1.0f / (1.0f - 0.95f * p.contrast) : 1.0f + p.contrast;
  // v^1 is v exactly, and most renders keep the density at 0.
  const bool identity = gamma == 1.0f;
  const auto tone = [gamma, factor, identity](float v) {
    return clampScan(((identity ? v : std::pow(v, gamma)) - 0.5f) * factor + 0.5f);
  };
  const std::size_t w = planes.width;
  const std::size_t plane = w * planes.height;
  forEachRow(planes.height, [&](std::size_t y) {
    const std::uint8_t* row = rowAt(pixels, rowBytes, y);
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* q = row + 4 * x;
      const float a = float(q[3]);
      // Zero alpha would divide by zero. The value stored for such a pixel does not matter,
      // because averageLines skips it.
      const float r = q[3] == 0 ? 0.0f : float(q[0]) / a;
      const float g = q[3] == 0 ? 0.0f : float(q[1]) / a;
      const float b = q[3] == 0 ? 0.0f : float(q[2]) / a;
      const std::size_t i = y * w + x;
      if (planes.planeCount == 1) {
        planes.tones[i] = tone(clampScan(scanLuma(r, g, b)));
        continue;
      }
      // A channel above its alpha would come out above 1, so it is limited before the power is
      // applied.
      planes.tones[i] = tone(std::min(r, 1.0f));
      planes.tones[plane + i] = tone(std::min(g, 1.0f));
      planes.tones[2 * plane + i] = tone(std::min(b, 1.0f));
    }
  });
}

// The shift depends on the line number alone, so a render repeats exactly. The two weights add up
// to 1, which keeps the shift within the rounded `wobble` on either side.
int wobbleShift(std::size_t line, float wobble) {
  const float j = float(line);
  return roundHalfAway((0.7f * std::sin(0.45f * j) + 0.3f * std::sin(1.7f * j + 1.3f)) * wobble);
}

/// `sums` holds 4 × width floats for each band over the lines: the running
/// sums of the planes and the count of opaque rows, per column, so the rows
/// of a line are read in order.
void averageLines(const std::uint8_t* pixels, std::size_t rowBytes, const ScanlineParams& p,
                  std::size_t period, LinePlanes& planes, float* sums) {
  const std::size_t w = planes.width;
  const std::size_t h = planes.height;
  const std::size_t plane = w * h;
  const std::size_t k = planes.planeCount;
  forEachBand(planes.lines, bandsFor(planes.lines),
              [&](int band, std::size_t firstLine, std::size_t endLine) {
                float* sum = sums + std::size_t(band) * 4 * w;
                // The fourth row of the band's slice holds the counts; the first three hold sums,
                // of which a single-plane render uses one.
                float* count = sum + 3 * w;
                for (std::size_t j = firstLine; j < endLine; ++j) {
                  const std::ptrdiff_t shift = wobbleShift(j, p.wobble);
                  const std::size_t first = j * period;
                  const std::size_t end = std::min(first + period, h);
                  std::fill(sum, sum + 4 * w, 0.0f);
                  // Columns x whose source column x − shift lies inside the image.
                  const std::size_t x0 =
                      std::size_t(std::clamp<std::ptrdiff_t>(shift, 0, std::ptrdiff_t(w)));
                  // For width 100, a shift of 5 fills columns 5 to 99 from sources 0 to 94, and −5
                  // fills 0 to 94 from 5 to 99. A shift beyond the width makes both ends equal, so
                  // the line stays empty instead of reading outside the row.
                  const std::size_t x1 = std::size_t(
                      std::clamp<std::ptrdiff_t>(std::ptrdiff_t(w) + shift, 0, std::ptrdiff_t(w)));
                  for (std::size_t y = first; y < end; ++y) {
                    const std::uint8_t* row = rowAt(pixels, rowBytes, y);
                    const float* tones = planes.tones.data() + y * w;
                    for (std::size_t x = x0; x < x1; ++x) {
                      const std::size_t sx = std::size_t(std::ptrdiff_t(x) - shift);
                      // Transparent pixels count neither in the sum nor in the divisor, so they do
                      // not darken a line next to a cut-out edge.
                      if (row[4 * sx + 3] == 0)
                        continue;
                      for (std::size_t c = 0; c < k; ++c)
                        sum[c * w + x] += tones[c * plane + sx];
                      count[x] += 1.0f;
                    }
                  }
                  for (std::size_t x = 0; x < w; ++x) {
                    float averages[3];
                    for (std::size_t c = 0; c < k; ++c) {
                      // A column without a single visible source pixel gets 0 rather than a
                      // division by zero. Dividing by the real count also makes the short last
                      // line come out right.
                      averages[c] = count[x] == 0.0f ? 0.0f : sum[c * w + x] / count[x];
                      planes.averages[c * w * planes.lines + j * w + x] = averages[c];
                    }
                    const float lum =
                        k == 3 ? scanLuma(averages[0], averages[1], averages[2]) : averages[0];
                    planes.luminance[j * w + x] = lum;
                    planes.smoothed[j * w + x] = lum;
                  }
                }
              });
}

/// Box blur of width 2r + 1 along a row, edges replicated, from prefix sums.
void boxBlurRow(const float* in, float* out, std::size_t w, double r, double* prefix) {
  // `in` and `out` must be different rows: the edge values in[0] and in[w − 1] are still read
  // after the first outputs are written.
  prefix[0] = 0;
  for (std::size_t x = 0; x < w; ++x)
    prefix[x + 1] = prefix[x] + double(in[x]);
  const double width = 2.0 * r + 1.0;
  for (std::size_t x = 0; x < w; ++x) {
    const double a = double(x) - r;
    const double b = double(x) + r;
    double sum = 0;
    // Cells beyond an edge count as copies of the edge cell. With w = 10, r = 3 and x = 1, the
    // window runs from −2 to 4: two copies of in[0] plus the five cells 0 to 4 make the full width
    // of 7.
    if (a < 0)
      sum += -a * double(in[0]);
    if (b > double(w - 1))
      sum += (b - double(w - 1)) * double(in[w - 1]);
    const std::size_t from = a < 0 ? 0 : std::size_t(a);
    const std::size_t to = b > double(w - 1) ? w : std::size_t(b) + 1;
    sum += prefix[to] - prefix[from];
    out[x] = float(sum / width);
  }
}

/// `prefixes` holds w + 1 doubles for each band over the lines.
void smoothLines(const ScanlineParams& p, std::size_t period, LinePlanes& planes,
                 double* prefixes) {
  const float weight = clampScan(p.smoothness);
  // Smoothness 0.5 at period 6 gives a radius of 6 pixels.
  const double radius = std::round(double(weight) * double(period) * 2.0);
  // `smoothed` has an effect only when multiplied by `displace`, so without displacement the work
  // is skipped. A radius of 0 loses no vertical pass either: the period is at least 2, so the
  // weight is then below 0.125 and `passes` would round to 0.
  if (p.displace == 0.0f || radius <= 0)
    return;
  const std::size_t w = planes.width;
  forEachBand(planes.lines, bandsFor(planes.lines),
              [&](int band, std::size_t first, std::size_t end) {
                double* prefix = prefixes + std::size_t(band) * (w + 1);
                for (std::size_t j = first; j < end; ++j) {
                  float* line = planes.smoothed.data() + j * w;
                  float* tmp = planes.scratch.data() + j * w;
                  // Three box blurs in a row come close to a Gaussian. The third result ends up in
                  // `tmp` and must be copied back.
                  boxBlurRow(line, tmp, w, radius, prefix);
                  boxBlurRow(tmp, line, w, radius, prefix);
                  boxBlurRow(line, tmp, w, radius, prefix);
                  std::copy(tmp, tmp + w, line);
                }
              });
  // Smoothness below 0.25 blurs only along the lines, from 0.25 there is one pass across them and
  // from 0.75 there are two.
  const int passes = roundHalfAway(weight * 2.0f);
  const std::size_t last = planes.lines - 1;
  for (int pass = 0; pass < passes; ++pass) {
    // Each line reads its neighbours above and below, so a pass reads from a frozen copy; in
    // place, the result would depend on the order of the bands. The first and last lines stand in
    // for their missing neighbours.
    std::copy(planes.smoothed.begin(), planes.smoothed.end(), planes.scratch.begin());
    const float* in = planes.scratch.data();
    forEachRow(planes.lines, [&](std::size_t j) {
      const float* up = in + (j == 0 ? 0 : j - 1) * w;
      const float* here = in + j * w;
      const float* down = in + std::min(j + 1, last) * w;
      float* out = planes.smoothed.data() + j * w;
      for (std::size_t x = 0; x < w; ++x)
        out[x] = (2.0f * here[x] + up[x] + down[x]) * 0.25f;
    });
  }
}

struct ColumnCell {
  // Share of the pixel the line covers, 0 to 1; 0 leaves the background.
  float coverage;
  float colour[3];
};

/// Draws the lines of column x into `cells` (one a row).
void drawColumn(const ScanlineParams& p, const LinePlanes& planes, float period, std::size_t x,
                ColumnCell* cells) {
  const std::size_t w = planes.width;
  const std::size_t h = planes.height;
  const std::size_t lines = planes.lines;
  // The settings are limited to 0 … 1 here because renderScanlines only checks that they are
  // finite.
  const float d = clampScan(p.dots);
  const float threshold = clampScan(p.threshold);
  const float black = clampScan(p.blackLevel);
  const float thickness = clampScan(p.thickness);
  const bool downwards = p.displace >= 0.0f;
  const float infinity = std::numeric_limits<float>::infinity();
  float dark[3];
  float light[3];
  for (int c = 0; c < 3; ++c) {
    dark[c] = float(p.dark[c]) / 255.0f;
    light[c] = float(p.light[c]) / 255.0f;
  }
  std::fill(cells, cells + h, ColumnCell{0, {0, 0, 0}});
  // Edge of the lines already drawn in this column, behind which later ones are hidden. It starts
  // at infinity so that the first line is fully visible.
  float bound = downwards ? infinity : -infinity;
  for (std::size_t step = 0; step < lines; ++step) {
    // A positive displacement lifts bright lines, so lines are drawn from the bottom up and each
    // hides what rises behind it. A negative one pushes them down, and the order turns round.
    const std::size_t j = downwards ? lines - 1 - step : step;
    const float* lum = planes.luminance.data() + j * w;
    const float* smooth = planes.smoothed.data() + j * w;
    // How far this column has turned from line to dots: 0 at brightness `d` or above, 1 at d − 0.2
    // or below.
    const float k = d > 0.0f ? clampScan((d - lum[x]) / 0.2f) : 0.0f;
    const float offset = std::fmod(float(x) + 0.5f, period) - period / 2.0f;
    // Pulls the sample towards the middle of the dot's cell so that one dot has one brightness. At
    // period 6 and k = 1, columns 0 to 5 have offsets −2.5 to 2.5 and all sample 2.5, which rounds
    // to column 3.
    const float sampled = std::round(float(x) - offset * k);
    const std::size_t n = std::size_t(std::clamp(sampled, 0.0f, float(w - 1)));
    const float l = lum[n];
    float presence = 1.0f;
    if (threshold > 0.0f) {
      // Lines fade in over 0.04 above the threshold: at threshold 0.5, a brightness of 0.51 gives
      // a presence of about 0.25. A line that is skipped here leaves `bound` alone and hides
      // nothing.
      const float q = (l - threshold) / 0.04f;
      if (q < 0.0f || std::min(1.0f, q) <= 0.0f)
        continue;
      presence = std::min(1.0f, q);
    }
    const float centre = float(j) * period + period / 2.0f;
    const float a = centre - p.displace * smooth[n];
    // The line spans the heights of this column and the one before it; without that, a steep
    // change in displacement would tear it into separate pieces.
    const float aPrevious = n > 0 ? centre - p.displace * smooth[n - 1] : a;
    const float lo = std::min(a, aPrevious);
    const float hi = std::max(a, aPrevious);
    const float t = black + (1.0f - black) * l;
    // Half thickness in rows. At period 6 and thickness 1 it runs from 0.29 × 3 = 0.87 for black
    // to 3 for white, where undisplaced neighbouring lines meet.
    const float half = (t < 0.0f ? 0.29f : 0.29f + 0.71f * std::sqrt(std::min(t, 1.0f))) *
                       (period / 2.0f) * thickness;
    float colour[3];
    for (int c = 0; c < 3; ++c)
      colour[c] =
          p.sourceColors
              ? black + (1.0f - black) * planes.averages[std::size_t(c) * w * lines + j * w + n]
              : dark[c] + (light[c] - dark[c]) * t;
    float from = lo - half - 1.0f;
    float to = hi + half + 1.0f;
    if (downwards)
      to = std::min(to, bound + 1.0f);
    else
      from = std::max(from, bound - 1.0f);
    // Limiting comes before the conversion, because a large displacement can put the range far
    // outside the image and a negative float has no valid unsigned value. A range that ends before
    // it starts draws nothing.
    const std::size_t first = std::size_t(std::clamp(std::floor(from), 0.0f, float(h)));
    const std::size_t end = std::size_t(std::clamp(std::ceil(to), 0.0f, float(h)));
    const float dotOffset = offset * k;
    for (std::size_t row = first; row < end; ++row) {
      const float yc = float(row) + 0.5f;
      const float v = yc < lo ? lo - yc : (yc > hi ? yc - hi : 0.0f);
      // Distance to the segment from lo to hi, with a one-pixel soft edge: for half = 3, a
      // distance of 2.5 gives 1, 3 gives 0.5 and 3.5 gives 0. The sideways part `dotOffset` rounds
      // the shape into a dot.
      const float shape = clampScan(half - std::sqrt(v * v + dotOffset * dotOffset) + 0.5f);
      const float visibility = clampScan((downwards ? bound - yc : yc - bound) + 0.5f);
      const float coverage = presence * shape * visibility;
      ColumnCell& cell = cells[row];
      // The strongest line wins the pixel instead of adding up; on a tie the line drawn first, the
      // nearer one, stays.
      if (coverage > cell.coverage) {
        cell.coverage = coverage;
        std::copy(colour, colour + 3, cell.colour);
      }
    }
    // A line that has faded to half or less does not hide those behind it.
    if (presence > 0.5f)
      bound = downwards ? std::min(bound, lo - half) : std::max(bound, hi + half);
  }
}

/// Columns drawn together, so their pixels are written a cache line at a time.
constexpr std::size_t columnGroup = 16;

/// Writes columns [x0, x0 + count) from their drawn cells (`cells` holds
/// `height` cells for each column of the group).
void writeColumns(std::uint8_t* pixels, std::size_t rowBytes, const ScanlineParams& p,
                  std::size_t height, std::size_t x0, std::size_t count, const ColumnCell* cells) {
  float background[3];
  for (int c = 0; c < 3; ++c)
    background[c] = p.sourceColors ? 0.0f : float(p.dark[c]) / 255.0f;
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = rowAt(pixels, rowBytes, y) + 4 * x0;
    for (std::size_t k = 0; k < count; ++k) {
      std::uint8_t* q = row + 4 * k;
      if (q[3] == 0)
        continue;
      const float a = float(q[3]);
      const ColumnCell& cell = cells[k * height + y];
      for (int c = 0; c < 3; ++c) {
        // Full coverage shows the line colour times 1.35, cut at 1. Over a black background, a
        // colour of 0.8 at coverage 0.5 gives 0.54, which alpha 200 turns into a stored 108; the
        // product cannot exceed alpha, so the pixel stays premultiplied.
        const float value =
            clampScan(background[c] + (1.35f * cell.colour[c] - background[c]) * cell.coverage);
        q[c] = std::uint8_t(roundHalfAway(value * a));
      }
    }
  }
}

/// Shifts red left and blue right by `shift` pixels; `rows` holds one row
/// copy for each band.
void splitRedAndBlue(std::uint8_t* pixels, std::size_t w, std::size_t h, std::size_t rowBytes,
                     std::ptrdiff_t shift, std::uint8_t* rows) {
  forEachBand(h, bandsFor(h), [&](int band, std::size_t first, std::size_t end) {
    std::uint8_t* copy = rows + std::size_t(band) * 4 * w;
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* row = rowAt(pixels, rowBytes, y);
      // Red is read from pixels to the left, which the loop has already overwritten, so both
      // channels come from a copy of the row.
      std::copy(row, row + 4 * w, copy);
      for (std::ptrdiff_t x = 0; x < std::ptrdiff_t(w); ++x) {
        std::uint8_t* q = row + 4 * x;
        // With a shift of 3, pixel 10 takes red from pixel 7 and blue from pixel 13; sources
        // outside the row count as 0.
        const std::uint8_t red = x - shift >= 0 ? copy[std::size_t(4 * (x - shift))] : 0;
        const std::uint8_t blue =
            x + shift < std::ptrdiff_t(w) ? copy[std::size_t(4 * (x + shift) + 2)] : 0;
        // The source pixel may be more opaque than this one, so the value is limited to this
        // pixel's alpha to stay premultiplied.
        q[0] = std::min(red, q[3]);
        q[2] = std::min(blue, q[3]);
      }
    }
  });
}

// Lists each float setting by hand; a new one must be added here or NaN and infinity get through
// to the conversions to integers.
bool finite(const ScanlineParams& p) {
  for (const float v : {p.thickness, p.dots, p.wobble, p.displace, p.threshold, p.split, p.density,
                        p.contrast, p.blackLevel, p.smoothness})
    if (!std::isfinite(v))
      return false;
  return true;
}

} // namespace

void renderScanlines(std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                     const ScanlineParams& params) {
  retouch::checkImage(pixels, width, height, rowBytes);
  // The limits on wobble and split keep their rounded pixel shifts well inside the range of an
  // int.
  if (!finite(params) || std::fabs(params.wobble) > 1e6f || std::fabs(params.split) > 1e6f)
    throw KernelError::invalidInput();
  if (width == 0 || height == 0)
    return;
  const std::size_t w = std::size_t(width);
  const std::size_t h = std::size_t(height);
  const std::size_t period = std::size_t(std::max(params.lineSpacing, 2));
  const int shift = roundHalfAway(params.split);
  retouch::withKernelMemory([&] {
    // Every piece of scratch is had before the first pixel is written.
    LinePlanes planes(w, h, period, params.sourceColors);
    std::vector<ColumnCell, PlaneAllocator<ColumnCell>> columns(std::size_t(bandsFor(w)) *
                                                                columnGroup * h);
    std::vector<std::uint8_t> rows(shift > 0 ? std::size_t(bandsFor(h)) * 4 * w : 0);
    std::vector<double> prefixes(std::size_t(bandsFor(planes.lines)) * (w + 1));
    std::vector<float> sums(std::size_t(bandsFor(planes.lines)) * 4 * w);
    makeTones(pixels, rowBytes, params, planes);
    averageLines(pixels, rowBytes, params, period, planes, sums.data());
    smoothLines(params, period, planes, prefixes.data());
    const float p = float(period);
    forEachBand(w, bandsFor(w), [&](int band, std::size_t first, std::size_t end) {
      ColumnCell* cells = columns.data() + std::size_t(band) * columnGroup * h;
      // Groups start at the band's own first column, so the last group of a band may be narrower
      // than 16.
      for (std::size_t x0 = first; x0 < end; x0 += columnGroup) {
        const std::size_t count = std::min(columnGroup, end - x0);
        for (std::size_t k = 0; k < count; ++k)
          drawColumn(params, planes, p, x0 + k, cells + k * h);
        writeColumns(pixels, rowBytes, params, h, x0, count, cells);
      }
    });
    // A zero or negative split leaves the channels together, and `rows` is then empty.
    if (shift > 0)
      splitRedAndBlue(pixels, w, h, rowBytes, shift, rows.data());
  });
}

void applyScanlineGlow(std::uint8_t* pixels, const std::uint8_t* glow, int width, int height,
                       std::size_t rowBytes, float strength) {
  retouch::checkImage(pixels, width, height, rowBytes);
  retouch::checkImage(glow, width, height, rowBytes);
  if (!std::isfinite(strength))
    throw KernelError::invalidInput();
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = rowAt(pixels, rowBytes, y);
    const std::uint8_t* light = rowAt(glow, rowBytes, y);
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* q = row + 4 * x;
      const float a = float(q[3]);
      for (int c = 0; c < 3; ++c) {
        float value = float(q[c]);
        // The exponential makes a weak glow add nearly its own amount and a strong one level off.
        // With alpha 255, value 55 and an incoming glow of 140, the headroom is 140 and the rise
        // 140 × (1 − 1/e) ≈ 88, giving 143. The test for a positive headroom also prevents a
        // division by zero.
        const float headroom = (a - value) * 0.7f;
        if (headroom > 0.0f)
          value += headroom *
                   (1.0f - std::exp(-(strength * float(light[4 * x + c]) * a / 255.0f) / headroom));
        q[c] = std::uint8_t(roundHalfAway(std::min(a, value)));
      }
    }
  });
}

} // namespace velmora
