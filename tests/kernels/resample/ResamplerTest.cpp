/*
 * Tests the Lanczos resampler through its two entry points, one for a whole picture and one for a
 * band of its rows. Early tests use inputs with a known answer, such as stripes, ramps and
 * constants. Others compare two calls that must agree, or hold output pixels to the premultiplied
 * rule that colour stays within alpha. A second implementation in double precision judges the
 * integer 8-bit path. Noise comes from generators with fixed seeds, so a failure repeats.
 */
#include "kernels/resample/Resampler.h"
#include "kernels/KernelError.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/resample/LanczosKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

using namespace velmora;

namespace {

/// A width and a height, in pixels.
struct Extent {
  int width;
  int height;
};

/// A float grey plane resampled from `width` × `height` to `outWidth` × `outHeight`.
std::vector<float> resampledPlane(const std::vector<float>& plane, int width, int height,
                                  int outWidth, int outHeight) {
  // Filled beforehand with -1, a value far from the expected results, so a pixel left unwritten
  // shows up. The row lengths passed below are in bytes, 4 for each float.
  std::vector<float> out(size_t(outWidth) * size_t(outHeight), -1.0f);
  resample(ResampleLayout::greyFloat, {plane.data(), width, height, size_t(width) * 4},
           {out.data(), outWidth, outHeight, size_t(outWidth) * 4});
  return out;
}

/// Columns x of a `width` × `height` plane set to `column(x)`.
template <typename Column> std::vector<float> columnPlane(int width, int height, Column column) {
  std::vector<float> plane(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      plane[size_t(y) * size_t(width) + size_t(x)] = float(column(x));
  return plane;
}

double mean(const std::vector<float>& values) {
  // The start value 0.0 makes the sum run in double; an integer 0 would truncate after each
  // addition.
  return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

} // namespace

TEST(ResamplerTest, ReducingStripesAndRampsKeepsTheMeanWithoutAliasing) {
  // 1-pixel stripes of 0 and 1 must come out as an even grey, not as a
  // pattern of their own; a ramp must stay the same ramp, only coarser.
  struct Case {
    const char* name;
    int width;
    int outWidth;
  } cases[] = {
      {"by 2", 1000, 500}, {"by 3", 999, 333}, {"by 3, uneven", 1000, 333}, {"by 7.5", 1500, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The height stays 4 and all rows are alike, so this isolates the horizontal direction, and
    // the per-pixel checks below need to read only the first row of the result.
    const auto stripes = columnPlane(c.width, 4, [](int x) { return x % 2; });
    const auto reduced = resampledPlane(stripes, c.width, 4, c.outWidth, 4);
    // The tolerance also covers odd widths: 999 columns hold 499 ones, so the source mean is
    // 0.4995 rather than 0.5.
    EXPECT_NEAR(mean(reduced), 0.5, 0.003);
    // Away from the edges every pixel is the even grey; at the edges the
    // one-sided kernel may lean a little towards the outermost stripe.
    for (int x = 0; x < c.outWidth; ++x) {
      const bool edge = x < 2 || x >= c.outWidth - 2;
      EXPECT_NEAR(reduced[size_t(x)], 0.5, edge ? 0.1 : 0.01) << x;
    }

    const auto ramp = columnPlane(c.width, 4, [&](int x) { return (x + 0.5) / c.width; });
    const auto reducedRamp = resampledPlane(ramp, c.width, 4, c.outWidth, 4);
    EXPECT_NEAR(mean(reducedRamp), 0.5, 0.002);
    // On a reduction the kernel reaches three target pixels to each side, so the outer three see a
    // cut-off kernel, which shifts a ramp's value.
    for (int x = 3; x < c.outWidth - 3; ++x)
      EXPECT_NEAR(reducedRamp[size_t(x)], (x + 0.5) / c.outWidth, 0.002) << x;
  }
}

TEST(ResamplerTest, ReducingBothAxesAveragesACheckerboard) {
  std::vector<float> plane(300 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 300; ++x)
      plane[size_t(y) * 300 + size_t(x)] = float((x + y) % 2);
  // Both axes shrink by 7.5, so each result pixel mixes many squares in both directions. Unlike
  // the stripes, the edge pixels get no wider tolerance here.
  const auto reduced = resampledPlane(plane, 300, 240, 40, 32);
  for (float value : reduced)
    EXPECT_NEAR(value, 0.5, 0.02);
}

TEST(ResamplerTest, EnlargingReproducesAConstantAndARamp) {
  struct Case {
    const char* name;
    int width;
    int outWidth;
  } cases[] = {{"by 2", 50, 100}, {"by 3", 40, 120}, {"by 7.5", 20, 150}, {"slightly", 99, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 0.375 has an exact float value, so a difference can come only from rounding in the weights
    // and sums. Going from 3 rows to 7 enlarges the vertical axis too.
    const auto constant = columnPlane(c.width, 3, [](int) { return 0.375; });
    for (float value : resampledPlane(constant, c.width, 3, c.outWidth, 7))
      EXPECT_NEAR(value, 0.375, 1e-6);

    // The ramp runs through the pixel centres, so it is met again at the
    // target's pixel centres, away from the edges where taps are missing.
    const auto ramp = columnPlane(c.width, 3, [&](int x) { return (x + 0.5) / c.width; });
    const auto enlarged = resampledPlane(ramp, c.width, 3, c.outWidth, 3);
    // Three source pixels expressed in target pixels, plus one for the rounded-down division: from
    // 20 to 150 that is 450 / 20 = 22, plus 1, so 23 are skipped at each end.
    const int margin = 3 * c.outWidth / c.width + 1;
    for (int x = margin; x < c.outWidth - margin; ++x)
      EXPECT_NEAR(enlarged[size_t(x)], (x + 0.5) / c.outWidth, 0.002) << x;
  }
}

TEST(ResamplerTest, ColumnsResampleAsRowsDo) {
  // The vertical pass takes its taps in the same order with the same weights
  // as the horizontal one, so resampling a plane's columns equals resampling
  // the rows of its transpose bit for bit, at every ratio and across bands.
  struct Case {
    const char* name;
    int height;
    int outHeight;
  } cases[] = {{"reduced by 3", 300, 100},   {"reduced by 40", 4000, 100},
               {"reduced by 600", 6000, 10}, {"reduced to one row", 5000, 1},
               {"enlarged by 7.5", 20, 150}, {"slightly enlarged", 99, 100}};
  constexpr int width = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::vector<float> plane(size_t(width) * size_t(c.height));
    for (float& v : plane)
      v = value(random);
    std::vector<float> transposed(plane.size());
    // Source column x becomes row x of the transpose, so a row there is c.height values long.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < width; ++x)
        transposed[size_t(x) * size_t(c.height) + size_t(y)] = plane[size_t(y * width + x)];
    // Each call scales one axis and keeps the other at 3, so the first exercises the vertical pass
    // and the second the horizontal one on the same numbers.
    const auto columns = resampledPlane(plane, width, c.height, width, c.outHeight);
    const auto rows = resampledPlane(transposed, c.height, width, c.outHeight, width);
    for (int y = 0; y < c.outHeight; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(columns[size_t(y * width + x)], rows[size_t(x) * size_t(c.outHeight) + size_t(y)])
            << x << ", " << y;
  }
}

TEST(ResamplerTest, KeptSizeCopiesExactly) {
  std::mt19937 random(3);
  std::vector<std::uint8_t> pixels(37 * 23 * 4);
  for (size_t p = 0; p < pixels.size(); p += 4) {
    pixels[p + 3] = std::uint8_t(random());
    // The remainder by alpha + 1 limits colour to alpha; the added 1 also avoids a division by
    // zero for a clear pixel, whose colours then become 0.
    for (int c = 0; c < 3; ++c)
      pixels[p + size_t(c)] = std::uint8_t(random() % (pixels[p + 3] + 1u));
  }
  std::vector<std::uint8_t> out(pixels.size());
  resample(ResampleLayout::rgba8, {pixels.data(), 37, 23, 37 * 4}, {out.data(), 37, 23, 37 * 4});
  EXPECT_EQ(out, pixels);
}

// An opaque picture: every channel of the 8-bit RGBA result is the grey
// result of that channel alone, value for value (the same taps, sums and
// rounding), whichever way each axis is scaled.
TEST(ResamplerTest, OpaqueRGBAResamplesChannelByChannelAsGrey) {
  struct Case {
    int width, height, outWidth, outHeight;
  } cases[] = {{37, 23, 17, 11}, {13, 9, 31, 20},   {40, 7, 13, 19},
               {6, 30, 25, 30},  {150, 40, 75, 20}, {301, 50, 100, 17}};
  std::mt19937 random(9);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " to " << c.outWidth << "x" << c.outHeight);
    const size_t pixels = size_t(c.width) * size_t(c.height);
    const size_t outPixels = size_t(c.outWidth) * size_t(c.outHeight);
    std::vector<std::uint8_t> rgba(pixels * 4);
    for (size_t p = 0; p < pixels; ++p) {
      for (size_t k = 0; k < 3; ++k)
        rgba[4 * p + k] = std::uint8_t(random());
      // With alpha at 255 the limit of colour to alpha is the same 0 to 255 range a grey value
      // has, which is what makes the two results comparable.
      rgba[4 * p + 3] = 255;
    }
    std::vector<std::uint8_t> out(outPixels * 4);
    resample(ResampleLayout::rgba8, {rgba.data(), c.width, c.height, size_t(c.width) * 4},
             {out.data(), c.outWidth, c.outHeight, size_t(c.outWidth) * 4});
    // Alpha is checked first: if it came out below 255 it could cut colours, and the grey
    // comparison would then fail for that reason.
    for (size_t p = 0; p < outPixels; ++p)
      ASSERT_EQ(out[4 * p + 3], 255) << p;
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      std::vector<std::uint8_t> grey(pixels);
      for (size_t p = 0; p < pixels; ++p)
        grey[p] = rgba[4 * p + k];
      std::vector<std::uint8_t> greyOut(outPixels);
      resample(ResampleLayout::grey8, {grey.data(), c.width, c.height, size_t(c.width)},
               {greyOut.data(), c.outWidth, c.outHeight, size_t(c.outWidth)});
      for (size_t p = 0; p < outPixels; ++p)
        ASSERT_EQ(out[4 * p + k], greyOut[p]) << p;
    }
  }
}

TEST(ResamplerTest, EveryLayoutKeepsAConstantPremultipliedColour) {
  // Half-transparent orange, premultiplied, in each layout; reduced and
  // enlarged it stays the same everywhere, edges included (floats to within
  // the rounding of their weights).
  struct Case {
    const char* name;
    ResampleLayout layout;
    int channels;
    int bytes;
  } cases[] = {{"8-bit", ResampleLayout::rgba8, 4, 1},
               {"16-bit", ResampleLayout::rgba16, 4, 2},
               {"half float", ResampleLayout::rgbaHalf, 4, 2},
               {"8-bit grey", ResampleLayout::grey8, 1, 1},
               {"float grey", ResampleLayout::greyFloat, 1, 4}};
  // Red equals alpha, the highest value a premultiplied colour may have. In 8 bits the pixel is
  // 128, 64, 0, 128, as 127.5 rounds away from zero.
  const double colour[4] = {0.5, 0.25, 0.0, 0.5};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer holds plain bytes, so wider values are copied in by memcpy instead of being
    // written through a cast pointer, which would break the aliasing rules.
    const auto encode = [&](double value, std::uint8_t* at) {
      switch (c.layout) {
      case ResampleLayout::rgba8:
      case ResampleLayout::grey8:
        *at = std::uint8_t(std::lround(value * 255));
        break;
      case ResampleLayout::rgba16: {
        const auto v = std::uint16_t(std::lround(value * 65535));
        std::memcpy(at, &v, 2);
        break;
      }
      case ResampleLayout::rgbaHalf: {
        const std::uint16_t v = floatToHalf(float(value));
        std::memcpy(at, &v, 2);
        break;
      }
      case ResampleLayout::greyFloat: {
        const float v = float(value);
        std::memcpy(at, &v, 4);
        break;
      }
      }
    };
    const size_t pixelBytes = size_t(c.channels * c.bytes);
    std::vector<std::uint8_t> pixel(pixelBytes);
    // One-channel layouts take the first entry, 0.5.
    for (int ch = 0; ch < c.channels; ++ch)
      encode(colour[c.channels == 4 ? ch : 0], pixel.data() + size_t(ch * c.bytes));
    // The first size shrinks both axes and the second enlarges both.
    for (const auto& [width, height, outWidth, outHeight] :
         {std::array{90, 70, 30, 9}, std::array{10, 7, 75, 40}}) {
      // Source rows padded beyond the pixels, as bitmaps often are.
      const size_t rowBytes = size_t(width) * pixelBytes + 8;
      // The padding keeps 0xAB, so a read beyond the row's pixels would disturb the constant
      // colour.
      std::vector<std::uint8_t> source(rowBytes * size_t(height), 0xAB);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          std::copy(pixel.begin(), pixel.end(),
                    source.begin() + std::ptrdiff_t(size_t(y) * rowBytes + size_t(x) * pixelBytes));
      std::vector<std::uint8_t> target(size_t(outWidth * outHeight) * pixelBytes);
      resample(c.layout, {source.data(), width, height, rowBytes},
               {target.data(), outWidth, outHeight, size_t(outWidth) * pixelBytes});
      for (size_t p = 0; p < target.size(); p += pixelBytes) {
        if (c.layout == ResampleLayout::greyFloat) {
          float value;
          std::memcpy(&value, &target[p], 4);
          ASSERT_NEAR(value, colour[0], 1e-6) << "pixel " << p / pixelBytes;
        } else {
          // Integer and half-float pixels must match byte for byte, because the small error in the
          // weights is expected to vanish when the result is rounded to the stored form.
          ASSERT_TRUE(std::equal(pixel.begin(), pixel.end(), target.begin() + std::ptrdiff_t(p)))
              << "pixel " << p / pixelBytes;
        }
      }
    }
  }
}

TEST(ResamplerTest, PremultipliedEdgesGetNoDarkOrBrightFringe) {
  // Opaque red stripes between transparent ones: every result has red equal
  // to its alpha and no green or blue, whatever the ringing of the kernel.
  std::vector<std::uint8_t> pixels(64 * 8 * 4, 0);
  // Column x is opaque when x / 3 is even: 0 to 2 opaque, 3 to 5 clear, and so on. Such hard edges
  // make the kernel's negative lobes overshoot and undershoot.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x / 3) % 2 == 0) {
        pixels[size_t(y * 64 + x) * 4] = 255;
        pixels[size_t(y * 64 + x) * 4 + 3] = 255;
      }
  for (int outWidth : {21, 200}) {
    SCOPED_TRACE(outWidth);
    std::vector<std::uint8_t> out(size_t(outWidth) * 8 * 4);
    resample(ResampleLayout::rgba8, {pixels.data(), 64, 8, 64 * 4},
             {out.data(), outWidth, 8, size_t(outWidth) * 4});
    for (size_t p = 0; p < out.size(); p += 4) {
      // Red and alpha start equal everywhere, so they should get the same sums, and one level is
      // left for rounding. Green and blue are sums of zeros.
      EXPECT_NEAR(out[p], out[p + 3], 1) << p / 4;
      EXPECT_EQ(out[p + 1], 0);
      EXPECT_EQ(out[p + 2], 0);
    }
  }
}

TEST(ResamplerTest, EveryRGBALayoutKeepsColourWithinZeroAndAlpha) {
  // Opaque white stripes between transparent black ones, plus one pixel per
  // row that is not a number in the half layout: the kernel's lobes ring at
  // every edge, yet each stored value is finite, alpha within [0, max] and
  // each colour within [0, alpha].
  struct Case {
    const char* name;
    ResampleLayout layout;
    int outWidth;
  };
  const Case cases[] = {
      {"8-bit reduced", ResampleLayout::rgba8, 21},
      {"8-bit enlarged", ResampleLayout::rgba8, 200},
      {"16-bit reduced", ResampleLayout::rgba16, 21},
      {"16-bit enlarged", ResampleLayout::rgba16, 200},
      {"half reduced", ResampleLayout::rgbaHalf, 21},
      {"half enlarged", ResampleLayout::rgbaHalf, 200},
  };
  constexpr int width = 64;
  constexpr int height = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool half = c.layout == ResampleLayout::rgbaHalf;
    const int bytes = c.layout == ResampleLayout::rgba8 ? 1 : 2;
    // The stored value that stands for full: 255, 65535, or 1 for half floats.
    const double maximum = bytes == 1 ? 255 : half ? 1 : 65535;
    const auto encode = [&](double value, std::uint8_t* at) {
      if (bytes == 1) {
        *at = std::uint8_t(std::lround(value * maximum));
        return;
      }
      const std::uint16_t v =
          half ? floatToHalf(float(value)) : std::uint16_t(std::lround(value * maximum));
      std::memcpy(at, &v, 2);
    };
    const auto decode = [&](const std::uint8_t* at) -> double {
      if (bytes == 1)
        return *at;
      std::uint16_t v;
      std::memcpy(&v, at, 2);
      return half ? double(halfToFloat(v)) : double(v);
    };
    const size_t pixelBytes = size_t(4 * bytes);
    std::vector<std::uint8_t> source(size_t(width * height) * pixelBytes);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double value = (x / 3) % 2 == 0 ? 1.0 : 0.0;
        // Column 40 lies in a clear stripe, since 40 / 3 = 13 is odd; in the half layouts all four
        // of its channels are NaN. A plain weighted sum that takes one in becomes NaN, so
        // neighbouring results are at stake as well.
        for (int ch = 0; ch < 4; ++ch)
          encode(half && x == 40 ? std::nan("") : value,
                 source.data() + size_t(y * width + x) * pixelBytes + size_t(ch * bytes));
      }
    std::vector<std::uint8_t> out(size_t(c.outWidth * height) * pixelBytes);
    resample(c.layout, {source.data(), width, height, size_t(width) * pixelBytes},
             {out.data(), c.outWidth, height, size_t(c.outWidth) * pixelBytes});
    for (size_t p = 0; p < out.size(); p += pixelBytes) {
      const double alpha = decode(&out[p + 3 * size_t(bytes)]);
      // Comparisons with NaN are false, so these two bounds also reject NaN, and the upper one
      // rejects infinity.
      ASSERT_TRUE(alpha >= 0 && alpha <= maximum) << "pixel " << p / pixelBytes << ": " << alpha;
      for (int ch = 0; ch < 3; ++ch) {
        const double colour = decode(&out[p + size_t(ch * bytes)]);
        ASSERT_TRUE(colour >= 0 && colour <= alpha)
            << "pixel " << p / pixelBytes << " channel " << ch << ": " << colour << " > " << alpha;
      }
    }
  }
}

namespace {

/// The resampling rule in double precision, for 8-bit layouts: Lanczos-3
/// widened along a reduced axis, taps past an edge left out and the rest
/// renormalised, rows summed first, then columns; the result rounded half
/// up, alpha clamped to 0 … 255 and each colour to 0 … alpha.
struct ExactAxis {
  // For target pixel o, weights[o][k] belongs to source pixel first[o] + k. The lists can differ
  // in length, since taps beyond the edges are missing.
  std::vector<int> first;
  std::vector<std::vector<double>> weights;
};

ExactAxis exactAxis(int in, int out) {
  ExactAxis axis;
  for (int o = 0; o < out; ++o) {
    // A kept axis copies: one tap of weight 1 on the pixel itself.
    if (in == out) {
      axis.first.push_back(o);
      axis.weights.push_back({1.0});
      continue;
    }
    const double scale = double(out) / in;
    const double widen = scale < 1 ? 1 / scale : 1;
    const double support = lanczosLobes * widen;
    // Pixel centres sit at half positions, hence the two shifts by 0.5. From 300 to 100, target
    // pixel 0 has its centre at 0.5 * 3 - 0.5 = 1, the middle of source pixels 0 to 2.
    const double centre = (o + 0.5) / scale - 0.5;
    // Only pixels strictly inside the support count, as the kernel is zero at its ends. From 300
    // to 100 the support is 9, so the range around centre 1 is -7 to 9, cut to 0 to 9.
    const int low = std::max(0, int(std::floor(centre - support)) + 1);
    const int high = std::min(in - 1, int(std::ceil(centre + support)) - 1);
    std::vector<double> weights;
    double sum = 0;
    for (int x = low; x <= high; ++x) {
      weights.push_back(lanczos3((x - centre) / widen));
      sum += weights.back();
    }
    // Dividing by the sum makes the weights add up to 1 even where taps were cut, so a constant
    // picture stays constant at its edges.
    for (double& w : weights)
      w /= sum;
    axis.first.push_back(low);
    axis.weights.push_back(weights);
  }
  return axis;
}

std::vector<std::uint8_t> exactResample(const std::vector<std::uint8_t>& pixels, int channels,
                                        int width, int height, int outWidth, int outHeight) {
  const ExactAxis rows = exactAxis(height, outHeight);
  const ExactAxis columns = exactAxis(width, outWidth);
  std::vector<std::uint8_t> out(size_t(outWidth * outHeight * channels));
  std::vector<double> line(size_t(width * channels));
  for (int y = 0; y < outHeight; ++y) {
    std::fill(line.begin(), line.end(), 0.0);
    // The rows are summed into one unrounded line, which may go below 0 or above 255; clamping
    // waits until both axes are done, otherwise overshoot would be lost between the passes.
    for (size_t k = 0; k < rows.weights[size_t(y)].size(); ++k)
      for (size_t i = 0; i < line.size(); ++i)
        line[i] += rows.weights[size_t(y)][k] *
                   pixels[size_t(rows.first[size_t(y)] + int(k)) * line.size() + i];
    for (int x = 0; x < outWidth; ++x) {
      double value[4] = {};
      for (size_t k = 0; k < columns.weights[size_t(x)].size(); ++k)
        for (int c = 0; c < channels; ++c)
          value[c] += columns.weights[size_t(x)][k] *
                      line[size_t((columns.first[size_t(x)] + int(k)) * channels + c)];
      std::uint8_t* pixel = &out[size_t((y * outWidth + x) * channels)];
      // Alpha is rounded before it limits the colours, so no rounded colour can exceed it. The
      // last channel passes through the same loop with the same result: 127.6 gives alpha 128,
      // then 127.6 is under that limit and rounds to 128. Grey has its only channel in this role.
      const double alpha = std::floor(std::clamp(value[channels - 1], 0.0, 255.0) + 0.5);
      for (int c = 0; c < channels; ++c)
        pixel[c] = std::uint8_t(std::floor(std::clamp(value[c], 0.0, alpha) + 0.5));
    }
  }
  return out;
}

} // namespace

// 8-bit reductions run in integer arithmetic: every channel of every pixel
// stays within one level of the exact rule, colour within alpha, for
// pictures of noise, hard transparent edges and a constant, at the ratios
// and sizes that matter (by 2 on odd and even sizes, by 3, by 4 and more,
// one axis kept or enlarged, a single column, a strong reduction).
TEST(ResamplerTest, EightBitReductionsStayWithinOneLevelOfTheExactRule) {
  struct Case {
    int width, height, outWidth, outHeight;
  } cases[] = {{301, 203, 150, 101}, {256, 130, 128, 65}, {97, 61, 32, 20},  {400, 90, 100, 22},
               {37, 23, 17, 11},     {5, 40, 5, 20},      {3, 30, 7, 10},    {1, 9, 1, 4},
               {130, 7, 65, 2},      {1000, 31, 500, 15}, {600, 200, 15, 5}, {70, 70, 69, 69}};
  struct Picture {
    const char* name;
    int channels;
    // The value of channel c (alpha last) at pixel (x, y), given a random
    // number; colours are premultiplied, at most alpha.
    std::uint8_t (*value)(int x, int y, int c, std::uint32_t random, int alpha);
  } pictures[] = {
      {"translucent noise", 4,
       [](int, int, int c, std::uint32_t r, int alpha) {
         return std::uint8_t(c == 3 ? r % 256 : r % std::uint32_t(alpha + 1));
       }},
      {"opaque noise", 4,
       [](int, int, int c, std::uint32_t r, int) { return std::uint8_t(c == 3 ? 255 : r % 256); }},
      {"opaque stripes between transparent ones", 4,
       [](int x, int y, int c, std::uint32_t, int) {
         // Blocks of 3 by 2 pixels alternate between opaque and clear, and the low green of 40
         // makes the channels ring by different amounts.
         return std::uint8_t(((x / 3 + y / 2) % 2 == 0) ? (c == 1 ? 40 : 255) : 0);
       }},
      {"constant", 4,
       [](int, int, int c, std::uint32_t, int) { return std::uint8_t(c == 3 ? 200 : 77 + c); }},
      {"grey noise", 1, [](int, int, int, std::uint32_t r, int) { return std::uint8_t(r % 256); }},
      {"grey steps", 1,
       [](int x, int y, int, std::uint32_t, int) {
         return std::uint8_t((x + y) % 5 < 2 ? 255 : 0);
       }},
  };
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(picture.name);
    const int channels = picture.channels;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << c.width << "x" << c.height << " to " << c.outWidth << "x" << c.outHeight);
      std::mt19937 random(11);
      std::vector<std::uint8_t> pixels(size_t(c.width * c.height * channels));
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          std::uint8_t* pixel = &pixels[size_t((y * c.width + x) * channels)];
          // Alpha comes first because the colours need it as their limit. For grey the channel
          // index is 0, so this call yields the grey value and the loop below does nothing.
          const int alpha = picture.value(x, y, channels - 1, random(), 255);
          pixel[channels - 1] = std::uint8_t(alpha);
          for (int ch = 0; ch + 1 < channels; ++ch)
            pixel[ch] = picture.value(x, y, ch, random(), alpha);
        }
      std::vector<std::uint8_t> out(size_t(c.outWidth * c.outHeight * channels));
      resample(channels == 4 ? ResampleLayout::rgba8 : ResampleLayout::grey8,
               {pixels.data(), c.width, c.height, size_t(c.width * channels)},
               {out.data(), c.outWidth, c.outHeight, size_t(c.outWidth * channels)});
      const auto exact =
          exactResample(pixels, channels, c.width, c.height, c.outWidth, c.outHeight);
      for (size_t p = 0; p < out.size(); p += size_t(channels)) {
        // One level is the room given to the integer arithmetic: where the exact sum lies near a
        // half, a tiny error tips the rounding to the next byte.
        for (int ch = 0; ch < channels; ++ch)
          ASSERT_LE(std::abs(int(out[p + size_t(ch)]) - int(exact[p + size_t(ch)])), 1)
              << "pixel " << p / size_t(channels) << " channel " << ch;
        // Runs for RGBA only, as one channel leaves no colour to compare, so index p + 3 stays in
        // the pixel.
        for (int ch = 0; ch + 1 < channels; ++ch)
          ASSERT_LE(out[p + size_t(ch)], out[p + 3]) << "pixel " << p / 4;
      }
    }
  }
}

TEST(ResamplerTest, RefusesRowsShorterThanTheWidthAndIgnoresEmptyTargets) {
  std::vector<std::uint8_t> pixels(16 * 4);
  std::vector<std::uint8_t> out(16 * 4);
  try {
    // Four RGBA pixels need 16 bytes a row and the source claims 12. FAIL is reached only if no
    // exception was thrown.
    resample(ResampleLayout::rgba8, {pixels.data(), 4, 4, 12}, {out.data(), 4, 4, 16});
    FAIL() << "short rows accepted";
  } catch (const KernelError& error) {
    EXPECT_EQ(error.errorCase(), KernelError::Case::invalidInput);
  }
  // An empty target and an empty source with a null pointer must both return quietly; an exception
  // here would fail the test.
  resample(ResampleLayout::rgba8, {pixels.data(), 4, 4, 16}, {out.data(), 0, 4, 0});
  resample(ResampleLayout::rgba8, {nullptr, 0, 0, 0}, {out.data(), 4, 4, 16});
}

TEST(ResamplerTest, ABandOfRowsIsWhatTheWholeResampleWritesThere) {
  std::mt19937 random(7);
  const struct {
    const char* name;
    ResampleLayout layout;
    int channels;
    Extent from, to;
  } cases[] = {
      {"reducing rgba", ResampleLayout::rgba8, 4, {301, 207}, {117, 83}},
      {"reducing grey", ResampleLayout::grey8, 1, {260, 190}, {97, 61}},
      {"enlarging rgba", ResampleLayout::rgba8, 4, {41, 37}, {90, 101}},
      {"rows kept", ResampleLayout::rgba8, 4, {64, 50}, {31, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> source(std::size_t(c.from.width) * c.from.height * c.channels);
    for (std::size_t i = 0; i < source.size(); ++i)
      source[i] = std::uint8_t(random() % 256);
    // Random colours are cut down to alpha to make valid premultiplied pixels; grey needs no such
    // step.
    if (c.channels == 4)
      for (std::size_t i = 0; i < source.size(); i += 4)
        for (int k = 0; k < 3; ++k)
          source[i + k] = std::min(source[i + k], source[i + 3]);
    const std::size_t rowBytes = std::size_t(c.to.width) * c.channels;
    std::vector<std::uint8_t> whole(rowBytes * c.to.height);
    const ResampleSource in{source.data(), c.from.width, c.from.height,
                            std::size_t(c.from.width) * c.channels};
    resample(c.layout, in, {whole.data(), c.to.width, c.to.height, rowBytes});
    // A band at the top, one in the middle and one that runs 9 rows past the end: for height 83
    // they are 0 to 5, 27 to 41 and 79 to 92, with the end excluded. The surplus rows must not
    // disturb the real ones.
    for (const auto& [first, end] : {std::pair{0, 5}, std::pair{c.to.height / 3, c.to.height / 2},
                                     std::pair{c.to.height - 4, c.to.height + 9}}) {
      std::vector<std::uint8_t> band(whole.size(), 77);
      // The target describes the whole picture and not the band, so row y lands at y * rowBytes as
      // in the full run.
      resampleRows(c.layout, in, {band.data(), c.to.width, c.to.height, rowBytes}, first, end);
      for (int y = 0; y < c.to.height; ++y) {
        const bool written = y >= first && y < end;
        const std::uint8_t* row = band.data() + std::size_t(y) * rowBytes;
        if (written)
          ASSERT_EQ(std::memcmp(row, whole.data() + std::size_t(y) * rowBytes, rowBytes), 0)
              << "row " << y;
        else
          ASSERT_TRUE(std::all_of(row, row + rowBytes, [](std::uint8_t v) { return v == 77; }))
              << "row " << y << " is left alone";
      }
    }
  }
}
