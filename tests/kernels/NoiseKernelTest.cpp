/*
 * Tests the grain kernel against grainRule, a scalar version in floats that must match bit for
 * bit. grainRule blends two octaves of grainField, which interpolates hashed lattice values, and
 * adds the result to the unpremultiplied colour. The run helper passes a record and planes to
 * NoiseKernel::processRegion; further tests cut the same area into tiles, pass bad records, and
 * hold the in-place RGBA8 entry to the float path. Most records start from grainRecord with a
 * field or two changed.
 */
#include "RegionPlanes.h"

#include "kernels/KernelError.h"
#include "kernels/library/ParameterRecord.h"
#include "kernels/noise/GrainParameters.h"
#include "kernels/noise/NoiseKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// The scalar rules, written out pixel by pixel from the definition.

std::uint32_t mix(std::uint32_t x) {
  // Each step can be undone, as the multipliers are odd, so different inputs never give the same
  // hash.
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

float clamp255(float v) {
  return v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
}

float lattice(std::int32_t ix, std::int32_t iy, std::uint32_t s) {
  // Casting to unsigned makes negative cells wrap in a defined way. Hashing iy with the seed first
  // keeps cells with swapped coordinates from sharing a value.
  const std::uint32_t h =
      mix(std::uint32_t(ix) * 0x9E3779B1u ^ mix(std::uint32_t(iy) * 0x85EBCA77u ^ s));
  // Adds the two 16-bit halves of the hash, each scaled to 0 … 1, and shifts the sum to -1 … 1.
  // Values near 0 are therefore more frequent than the extremes.
  return float(h & 0xFFFF) / 65535.0f + float(h >> 16) / 65535.0f - 1.0f;
}

float grainField(float u, float v, float scale, std::uint32_t s) {
  // floor, not truncation, so cells left of the origin keep the same width and the fraction stays
  // from 0 up to 1. For u = -2.85 and scale 2.5 the quotient is -1.14: cell -2, fraction 0.86.
  const float cx = std::floor(u / scale);
  const float cy = std::floor(v / scale);
  float tx = u / scale - cx;
  float ty = v / scale - cy;
  // Smoothing flattens the slope at cell borders, so neighbouring cells join without a crease;
  // 0.86 becomes about 0.947.
  tx = tx * tx * (3.0f - 2.0f * tx);
  ty = ty * ty * (3.0f - 2.0f * ty);
  const auto ix = std::int32_t(cx);
  const auto iy = std::int32_t(cy);
  const float a = lattice(ix, iy, s);
  const float b = lattice(ix + 1, iy, s);
  const float c = lattice(ix, iy + 1, s);
  const float d = lattice(ix + 1, iy + 1, s);
  // Results are compared bit for bit, so the order of these float operations is part of the rule;
  // an equivalent formula could round differently.
  const float low = a + (b - a) * tx;
  const float high = c + (d - c) * tx;
  return (low + (high - low) * ty) * 1.6f;
}

Colour grainRule(const Colour& c, std::int64_t x, std::int64_t y, const GrainParameters& p) {
  // Returning early also avoids the division by alpha below.
  if (c[3] <= 0.0f)
    return c;
  // The noise is sampled at pixel centres in units, not pixels, so the pattern depends on the
  // position and the origin but not on the region being drawn.
  const float u = p.origin[0] + (float(x) + 0.5f) * p.unitsPerPixel;
  const float v = p.origin[1] + (float(y) + 0.5f) * p.unitsPerPixel;
  const float smooth = grainField(u, v, p.size, p.seed);
  // The fine octave gets a seed of its own, so that the two do not repeat each other's lattice
  // values even at equal cell sizes.
  const float fine = grainField(u, v, p.detailSize, mix(p.seed ^ 0xA511E9B3u));
  const float noise = smooth + (fine - smooth) * p.roughness;
  float rgb[3];
  for (int k = 0; k < 3; ++k)
    rgb[k] = c[std::size_t(k)] / c[3] * 255.0f;
  const float level =
      std::min(1.0f, (0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2]) / 255.0f);
  // Grain is strongest in the midtones: the factor is 0.4 at level 0 or 1 and 0.4 + 2.4 * 0.25 = 1
  // at level 0.5. With strength 24 and noise 1 that adds 24 to mid grey and 9.6 to black.
  const float delta = noise * p.strength * (0.4f + 2.4f * level * (1.0f - level));
  Colour out = c;
  for (std::size_t k = 0; k < 3; ++k)
    out[k] = clamp255(rgb[k] + delta) / 255.0f * c[3];
  return out;
}

constexpr KernelRegion outputRegion{-9, -4, 13, 7}; // odd width, left of and below the origin

template <typename T, typename Record>
OwnedPlane<T> run(const char* kernel, const Record& record, const OwnedPlane<T>& input,
                  KernelRegion region = outputRegion) {
  OwnedPlane<T> output(region);
  NoiseKernel::processRegion(kernel, recordBytes(record), input.in(), output.out());
  return output;
}

GrainParameters grainRecord() {
  // A valid record from which the tests derive others. Over outputRegion u runs from -10.05 to
  // -0.45, so the horizontal cells have negative indices, which checks the rounding down.
  GrainParameters p;
  p.strength = 24;
  p.roughness = 0.35f;
  p.size = 2.5f;
  p.detailSize = 0.75f;
  p.origin[0] = -3.25f;
  p.origin[1] = 17.5f;
  p.unitsPerPixel = 0.8f;
  p.seed = 42;
  return p;
}

} // namespace

// The Add Noise filter and layer have a kernel of their own: the table holds
// the grain alone.
TEST(NoiseKernelTest, TableHoldsTheGrainKernel) {
  const NoiseKernel* table = NoiseKernel::pipelines();
  ASSERT_NE(table, nullptr);
  // A second call must return the same table, not build another.
  EXPECT_EQ(table, NoiseKernel::pipelines());
  EXPECT_EQ(table->kernelNamed("add_grain"), NoiseKernel::Kind::grain);
  EXPECT_THROW(table->kernelNamed("add_noise"), KernelError);
  EXPECT_THROW(table->kernelNamed("add_blur"), KernelError);
}

// Grain uses exact float arithmetic: every pixel equals the rule bit for
// bit, on float planes and after the half store.
TEST(NoiseKernelTest, GrainEqualsTheRule) {
  // The input reaches 2 pixels past the output on each side, so the planes differ in origin and
  // row length and an index used for the wrong one would show.
  const KernelRegion inputRegion = outputRegion.grownBy(2);
  const auto floats = planeOf<float>(inputRegion, mixedColour);
  const auto halves = planeOf<std::uint16_t>(inputRegion, mixedColour);
  const auto floatOut = run("add_grain", grainRecord(), floats);
  const auto halfOut = run("add_grain", grainRecord(), halves);
  for (std::int64_t y = outputRegion.minY; y < outputRegion.maxY(); ++y)
    for (std::int64_t x = outputRegion.minX; x < outputRegion.maxX(); ++x) {
      Colour in, inHalf;
      for (int k = 0; k < 4; ++k) {
        // The rule starts from the values as stored. For halves that is after their rounding, and
        // the expected result is then rounded once more, as the kernel's store does.
        in[std::size_t(k)] = floats.at(x, y)[k];
        inHalf[std::size_t(k)] = halfToFloat(halves.at(x, y)[k]);
      }
      const Colour expected = grainRule(in, x, y, grainRecord());
      const Colour expectedHalf = grainRule(inHalf, x, y, grainRecord());
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(floatOut.at(x, y)[k], expected[std::size_t(k)]) << x << "," << y << " " << k;
        ASSERT_EQ(halfOut.at(x, y)[k], floatToHalf(expectedHalf[std::size_t(k)]))
            << x << "," << y << " " << k;
      }
    }
}

// Transparent pixels keep their stored bytes, colour included; alpha never
// changes.
TEST(NoiseKernelTest, TransparentPixelsAndAlphaAreKept) {
  const KernelRegion region{0, 0, 5, 3};
  // Column 2 has alpha 0 but a colour that is not 0, so replacing it with plain zeros would be
  // noticed.
  const auto input = planeOf<std::uint16_t>(region, [](std::int64_t x, std::int64_t) {
    return x == 2 ? Colour{0.3f, 0.1f, 0.7f, 0.0f} : Colour{0.3f, 0.1f, 0.2f, 0.4f};
  });
  OwnedPlane<std::uint16_t> output(region);
  NoiseKernel::processRegion("add_grain", recordBytes(grainRecord()), input.in(), output.out());
  for (std::int64_t y = 0; y < 3; ++y)
    for (std::int64_t x = 0; x < 5; ++x) {
      EXPECT_EQ(output.at(x, y)[3], input.at(x, y)[3]);
      if (x != 2)
        continue;
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(output.at(x, y)[k], input.at(x, y)[k]);
    }
}

// The same working-space area cut into other regions, each read from an
// input region of its own, gets the same pixels; moving the origin by one
// pixel's units moves the pattern by one pixel.
TEST(NoiseKernelTest, GrainFollowsWorkingSpaceNotTiles) {
  const KernelRegion whole{-16, -5, 33, 20};
  // A single colour everywhere, so a difference between two pixels can only come from the pattern.
  const auto input = planeOf<std::uint16_t>(whole.grownBy(4), [](std::int64_t, std::int64_t) {
    return Colour{0.4f, 0.3f, 0.2f, 0.8f};
  });
  auto render = [&](KernelRegion region, const GrainParameters& grain) {
    // Each tile reads from a copy with its own origin and row length; 8 bytes are one pixel of
    // four halves.
    OwnedPlane<std::uint16_t> tileInput(region.grownBy(1));
    for (std::int64_t y = tileInput.region.minY; y < tileInput.region.maxY(); ++y)
      for (std::int64_t x = tileInput.region.minX; x < tileInput.region.maxX(); ++x)
        std::memcpy(tileInput.at(x, y), input.at(x, y), 8);
    OwnedPlane<std::uint16_t> output(region);
    NoiseKernel::processRegion("add_grain", recordBytes(grain), tileInput.in(), output.out());
    return output;
  };
  const auto reference = render(whole, grainRecord());
  for (int split : {1, 7, 16}) {
    SCOPED_TRACE(split);
    // Two tiles side by side over the first 9 rows and one across the rest. A split of 7 gives
    // widths 7 and 26 above 11 full rows.
    const KernelRegion tiles[] = {
        {whole.minX, whole.minY, split, 9},
        {whole.minX + split, whole.minY, whole.width - split, 9},
        {whole.minX, whole.minY + 9, whole.width, whole.height - 9},
    };
    for (const KernelRegion& tile : tiles) {
      const auto part = render(tile, grainRecord());
      for (std::int64_t y = tile.minY; y < tile.maxY(); ++y)
        for (std::int64_t x = tile.minX; x < tile.maxX(); ++x)
          ASSERT_EQ(std::memcmp(part.at(x, y), reference.at(x, y), 8), 0) << x << "," << y;
    }
  }
  GrainParameters shifted = grainRecord();
  // With whole units the shifted positions are exact in float, -3.25 + 1 + (x + 0.5) being the
  // same number as -3.25 + (x + 1.5). A step of 0.8 could round differently and break the bytewise
  // match.
  shifted.unitsPerPixel = 1;
  GrainParameters next = shifted;
  next.origin[0] += 1;
  const auto a = render(whole, shifted);
  const auto b = render(whole, next);
  for (std::int64_t y = whole.minY; y < whole.maxY(); ++y)
    for (std::int64_t x = whole.minX; x + 1 < whole.maxX(); ++x)
      ASSERT_EQ(std::memcmp(b.at(x, y), a.at(x + 1, y), 8), 0);
}

TEST(NoiseKernelTest, GrainOctavesFollowRoughness) {
  const KernelRegion region{0, 0, 20, 6};
  const auto input = planeOf<float>(region, [](std::int64_t, std::int64_t) {
    return Colour{0.5f, 0.5f, 0.5f, 1.0f};
  });
  GrainParameters smooth = grainRecord();
  // At roughness 0 the fine octave is multiplied by 0, so its cell size must not alter a single
  // bit.
  smooth.roughness = 0;
  GrainParameters otherDetail = smooth;
  otherDetail.detailSize = 9;
  EXPECT_EQ(run("add_grain", smooth, input, region).values,
            run("add_grain", otherDetail, input, region).values);
  GrainParameters fine = grainRecord();
  fine.roughness = 1;
  GrainParameters otherSize = fine;
  otherSize.size = 40;
  // smooth + (fine − smooth) × 1 is fine up to the rounding of the difference.
  const auto fineOut = run("add_grain", fine, input, region).values;
  const auto otherSizeOut = run("add_grain", otherSize, input, region).values;
  for (std::size_t i = 0; i < fineOut.size(); ++i)
    EXPECT_NEAR(fineOut[i], otherSizeOut[i], 1e-6f);
  EXPECT_NE(run("add_grain", smooth, input, region).values,
            run("add_grain", fine, input, region).values);
}

// Records and planes are checked before any pixel is written.
TEST(NoiseKernelTest, BadCallsAreRefusedBeforeAnyPixel) {
  const KernelRegion region{0, 0, 4, 4};
  const auto input = planeOf<std::uint16_t>(region, mixedColour);
  GrainParameters zeroSize = grainRecord();
  zeroSize.size = 0;
  GrainParameters negativeDetail = grainRecord();
  negativeDetail.detailSize = -1;
  GrainParameters farOrigin = grainRecord();
  farOrigin.origin[0] = INFINITY;
  const auto grain = grainRecord();
  // Both iterators point into the same grain record, so they form one range; the last 4 bytes are
  // cut off.
  const std::vector<std::byte> shortGrain(recordBytes(grain).begin(), recordBytes(grain).end() - 4);
  struct Case {
    const char* name;
    const char* kernel;
    // The span owns nothing, so the records it views are locals that outlive the table.
    std::span<const std::byte> record;
    KernelRegion outputRegion;
  };
  const Case cases[] = {
      {"unknown kernel", "add_blur", recordBytes(grain), region},
      {"the noise kernel, now the filter's own", "add_noise", recordBytes(grain), region},
      {"short grain record", "add_grain", shortGrain, region},
      {"cell size 0", "add_grain", recordBytes(zeroSize), region},
      {"negative detail size", "add_grain", recordBytes(negativeDetail), region},
      {"infinite origin", "add_grain", recordBytes(farOrigin), region},
      {"output outside the input", "add_grain", recordBytes(grain), {1, 0, 4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The output starts with a marker value, which must still be everywhere after the refusal.
    OwnedPlane<std::uint16_t> output(c.outputRegion, 0x1234);
    try {
      NoiseKernel::processRegion(c.kernel, c.record, input.in(), output.out());
      // Reached only if the call does not throw.
      ADD_FAILURE() << "accepted";
    } catch (const KernelError& error) {
      EXPECT_EQ(error.errorCase(), KernelError::Case::invalidInput);
    }
    for (std::uint16_t v : output.values)
      ASSERT_EQ(v, 0x1234);
  }
  OwnedPlane<std::uint16_t> output(region);
  auto narrow = output.out();
  // A row needs 4 pixels * 4 channels * 2 bytes = 32 bytes; 30 is one half short.
  narrow.rowBytes = 4 * 4 * 2 - 2;
  EXPECT_THROW(NoiseKernel::processRegion("add_grain", recordBytes(grain), input.in(), narrow),
               KernelError);
}

// Grain run on RGBA8 rows gives, byte for byte, what loading them as floats
// byte × (1 / 255), the float kernel and the rounded store give: at full size,
// enlarged and reduced previews (cells of a fraction of a pixel up to many
// pixels, and reductions where a row spans more cells than the table takes),
// origins on both sides of 0, rows longer than a piece, translucent and clear
// pixels.
TEST(NoiseKernelTest, GrainOnBytesEqualsGrainThroughFloats) {
  struct Case {
    const char* name;
    float unitsPerPixel, size, detailSize, originX;
    KernelRegion region;
  };
  // Cell size in pixels is size / unitsPerPixel: 6 in the enlarged preview, 1 in the reduced one,
  // and 1/80 in the far reduced one, where each pixel steps over 80 cells.
  const Case cases[] = {
      {"full size", 1, 5.375f, 1.88f, 0, {0, -40, 611, 40}},
      {"enlarged preview", 0.25f, 1.5f, 0.5f, -3.25f, {-300, 7, 530, 9}},
      {"reduced preview", 1.5f, 1.5f, 1.0f, 11.5f, {17, -3, 300, 6}},
      {"far reduced: more cells than pixels twice", 40, 0.5f, 0.5f, 2, {-5, -2, 270, 3}},
      {"one pixel", 1, 2, 0.7f, 0, {3, 4, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrainParameters p = grainRecord();
    p.unitsPerPixel = c.unitsPerPixel;
    p.size = c.size;
    p.detailSize = c.detailSize;
    p.origin[0] = c.originX;
    const std::size_t w = std::size_t(c.region.width), h = std::size_t(c.region.height);
    std::vector<std::uint8_t> bytes(w * h * 4);
    for (std::size_t i = 0; i < w * h; ++i) {
      // Mixes clear, partly transparent and opaque pixels. Taking the colours modulo alpha + 1
      // keeps them at or below alpha, and at 0 where alpha is 0.
      const std::uint8_t alpha = i % 7 == 0 ? 0 : (i % 5 == 0 ? std::uint8_t(40 + i % 200) : 255);
      for (std::size_t k = 0; k < 3; ++k)
        bytes[4 * i + k] = std::uint8_t((i * (31 + 17 * k) + k * 90) % (std::size_t(alpha) + 1));
      bytes[4 * i + 3] = alpha;
    }
    // The floats must be loaded before addGrainRGBA8 runs, because it overwrites the bytes in
    // place.
    OwnedPlane<float> plane(c.region);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      plane.values[i] = float(bytes[i]) * (1 / 255.0f);
    NoiseKernel::processRegion("add_grain", recordBytes(p), plane.in(), plane.out());
    NoiseKernel::addGrainRGBA8(recordBytes(p), bytes.data(), w * 4, c.region);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
      const float alpha = std::nearbyint(std::clamp(plane.values[i + 3] * 255, 0.0f, 255.0f));
      for (std::size_t k = 0; k < 4; ++k) {
        const float level = std::nearbyint(std::clamp(plane.values[i + k] * 255, 0.0f, 255.0f));
        // Colours are capped at the rounded alpha so that the stored pixel stays premultiplied;
        // alpha itself is only rounded.
        ASSERT_EQ(bytes[i + k], std::uint8_t(k == 3 ? alpha : std::min(level, alpha)))
            << "pixel " << i / 4 << " channel " << k;
      }
    }
  }
  // A bad record is refused before any byte changes.
  GrainParameters zeroSize = grainRecord();
  zeroSize.size = 0;
  std::vector<std::uint8_t> bytes(16, 77);
  EXPECT_THROW(NoiseKernel::addGrainRGBA8(recordBytes(zeroSize), bytes.data(), 8, {0, 0, 2, 2}),
               KernelError);
  // Two RGBA8 pixels need 8 bytes a row, so a row length of 4 is refused even with a valid record.
  EXPECT_THROW(
      NoiseKernel::addGrainRGBA8(recordBytes(grainRecord()), bytes.data(), 4, {0, 0, 2, 2}),
      KernelError);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(16, 77));
}
