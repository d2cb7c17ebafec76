/*
 * Tests region operations that take raw pixels, a layout and a row length in bytes: conversion
 * between layouts, taking coverage out of alpha, multiplying coverages and inverting. Tiny images
 * built by test helpers supply the pixels, and the row length is asked from each image because its
 * rows may be padded.
 */
#include "kernels/planes/PixelRegions.h"

#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

TEST(PixelRegionsTest, ConversionsWidenExactlyAndNarrowWithinAlpha) {
  const QImage eight = eightBitImage(2, 1, [](int x, int) {
    return x == 0 ? Pixel8{0, 1, 128, 255} : Pixel8{10, 20, 30, 40};
  });
  QImage sixteen(2, 1, QImage::Format_RGBA64_Premultiplied);
  convertPixelRegion(ResampleLayout::rgba8, eight.constBits(), std::size_t(eight.bytesPerLine()),
                     ResampleLayout::rgba16, sixteen.bits(), std::size_t(sixteen.bytesPerLine()), 2,
                     1);
  // Widening multiplies by 257, which maps 255 to 65535 exactly.
  EXPECT_EQ(pixel16(sixteen, 0, 0), (Pixel16{0, 257, 128 * 257, 65535}));
  QImage back(2, 1, QImage::Format_RGBA8888_Premultiplied);
  convertPixelRegion(ResampleLayout::rgba16, sixteen.constBits(),
                     std::size_t(sixteen.bytesPerLine()), ResampleLayout::rgba8, back.bits(),
                     std::size_t(back.bytesPerLine()), 2, 1);
  EXPECT_EQ(pixel8(back, 1, 0), (Pixel8{10, 20, 30, 40}));

  // Half floats out of range: clamped, colour kept at most alpha.
  const QImage half = halfFloatImage(1, 1, [](int, int) {
    return PixelF{1.5f, -0.25f, 0.75f, 0.5f};
  });
  QImage narrowed(1, 1, QImage::Format_RGBA8888_Premultiplied);
  convertPixelRegion(ResampleLayout::rgbaHalf, half.constBits(), std::size_t(half.bytesPerLine()),
                     ResampleLayout::rgba8, narrowed.bits(), std::size_t(narrowed.bytesPerLine()),
                     1, 1);
  // Red 1.5 and blue 0.75 both end at the alpha of 0.5, which is 127.5 in bytes and rounds to 128;
  // the negative green becomes 0.
  EXPECT_EQ(pixel8(narrowed, 0, 0), (Pixel8{128, 0, 128, 128}));
}

TEST(PixelRegionsTest, CoverageFromAlphaAndMultiplied) {
  const QImage sixteen = sixteenBitImage(2, 1, [](int x, int) {
    // 32896 is 128 * 257, so it narrows to exactly 128.
    return Pixel16{0, 0, 0, std::uint16_t(x ? 32896 : 65535)};
  });
  std::uint8_t coverage[2] = {};
  extractCoverage(ResampleLayout::rgba16, sixteen.constBits(), std::size_t(sixteen.bytesPerLine()),
                  coverage, 2, 2, 1);
  EXPECT_EQ(coverage[0], 255);
  EXPECT_EQ(coverage[1], 128);
  const std::uint8_t factor[2] = {128, 255};
  multiplyCoverage(coverage, 2, factor, 2, 2, 1);
  EXPECT_EQ(coverage[0], 128);
  EXPECT_EQ(coverage[1], 128);
}

TEST(PixelRegionsTest, InvertKeepsColourWithinAlpha) {
  QImage image = eightBitImage(1, 1, [](int, int) { return Pixel8{10, 100, 0, 100}; });
  invertPixelRegion(ResampleLayout::rgba8, image.bits(), std::size_t(image.bytesPerLine()), 1, 1);
  // Inverting subtracts from alpha, not from 255: red 100 - 10 = 90, green 100 - 100 = 0.
  EXPECT_EQ(pixel8(image, 0, 0), (Pixel8{90, 0, 100, 100}));
}
