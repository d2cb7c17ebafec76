/*
 * Draws a layer's stroke, shadows, glows and colour overlay together with the layer itself into a
 * separate 8-bit premultiplied RGBA buffer. The public render checks its input, works out how far
 * the present effects read, and cuts the area into tiles of at most 512 pixels a side. For each
 * tile, renderTile copies the alpha of a window grown by that reach, derives one plane per effect
 * from it by spreading, moving or blurring, and composePixel then stacks the planes pixel by
 * pixel. The reach helpers and blurPlane must agree on radii, because positions outside a window
 * are held to its edge and would otherwise show up as seams between tiles.
 */
#include "kernels/effects/LayerEffectsKernel.h"

#include "kernels/KernelError.h"
#include "kernels/adjust/MinMaxSpread.h"
#include "kernels/library/KernelFamily.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace velmora {

namespace {

/// Output tiles of a large area are rendered one per band, each reading its
/// own window of the layer.
constexpr std::int64_t tileSide = 512;

bool isPresent(std::uint32_t flag) {
  return flag != 0;
}

/// A float plane of `count` values, or KernelError::outOfMemory.
std::unique_ptr<float[]> newPlane(std::size_t count) {
  // The values start uninitialised, so whoever takes a plane has to write all of it before
  // reading.
  std::unique_ptr<float[]> plane(new (std::nothrow) float[count]);
  if (!plane)
    throw KernelError::outOfMemory();
  return plane;
}

/// The blur radius of the pass: max(1, round(3σ)).
std::uint32_t blurRadius(float sigma) {
  // The lower bound of 1 matters for small blurs: σ = 0.1 gives round(0.3) = 0, which is raised to
  // 1.
  return std::uint32_t(std::max(1.0f, std::round(3 * sigma)));
}

bool isBlurred(float sigma) {
  // blurPlane must only be called when this holds: a σ of 0 would make the exponent in
  // sampledWeights 0 / 0, and the NaN would spread through all the weights.
  return sigma > 0.01f;
}

/// Three equal boxes (weight 1 on −r … r, `alpha` on ±(r + 1)) whose
/// cascade has the variance σ².
struct BoxPlan {
  // May be 0 for a small σ, when the box is the centre value plus its two neighbours weighted by
  // alpha.
  std::size_t radius = 0;
  float alpha = 0;
  // Reciprocal of the box's total weight, 2r + 1 + 2·alpha, so a flat plane keeps its value.
  float scale = 1;
};

BoxPlan boxPlan(double sigma) {
  // Variances add when blurs are chained, so each of the three boxes carries a third of σ².
  const double v = sigma * sigma / 3;
  // A plain box of 2r + 1 ones has variance r(r + 1) / 3. Solving that for r and rounding down
  // gives the widest plain box that does not exceed v; alpha supplies the rest.
  const auto r = std::size_t(std::floor((std::sqrt(1 + 12 * v) - 1) / 2));
  const double rd = double(r);
  // The sum of k² over −r … r, the plain box's part of the variance before division by the weight.
  const double inner = rd * (rd + 1) * (2 * rd + 1) / 3;
  // Solves (inner + 2·alpha·(r + 1)²) / (2r + 1 + 2·alpha) = v. For σ = 10, v is 33.33 and r is 9,
  // so inner is 570, alpha is (633.33 − 570) / (200 − 66.67) = 0.475 and scale is 1 / 19.95.
  const double alpha = ((2 * rd + 1) * v - inner) / (2 * (rd + 1) * (rd + 1) - 2 * v);
  return {r, float(alpha), float(1 / (2 * rd + 1 + 2 * alpha))};
}

/// How far a blur of σ reads from a pixel.
std::int64_t blurReach(float sigma) {
  if (!isBlurred(sigma))
    return 0;
  const std::uint32_t r = blurRadius(sigma);
  // The same choice between sampled weights and boxes as in blurPlane; if the two differ, windows
  // come out too small for the blur that runs.
  if (r <= LayerEffectsKernel::largestSampledRadius)
    return r;
  // Each box reads radius + 1 pixels to either side and the three reaches add up: σ = 10 gives 3 ·
  // (9 + 1) = 30.
  return 3 * std::int64_t(boxPlan(sigma).radius + 1);
}

/// How far a moved and blurred shape reads from a pixel.
std::int64_t shadowReach(float dx, float dy, float sigma) {
  // One reach serves both axes, so the larger of the two moves counts.
  const double moved = std::max(std::fabs(double(dx)), std::fabs(double(dy)));
  // The extra pixel covers the second bilinear neighbour, and the blur's reach is added because
  // the blur reads pixels that have themselves been moved. A move of 2.5 without blur gives 3 + 1
  // = 4.
  return std::int64_t(std::ceil(moved)) + 1 + blurReach(sigma);
}

/// The sampled kernel's weights for offsets 0 … r, normalised over −r … r.
std::vector<float> sampledWeights(float sigma, std::uint32_t r) {
  std::vector<double> w(r + 1);
  double total = 0;
  for (std::uint32_t k = 0; k <= r; ++k) {
    w[k] = std::exp(-double(k) * double(k) / (2 * double(sigma) * double(sigma)));
    // Each weight other than the centre's is used on both sides, so it counts twice in the total.
    total += k == 0 ? w[k] : 2 * w[k];
  }
  std::vector<float> weights;
  for (double v : w)
    weights.push_back(float(v / total));
  return weights;
}

// Row loops, built for the baseline and for AVX2.

/// out[x] = Σ weights[|k|] · centre[x + k] over k = −r … r.
VELMORA_KERNEL_ROW void sampledRow(const float* centre, float* __restrict out, std::size_t n,
                                   const float* weights, std::size_t r) {
  // `centre` must have r readable values before its first and after its last element; padRow
  // provides them.
  const float w0 = weights[0];
  for (std::size_t x = 0; x < n; ++x)
    out[x] = w0 * centre[x];
  for (std::size_t k = 1; k <= r; ++k) {
    const float w = weights[k];
    const float* before = centre - k;
    const float* after = centre + k;
    for (std::size_t x = 0; x < n; ++x)
      out[x] += w * (before[x] + after[x]);
  }
}

VELMORA_KERNEL_ROW void scaleRow(const float* __restrict in, float weight, float* __restrict out,
                                 std::size_t n) {
  for (std::size_t x = 0; x < n; ++x)
    out[x] = weight * in[x];
}

VELMORA_KERNEL_ROW void addPairRow(const float* __restrict before, const float* __restrict after,
                                   float weight, float* __restrict out, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x)
    out[x] += weight * (before[x] + after[x]);
}

VELMORA_KERNEL_ROW void boxColumnRow(const float* __restrict outer0, const float* __restrict outer1,
                                     const float* __restrict leaving, float* __restrict sum,
                                     float* __restrict out, std::size_t n, float alpha,
                                     float scale) {
  for (std::size_t x = 0; x < n; ++x) {
    // The output is taken before the sum moves on: at this point `sum` holds the 2r + 1
    // full-weight rows around the current one, and outer0 and outer1 are the rows just beyond
    // them.
    out[x] = scale * (sum[x] + alpha * (outer0[x] + outer1[x]));
    // Slides the sum one row down. outer1 becomes a full-weight row of the next position and
    // `leaving` is the topmost row of this one.
    sum[x] += outer1[x] - leaving[x];
  }
}

VELMORA_KERNEL_ROW void addRow(const float* __restrict in, float* __restrict sum, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x)
    sum[x] += in[x];
}

/// One extended box along a padded line: out[i] for i in [0, n), the line's
/// value i at padded[i + r + 1].
void boxLine(const float* padded, float* out, std::size_t n, const BoxPlan& box) {
  const std::size_t r = box.radius;
  // With this shift line[−r − 1] is padded[0], and the last read, line[n + r], is the final
  // element of a line padded by r + 1 on both sides.
  const float* line = padded + r + 1;
  float sum = 0;
  // The sum for position 0. With r = 1 it is line[−1] + line[0] + line[1]; after the first output,
  // line[2] enters and line[−1] leaves, so the cost per value does not grow with the radius.
  for (std::size_t p = 0; p <= 2 * r; ++p)
    sum += line[std::ptrdiff_t(p) - std::ptrdiff_t(r)];
  for (std::size_t i = 0; i < n; ++i) {
    const std::ptrdiff_t at = std::ptrdiff_t(i);
    out[i] =
        box.scale *
        (sum + box.alpha * (line[at - std::ptrdiff_t(r) - 1] + line[at + std::ptrdiff_t(r) + 1]));
    sum += line[at + std::ptrdiff_t(r) + 1] - line[at - std::ptrdiff_t(r)];
  }
}

/// A plane of the window being rendered: `width` × `height` floats, rows
/// `width` apart.
struct EffectPlane {
  // Not owned; the buffer has to outlive the plane.
  float* values = nullptr;
  std::size_t width = 0;
  std::size_t height = 0;

  float* row(std::size_t y) const { return values + y * width; }
};

/// Copies `row` into `padded` with `pad` repeats of each edge value.
void padRow(const float* row, std::size_t n, std::size_t pad, float* padded) {
  // Needs n of at least 1, since the edge values are read from the row itself.
  std::fill(padded, padded + pad, row[0]);
  std::memcpy(padded + pad, row, n * sizeof(float));
  std::fill(padded + pad + n, padded + 2 * pad + n, row[n - 1]);
}

/// Blurs `source` into `target` (both the window's size), each position held
/// to the window; `scratch` is one more plane.
void blurPlane(const EffectPlane& source, const EffectPlane& target, float* scratch, float sigma) {
  const std::size_t w = source.width;
  const std::size_t h = source.height;
  // The rows pass reads all of `source` into this plane before anything is written to `target`,
  // which is why a caller may pass the same plane as both. `scratch` itself must be a different
  // buffer from either.
  const EffectPlane between{scratch, w, h};
  const std::uint32_t r = blurRadius(sigma);
  const auto clampedRow = [&](const EffectPlane& plane, std::ptrdiff_t y) {
    return plane.row(std::size_t(std::clamp<std::ptrdiff_t>(y, 0, std::ptrdiff_t(h) - 1)));
  };
  if (r <= LayerEffectsKernel::largestSampledRadius) {
    const std::vector<float> weights = sampledWeights(sigma, r);
    // The padded line is allocated once per band and reused for its rows, so bands share no
    // writable buffer.
    forEachRowBand(h, [&](std::size_t first, std::size_t end) {
      std::vector<float> padded(w + 2 * r);
      for (std::size_t y = first; y < end; ++y) {
        padRow(source.row(y), w, r, padded.data());
        sampledRow(padded.data() + r, between.row(y), w, weights.data(), r);
      }
    });
    // Columns are blurred as weighted sums of whole rows, which keeps memory access sequential. It
    // starts only after the rows pass, as each output row needs up to r finished rows above and
    // below.
    forEachRow(h, [&](std::size_t y) {
      float* out = target.row(y);
      scaleRow(between.row(y), weights[0], out, w);
      for (std::size_t k = 1; k <= r; ++k)
        addPairRow(clampedRow(between, std::ptrdiff_t(y) - std::ptrdiff_t(k)),
                   clampedRow(between, std::ptrdiff_t(y + k)), weights[k], out, w);
    });
    return;
  }
  // Three boxes along rows (source → between → target → between), then
  // three along columns (between → target → between → target).
  const BoxPlan box = boxPlan(sigma);
  // One more than the radius, for the alpha-weighted value outside the full box.
  const std::size_t pad = box.radius + 1;
  forEachRowBand(h, [&](std::size_t first, std::size_t end) {
    std::vector<float> padded(w + 2 * pad);
    std::vector<float> line(w);
    for (std::size_t y = first; y < end; ++y) {
      std::memcpy(line.data(), source.row(y), w * sizeof(float));
      // The three boxes run on one line in place: padRow copies the previous result to `padded`
      // before boxLine overwrites `line`.
      for (int pass = 0; pass < 3; ++pass) {
        padRow(line.data(), w, pad, padded.data());
        boxLine(padded.data(), line.data(), w, box);
      }
      std::memcpy(between.row(y), line.data(), w * sizeof(float));
    }
  });
  const EffectPlane* from = &between;
  const EffectPlane* to = &target;
  for (int pass = 0; pass < 3; ++pass) {
    const EffectPlane& in = *from;
    const EffectPlane& out = *to;
    // The bands here are ranges of columns, not rows, since the running sum has to go down the
    // image in order. Each band keeps its own sum and writes only its own columns of `out`.
    forEachRowBand(w, [&](std::size_t first, std::size_t end) {
      const std::size_t n = end - first;
      std::vector<float> sum(n, 0.0f);
      const std::ptrdiff_t rr = std::ptrdiff_t(box.radius);
      // Fills the sum for row 0. Rows above the window repeat row 0, so with a radius of 2 it
      // holds row 0 three times plus rows 1 and 2.
      for (std::ptrdiff_t k = -rr; k <= rr; ++k)
        addRow(clampedRow(in, k) + first, sum.data(), n);
      for (std::size_t y = 0; y < h; ++y) {
        const std::ptrdiff_t at = std::ptrdiff_t(y);
        boxColumnRow(clampedRow(in, at - rr - 1) + first, clampedRow(in, at + rr + 1) + first,
                     clampedRow(in, at - rr) + first, sum.data(), out.row(y) + first, n, box.alpha,
                     box.scale);
      }
    });
    // Three passes, an odd number, are what make the last one end in `target`; an even number
    // would leave the result in `scratch`.
    std::swap(from, to);
  }
  // The third column pass wrote `target`.
}

/// The window of the layer one output tile reads, in image pixels.
struct Window {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::size_t width = 0;
  std::size_t height = 0;
};

/// The shape moved by (dx, dy) with bilinear sampling: the point (x − dx,
/// y − dy) of the image, 0 beyond it, the next pixel held to the last row
/// and column.
void shiftPlane(const EffectPlane& shape, const EffectPlane& target, const Window& window,
                int imageWidth, int imageHeight, float dx, float dy) {
  // Splits the move into whole pixels and a fraction in [0, 1). For dx = 2.5 the offset is −3 and
  // fx is 0.5, so column x takes the midpoint of columns x − 3 and x − 2.
  const double ix = std::floor(-double(dx));
  const double iy = std::floor(-double(dy));
  const float fx = float(-double(dx) - ix);
  const float fy = float(-double(dy) - iy);
  const std::int64_t offsetX = std::int64_t(ix);
  const std::int64_t offsetY = std::int64_t(iy);
  const std::int64_t w = std::int64_t(window.width);
  const std::int64_t h = std::int64_t(window.height);
  forEachRow(window.height, [&](std::size_t y) {
    float* out = target.row(y);
    // Clears the row first, because the early return and the column limits below leave whatever
    // lies off the image untouched.
    std::fill(out, out + window.width, 0.0f);
    const std::int64_t gy0 = window.y + std::int64_t(y) + offsetY;
    // The last row counts only without a fraction; with one, the sample point would lie below it,
    // beyond the image.
    const bool onImage = gy0 >= 0 && (gy0 < imageHeight - 1 || (gy0 == imageHeight - 1 && fy == 0));
    if (!onImage)
      return;
    const std::int64_t gy1 = std::min<std::int64_t>(gy0 + 1, imageHeight - 1);
    // Holding to the window only affects margin pixels too far out for the blur to carry them into
    // the tile, as the reach covers move and blur together.
    const float* row0 = shape.row(std::size_t(std::clamp<std::int64_t>(gy0 - window.y, 0, h - 1)));
    const float* row1 = shape.row(std::size_t(std::clamp<std::int64_t>(gy1 - window.y, 0, h - 1)));
    // Columns whose sample point lies on the image.
    const std::int64_t lastX = fx == 0 ? imageWidth - 1 : imageWidth - 2;
    // Limits x so that gx0 stays within 0 … lastX. In a 100-wide image with window.x = 0 and dx =
    // −2.5, the offset is 2, fx is 0.5 and lastX is 98, so end is 97 and column 96 blends columns
    // 98 and 99.
    const std::int64_t first = std::max<std::int64_t>(0, -(window.x + offsetX));
    const std::int64_t end = std::min<std::int64_t>(w, lastX - (window.x + offsetX) + 1);
    for (std::int64_t x = first; x < end; ++x) {
      const std::int64_t gx0 = window.x + x + offsetX;
      const std::int64_t gx1 = std::min<std::int64_t>(gx0 + 1, imageWidth - 1);
      const std::size_t c0 = std::size_t(std::clamp<std::int64_t>(gx0 - window.x, 0, w - 1));
      const std::size_t c1 = std::size_t(std::clamp<std::int64_t>(gx1 - window.x, 0, w - 1));
      const float top = row0[c0] + (row0[c1] - row0[c0]) * fx;
      const float bottom = row1[c0] + (row1[c1] - row1[c0]) * fx;
      out[x] = top + (bottom - top) * fy;
    }
  });
}

float clampEffect(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

/// The planes of one window, absent when their effect takes no part.
struct WindowPlanes {
  // Set for each window. An effect's pointer is read without a null check whenever its flag is
  // present, so renderTile must fill in the plane for each flag set.
  const EffectPlane* shape = nullptr;
  const std::uint8_t* alpha = nullptr;  // the shape as bytes
  const std::uint8_t* spread = nullptr; // the stroke's spread shape as bytes
  const EffectPlane* shadow = nullptr;
  const EffectPlane* inner = nullptr; // the inner shadow's moved shape
  const EffectPlane* glow = nullptr;
  const EffectPlane* innerGlow = nullptr; // the inner glow's blurred shape
};

/// One pixel of the compose step; `p` is the layer pixel's bytes.
void composePixel(const EffectsCompose& c, const std::uint8_t* p, std::size_t i,
                  const WindowPlanes& planes, std::uint8_t* out) {
  // Premultiplied result so far, built from the bottom up: shadow, glow, outside stroke, layer
  // pixel, inside stroke. Changing that order changes the picture.
  float colour[3] = {0, 0, 0};
  float alpha = 0;
  const auto over = [&](const float* rgb, float k) {
    for (int j = 0; j < 3; ++j)
      colour[j] = rgb[j] * k + colour[j] * (1 - k);
    alpha = k + alpha * (1 - k);
  };
  const float shape = planes.shape->values[i];
  // The flags select stroke (flags[0]), stroke inside (flags[1]), shadow (flags[2]), inner shadow
  // (flags[3]), overlay (more[0]), glow (more[1]) and inner glow (more[2]).
  if (isPresent(c.flags[2])) {
    const float k = clampEffect(planes.shadow->values[i] * c.shadowColor[3]);
    for (int j = 0; j < 3; ++j)
      colour[j] = c.shadowColor[j] * k;
    alpha = k;
  }
  if (isPresent(c.more[1]))
    over(c.glowColor, clampEffect(planes.glow->values[i] * (1 - shape) * c.glowColor[3]));
  const bool stroke = isPresent(c.flags[0]);
  const bool inside = isPresent(c.flags[1]);
  float s = 0;
  if (stroke) {
    const float spread = float(planes.spread[i]) / 255;
    // The ring is the difference between the shape and its spread form. Inside, the spread is a
    // minimum, so alpha 1 next to the edge with a spread of 0 gives 1; outside it is a maximum, so
    // shape 0.25 with a spread of 1 gives 0.75.
    const float ring = clampEffect(inside ? shape - spread : spread - shape);
    s = clampEffect(ring * c.strokeColor[3]);
  }
  if (stroke && !inside)
    over(c.strokeColor, s);
  float px[4] = {float(p[0]) / 255, float(p[1]) / 255, float(p[2]) / 255, float(p[3]) / 255};
  // Moves the pixel's colour towards `rgb` scaled by the pixel's alpha, which keeps it
  // premultiplied and leaves px[3] alone. Overlay, inner glow and inner shadow therefore never
  // extend the layer's shape.
  const auto recolour = [&](const float* rgb, float amount) {
    for (int j = 0; j < 3; ++j)
      px[j] = px[j] + (rgb[j] * px[3] - px[j]) * amount;
  };
  if (isPresent(c.more[0]))
    recolour(c.overlayColor, c.overlayColor[3]);
  if (isPresent(c.more[2]))
    recolour(c.innerGlowColor,
             clampEffect(clampEffect(1 - planes.innerGlow->values[i]) * c.innerGlowColor[3]));
  // The inner shadow falls where the moved shape is missing, hence 1 minus its plane. Points moved
  // in from beyond the image are 0 and so count as full shadow.
  if (isPresent(c.flags[3]))
    recolour(c.innerColor, clampEffect(clampEffect(1 - planes.inner->values[i]) * c.innerColor[3]));
  // Layer pixel over everything drawn so far; px is already premultiplied, so it is added without
  // another multiplication by alpha.
  for (int j = 0; j < 3; ++j)
    colour[j] = px[j] + colour[j] * (1 - px[3]);
  alpha = px[3] + alpha * (1 - px[3]);
  if (stroke && inside)
    over(c.strokeColor, s);
  for (int j = 0; j < 3; ++j)
    out[j] = std::uint8_t(clampEffect(colour[j]) * 255 + 0.5f);
  out[3] = std::uint8_t(clampEffect(alpha) * 255 + 0.5f);
}

/// Renders `area` (within the image) reading the window around it.
void renderTile(const std::uint8_t* pixels, std::size_t rowBytes, int imageWidth, int imageHeight,
                const LayerEffectsPassSettings& s, const LayerEffectsKernel::Area& area,
                std::int64_t reach, std::uint8_t* out, std::size_t outRowBytes) {
  const EffectsCompose& c = s.compose;
  // The window is cut at the image's edges only. A tile at x = 512 with a reach of 40 starts its
  // window at 472, while one at 0 starts at 0.
  const std::int64_t x0 = std::max<std::int64_t>(0, area.x - reach);
  const std::int64_t y0 = std::max<std::int64_t>(0, area.y - reach);
  const std::int64_t x1 = std::min<std::int64_t>(imageWidth, area.x + area.width + reach);
  const std::int64_t y1 = std::min<std::int64_t>(imageHeight, area.y + area.height + reach);
  const Window window{x0, y0, std::size_t(x1 - x0), std::size_t(y1 - y0)};
  const std::size_t w = window.width;
  const std::size_t h = window.height;
  const std::size_t count = w * h;

  std::unique_ptr<float[]> shapeValues = newPlane(count);
  const EffectPlane shape{shapeValues.get(), w, h};
  std::unique_ptr<std::uint8_t[]> alphaBytes(new (std::nothrow) std::uint8_t[count]);
  if (!alphaBytes)
    throw KernelError::outOfMemory();
  forEachRow(h, [&](std::size_t y) {
    const std::uint8_t* in =
        pixels + std::size_t(window.y + std::int64_t(y)) * rowBytes + std::size_t(window.x) * 4;
    float* row = shape.row(y);
    std::uint8_t* bytes = alphaBytes.get() + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      bytes[x] = in[4 * x + 3];
      row[x] = float(bytes[x]) / 255;
    }
  });
  WindowPlanes planes;
  planes.shape = &shape;
  planes.alpha = alphaBytes.get();

  std::unique_ptr<std::uint8_t[]> spreadBytes;
  if (isPresent(c.flags[0])) {
    spreadBytes.reset(new (std::nothrow) std::uint8_t[count]);
    if (!spreadBytes)
      throw KernelError::outOfMemory();
    // spreadPlane works in place, so it gets a copy and the original alpha bytes stay as they
    // were.
    std::memcpy(spreadBytes.get(), alphaBytes.get(), count);
    try {
      spreadPlane(spreadBytes.get(), w, w, h, s.strokeReach,
                  isPresent(c.flags[1]) ? SpreadOperation::minimum : SpreadOperation::maximum, 0,
                  h);
    } catch (const std::bad_alloc&) {
      throw KernelError::outOfMemory();
    }
    planes.spread = spreadBytes.get();
  }

  std::unique_ptr<float[]> scratch;
  // Allocated at the first blur and reused by later ones, which works because the effects of a
  // tile are blurred one after another.
  const auto blurScratch = [&] {
    if (!scratch)
      scratch = newPlane(count);
    return scratch.get();
  };
  // A moved shape, blurred when its σ asks for it.
  const auto shadowPlane = [&](float dx, float dy, float sigma, std::unique_ptr<float[]>& values) {
    values = newPlane(count);
    const EffectPlane plane{values.get(), w, h};
    shiftPlane(shape, plane, window, imageWidth, imageHeight, dx, dy);
    if (isBlurred(sigma))
      blurPlane(plane, plane, blurScratch(), sigma);
  };
  // The shape blurred (or copied when sharp).
  const auto blurredShape = [&](float sigma, std::unique_ptr<float[]>& values) {
    values = newPlane(count);
    const EffectPlane plane{values.get(), w, h};
    if (isBlurred(sigma))
      blurPlane(shape, plane, blurScratch(), sigma);
    else
      std::memcpy(plane.values, shape.values, count * sizeof(float));
  };

  std::unique_ptr<float[]> shadowValues, innerValues, glowValues, innerGlowValues;
  // Declared outside the blocks below because `planes` keeps pointers to them until the compose
  // loop has finished.
  EffectPlane shadow, inner, glow, innerGlow;
  if (isPresent(c.flags[2])) {
    shadowPlane(s.shadowDx, s.shadowDy, s.shadowSigma, shadowValues);
    shadow = {shadowValues.get(), w, h};
    planes.shadow = &shadow;
  }
  if (isPresent(c.flags[3])) {
    shadowPlane(s.innerDx, s.innerDy, s.innerSigma, innerValues);
    inner = {innerValues.get(), w, h};
    planes.inner = &inner;
  }
  if (isPresent(c.more[1])) {
    blurredShape(s.glowSigma, glowValues);
    glow = {glowValues.get(), w, h};
    planes.glow = &glow;
  }
  if (isPresent(c.more[2])) {
    // Both glows blur the same unmoved shape, so an equal σ gives the same plane and one blur is
    // saved.
    if (planes.glow && s.innerGlowSigma == s.glowSigma) {
      planes.innerGlow = planes.glow;
    } else {
      blurredShape(s.innerGlowSigma, innerGlowValues);
      innerGlow = {innerGlowValues.get(), w, h};
      planes.innerGlow = &innerGlow;
    }
  }

  // Position of the tile inside its window. The planes are indexed from the window's corner, the
  // layer and output rows from the image's and the tile's.
  const std::size_t offsetX = std::size_t(area.x - window.x);
  const std::size_t offsetY = std::size_t(area.y - window.y);
  forEachRow(std::size_t(area.height), [&](std::size_t y) {
    const std::size_t wy = y + offsetY;
    const std::uint8_t* in =
        pixels + std::size_t(area.y + std::int64_t(y)) * rowBytes + std::size_t(area.x) * 4;
    std::uint8_t* o = out + y * outRowBytes;
    const std::size_t base = wy * w + offsetX;
    for (std::size_t x = 0, n = std::size_t(area.width); x < n; ++x)
      composePixel(c, in + 4 * x, base + x, planes, o + 4 * x);
  });
}

void checkSettings(const LayerEffectsPassSettings& s) {
  const float values[] = {s.shadowDx, s.shadowDy,   s.shadowSigma, s.innerDx,
                          s.innerDy,  s.innerSigma, s.glowSigma,   s.innerGlowSigma};
  for (float v : values)
    if (!std::isfinite(v))
      throw KernelError::invalidInput();
  if (s.shadowSigma < 0 || s.innerSigma < 0 || s.glowSigma < 0 || s.innerGlowSigma < 0)
    throw KernelError::invalidInput();
  // Blurs and moves beyond any image would only make empty planes slowly.
  const float largest = 1e6f;
  for (float v : values)
    if (std::fabs(v) > largest)
      throw KernelError::invalidInput();
  // Checked even when no stroke is present, so a caller without one still has to supply a reach of
  // at least 1.
  if (s.strokeReach < 1 || s.strokeReach > 1'000'000)
    throw KernelError::invalidInput();
  const auto finiteColour = [](const float* colour) {
    return std::isfinite(colour[0]) && std::isfinite(colour[1]) && std::isfinite(colour[2]) &&
           std::isfinite(colour[3]);
  };
  const EffectsCompose& c = s.compose;
  if (!finiteColour(c.strokeColor) || !finiteColour(c.shadowColor) ||
      !finiteColour(c.overlayColor) || !finiteColour(c.innerColor) || !finiteColour(c.glowColor) ||
      !finiteColour(c.innerGlowColor))
    throw KernelError::invalidInput();
}

} // namespace

const LayerEffectsKernel* LayerEffectsKernel::shared() {
  static KernelFamilySlot<LayerEffectsKernel> slot;
  return slot.get([] { return std::unique_ptr<LayerEffectsKernel>(new LayerEffectsKernel()); });
}

std::int64_t LayerEffectsKernel::reach(const LayerEffectsPassSettings& s) {
  const EffectsCompose& c = s.compose;
  // The largest reach is enough, not the sum, because each effect is derived from the layer's own
  // alpha and none reads another's result.
  std::int64_t r = 0;
  if (isPresent(c.flags[0]))
    r = std::max<std::int64_t>(r, s.strokeReach);
  if (isPresent(c.flags[2]))
    r = std::max(r, shadowReach(s.shadowDx, s.shadowDy, s.shadowSigma));
  if (isPresent(c.flags[3]))
    r = std::max(r, shadowReach(s.innerDx, s.innerDy, s.innerSigma));
  if (isPresent(c.more[1]))
    r = std::max(r, blurReach(s.glowSigma));
  if (isPresent(c.more[2]))
    r = std::max(r, blurReach(s.innerGlowSigma));
  return r;
}

void LayerEffectsKernel::render(const std::uint8_t* pixels, std::size_t rowBytes, int width,
                                int height, const LayerEffectsPassSettings& settings,
                                const Area& area, std::uint8_t* out, std::size_t outRowBytes) {
  requireFamily(shared());
  if (width < 1 || height < 1 || std::int64_t(width) * height > maxPixels)
    throw KernelError::invalidInput();
  if (area.x < 0 || area.y < 0 || area.width < 0 || area.height < 0 ||
      area.x + area.width > width || area.y + area.height > height)
    throw KernelError::invalidInput();
  if (pixels == nullptr || rowBytes < std::size_t(width) * 4)
    throw KernelError::invalidInput();
  checkSettings(settings);
  // An empty area returns before `out` is looked at, so it may come with a null output; the
  // settings must still be valid.
  if (area.width == 0 || area.height == 0)
    return;
  if (out == nullptr || outRowBytes < std::size_t(area.width) * 4)
    throw KernelError::invalidInput();
  const std::int64_t r = reach(settings);
  // Rounds up, so a width of 1100 gives (1100 + 511) / 512 = 3 columns, 512, 512 and 76 pixels
  // wide.
  const std::int64_t columns = (area.width + tileSide - 1) / tileSide;
  const std::int64_t rows = (area.height + tileSide - 1) / tileSide;
  const auto tileAt = [&](std::int64_t k) {
    // Tiles are numbered row by row: with 3 columns, k = 4 is the second tile of the second row.
    const std::int64_t tx = k % columns;
    const std::int64_t ty = k / columns;
    Area tile;
    tile.x = area.x + tx * tileSide;
    tile.y = area.y + ty * tileSide;
    tile.width = std::min(tileSide, area.x + area.width - tile.x);
    tile.height = std::min(tileSide, area.y + area.height - tile.y);
    return tile;
  };
  const auto renderAt = [&](const Area& tile) {
    // Tiles write to disjoint parts of `out`, but their windows overlap in `pixels`. With several
    // tiles the two buffers must not overlap, or one tile would read another's output as layer.
    std::uint8_t* target =
        out + std::size_t(tile.y - area.y) * outRowBytes + std::size_t(tile.x - area.x) * 4;
    renderTile(pixels, rowBytes, width, height, settings, tile, r, target, outRowBytes);
  };
  const std::int64_t tiles = columns * rows;
  if (tiles == 1) {
    renderAt(tileAt(0));
    return;
  }
  // One band per tile up to 2^20 bands, a cap that also keeps the count within int; beyond it a
  // band takes several tiles, hence the inner loop.
  forEachBand(std::size_t(tiles), int(std::min<std::int64_t>(tiles, 1 << 20)),
              [&](int, std::size_t first, std::size_t end) {
                for (std::size_t k = first; k < end; ++k)
                  renderAt(tileAt(std::int64_t(k)));
              });
}

} // namespace velmora
