/*
 * Dithers premultiplied RGBA8 pixels in place. The pixels are first turned into unpremultiplied
 * float tones in one or three planes. Depending on the style, those tones are then either
 * quantised within the planes and written back as colours, or compared with a screen, pattern or
 * glyph to decide how much ink a pixel gets. Alpha steers the whole path: it is read at every
 * stage and never written, and pixels where it is 0 stay untouched. Parameter checks and
 * allocations come before the first pixel write, so a failure there leaves the image as it was. A
 * separate routine cuts enlarged square pixels into round dots and shares only the small helpers.
 */
#include "kernels/retouch/DitherFilter.h"

#include "kernels/KernelError.h"
#include "kernels/planes/PlaneMemory.h"
#include "kernels/retouch/RetouchBuffers.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velmora {

namespace {

/// Tone planes: uninitialised until the row bands fill them, so their pages
/// are first touched on every core.
using TonePlanes = std::vector<float, PlaneAllocator<float>>;

// One neighbour that receives a share of the quantisation error. Offsets are for a left-to-right
// row; diffuse negates dx on the way back. The weight is a numerator over the divisor chosen
// there.
struct DiffusionTap {
  int dx;
  int dy;
  float weight;
};

// The weights add up to 6 while the divisor is 8, so a quarter of the error is dropped even at
// full diffusion.
constexpr DiffusionTap atkinsonTaps[] = {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1},
                                         {0, 1, 1}, {1, 1, 1}, {0, 2, 1}};
// The weights add up to 16, the divisor, so at diffusion 1 the whole error is passed on, except
// for shares that fall outside the image.
constexpr DiffusionTap floydSteinbergTaps[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};

// Entries are ranks: each value from 0 to order² − 1 occurs once, which spaces the thresholds in
// orderedDither evenly.
constexpr std::uint8_t bayer2[2][2] = {{0, 2}, {3, 1}};
constexpr std::uint8_t bayer4[4][4] = {
    {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

/// The order-8 Bayer matrix built from order 4: 4 × M4 + (0 2 / 3 1).
constexpr std::array<std::array<std::uint8_t, 8>, 8> makeBayer8() {
  std::array<std::array<std::uint8_t, 8>, 8> m{};
  // At x = 5, y = 0 this gives 4 × 8 + 2 = 34. The order-2 term separates the four 4 × 4
  // quadrants, so the 64 entries are the ranks 0 to 63 without repeats.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      m[std::size_t(y)][std::size_t(x)] =
          std::uint8_t(4 * bayer4[y % 4][x % 4] + bayer2[y / 4][x / 4]);
  return m;
}
constexpr auto bayer8 = makeBayer8();

/// Seventeen 8 × 8 patterns from none to all ink; bit 7 is the leftmost pixel.
constexpr std::uint8_t patterns[17][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},
    {0x00, 0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00},
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},
    {0xaa, 0x00, 0xaa, 0x00, 0xaa, 0x00, 0xaa, 0x00},
    {0x88, 0x55, 0x22, 0x55, 0x88, 0x55, 0x22, 0x55},
    {0xff, 0x80, 0x80, 0x80, 0xff, 0x08, 0x08, 0x08},
    {0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0x77, 0xaa, 0xdd, 0xaa, 0x77, 0xaa, 0xdd, 0xaa},
    {0xee, 0xdd, 0xbb, 0x77, 0xee, 0xdd, 0xbb, 0x77},
    {0x77, 0xff, 0xdd, 0xff, 0x77, 0xff, 0xdd, 0xff},
    {0x7f, 0xff, 0xff, 0xff, 0xf7, 0xff, 0xff, 0xff},
    {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
};

float clampDither(float v) {
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

/// The tone curve: gamma from the density, then contrast about the middle.
struct ToneCurve {
  // Density 1 gives 2^1.5 ≈ 2.83 and turns a tone of 0.5 into about 0.14; density −1 gives about
  // 0.35 and turns it into about 0.78.
  float gamma;
  // The slope around 0.5. Contrast 1 gives 1 / 0.05 = 20, the 0.95 keeping the divisor above zero;
  // contrast −1 gives 0, which flattens every tone to 0.5.
  float factor;
  explicit ToneCurve(const DitherParams& p)
      : gamma(std::pow(2.0f, 1.5f * p.density)),
        factor(p.contrast >= 0.0f ? 1.0f / (1.0f - 0.95f * p.contrast) : 1.0f + p.contrast) {}
  // v^1 is v exactly, and most renders keep the density at 0.
  float operator()(float v) const {
    const float curved = gamma == 1.0f ? v : std::pow(v, gamma);
    return clampDither((curved - 0.5f) * factor + 0.5f);
  }
};

/// The unpremultiplied channel c / A (0 when A = 0).
float straight(const std::uint8_t* p, int c) {
  // The result passes 1 when a colour byte is larger than its alpha, so the callers limit it
  // before using it as a tone.
  return p[3] == 0 ? 0.0f : float(p[c]) / float(p[3]);
}

// The weights are those of Rec. 709 and add up to 1, so a grey keeps its value.
float ditherLuma(float r, float g, float b) {
  return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

// Relies on the enum order: the tone styles come before dots, the ink styles from dots on. A style
// inserted on the wrong side would take the wrong output path.
bool usesInk(DitherStyle s) {
  return int(s) >= int(DitherStyle::dots);
}

/// Plane k of the tone planes: the three channels with source colours (for
/// the ink styles only their luminance), otherwise the luminance's tone.
void makeTonePlanes(const std::uint8_t* pixels, std::size_t w, std::size_t h, std::size_t rowBytes,
                    const DitherParams& p, float* planes, std::size_t planeCount) {
  const ToneCurve tone(p);
  const std::size_t plane = w * h;
  // Transparent pixels get a tone as well, because the planes start uninitialised and every
  // element has to be written here.
  forEachRow(h, [&](std::size_t y) {
    const std::uint8_t* row = rowAt(pixels, rowBytes, y);
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* q = row + 4 * x;
      const std::size_t i = y * w + x;
      const float r = straight(q, 0);
      const float g = straight(q, 1);
      const float b = straight(q, 2);
      // The order differs by mode: here the luminance is taken first and then curved, while with
      // source colours each channel is curved first and the ink styles reduce the result to
      // luminance afterwards.
      if (!p.sourceColors) {
        planes[i] = tone(clampDither(ditherLuma(r, g, b)));
        continue;
      }
      const float tr = tone(std::min(r, 1.0f));
      const float tg = tone(std::min(g, 1.0f));
      const float tb = tone(std::min(b, 1.0f));
      if (planeCount == 1) {
        planes[i] = ditherLuma(tr, tg, tb);
        continue;
      }
      planes[i] = tr;
      planes[plane + i] = tg;
      planes[2 * plane + i] = tb;
    }
  });
}

// Returns the number of intervals, not of tones: 2 levels give 1 step (0 and 1), 4 levels give 3
// steps (0, 1/3, 2/3, 1). The lower limit of 2 keeps the later divisions by this number valid.
int quantisationSteps(const DitherParams& p) {
  return std::min(std::max(p.levels, 2), 16) - 1;
}

// Quantises one plane in place. A pixel depends on the errors of those visited before it, so the
// rows must run in sequence and cannot be split into bands.
void diffuse(const std::uint8_t* pixels, std::size_t w, std::size_t h, std::size_t rowBytes,
             const DitherParams& p, float* plane) {
  const float q = float(quantisationSteps(p));
  const bool atkinson = p.style == DitherStyle::atkinson;
  const DiffusionTap* taps = atkinson ? atkinsonTaps : floydSteinbergTaps;
  const int tapCount = atkinson ? 6 : 4;
  const float divisor = atkinson ? 8.0f : 16.0f;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = rowAt(pixels, rowBytes, y);
    // Odd rows run right to left with mirrored taps, which keeps the error from drifting to the
    // same side on every row.
    const bool forward = y % 2 == 0;
    for (std::size_t step = 0; step < w; ++step) {
      const std::size_t x = forward ? step : w - 1 - step;
      // Error that has landed on a transparent pixel ends here, so it does not leak across a gap
      // in the image.
      if (row[4 * x + 3] == 0)
        continue;
      float& v = plane[y * w + x];
      const float u = v;
      // The tone is clamped for rounding, but the error is taken from the unclamped u, so nothing
      // collected is lost. With one step, u = 0.6 becomes 1 and leaves −0.4; Floyd–Steinberg then
      // adds −0.4 × 7 / 16 = −0.175 to the next pixel.
      const float quantised = float(roundHalfAway(clampDither(u) * q)) / q;
      v = quantised;
      const float e = p.diffusion * (u - quantised) / divisor;
      // The taps point only to pixels still to be visited, so a tone that is already quantised is
      // not changed again.
      for (int k = 0; k < tapCount; ++k) {
        const std::ptrdiff_t nx = std::ptrdiff_t(x) + (forward ? taps[k].dx : -taps[k].dx);
        const std::size_t ny = y + std::size_t(taps[k].dy);
        // Shares beyond the edges are dropped. nx is signed because it can fall below 0; dy is
        // never negative, so ny needs just the upper test.
        if (nx < 0 || nx >= std::ptrdiff_t(w) || ny >= h)
          continue;
        plane[ny * w + std::size_t(nx)] += e * taps[k].weight;
      }
    }
  }
}

void orderedDither(const std::uint8_t* pixels, std::size_t w, std::size_t h, std::size_t rowBytes,
                   const DitherParams& p, float* plane) {
  const int q = quantisationSteps(p);
  const int order = p.style == DitherStyle::bayer2 ? 2 : (p.style == DitherStyle::bayer4 ? 4 : 8);
  const float cells = float(order * order);
  forEachRow(h, [&](std::size_t y) {
    const std::uint8_t* row = rowAt(pixels, rowBytes, y);
    for (std::size_t x = 0; x < w; ++x) {
      if (row[4 * x + 3] == 0)
        continue;
      const std::size_t mx = x % std::size_t(order);
      const std::size_t my = y % std::size_t(order);
      const int m = order == 2 ? bayer2[my][mx] : order == 4 ? bayer4[my][mx] : bayer8[my][mx];
      float& v = plane[y * w + x];
      // The offset lies strictly between 0 and 1, so tone 0 stays 0 and tone 1 reaches q. With
      // order 2 and one step, tone 0.4 reaches 1 at rank 2 (0.4 + 0.625) but not at rank 1 (0.4 +
      // 0.375), so ranks 2 and 3 light up: half the cells.
      const float level = std::floor(clampDither(v) * float(q) + (float(m) + 0.5f) / cells);
      v = std::min(float(q), level) / float(q);
    }
  });
}

/// Output of the tone styles: the planes' levels as colours.
void writeTones(std::uint8_t* pixels, std::size_t w, std::size_t h, std::size_t rowBytes,
                const DitherParams& p, const float* planes) {
  const std::size_t plane = w * h;
  forEachRow(h, [&](std::size_t y) {
    std::uint8_t* row = rowAt(pixels, rowBytes, y);
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* q = row + 4 * x;
      if (q[3] == 0)
        continue;
      const float a = float(q[3]);
      const std::size_t i = y * w + x;
      // Three planes exist only with source colours. Otherwise the single plane is the position
      // between dark and light for all three channels.
      for (int c = 0; c < 3; ++c) {
        float value;
        if (p.sourceColors) {
          value = clampDither(planes[std::size_t(c) * plane + i]);
        } else {
          const float dark = float(p.dark[c]) / 255.0f;
          const float light = float(p.light[c]) / 255.0f;
          value = clampDither(dark + (light - dark) * planes[i]);
        }
        // Scaling by alpha instead of 255 premultiplies again, and since value is at most 1 the
        // colour cannot exceed alpha.
        q[c] = std::uint8_t(roundHalfAway(value * a));
      }
    }
  });
}

/// The ink of the halftone screens at pixel (x, y) for darkness `delta`.
float halftoneInk(const DitherParams& p, DitherStyle style, float cosine, float sine, std::size_t x,
                  std::size_t y, float delta) {
  const float cell = float(std::max(p.cellSize, 2));
  const float px = float(x) + 0.5f;
  const float py = float(y) + 0.5f;
  // Sampling at pixel centres, the position is rotated by the screen angle and measured in cells;
  // the fractions below then give the offset from the cell's centre, from −0.5 to 0.5.
  const float u = (px * cosine + py * sine) / cell;
  const float v = (-px * sine + py * cosine) / cell;
  const float fu = u - std::floor(u) - 0.5f;
  const float fv = v - std::floor(v) - 0.5f;
  // The darkness at which this pixel turns to ink. For dots it is the area of the circle through
  // the pixel, so the inked share equals delta until the circle meets the cell's edge at π/4. For
  // lines it runs evenly from 0 to 1, and for diamonds it reaches 1 at the corners.
  float metric;
  if (style == DitherStyle::dots)
    metric = 3.14159265358979f * (fu * fu + fv * fv);
  else if (style == DitherStyle::lines)
    metric = 2.0f * std::fabs(fv);
  else
    metric = std::fabs(fu) + std::fabs(fv);
  // The comparison is strict, so a delta of 0 leaves even the cell's centre without ink.
  return delta > metric ? 1.0f : 0.0f;
}

/// The glyph of every mosaic cell, chosen by the cell's mean brightness.
std::vector<int> chooseGlyphs(const std::uint8_t* pixels, std::size_t w, std::size_t h,
                              std::size_t rowBytes, const DitherParams& p, const float* lum) {
  const DitherGlyphs& g = p.glyphs;
  const std::size_t cw = std::size_t(g.cellWidth);
  const std::size_t ch = std::size_t(g.cellHeight);
  // Rounded up so that cut-off cells at the right and bottom edges get a glyph too: 20 pixels at a
  // cell width of 8 make 3 columns.
  const std::size_t columns = (w + cw - 1) / cw;
  const std::size_t rows = (h + ch - 1) / ch;
  std::vector<int> chosen(columns * rows, 0);
  // Coverages ascend, so the last is the densest. Scaling by it lets the strongest cell reach that
  // glyph even when no glyph covers its cell fully. This needs at least one glyph.
  const float top = g.coverages[g.count - 1];
  for (std::size_t cy = 0; cy < rows; ++cy)
    for (std::size_t cx = 0; cx < columns; ++cx) {
      double sum = 0;
      std::size_t n = 0;
      for (std::size_t y = cy * ch; y < std::min((cy + 1) * ch, h); ++y) {
        const std::uint8_t* row = rowAt(pixels, rowBytes, y);
        for (std::size_t x = cx * cw; x < std::min((cx + 1) * cw, w); ++x)
          if (row[4 * x + 3] != 0) {
            sum += lum[y * w + x];
            ++n;
          }
      }
      // A cell without visible pixels counts as white; its glyph is never drawn, since those
      // pixels are skipped on output.
      const float mean = n == 0 ? 1.0f : float(sum / double(n));
      const float t = (p.lightOnDark ? mean : 1.0f - mean) * top;
      int best = 0;
      for (int k = 1; k < g.count; ++k)
        if (std::fabs(g.coverages[k] - t) < std::fabs(g.coverages[best] - t))
          best = k;
      chosen[cy * columns + cx] = best;
    }
  return chosen;
}

/// Output of the ink styles.
void writeInk(std::uint8_t* pixels, std::size_t w, std::size_t h, std::size_t rowBytes,
              const DitherParams& p, const float* lum) {
  const bool mosaic = p.style == DitherStyle::ascii && p.glyphs.count > 0;
  const DitherStyle style = p.style == DitherStyle::ascii ? DitherStyle::diamonds : p.style;
  std::vector<int> glyphOf;
  // Must stay ahead of the row loop: it allocates, and a failure has to happen before any pixel is
  // written.
  if (mosaic)
    glyphOf = chooseGlyphs(pixels, w, h, rowBytes, p, lum);
  const float cosine = std::cos(p.angle);
  const float sine = std::sin(p.angle);
  const std::size_t cw = std::size_t(p.glyphs.cellWidth);
  const std::size_t ch = std::size_t(p.glyphs.cellHeight);
  const std::size_t columns = mosaic ? (w + cw - 1) / cw : 0;
  const std::size_t glyphBytes = cw * ch;
  forEachRow(h, [&](std::size_t y) {
    std::uint8_t* row = rowAt(pixels, rowBytes, y);
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* q = row + 4 * x;
      if (q[3] == 0)
        continue;
      const float l = lum[y * w + x];
      // The amount of ink wanted: brightness when light ink lies on dark, darkness otherwise.
      const float delta = p.lightOnDark ? l : 1.0f - l;
      float ink;
      if (mosaic) {
        const int glyph = glyphOf[(y / ch) * columns + x / cw];
        ink = float(p.glyphs.bitmaps[std::size_t(glyph) * glyphBytes + (y % ch) * cw + x % cw]) /
              255.0f;
      } else if (style == DitherStyle::patterns) {
        // delta runs from 0 to 1, so the index covers 0 to 16, the seventeen patterns; 0.5 picks
        // pattern 8.
        const int index = roundHalfAway(delta * 16.0f);
        ink = float((patterns[index][y % 8] >> (7 - x % 8)) & 1);
      } else {
        ink = halftoneInk(p, style, cosine, sine, x, y, delta);
      }
      const float a = float(q[3]);
      if (p.sourceColors) {
        // The plane holds luminance only, so the ink colour comes from the pixel itself, over
        // black for light on dark and over white otherwise.
        const float j = p.lightOnDark ? 0.0f : 1.0f;
        float colour[3];
        for (int c = 0; c < 3; ++c)
          colour[c] = straight(q, c);
        for (int c = 0; c < 3; ++c)
          q[c] = std::uint8_t(roundHalfAway(clampDither(j + (colour[c] - j) * ink) * a));
        continue;
      }
      // Ink is 0 or 1 for screens and patterns; glyph coverage can lie between and then mixes the
      // two colours.
      for (int c = 0; c < 3; ++c) {
        const float dark = float(p.dark[c]) / 255.0f;
        const float light = float(p.light[c]) / 255.0f;
        const float background = p.lightOnDark ? dark : light;
        const float inkColour = p.lightOnDark ? light : dark;
        q[c] = std::uint8_t(
            roundHalfAway(clampDither(background + (inkColour - background) * ink) * a));
      }
    }
  });
}

void checkParams(const DitherParams& p) {
  const int style = int(p.style);
  if (style < 0 || style > int(DitherStyle::ascii))
    throw KernelError::invalidInput();
  const DitherGlyphs& g = p.glyphs;
  // The atlas is checked only when it will be used. An empty one is valid and makes writeInk fall
  // back to diamonds.
  if (p.style != DitherStyle::ascii || g.count == 0)
    return;
  if (g.count < 0 || g.cellWidth <= 0 || g.cellHeight <= 0 || g.bitmaps == nullptr ||
      g.coverages == nullptr ||
      std::int64_t(g.cellWidth) * g.cellHeight * g.count > retouch::maxPixels)
    throw KernelError::invalidInput();
}

} // namespace

void ditherImage(std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                 const DitherParams& params) {
  // Both checks precede the return for empty images, so bad arguments are reported even when there
  // is nothing to draw.
  retouch::checkImage(pixels, width, height, rowBytes);
  checkParams(params);
  if (width == 0 || height == 0)
    return;
  const std::size_t w = std::size_t(width);
  const std::size_t h = std::size_t(height);
  const bool ink = usesInk(params.style);
  const std::size_t planeCount = params.sourceColors && !ink ? 3 : 1;
  TonePlanes planes = retouch::withKernelMemory([&] { return TonePlanes(planeCount * w * h); });
  makeTonePlanes(pixels, w, h, rowBytes, params, planes.data(), planeCount);
  if (ink) {
    retouch::withKernelMemory([&] { writeInk(pixels, w, h, rowBytes, params, planes.data()); });
    return;
  }
  // Channels are dithered independently, so with source colours their errors never mix.
  for (std::size_t k = 0; k < planeCount; ++k) {
    float* plane = planes.data() + k * w * h;
    if (params.style == DitherStyle::atkinson || params.style == DitherStyle::floydSteinberg)
      diffuse(pixels, w, h, rowBytes, params, plane);
    else
      orderedDither(pixels, w, h, rowBytes, params, plane);
  }
  writeTones(pixels, w, h, rowBytes, params, planes.data());
}

void applyDotPixelShape(std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                        int cellSize, const std::uint8_t background[3]) {
  retouch::checkImage(pixels, width, height, rowBytes);
  if (cellSize < 2 || width == 0 || height == 0)
    return;
  const float s = float(cellSize);
  const std::size_t cell = std::size_t(cellSize);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = rowAt(pixels, rowBytes, y);
    const float dy = float(y % cell) + 0.5f - s / 2.0f;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* q = row + 4 * x;
      if (q[3] == 0)
        continue;
      const float dx = float(x % cell) + 0.5f - s / 2.0f;
      // Coverage of a dot with radius 0.42 cells and an edge one pixel wide. For a cell of 10 the
      // radius is 4.2: the corner pixel lies 6.36 from the centre and gets 0, while the pixel at
      // (9, 5) lies 4.53 away and gets about 0.17.
      const float l = clampDither(0.42f * s - std::sqrt(dx * dx + dy * dy) + 0.5f);
      if (l >= 1.0f)
        continue;
      const float a = float(q[3]);
      // The pixel is already premultiplied but the background is straight, hence its factor a /
      // 255: background 200 under alpha 128 contributes about 100 where the dot does not reach.
      for (int c = 0; c < 3; ++c)
        q[c] = std::uint8_t(
            roundHalfAway(float(q[c]) * l + (1.0f - l) * float(background[c]) * a / 255.0f));
    }
  });
}

} // namespace velmora
