/*
 * Draws the flare, starburst, mist, prism and bokeh effects on float colour planes.
 * applyLensEffect unpacks the pixels with their alpha divided out, renderLensEffect clamps the
 * settings and picks one renderer, and the result is written back under the original alpha. The
 * renderers decode the picture to linear light, combine their layers there and encode once at the
 * end. All but the prism first isolate the highlights with a key measured on the still encoded
 * values. Lengths are fractions of side, so an effect keeps its proportions at different sizes,
 * apart from a few minimums in pixels.
 */
#include "render/filters/LensEffectRenderer.h"

#include "kernels/KernelError.h"
#include "kernels/bokeh/BokehKernel.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace velmora {

namespace {

/// Calls `f(value index)` for every value of `plane`, in row bands.
template <typename F> void eachValue(const LensPlane& plane, const F& f) {
  // The callbacks passed here write only the element belonging to their own index, so the rows
  // need no order among themselves. New callbacks must keep to that.
  const std::size_t rowValues = std::size_t(plane.width) * std::size_t(plane.channels);
  forEachRow(std::size_t(plane.height), [&](std::size_t y) {
    const std::size_t first = y * rowValues;
    for (std::size_t i = first; i < first + rowValues; ++i)
      f(i);
  });
}

// Decodes a copy, since the callers still need the encoded source for the highlight key.
LensPlane linearOf(const LensPlane& source) {
  LensPlane plane = source;
  decodeLensPlane(plane);
  return plane;
}

/// Rec. 709 luma of the sRGB values through the key's tone curve.
LensPlane highlightMask(const LensPlane& source, double threshold) {
  // The cap at 0.95 leaves room above the key for the curve to rise. For a threshold of 0.5 the
  // curve is 0 up to 0.5, then 0.25 at 0.7, 0.7 at 0.875 and 1 at 1.
  const auto t = float(std::clamp(threshold, 0.0, 0.95));
  const LensToneCurve curve(
      {{{0, 0}, {t, 0}, {t + 0.4f * (1 - t), 0.25f}, {t + 0.75f * (1 - t), 0.7f}, {1, 1}}});
  LensPlane mask(source.width, source.height, 1);
  forEachRow(std::size_t(source.height), [&](std::size_t y) {
    const float* in = source.row(int(y));
    float* out = mask.row(int(y));
    for (int x = 0; x < source.width; ++x)
      out[x] = curve(0.2126f * in[3 * x] + 0.7152f * in[3 * x + 1] + 0.0722f * in[3 * x + 2]);
  });
  return mask;
}

/// The linear colour kept where `mask` is (black elsewhere).
LensPlane maskedLinear(const LensPlane& source, const LensPlane& mask) {
  LensPlane plane = linearOf(source);
  // Three colour values share one mask value, so source must have three channels and the mask the
  // same width and height.
  eachValue(plane, [&](std::size_t i) { plane.values[i] *= mask.values[i / 3]; });
  return plane;
}

LensPlane linearHighlights(const LensPlane& source, double threshold) {
  return maskedLinear(source, highlightMask(source, threshold));
}

// Takes the threshold as a fraction. Up to 0.95 it is a plain key. Above that the key cannot rise
// further, so the choice goes by how much bright light lies together: the key is blurred, and only
// places near the strongest blurred value survive.
LensPlane brightestHighlights(const LensPlane& source, double t, double side) {
  if (t <= 0.95)
    return linearHighlights(source, t);
  // Runs from 0 at 0.95 to 1 at 1. For t = 0.975 and side 1000, a is 0.5, sigma 15, m 0.55 and
  // size 31.
  const double a = std::min((t - 0.95) / 0.05, 1.0);
  const double sigma = side * 0.03 * a;
  const LensPlane key = highlightMask(source, 0.95);
  LensPlane blurred = key;
  blurLensPlane(blurred, sigma, sigma, true);
  float largest = 0;
  for (const float v : blurred.values)
    largest = std::max(largest, v);
  // With almost no highlights there is nothing to rank, and the division by largest below would
  // blow up noise or divide by zero.
  if (largest <= 0.001f)
    return linearHighlights(source, 0.95);
  // The cut rises from 0.25 to 0.85 of the strongest value, with a soft edge of 0.05 on either
  // side.
  const auto m = float(a * 0.6 + 0.25);
  const LensToneCurve step({{{0, 0}, {m - 0.05f, 0}, {m, 0.5f}, {m + 0.05f, 1}, {1, 1}}});
  eachValue(blurred, [&](std::size_t i) { blurred.values[i] = step(blurred.values[i] / largest); });
  const int size = 2 * int(std::round(sigma)) + 1;
  // Grows the surviving spots by about sigma so that they cover the lights they came from.
  // Multiplying by the key afterwards gives those lights their own outline back.
  morphologyLensPlane(blurred, size, size, true);
  eachValue(blurred, [&](std::size_t i) { blurred.values[i] *= key.values[i]; });
  return maskedLinear(source, blurred);
}

/// Bright light rolls off below k instead of clipping.
void softLimit(LensPlane& plane, float k) {
  // An input of 4k reaches k. With k = 0.6, a value of 0.6 looks up 0.25 and becomes about 0.38,
  // while 2.4 becomes 0.6.
  const LensToneCurve curve(
      {{{0, 0}, {0.0625f, 0.224f}, {0.125f, 0.398f}, {0.25f, 0.638f}, {1, 1}}});
  eachValue(plane, [&](std::size_t i) { plane.values[i] = k * curve(plane.values[i] / (4 * k)); });
}

/// A blur n times longer along rows than along columns, black beyond.
LensPlane streak(LensPlane plane, double n, double sigma) {
  // The plane is taken by value, so callers can reuse theirs for further streaks.
  blurLensPlane(plane, n * sigma, sigma, false);
  return plane;
}

LensPlane channelOf(const LensPlane& plane, int channel) {
  LensPlane one(plane.width, plane.height, 1);
  eachValue(one, [&](std::size_t i) {
    one.values[i] = plane.values[i * std::size_t(plane.channels) + std::size_t(channel)];
  });
  return one;
}

/// target channel `channel` (or every channel for -1) += gain × source.
void addInto(LensPlane& target, const LensPlane& source, float gain, int channel = -1) {
  // Without a channel, both planes must have the same size and channel count. With one, source
  // must be a single-channel plane of the target's size.
  if (channel < 0) {
    eachValue(target, [&](std::size_t i) { target.values[i] += gain * source.values[i]; });
    return;
  }
  eachValue(source, [&](std::size_t i) {
    target.values[i * std::size_t(target.channels) + std::size_t(channel)] +=
        gain * source.values[i];
  });
}

/// The lights shorter than `length` pixels: the plane less its opening by
/// a vertical line that tall.
void keepSmallLights(LensPlane& plane, double length) {
  // Clamped before the conversion, then made odd so that the line has a middle pixel: a length of
  // 12 gives 13. The least is 3, as a line of one pixel would leave nothing after the subtraction.
  int n = int(std::clamp(length, 0.0, double(1 << 20))) | 1;
  n = std::max(n, 3);
  LensPlane opened = plane;
  // Erosion first, then dilation. The erosion removes lights shorter than the line and the
  // dilation restores the taller ones, so subtracting the result leaves the short lights. The
  // other order would close gaps instead.
  morphologyLensPlane(opened, 1, n, false);
  morphologyLensPlane(opened, 1, n, true);
  eachValue(plane, [&](std::size_t i) {
    plane.values[i] = std::max(plane.values[i] - opened.values[i], 0.0f);
  });
}

// Adds the picture itself to the gathered light. Both must still be linear, so encoding comes
// last.
LensPlane finished(LensPlane sum, const LensPlane& source) {
  addInto(sum, linearOf(source), 1);
  encodeLensPlane(sum);
  return sum;
}

// Sums a sharp core, three longer halos, a short untinted streak and a round glow, all fed by the
// same softened highlights. Core and halos are built for each channel because their lengths and
// tints differ.
LensPlane renderFlare(const LensPlane& src, double side, const LensEffectSettings& s) {
  const double length = side * s.flareLength / 100;
  const double amount = s.flareAmount / 50;
  const double blue = s.flareBlue / 100;
  // Half a pixel is the least blur, which keeps the streaks from thinning away on small pictures.
  const double sigmaS = std::max(side * 0.0008, 0.5);
  const double sigmaH = std::max(side * 0.006, 0.5);
  LensPlane d = brightestHighlights(src, s.threshold / 100, side);
  blurLensPlane(d, side * 0.004, side * 0.004, true);
  // Favours strong lights over weak ones: 1 becomes about 1.79, while 0.1 falls to about 0.035.
  eachValue(d, [&](std::size_t i) { d.values[i] = 1.6f * d.values[i] * (d.values[i] + 0.12f); });
  // Only small lights feed the core, since a large bright area would smear into a solid band. The
  // halos and the glow use every highlight.
  LensPlane small = d;
  keepSmallLights(small, side * 0.012);
  LensPlane sum(src.width, src.height, 3);
  // Full blue shortens red to 0.3 and green to 0.6 of the length and dims them to 0.1 and 0.38. At
  // 0 the three channels are alike and the flare has no tint.
  const double lengths[3] = {1 - 0.7 * blue, 1 - 0.4 * blue, 1};
  const double colours[3] = {1 - 0.9 * blue, 1 - 0.62 * blue, 1};
  for (int c = 0; c < 3; ++c) {
    // The ratio is at least 1, so the blur along the row is no shorter than the one across it.
    LensPlane core =
        streak(channelOf(small, c), std::max(length * lengths[c] / sigmaS, 1.0), sigmaS);
    // The boost must come before the limit, which then rounds the bright middle off towards 0.6.
    eachValue(core, [&](std::size_t i) { core.values[i] *= float(4 * amount); });
    softLimit(core, 0.6f);
    addInto(sum, core, float(colours[c]), c);
    LensPlane halo(src.width, src.height, 1);
    const LensPlane lights = channelOf(d, c);
    for (const auto [fraction, weight] : {std::pair{0.08, 0.8}, {0.3, 0.35}, {0.9, 0.15}}) {
      const double len = lengths[c] * fraction * length;
      // A longer blur spreads the same light thinner, and the square root makes up part of that
      // loss. The factor is 1 when len is 8 % of side.
      const double gain = amount * weight * std::sqrt(len / (side * 0.08));
      addInto(halo, streak(lights, std::max(len / sigmaH, 1.0), sigmaH), float(gain));
    }
    // Limits the three halos as one sum, so that overlapping them cannot pile up past the
    // roll-off.
    softLimit(halo, 0.7f);
    addInto(sum, halo, float(colours[c]), c);
  }
  const double sigmaW = std::max(3 * sigmaS, 0.5);
  addInto(sum, streak(d, std::max(side * 0.015 / sigmaW, 1.0), sigmaW), float(1.2 * amount));
  LensPlane glow = d;
  blurLensPlane(glow, side * 0.04, side * 0.04, true);
  eachValue(glow, [&](std::size_t i) {
    const std::size_t c = i % 3;
    glow.values[i] *= float(0.5 * amount * (c == 2 ? 1 : colours[c]));
  });
  addInto(sum, glow, 1);
  return finished(std::move(sum), src);
}

// Draws each pair of opposite spikes as one streak through the lights. Streaks run only along
// rows, so the lights are turned first and the finished spikes turned back into the sum.
LensPlane renderStarburst(const LensPlane& src, double side, const LensEffectSettings& s) {
  const double reach = side * s.starLength / 100;
  const double sigma = std::max(side * 0.0006, 0.5);
  const double b = 2 * sigma;
  // Six points give 3 pairs, 60 degrees apart. An odd count rounds down, so 5 gives 2 pairs and
  // four spikes, and anything below 2 gives one pair.
  const int pairs = s.starPoints < 2 ? 1 : s.starPoints / 2;
  const LensPlane lights = brightestHighlights(src, s.threshold / 100, side);
  LensPlane sum(src.width, src.height, 3);
  for (int k = 0; k < pairs; ++k) {
    const double theta = s.starAngle * M_PI / 180 + k * M_PI / pairs;
    const LensPlane turned = turnedLensPlane(lights, theta);
    // Sized from the turned plane, whose size need not be that of the source.
    LensPlane spikes(turned.width, turned.height, 3);
    for (const auto [fraction, weight] :
         {std::pair{0.04, 1.8}, {0.12, 0.9}, {0.35, 0.35}, {1.0, 0.1}}) {
      const double m = reach * fraction;
      // The lights are stretched along the spike by 0.8 of its length before blurring: reach 300
      // at fraction 0.12 gives 28.8, hence a width of 29. Widths under 3 pixels are skipped and
      // the widest is 301.
      const double o = std::max(b, m) * 0.8;
      LensPlane widened = turned;
      if (o >= 3)
        morphologyLensPlane(widened, std::min(int(std::min(o, 1e6)) | 1, 301), 1, true);
      // Green and blue spikes are shorter than red, so the tips turn warm.
      for (const auto [c, factor] : {std::pair{0, 1.0}, {1, 0.9}, {2, 0.8}}) {
        const LensPlane spike =
            streak(channelOf(widened, c), std::max(std::max(b, m * factor) / sigma, 1.0), sigma);
        addInto(spikes, spike, float(s.starAmount * weight / 50), c);
      }
    }
    for (int c = 0; c < 3; ++c)
      addUnturnedLensPlane(spikes, theta, c, sum, c, 1);
  }
  return finished(std::move(sum), src);
}

LensPlane renderMist(const LensPlane& src, double side, const LensEffectSettings& s) {
  // The size setting moves the base blur from 0.2 % to 2 % of side. At size 50 and side 1000 it is
  // 11 pixels.
  const double u = side * (s.mistSize / 100 * 1.8 + 0.2) / 100;
  const double strength = s.mistStrength / 100;
  const double k = 0.4 * strength;
  const LensPlane lin = linearOf(src);
  LensPlane near = lin, wide = lin;
  blurLensPlane(near, 0.6 * u, 0.6 * u, true);
  blurLensPlane(wide, 4 * u, 4 * u, true);
  // The key is fixed at 0.75 here; the threshold setting plays no part in the mist.
  LensPlane halo = linearHighlights(src, 0.75);
  blurLensPlane(halo, 1.5 * u, 1.5 * u, true);
  LensPlane result(src.width, src.height, 3);
  addInto(result, halo, float(0.35 * strength));
  // The weights of wide, near and sharp add up to 1, so an even area keeps its brightness and only
  // the halo adds light. At full strength k is 0.4 and they are 0.16, 0.24 and 0.6.
  addInto(result, wide, float(0.4 * k));
  addInto(result, near, float(0.6 * k));
  addInto(result, lin, float(1 - k));
  encodeLensPlane(result);
  return result;
}

// Lays shifted copies of the picture over it. Every echo samples the untouched linear picture and
// is merged by maximum, so copies do not feed into one another.
LensPlane renderPrism(const LensPlane& src, double side, const LensEffectSettings& s) {
  const LensPlane lin = linearOf(src);
  const double theta = s.prismAngle * M_PI / 180;
  // Rows run down: an angle of 90 degrees steps up the picture.
  const double dx = std::cos(theta), dy = -std::sin(theta);
  const double step = side * s.prismOffset / 100;
  const double fringe = side * s.prismFringe / 10000;
  const int copies = int(s.prismCopies);
  LensPlane accumulator = lin;
  for (int n = copies; n >= 1; --n) {
    const double h = n * step;
    LensPlane echo(src.width, src.height, 3);
    for (const double d : {1.0, -1.0}) {
      if (d < 0 && !s.prismBothWays)
        break;
      // Red lands farther out and blue nearer by the same fringe, whatever the copy's number.
      // Without a fringe all three share one distance.
      const double distances[3] = {s.prismFringe <= 0 ? h : h + fringe, h,
                                   s.prismFringe <= 0 ? h : h - fringe};
      forEachRow(std::size_t(src.height), [&](std::size_t y) {
        float* out = echo.row(int(y));
        for (int x = 0; x < src.width; ++x)
          for (int c = 0; c < 3; ++c) {
            // Looks backwards along the shift: to move the picture by (dx, dy), each output pixel
            // reads from where its colour came. The 0.5 addresses pixel centres.
            const double along = d * distances[c];
            const float v =
                shiftedSample(lin, c, x + 0.5 - along * dx, double(y) + 0.5 - along * dy);
            out[3 * x + c] = std::max(out[3 * x + c], v);
          }
      });
    }
    if (s.prismBlur > 0) {
      // Farther copies are softer, as the blur grows in step with n.
      const double sigma = side * s.prismBlur / 10000 * n;
      blurLensPlane(echo, sigma, sigma, true);
    }
    // Each further copy has 0.78 of the strength before it. At amount 50 the first has 0.5 and the
    // third about 0.30.
    const auto gain = float(std::pow(0.78, n - 1) * s.prismAmount / 100);
    eachValue(accumulator, [&](std::size_t i) {
      // The maximum keeps the picture from getting darker and keeps overlapping copies from adding
      // up to white.
      accumulator.values[i] = std::max(accumulator.values[i], gain * echo.values[i]);
    });
  }
  encodeLensPlane(accumulator);
  return accumulator;
}

/// The aperture gather of the bokeh kernel over the whole plane: worked on
/// the plane shrunk so that the disc radius is at most 20 pixels, edges
/// repeating, and scaled back.
LensPlane bokehOf(const LensPlane& plane, double radius, std::uint32_t shape, float ring) {
  const int w = plane.width, h = plane.height;
  const BokehPlan plan = BokehKernel::plan(radius, shape, ring, 0, 0, w, h);
  const double scale = plan.scale;
  // The shrunk picture, in working space (y up), its extent at the origin.
  const int sw = std::max(1, int(std::ceil(w * scale)));
  const int sh = std::max(1, int(std::ceil(h * scale)));
  LensPlane soft = plane;
  // Smooths away detail finer than the shrunk grid before it is sampled, which would otherwise
  // shimmer or alias. A scale of 0.25 gives a sigma of 2 pixels.
  if (scale < 1)
    blurLensPlane(soft, 0.5 / scale, 0.5 / scale, true);
  const KernelRegion output = plan.region;
  // The kernel gathers from around each output pixel, so the input must reach beyond the output by
  // plan.reach.
  const KernelRegion input = BokehKernel::regionOfInterest(output, plan.reach);
  std::vector<float> in(std::size_t(input.width) * std::size_t(input.height) * 4);
  forEachRow(std::size_t(input.height), [&](std::size_t py) {
    float* row = in.data() + py * std::size_t(input.width) * 4;
    // Working-space row centre, then the shrunk row from the top, clamped.
    const double workingY = double(input.maxY()) - double(py) - 0.5;
    const double shrunkRow = std::clamp(double(sh) - workingY, 0.5, sh - 0.5);
    for (std::int64_t px = 0; px < input.width; ++px) {
      // Clamping to the first and last pixel centre repeats the edges in the extra border.
      // Dividing by the scale leads back to the full picture: shrunk column 2.5 at scale 0.25
      // reads x = 10.
      const double shrunkColumn = std::clamp(double(input.minX + px) + 0.5, 0.5, sw - 0.5);
      const double x = std::clamp(shrunkColumn / scale, 0.5, w - 0.5);
      const double y = std::clamp(shrunkRow / scale, 0.5, h - 0.5);
      for (int c = 0; c < 3; ++c)
        row[4 * px + c] = shiftedSample(soft, c, x, y);
      row[4 * px + 3] = 1;
    }
  });
  std::vector<float> out(std::size_t(output.width) * std::size_t(output.height) * 4);
  BokehParameters parameters = plan.parameters;
  // Both buffers hold four floats a pixel, hence row strides of width × 16 bytes.
  BokehKernel::processRegion(
      std::as_bytes(std::span(&parameters, 1)),
      RegionPlane<const float>{in.data(), std::size_t(input.width) * 16, input},
      RegionPlane<float>{out.data(), std::size_t(output.width) * 16, output});
  LensPlane gathered(int(output.width), int(output.height), 3);
  // Drops the fourth value of each pixel: index 7 is pixel 2, channel 1, and comes from out[9].
  eachValue(gathered, [&](std::size_t i) { gathered.values[i] = out[i / 3 * 4 + i % 3]; });
  LensPlane result(w, h, 3);
  forEachRow(std::size_t(h), [&](std::size_t y) {
    float* row = result.row(int(y));
    for (int x = 0; x < w; ++x) {
      const double workingX = (x + 0.5) * scale;
      // Flips back to y up, then measures from the top of the output region. With sh 10, scale
      // 0.25 and the region's top at 10, row 0 lies at 9.875 and is read 0.125 from the top.
      const double workingY = sh - (double(y) + 0.5) * scale;
      const double column = workingX - double(output.minX);
      const double fromTop = double(output.maxY()) - workingY;
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] = shiftedSample(gathered, c, column, fromTop);
    }
  });
  return result;
}

LensPlane renderBokeh(const LensPlane& src, double side, const LensEffectSettings& s) {
  // Checked before any of the costly planes are built.
  if (!BokehKernel::shared())
    throw KernelError::unavailable();
  const double radius = side * s.bokehRadius / 100;
  const auto ring = float(s.bokehRing / 100);
  const auto shape = std::uint32_t(s.bokehShape);
  LensPlane lights = linearHighlights(src, 0.8);
  // The gather spreads a small light over a whole disc and so dims it, which the gain of at least
  // 12 offsets.
  const auto gain = float(s.bokehBrightness * 0.7 + 12);
  eachValue(lights, [&](std::size_t i) { lights.values[i] *= gain; });
  LensPlane discs = bokehOf(lights, radius, shape, ring);
  // Only the discs are limited. Doing this after the background is added would compress the
  // ordinary picture too.
  softLimit(discs, 0.8f);
  LensPlane background = bokehOf(linearOf(src), radius, shape, ring);
  addInto(discs, background, 1);
  encodeLensPlane(discs);
  return discs;
}

} // namespace

LensPlane renderLensEffect(const LensPlane& source, double side,
                           const LensEffectSettings& settings) {
  // Clamps again for direct callers, so the renderers can rely on settings in range.
  const LensEffectSettings s = settings.clamped();
  if (source.width <= 0 || source.height <= 0)
    return source;
  // A side that is zero, negative, NaN or infinite falls back to the plane's longer side, since
  // lengths are scaled by it and the flare divides by it.
  if (!(side > 0) || !std::isfinite(side))
    side = std::max(source.width, source.height);
  switch (s.effect) {
  case LensEffect::starburst:
    return renderStarburst(source, side, s);
  case LensEffect::mist:
    return renderMist(source, side, s);
  case LensEffect::prism:
    return renderPrism(source, side, s);
  case LensEffect::bokeh:
    return renderBokeh(source, side, s);
  // Takes the flare and any value not listed above.
  default:
    return renderFlare(source, side, s);
  }
}

void applyLensEffect(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                     int height, double side, const LensEffectSettings& settings) {
  if (width <= 0 || height <= 0)
    return;
  auto* base = static_cast<std::uint8_t*>(pixels);
  // Integer layouts come out as 0 … 1, while half floats keep whatever range they hold.
  const auto load = [&](int x, int y, int k) -> float {
    const std::uint8_t* row = base + std::size_t(y) * rowBytes;
    switch (layout) {
    case ResampleLayout::rgba16:
      return float(reinterpret_cast<const std::uint16_t*>(row)[4 * x + k]) / 65535.0f;
    case ResampleLayout::rgbaHalf:
      return halfToFloat(reinterpret_cast<const std::uint16_t*>(row)[4 * x + k]);
    default:
      return float(row[4 * x + k]) / 255.0f;
    }
  };
  // The picture with its alpha taken off and set to one.
  LensPlane source(width, height, 3);
  LensPlane alpha(width, height, 1);
  forEachRow(std::size_t(height), [&](std::size_t y) {
    float* out = source.row(int(y));
    float* a = alpha.row(int(y));
    for (int x = 0; x < width; ++x) {
      // Colours are stored multiplied by alpha. A pixel with no alpha gets black, which avoids
      // dividing by zero.
      a[x] = load(x, int(y), 3);
      for (int c = 0; c < 3; ++c)
        out[3 * x + c] = a[x] > 0 ? load(x, int(y), c) / a[x] : 0.0f;
    }
  });
  // Nothing has been written to the pixels yet, so an exception from a renderer leaves them as
  // they were.
  const LensPlane effect = renderLensEffect(source, side, settings);
  // The effect's colour at the picture's own alpha.
  forEachRow(std::size_t(height), [&](std::size_t y) {
    std::uint8_t* row = base + y * rowBytes;
    const float* in = effect.row(int(y));
    const float* a = alpha.row(int(y));
    for (int x = 0; x < width; ++x) {
      const float coverage = a[x];
      for (int c = 0; c < 4; ++c) {
        float v = c == 3 ? coverage : in[3 * x + c] * coverage;
        // Only NaN differs from itself. It becomes 0 before it reaches a conversion.
        if (!(v == v))
          v = 0;
        switch (layout) {
        case ResampleLayout::rgba16:
          // Colour is held to the pixel's alpha, as colours multiplied by alpha require, so light
          // added over a half-covered pixel stops at 0.5. The half-float case is not clamped and
          // keeps values beyond white.
          reinterpret_cast<std::uint16_t*>(row)[4 * x + c] =
              std::uint16_t(std::lround(std::clamp(v, 0.0f, std::min(coverage, 1.0f)) * 65535.0f));
          break;
        case ResampleLayout::rgbaHalf:
          reinterpret_cast<std::uint16_t*>(row)[4 * x + c] = floatToHalf(v);
          break;
        default:
          row[4 * x + c] =
              std::uint8_t(std::lround(std::clamp(v, 0.0f, std::min(coverage, 1.0f)) * 255.0f));
          break;
        }
      }
    }
  });
}

} // namespace velmora
