/*
 * Encodes generated pictures through ImageExporter::encodeJPEG and reads the files back with
 * libjpeg, to check quality, chroma sampling, matte, resolution and CMYK output. The result holds
 * the file's bytes and a preview, and both are compared with the source. As JPEG is lossy, pixels
 * are compared within a few levels, while header fields and quantisation tables must match
 * exactly. Passing no profile gives a three-component file; passing a CMYK profile gives four
 * components.
 */
#include "io/encoders/JPEGEncoder.h"
#include "io/encoders/ImageExporter.h"

#include "io/CMYKTestProfiles.h"
#include "io/EncodedFiles.h"
#include "model/export/ExportError.h"
#include "platform/CancellationError.h"
#include "support/PixelTestImages.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace velmora;
using namespace velmora::test;

namespace {

// Two gradients made for 32 × 24: x = 31 and y = 23 reach exactly 255. Larger sizes would wrap,
// since 32 × 255 / 31 = 263 does not fit in 8 bits.
QImage opaqueImage(int width, int height) {
  return eightBitImage(width, height, [](int x, int y) {
    return Pixel8{std::uint8_t(x * 255 / 31), std::uint8_t(y * 255 / 23), 90, 255};
  });
}

JPEGOptions withQuality(double quality) {
  JPEGOptions options;
  options.quality = quality;
  return options;
}

// Largest error over all colour channels. The decoded file has three bytes a pixel and the source
// four; alpha is ignored, so the source has to be opaque. The vector must hold width × height × 3
// bytes.
int largestDifference(const std::vector<std::uint8_t>& rgb, const QImage& rgba) {
  int largest = 0;
  for (int y = 0; y < rgba.height(); ++y)
    for (int x = 0; x < rgba.width(); ++x)
      for (int c = 0; c < 3; ++c)
        largest = std::max(largest, std::abs(int(rgb[std::size_t((y * rgba.width() + x) * 3 + c)]) -
                                             int(pixel8(rgba, x, y)[std::size_t(c)])));
  return largest;
}

} // namespace

TEST(JPEGEncoderTest, QualityReachesTheFileLimitedToItsRange) {
  struct Case {
    const char* name;
    double quality;
    int libjpegQuality;
  } cases[] = {
      {"0.9", 0.9, 90},     {"0.5", 0.5, 50},         {"above 1", 1.5, 100},
      {"below 0", -0.2, 1}, {"not a number", NAN, 1}, {"0", 0, 1},
  };
  const QImage image = opaqueImage(32, 24);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JPEGEncoder::libjpegQuality(c.quality), c.libjpegQuality);
    const auto jpeg = readJPEGWithLibjpeg(
        ImageExporter::encodeJPEG(image, std::nullopt, 72, withQuality(c.quality)).data);
    ASSERT_TRUE(jpeg);
    // The file has no field for the quality, so its quantisation table is compared with the one
    // libjpeg makes for that number.
    EXPECT_EQ(jpeg->luminanceTable, libjpegLuminanceTable(c.libjpegQuality));
    EXPECT_EQ(jpeg->components, 3);
  }
}

TEST(JPEGEncoderTest, HighQualityKeepsThePixelsAndTheChroma) {
  const QImage image = opaqueImage(32, 24);
  const auto best =
      readJPEGWithLibjpeg(ImageExporter::encodeJPEG(image, std::nullopt, 72, withQuality(1)).data);
  ASSERT_TRUE(best);
  // A factor of 1 keeps colour at full width. At quality 0.5, below, the factor is 2: colour is
  // stored at half the horizontal resolution.
  EXPECT_EQ(best->horizontalSampling, 1);
  EXPECT_LE(largestDifference(best->pixels, image), 3);
  const auto low = readJPEGWithLibjpeg(
      ImageExporter::encodeJPEG(image, std::nullopt, 72, withQuality(0.5)).data);
  ASSERT_TRUE(low);
  EXPECT_EQ(low->horizontalSampling, 2);
}

TEST(JPEGEncoderTest, TransparencyShowsTheMatte) {
  // The edge at x = 8 falls on the border between two 8 × 8 JPEG blocks, so each block is flat and
  // compression hardly disturbs the colours.
  const QImage image = eightBitImage(16, 16, [](int x, int) {
    if (x < 8)
      return Pixel8{0, 0, 0, 0};
    return Pixel8{0, 0, 128, 128}; // half-transparent blue
  });
  JPEGOptions options = withQuality(1);
  // The matte's channels run from 0 to 1, so this is pure red.
  options.red = 1;
  options.green = 0;
  options.blue = 0;
  const auto result = ImageExporter::encodeJPEG(image, std::nullopt, 72, options);
  const auto jpeg = readJPEGWithLibjpeg(result.data);
  ASSERT_TRUE(jpeg);
  const auto at = [&](int x, int y, int c) {
    return int(jpeg->pixels[std::size_t((y * 16 + x) * 3 + c)]);
  };
  EXPECT_NEAR(at(3, 8, 0), 255, 3);
  EXPECT_NEAR(at(3, 8, 2), 0, 3);
  // Red shows through the half-transparent blue: 255 × (255 - 128) / 255 = 127. Blue is
  // premultiplied already and stays 128.
  EXPECT_NEAR(at(12, 8, 0), 127, 3);
  EXPECT_NEAR(at(12, 8, 2), 128, 3);
  // The preview must show the matte as well, fully opaque, so that it matches the file.
  ASSERT_EQ(result.preview.size(), QSize(16, 16));
  EXPECT_NEAR(pixel8(result.preview, 3, 8)[0], 255, 3);
  EXPECT_EQ(pixel8(result.preview, 3, 8)[3], 255);
}

TEST(JPEGEncoderTest, DeepPicturesGiveEightBitFiles) {
  const QImage image = sixteenBitImage(8, 8, [](int x, int) {
    // Red reaches 7 × 8000 = 56000, which still fits in 16 bits. Full alpha makes the
    // premultiplied and straight values the same.
    return Pixel16{std::uint16_t(x * 8000), 30000, 65535, 65535};
  });
  const auto jpeg =
      readJPEGWithLibjpeg(ImageExporter::encodeJPEG(image, std::nullopt, 72, withQuality(1)).data);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->components, 3);
  EXPECT_NEAR(jpeg->pixels[1], 117, 3); // 30000 / 257
}

TEST(JPEGEncoderTest, ResolutionGoesIntoTheJFIFHeaderWhenItCanBeStated) {
  struct Case {
    const char* name;
    double resolution;
    int unit;
    int density;
  } cases[] = {
      {"300 ppi", 300, 1, 300},     {"fraction rounds", 72.4, 1, 72}, {"0", 0, 0, 1},
      {"infinite", INFINITY, 0, 1}, {"not a number", NAN, 0, 1},      {"past 16 bits", 70000, 0, 1},
  };
  const QImage image = opaqueImage(8, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto jpeg = readJPEGWithLibjpeg(
        ImageExporter::encodeJPEG(image, std::nullopt, c.resolution, withQuality(0.8)).data);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->densityUnit, c.unit);
    EXPECT_EQ(jpeg->xDensity, c.density);
    EXPECT_EQ(jpeg->yDensity, c.density);
  }
}

TEST(JPEGEncoderTest, CMYKFilesCarryTheAdobeMarkerAndTheProfile) {
  const auto profile = CMYKProfile::fromICC("Test", velmora::testing::makeCMYKProfile("Test"));
  // Needed before encoding: an empty profile would select the RGB path and make the checks below
  // fail for the wrong reason.
  ASSERT_TRUE(profile);
  // Mid grey on the left and white on the right, sampled below at x = 3 and x = 12.
  const QImage image = eightBitImage(16, 8, [](int x, int) {
    return x < 8 ? Pixel8{128, 128, 128, 255} : Pixel8{255, 255, 255, 255};
  });
  const auto result = ImageExporter::encodeJPEG(image, profile, 300, withQuality(1));
  const auto jpeg = readJPEGWithLibjpeg(result.data);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->components, 4);
  EXPECT_EQ(jpeg->colorSpace, JCS_CMYK);
  EXPECT_TRUE(jpeg->adobeMarker);
  // The embedded profile has to come back byte for byte.
  EXPECT_EQ(jpeg->iccProfile, profile->data());
  // Stored inverted: paper white holds no ink, so every stored value is near 255.
  const std::size_t white = std::size_t(12 * 4);
  for (std::size_t c = 0; c < 4; ++c)
    EXPECT_GE(jpeg->pixels[white + c], 250);
  // The preview decodes the CMYK file back to sRGB: greys stay grey.
  const Pixel8 grey = pixel8(result.preview, 3, 4);
  // The margin is wider than in the RGB tests because the colour goes through the profile twice,
  // to CMYK and back.
  EXPECT_NEAR(grey[0], 128, 8);
  EXPECT_NEAR(grey[1], 128, 8);
  EXPECT_NEAR(grey[2], 128, 8);
  EXPECT_NEAR(pixel8(result.preview, 12, 4)[0], 255, 4);
}

TEST(JPEGEncoderTest, RefusalsAndCancellation) {
  EXPECT_THROW(ImageExporter::encodeJPEG(QImage(), std::nullopt, 72, {}), ExportError);
  std::stop_source stop;
  // The stop is requested before encoding starts, so the result does not depend on how fast the
  // encoder runs.
  stop.request_stop();
  EXPECT_THROW(ImageExporter::encodeJPEG(opaqueImage(4, 4), std::nullopt, 72, {}, stop.get_token()),
               CancellationError);
}
