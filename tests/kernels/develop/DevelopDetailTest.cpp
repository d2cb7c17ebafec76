/*
 * Checks the noise, colour and sharpening steps of the detail kernel against references written
 * one pixel at a time. A reference turns premultiplied bytes into straight colour and luma with
 * straightOf, computes new values with the help of float planes, and stores them at the pixel's
 * old alpha. Pixels are compared exactly, so float widths and the order of sums in the references
 * matter. The denoise hook is shared by the whole process, so a test that needs the CPU path holds
 * a HookScope while the kernel runs. Other tests use simple pictures whose levels can be worked
 * out by hand.
 */
#include "kernels/develop/DevelopDetail.h"

#include "kernels/denoise/DenoiseHook.h"
#include "kernels/denoise/NonlocalMeans.h"
#include "kernels/develop/PlaneSmoothing.h"

#include "DevelopPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;
using velmora::test::DevelopPicture;
using velmora::test::Pixel;

namespace {

/// Replaces the process's denoise hook for one scope.
class HookScope {
public:
  // exchange installs the new hook and returns the old one in a single step, so nothing can be
  // stored between reading and replacing. A null hook leaves the work to the CPU path.
  explicit HookScope(DenoiseFunction hook) : saved_(denoiseHook.exchange(hook)) {}
  ~HookScope() { denoiseHook.store(saved_); }
  // A copy would restore the saved hook a second time, perhaps over one set since. Nested scopes
  // have to end in reverse order, which local variables do by themselves.
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;

private:
  DenoiseFunction saved_;
};

struct Straight {
  double c[3];
  double luma;
};

// Undoes the multiplication by alpha, which must not be 0; callers skip such pixels. Channels
// above alpha are capped at 1. The three weights add up to 1, so the luma of a grey is its own
// level.
Straight straightOf(const Pixel& p) {
  Straight s{};
  for (int k = 0; k < 3; ++k)
    s.c[k] = std::min(double(p[std::size_t(k)]) / p[3], 1.0);
  s.luma = 0.2126 * s.c[0] + 0.7152 * s.c[1] + 0.0722 * s.c[2];
  return s;
}

// Multiplies by alpha again and caps the result there, since a premultiplied channel may not
// exceed its alpha.
std::uint8_t stored(double c, std::uint8_t alpha) {
  return std::uint8_t(std::clamp(std::round(c * alpha), 0.0, double(alpha)));
}

/// The ratio re-colouring of a pixel to luma `target`.
Pixel atLuma(const Pixel& p, double target) {
  // One factor scales all channels, so the hue holds until a channel reaches 1. Opaque {40, 80,
  // 120} has luma 74.4 / 255; a target of 0.5 makes the factor 1.714 and the result {69, 137,
  // 206}.
  target = std::clamp(target, 0.0, 1.0);
  Straight s = straightOf(p);
  if (std::fabs(target - s.luma) >= 1e-8) {
    // Black has no ratio to scale by, so it becomes a grey of the target level.
    if (s.luma < 1e-8) {
      if (target > s.luma)
        s.c[0] = s.c[1] = s.c[2] = target;
    } else {
      for (double& c : s.c)
        c = std::clamp(c * target / s.luma, 0.0, 1.0);
    }
  }
  return {stored(s.c[0], p[3]), stored(s.c[1], p[3]), stored(s.c[2], p[3]), p[3]};
}

std::vector<float> luminancePlane(const DevelopPicture& picture) {
  std::vector<float> plane;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const Pixel p = picture.pixel(x, y);
      plane.push_back(p[3] == 0 ? 0.0f : float(straightOf(p).luma));
    }
  return plane;
}

/// The luminance step written pixel by pixel (the CPU non-local means).
DevelopPicture referenceLuminanceNoise(const DevelopPicture& in, const DevelopDetailSettings& s) {
  const int w = in.width, h = in.height;
  const std::vector<float> values = luminancePlane(in);
  std::vector<float> alpha;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      alpha.push_back(float(in.pixel(x, y)[3]) / 255.0f);
  // Reads outside the picture repeat the nearest edge pixel.
  const auto I = [&](int x, int y) {
    return values[std::size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))];
  };
  double sigma = 0;
  // The stencil needs a neighbour on each side. Smaller pictures keep sigma at 0 and depend on the
  // floor in j.
  if (w >= 3 && h >= 3) {
    double sum = 0, count = 0;
    for (int y = 1; y + 1 < h; ++y) {
      double rowSum = 0, rowCount = 0;
      for (int x = 1; x + 1 < w; ++x) {
        // Pixels under half alpha stay out of the estimate; few stored levels are left to them, so
        // their straight colours are coarse.
        if (!(alpha[std::size_t(y * w + x)] >= 0.5f))
          continue;
        // The weights 1, −2, 1 along both axes cancel flat areas and even ramps and leave noise
        // and fine detail. Their squares add up to 36, so independent noise comes out six times as
        // strong.
        const double v = double(I(x - 1, y - 1)) - 2.0 * I(x, y - 1) + I(x + 1, y - 1) -
                         2.0 * I(x - 1, y) + 4.0 * I(x, y) - 2.0 * I(x + 1, y) + I(x - 1, y + 1) -
                         2.0 * I(x, y + 1) + I(x + 1, y + 1);
        // Rows are summed separately before the total, because floating-point sums depend on their
        // grouping.
        rowSum += std::fabs(v);
        rowCount += 1;
      }
      sum += rowSum;
      count += rowCount;
    }
    // Dividing by 6 undoes the stencil's gain, and 1.2533, the square root of π / 2, turns the
    // mean absolute value of Gaussian noise into its standard deviation.
    sigma = count > 0 ? sum / count * (1.2533141373155001 / 6) : 0;
  }
  // The floor of half a level keeps hh above zero. A flat picture has sigma 0, and scaleTerm would
  // divide by zero without it.
  const double j = std::max(sigma, 0.5 / 255);
  // The reach shrinks with the preview: 7 pixels at scale 1, 6 at 0.8 (from 5.6), and never under
  // 3. A scale of 0 searches 7 pixels but still takes the smaller patch below.
  const int search = s.scale > 0 ? int(std::lround(std::clamp(7 * s.scale, 3.0, 7.0))) : 7;
  const int p = s.scale < 0.5 ? 1 : 2;
  // Filter strength in units of the noise level, lowered by detail and raised by the amount.
  // Amount 60 with detail 40 gives 1.06 × 0.86 × j, about 0.91 j.
  const double hh =
      (1.3 - 0.6 * s.noiseLuminanceDetail / 100) * (0.2 + 1.1 * s.noiseLuminance / 100) * j;
  const double e = (0.4 + 0.6 * (1 - s.noiseLuminanceDetail / 100)) * j;
  const float area = float((2 * p + 1) * (2 * p + 1));
  // Two equal patches with noise of deviation e differ by 2e² a pixel on average, so that much
  // distance counts as no difference.
  const float offsetTerm = float(2 * e * e);
  // Spreads an excess of 0 to 6 hh² over 1024 steps, so the weight is close to exp(−excess / hh²).
  // An excess of hh² lands at 170.7, index 170, weight 0.37.
  const float scaleTerm = float(1024 / (6 * hh * hh));
  std::vector<float> denoised(values.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float weightSum = 0, valueSum = 0, strongest = 0;
      for (int dy = -search; dy <= search; ++dy)
        for (int dx = -search; dx <= search; ++dx) {
          if (dx == 0 && dy == 0)
            continue;
          // D at patch row yy and in-plane column xc.
          const auto D = [&](int xc, int yy) {
            // Columns are clamped before the offset is added, rows only inside I. Row −1 with dy =
            // 1 therefore compares row 0 with itself, while column −1 with dx = 1 would compare
            // columns 0 and 1.
            const float t = I(xc, yy) - I(std::clamp(xc, 0, w - 1) + dx, yy + dy);
            return t * t;
          };
          float columns[5];
          for (int kx = -p; kx <= p; ++kx) {
            const int xc = std::clamp(x + kx, 0, w - 1);
            // The patch is summed down each column first and then across, all in float; another
            // order could round differently and change a byte.
            float sum = D(xc, y - p);
            for (int ky = -p + 1; ky <= p; ++ky)
              sum += D(xc, y + ky);
            columns[kx + p] = sum;
          }
          float distance = columns[0];
          for (int k = 1; k < 2 * p + 1; ++k)
            distance += columns[k];
          const float excess = distance / area - offsetTerm;
          int index = 0;
          if (excess > 0) {
            const float scaled = excess * scaleTerm;
            // Beyond the last step the neighbour gets no weight at all. The negated test also
            // drops NaN, and it keeps index at 1023 or below.
            if (!(scaled < 1024.0f))
              continue;
            index = int(scaled);
          }
          const int nx = std::clamp(x + dx, 0, w - 1), ny = std::clamp(y + dy, 0, h - 1);
          // The neighbour's alpha scales its weight, so the zeros standing for transparent pixels
          // cannot darken the average.
          const float weight =
              float(std::exp(-6.0 * index / 1024.0)) * alpha[std::size_t(ny * w + nx)];
          weightSum += weight;
          valueSum += weight * I(nx, ny);
          strongest = std::max(strongest, weight);
        }
      // Compared with itself a pixel would get the top weight every time, so it takes that of its
      // strongest neighbour. With no usable neighbour the weight is 1 and the pixel keeps its
      // value.
      const float own = strongest > 0 ? strongest : 1.0f;
      denoised[std::size_t(y * w + x)] = (own * I(x, y) + valueSum) / (own + weightSum);
    }
  // With contrast 0 this stays an unblurred copy, and the term that uses it below is zero.
  std::vector<float> blurred = denoised;
  const double contrast = s.noiseLuminanceContrast / 100 / 2;
  if (contrast != 0) {
    const double twice = s.scale > 0 ? 2 * s.scale : 2.0;
    EXPECT_EQ(boxBlurPlane(denoised.data(), blurred.data(), w, h,
                           int(std::lround(std::clamp(twice, 1.0, 64.0)))),
              1);
  }
  DevelopPicture out = in;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel px = in.pixel(x, y);
      if (px[3] == 0)
        continue;
      const std::size_t i = std::size_t(y * w + x);
      // Contrast pushes the denoised value away from its local mean; a setting of 80 makes the
      // factor 0.4.
      out.set(x, y, atLuma(px, denoised[i] + contrast * (double(denoised[i]) - blurred[i])));
    }
  return out;
}

/// The colour step written pixel by pixel.
DevelopPicture referenceColourNoise(const DevelopPicture& in, const DevelopDetailSettings& s) {
  const int w = in.width, h = in.height;
  std::vector<float> red, blue, alpha;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = in.pixel(x, y);
      if (p[3] == 0) {
        red.push_back(0);
        blue.push_back(0);
        alpha.push_back(0);
        continue;
      }
      const Straight c = straightOf(p);
      // Chroma is weighted by alpha before the blur and divided by the blurred alpha in mean, so
      // transparent pixels do not pull nearby colours toward grey.
      const double a = p[3] / 255.0;
      red.push_back(float(a * (c.c[0] - c.luma)));
      blue.push_back(float(a * (c.c[2] - c.luma)));
      alpha.push_back(float(a));
    }
  const double amount = s.noiseColor / 100;
  const double k = s.scale > 0 ? s.scale : 1;
  // Amount and smoothness of 100 at scale 2 give (4 × 1.5 + 1.5) × 2 = 15 pixels. The same r is
  // the blur radius and the distance to the gradient samples.
  const int r = int(std::lround(
      std::clamp((4 * amount * (s.noiseColorSmoothness / 100 + 0.5) + 1.5) * k, 1.0, 64.0)));
  // Source and target are the same plane, so this depends on boxBlurPlane working in place.
  for (std::vector<float>* plane : {&red, &blue, &alpha})
    EXPECT_EQ(boxBlurPlane(plane->data(), plane->data(), w, h, r), 1);
  const auto mean = [&](int x, int y, double& cr, double& cb) {
    const std::size_t i = std::size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1));
    cr = red[i];
    cb = blue[i];
    if (alpha[i] > 1e-6f) {
      cr /= alpha[i];
      cb /= alpha[i];
    }
  };
  DevelopPicture out = in;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = in.pixel(x, y);
      if (p[3] == 0)
        continue;
      double crM, cbM, crL, cbL, crR, cbR, crU, cbU, crD, cbD;
      mean(x, y, crM, cbM);
      mean(x - r, y, crL, cbL);
      mean(x + r, y, crR, cbR);
      mean(x, y - r, crU, cbU);
      mean(x, y + r, crD, cbD);
      const double g =
          std::fabs(crR - crL) + std::fabs(cbR - cbL) + std::fabs(crD - crU) + std::fabs(cbD - cbU);
      // g measures how far the smoothed chroma changes across the pixel, a sign of a colour edge.
      // At detail 100 a g of 1/3 or more brings u to 0 and the pixel keeps its chroma; at detail 0
      // edges make no difference.
      const double u = amount * (1 - s.noiseColorDetail / 100 * std::min(3 * g, 1.0));
      const Straight c = straightOf(p);
      const double cr = c.c[0] - c.luma, cb = c.c[2] - c.luma;
      const double r1 = c.luma + cr + u * (crM - cr);
      const double b1 = c.luma + cb + u * (cbM - cb);
      // Green is solved from the luma equation, so luma stays the same except for clamping and
      // rounding.
      const double g1 = (c.luma - 0.2126 * r1 - 0.0722 * b1) / 0.7152;
      out.set(x, y,
              {stored(std::clamp(r1, 0.0, 1.0), p[3]), stored(std::clamp(g1, 0.0, 1.0), p[3]),
               stored(std::clamp(b1, 0.0, 1.0), p[3]), p[3]});
    }
  return out;
}

// A scale of 0 or less counts as 1. The result is at least 1, and maskAt needs that: its loops
// step by r and would never end with 0.
int sharpenRadius(double radius, double scale) {
  const double k = scale > 0 ? scale : 1;
  return std::max(int(std::lround(std::clamp((radius / 100 * 2.5 + 0.5) * k, 0.5, 64.0))), 1);
}

/// The edge mask of pixel (x, y) of a luminance plane.
double maskAt(const std::vector<float>& plane, int w, int h, int x, int y, int r, double detail,
              double masking) {
  double sum = 0;
  int count = 0;
  for (int dy = -r; dy <= r; dy += r)
    for (int dx = -r; dx <= r; dx += r) {
      const int nx = x + dx, ny = y + dy;
      // Samples outside the picture are left out, not repeated from the edge, so a corner has at
      // most 3 neighbours in place of 8.
      if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h)
        continue;
      sum += std::fabs(double(plane[std::size_t(ny * w + nx)]) - plane[std::size_t(y * w + x)]);
      ++count;
    }
  const double measure = count > 0 ? sum / count : 0;
  // Masking 60 gives t = 0.21 and a divisor of 0.245, so at detail 50 the mask climbs from 0 at a
  // measure of 0.21 to 1 at 0.455. Masking 0 sharpens everywhere.
  const double t = 0.35 * masking / 100;
  if (t <= 0)
    return 1;
  return std::clamp((measure * (detail / 100 + 0.5) - t) / std::max(0.35 - 0.5 * t, 0.04), 0.0,
                    1.0);
}

/// The sharpening step written pixel by pixel.
DevelopPicture referenceSharpen(const DevelopPicture& in, const DevelopDetailSettings& s) {
  const int w = in.width, h = in.height;
  const std::vector<float> plane = luminancePlane(in);
  std::vector<float> blurred(plane.size());
  const int r = sharpenRadius(s.sharpenRadius, s.scale);
  EXPECT_EQ(boxBlurPlane(plane.data(), blurred.data(), w, h, r), 1);
  DevelopPicture out = in;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Pixel p = in.pixel(x, y);
      if (p[3] == 0)
        continue;
      const std::size_t i = std::size_t(y * w + x);
      const double mask = maskAt(plane, w, h, x, y, r, s.sharpenDetail, s.sharpenMasking);
      const double value = plane[i];
      const double target = value + 1.9 * (s.sharpenAmount / 100) * mask *
                                        (value - double(blurred[i])) *
                                        (s.sharpenDetail / 100 + 0.5);
      out.set(x, y, atLuma(p, std::clamp(target, 0.0, 1.0)));
    }
  return out;
}

DevelopPicture detailed(DevelopPicture picture, const DevelopDetailSettings& s) {
  applyDetailKernel(picture.bytes.data(), picture.width, picture.height, picture.rowBytes, s);
  return picture;
}

// A failed ASSERT leaves only this helper, so a test loop carries on with its next case;
// SCOPED_TRACE tells which one failed.
void expectSamePixels(const DevelopPicture& actual, const DevelopPicture& expected) {
  ASSERT_TRUE(actual.paddingIntact());
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << x << ", " << y;
}

/// Grey levels `left` and `right` either side of a vertical edge at column
/// width / 2, plus noise of ±`noise` levels; opaque.
DevelopPicture greyStep(int width, int height, int left, int right, int noise) {
  DevelopPicture picture(width, height, 5150);
  std::uint32_t state = 99;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The fixed start value repeats the same noise on each run. The upper bits are taken because
      // the low bits of such a generator repeat quickly; noise 18 means modulo 37, less 18.
      state = state * 1664525u + 1013904223u;
      const int n = noise > 0 ? int((state >> 16) % std::uint32_t(2 * noise + 1)) - noise : 0;
      const auto v = std::uint8_t(std::clamp((x < width / 2 ? left : right) + n, 0, 255));
      picture.set(x, y, {v, v, v, 255});
    }
  return picture;
}

// Reads green alone, which is enough for greys, in columns x0 up to but not including x1. Rounding
// can push the variance just below zero, hence the floor before the root.
double deviationOfRegion(const DevelopPicture& picture, int x0, int x1) {
  double sum = 0, squares = 0, n = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = x0; x < x1; ++x) {
      const double v = picture.pixel(x, y)[1];
      sum += v;
      squares += v * v;
      n += 1;
    }
  const double mean = sum / n;
  return std::sqrt(std::max(squares / n - mean * mean, 0.0));
}

double meanOfRegion(const DevelopPicture& picture, int x0, int x1) {
  double sum = 0, n = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = x0; x < x1; ++x) {
      sum += picture.pixel(x, y)[1];
      n += 1;
    }
  return sum / n;
}

} // namespace

TEST(DevelopDetailTest, LuminanceNoiseFollowsItsScalarRuleOnTheBands) {
  // The reference describes the CPU filter, and an installed hook may compute other bytes.
  const HookScope noHook(nullptr);
  struct Case {
    const char* name;
    int width, height;
    DevelopDetailSettings settings;
  } cases[] = {
      {"full scale", 37, 70, {.noiseLuminance = 60, .noiseLuminanceDetail = 40, .scale = 1}},
      {"small preview", 31, 29, {.noiseLuminance = 100, .noiseLuminanceDetail = 0, .scale = 0.3}},
      {"contrast",
       30,
       66,
       {.noiseLuminance = 40,
        .noiseLuminanceDetail = 70,
        .noiseLuminanceContrast = 80,
        .scale = 0.8}},
      {"two columns", 2, 40, {.noiseLuminance = 80, .noiseLuminanceDetail = 50, .scale = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DevelopPicture in(c.width, c.height, 2024);
    const DevelopPicture out = detailed(in, c.settings);
    if (c.width >= 3) { // narrower, the noise level is too low to smooth this picture
      EXPECT_NE(out.bytes, in.bytes);
    }
    expectSamePixels(out, referenceLuminanceNoise(in, c.settings));
  }
}

TEST(DevelopDetailTest, HookResultsAreUsedAndADecliningHookFallsBack) {
  const DevelopPicture in(33, 67, 7);
  const DevelopDetailSettings s{.noiseLuminance = 70, .noiseLuminanceDetail = 30, .scale = 1};
  // The lambda ends its own HookScope before the next begins, so this result is made with no hook
  // at all.
  const DevelopPicture cpu = [&] {
    const HookScope noHook(nullptr);
    return detailed(in, s);
  }();
  {
    const HookScope declining([](const float*, const float*, float*, std::ptrdiff_t, std::ptrdiff_t,
                                 std::int32_t, std::int32_t, double,
                                 double) -> std::int32_t { return 0; });
    expectSamePixels(detailed(in, s), cpu);
  }
  {
    // A hook that takes the work: its plane is the new luminance.
    const HookScope grey([](const float*, const float*, float* out, std::ptrdiff_t w,
                            std::ptrdiff_t h, std::int32_t, std::int32_t, double,
                            double) -> std::int32_t {
      std::fill(out, out + w * h, 0.5f);
      return 1;
    });
    const DevelopPicture flat = DevelopPicture::filled(4, 4, {40, 80, 120, 255});
    const DevelopPicture out = detailed(flat, s);
    // A constant plane equals its own blur, so contrast adds nothing and the target is plain 0.5.
    EXPECT_EQ(out.pixel(1, 1), atLuma({40, 80, 120, 255}, 0.5));
  }
}

TEST(DevelopDetailTest, NoiseReductionLowersNoiseAndKeepsTheEdge) {
  const DevelopPicture noisy = greyStep(64, 66, 70, 180, 18);
  const DevelopDetailSettings s{
      .noiseLuminance = 80, .noiseLuminanceDetail = 50, .noiseColor = 50, .scale = 1};
  const auto check = [&](const DevelopPicture& out) {
    // Both ranges stay clear of the edge at column 32, so the step itself is not counted as noise.
    for (const auto& [x0, x1] : {std::pair{4, 26}, std::pair{38, 60}})
      EXPECT_LT(deviationOfRegion(out, x0, x1), 0.6 * deviationOfRegion(noisy, x0, x1)) << x0;
    // The columns next to the edge keep their sides' levels.
    EXPECT_NEAR(meanOfRegion(out, 31, 32), meanOfRegion(noisy, 31, 32), 8);
    EXPECT_NEAR(meanOfRegion(out, 32, 33), meanOfRegion(noisy, 32, 33), 8);
  };
  {
    const HookScope noHook(nullptr);
    check(detailed(noisy, s));
  }
  // The limits in check are statistical, not byte for byte, so they can judge a hook's result as
  // well as the CPU's.
  installDenoiseHook();
  check(detailed(noisy, s));

  // A flat picture keeps its values: the noise level falls back to 0.5 / 255.
  const DevelopPicture flat = DevelopPicture::filled(20, 20, {128, 128, 128, 255});
  const HookScope noHook(nullptr);
  EXPECT_EQ(detailed(flat, {.noiseLuminance = 100, .scale = 1}).bytes, flat.bytes);
}

TEST(DevelopDetailTest, ColourNoiseFollowsItsScalarRule) {
  struct Case {
    const char* name;
    DevelopDetailSettings settings;
  } cases[] = {
      {"default filter", {.noiseColor = 50, .noiseColorDetail = 50, .noiseColorSmoothness = 50}},
      {"strong and smooth",
       {.noiseColor = 100, .noiseColorDetail = 0, .noiseColorSmoothness = 100, .scale = 2}},
      {"detailed preview",
       {.noiseColor = 30, .noiseColorDetail = 100, .noiseColorSmoothness = 0, .scale = 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DevelopPicture in(41, 68, 8086);
    const DevelopPicture out = detailed(in, c.settings);
    EXPECT_NE(out.bytes, in.bytes);
    expectSamePixels(out, referenceColourNoise(in, c.settings));
  }
}

TEST(DevelopDetailTest, SharpeningFollowsItsScalarRule) {
  struct Case {
    const char* name;
    DevelopDetailSettings settings;
  } cases[] = {
      {"no masking",
       {.sharpenAmount = 40, .sharpenRadius = 25, .sharpenDetail = 25, .sharpenMasking = 0}},
      {"masked",
       {.sharpenAmount = 150, .sharpenRadius = 100, .sharpenDetail = 80, .sharpenMasking = 60}},
      {"small preview",
       {.sharpenAmount = 100,
        .sharpenRadius = 0,
        .sharpenDetail = 0,
        .sharpenMasking = 30,
        .scale = 0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DevelopPicture in(39, 70, 31337);
    const DevelopPicture out = detailed(in, c.settings);
    EXPECT_NE(out.bytes, in.bytes);
    expectSamePixels(out, referenceSharpen(in, c.settings));
  }
}

// Rows wider than the kernels' pieces of 256 pixels, opaque rows (whose
// smoothed chroma needs no division) beside rows with a translucent column,
// and a chroma reach that clamps at both sides.
TEST(DevelopDetailTest, WideRowsFollowTheRules) {
  DevelopPicture opaque(600, 37, 77);
  for (int y = 0; y < opaque.height; ++y)
    for (int x = 0; x < opaque.width; ++x)
      opaque.at(x, y)[3] = 255;
  // Column 301 lies in the second piece of 256 pixels, so these rows have a fully opaque piece
  // ahead of one with translucency.
  DevelopPicture mixed = opaque;
  for (int y = 20; y < 25; ++y)
    mixed.set(301, y, {30, 60, 90, 128});
  // The chroma radius is (4 × 0.8 × 1.5 + 1.5) × 3 = 18.9, so 19. In row 18 of 37 the samples
  // above and below fall on rows −1 and 37, and both clamp.
  const DevelopDetailSettings colour{
      .noiseColor = 80, .noiseColorDetail = 40, .noiseColorSmoothness = 100, .scale = 3};
  const DevelopDetailSettings sharpening{
      .sharpenAmount = 90, .sharpenRadius = 60, .sharpenDetail = 40, .sharpenMasking = 0};
  for (const DevelopPicture* in : {&opaque, &mixed}) {
    SCOPED_TRACE(in == &opaque ? "opaque" : "one translucent column");
    expectSamePixels(detailed(*in, colour), referenceColourNoise(*in, colour));
    expectSamePixels(detailed(*in, sharpening), referenceSharpen(*in, sharpening));
  }
}

TEST(DevelopDetailTest, SharpeningAStepEdgeReachesTheRadiusAndScalesWithTheAmount) {
  // Radius 40 at full scale: round((0.4 × 2.5 + 0.5) × 1) = 2 pixels.
  const DevelopPicture step = greyStep(40, 6, 80, 170, 0);
  // The levels leave room on both sides: the bright column at the edge rises to 170 + 51.3 =
  // 221.3, so nothing clips and hides the true change.
  const DevelopDetailSettings full{.sharpenAmount = 100, .sharpenRadius = 40, .sharpenDetail = 25};
  const DevelopPicture out = detailed(step, full);
  expectSamePixels(out, referenceSharpen(step, full));
  for (int x = 0; x < 40; ++x) {
    const int before = step.pixel(x, 3)[1], after = out.pixel(x, 3)[1];
    if (x < 20 - 2 || x >= 20 + 2)
      EXPECT_EQ(after, before) << x; // farther than the radius from the edge
    else if (x < 20)
      EXPECT_LT(after, before) << x; // the dark side darkens
    else
      EXPECT_GT(after, before) << x; // the bright side brightens
  }
  // Next to the edge: blur (3 × 80 + 2 × 170) / 5 = 116 levels, the change
  // 1.9 × (80 − 116) × 0.75 = −51.3 levels.
  EXPECT_EQ(out.pixel(19, 3)[1], 29);
  const DevelopPicture half =
      detailed(step, {.sharpenAmount = 50, .sharpenRadius = 40, .sharpenDetail = 25});
  // Column 19 lands on 54.35 here and on 28.7 at the full amount: half the amount, half the
  // change.
  EXPECT_EQ(half.pixel(19, 3)[1], 54); // 80 − 25.65
}

TEST(DevelopDetailTest, MaskViewFollowsItsRule) {
  const DevelopPicture in(37, 66, 4);
  for (double masking : {0.0, 60.0, 100.0}) {
    SCOPED_TRACE(masking);
    DevelopPicture out = in;
    // Masking 0 makes the mask 1 everywhere, so the view shows white, stored as the pixel's alpha.
    showSharpenMask(out.bytes.data(), out.width, out.height, out.rowBytes, 50, 30, masking, 1);
    const std::vector<float> plane = luminancePlane(in);
    const int r = sharpenRadius(50, 1);
    DevelopPicture expected = in;
    for (int y = 0; y < in.height; ++y)
      for (int x = 0; x < in.width; ++x) {
        const Pixel p = in.pixel(x, y);
        if (p[3] == 0)
          continue;
        const std::uint8_t grey =
            stored(maskAt(plane, in.width, in.height, x, y, r, 30, masking), p[3]);
        expected.set(x, y, {grey, grey, grey, p[3]});
      }
    expectSamePixels(out, expected);
  }
  // Full masking leaves flat areas black.
  DevelopPicture flat = DevelopPicture::filled(9, 9, {90, 90, 90, 255});
  // With no differences the measure is 0, and (0 − 0.35) / 0.175 = −2 is clamped to 0.
  showSharpenMask(flat.bytes.data(), 9, 9, flat.rowBytes, 50, 50, 100, 1);
  EXPECT_EQ(flat.pixel(4, 4), (Pixel{0, 0, 0, 255}));
}

TEST(DevelopDetailTest, NothingToDoIsTheIdentity) {
  const DevelopPicture in(20, 20, 3);
  // Radius and detail only shape a step; without an amount they must not start one.
  EXPECT_EQ(detailed(in, {.sharpenRadius = 50, .noiseLuminanceDetail = 50, .scale = 1}).bytes,
            in.bytes);
  // Negative amounts count as off, the same as zero.
  EXPECT_EQ(detailed(in, {.sharpenAmount = -5, .noiseLuminance = -1, .noiseColor = 0}).bytes,
            in.bytes);
  // An empty picture may come with a null pointer, even when a step is switched on.
  applyDetailKernel(nullptr, 0, 0, 0, {.sharpenAmount = 50});
  EXPECT_FLOAT_EQ(nonlocalMeansWeight(0), 1.0f);
  // Index 1023 is the last one the filter uses, with a weight of about 0.0025.
  EXPECT_FLOAT_EQ(nonlocalMeansWeight(1023), float(std::exp(-6.0 * 1023 / 1024)));
}
