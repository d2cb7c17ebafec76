/*
 * Checks TIFF export by reading the files back with libtiff, and with tiffinfo where it is
 * installed. Some tests call TIFFEncoder directly, for band counts and 16-bit samples; others go
 * through ImageExporter, which also takes the CMYK profile, background and stop token. RGB files
 * must keep straight alpha, and CMYK files must hold the very pixels that the export result
 * reports. Since strips are compressed independently, parallel output is held to byte equality
 * with serial output.
 */
#include "io/encoders/TIFFEncoder.h"
#include "io/encoders/ImageExporter.h"

#include "io/CMYKTestProfiles.h"
#include "io/EncodedFiles.h"
#include "kernels/rows/RowBandPool.h"
#include "platform/CancellationError.h"
#include "support/PixelTestImages.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace velmora;
using namespace velmora::test;

namespace {

// Alpha is 0 in every ninth column and 255 elsewhere, so premultiplied and straight values
// coincide and a round trip can be compared exactly.
QImage gradientImage(int width, int height) {
  return eightBitImage(width, height, [](int x, int y) {
    const auto a = std::uint8_t(x % 9 == 0 ? 0 : 255);
    const auto v = [&](int base) { return std::uint8_t((base + x + 3 * y) % 256 * a / 255); };
    return Pixel8{v(0), v(60), v(120), a};
  });
}

TIFFEncoder::Options tiffBands(int count, RowBandPool* pool = nullptr) {
  TIFFEncoder::Options options;
  options.bandCount = count;
  options.pool = pool;
  return options;
}

} // namespace

TEST(TIFFEncoderTest, EightBitFilesAreLZWWithStraightAlpha) {
  const QImage image = gradientImage(40, 30);
  // White is passed as the background, yet without a CMYK profile it must not show: transparent
  // pixels keep alpha 0 in the file.
  const auto tiff =
      readTIFFWithLibtiff(ImageExporter::encodeTIFF(image, std::nullopt, Qt::white, 300).data);
  ASSERT_TRUE(tiff);
  EXPECT_EQ(tiff->compression, COMPRESSION_LZW);
  EXPECT_EQ(tiff->predictor, PREDICTOR_HORIZONTAL);
  EXPECT_EQ(tiff->photometric, PHOTOMETRIC_RGB);
  EXPECT_EQ(tiff->samplesPerPixel, 4);
  EXPECT_EQ(tiff->bitsPerSample, 8);
  EXPECT_EQ(tiff->extraSample, EXTRASAMPLE_UNASSALPHA);
  EXPECT_EQ(tiff->resolutionUnit, RESUNIT_INCH);
  EXPECT_EQ(tiff->xResolution, 300.0f);
  EXPECT_EQ(tiff->yResolution, 300.0f);
  // Opaque pixels come back exactly; transparent ones as (0, 0, 0, 0).
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(tiff->pixels[std::size_t((y * 40 + x) * 4 + c)],
                  pixel8(image, x, y)[std::size_t(c)]);
}

TEST(TIFFEncoderTest, SixteenBitRoundTripIsExact) {
  const QImage image = sixteenBitImage(33, 21, [](int x, int y) {
    Pixel16 p = noisyPixel16(x, y);
    // Full alpha leaves nothing to divide out, so each sample must return unchanged.
    p[3] = 65535;
    return p;
  });
  const auto tiff = readTIFFWithLibtiff(TIFFEncoder::encode(image, 72));
  ASSERT_TRUE(tiff);
  ASSERT_EQ(tiff->bitsPerSample, 16);
  std::vector<std::uint16_t> samples(tiff->pixels.size() / 2);
  // libtiff delivers 16-bit samples in the machine's own byte order, so the bytes can be copied
  // straight into integers.
  std::memcpy(samples.data(), tiff->pixels.data(), tiff->pixels.size());
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 33; ++x)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(samples[std::size_t((y * 33 + x) * 4 + c)], pixel16(image, x, y)[std::size_t(c)]);
}

TEST(TIFFEncoderTest, ParallelStripsWriteTheSerialFile) {
  // Wide rows make one strip a row, so the bands hold several strips each.
  const QImage image = gradientImage(20000, 12);
  RowBandPool pool(3);
  const QByteArray serial = TIFFEncoder::encode(image, 72, tiffBands(1));
  const auto decoded = readTIFFWithLibtiff(serial);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->stripCount, 12u);
  // Twelve strips divide evenly into 2 and 12 bands but not into 5, so bands of unequal length are
  // covered as well.
  for (const int count : {2, 5, 12}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(TIFFEncoder::encode(image, 72, tiffBands(count, &pool)), serial);
  }
}

TEST(TIFFEncoderTest, ResolutionIsLeftOutWhenItCannotBeStated) {
  // Neither zero, negative, infinite nor undefined densities have a meaningful value to store. The
  // file must still be readable, only without the resolution tag.
  for (const double resolution : {0.0, -1.0, double(INFINITY), double(NAN)}) {
    SCOPED_TRACE(resolution);
    const auto tiff = readTIFFWithLibtiff(TIFFEncoder::encode(gradientImage(4, 4), resolution));
    ASSERT_TRUE(tiff);
    EXPECT_FALSE(tiff->xResolution);
  }
}

TEST(TIFFEncoderTest, CMYKFilesAreSeparatedWithTheProfile) {
  const auto profile = CMYKProfile::fromICC("Test", velmora::testing::makeCMYKProfile("Test"));
  ASSERT_TRUE(profile);
  const QImage image = eightBitImage(6, 2, [](int x, int) {
    return x < 3 ? Pixel8{0, 0, 0, 0} : Pixel8{20, 40, 60, 255};
  });
  const auto result = ImageExporter::encodeTIFF(image, profile, Qt::white, 300);
  // A CMYK export reports its pixels in writtenCMYK and leaves the RGB image null. The assertion
  // also guards the dereference further down.
  ASSERT_TRUE(result.writtenCMYK);
  EXPECT_TRUE(result.written.isNull());
  const auto tiff = readTIFFWithLibtiff(result.data);
  ASSERT_TRUE(tiff);
  EXPECT_EQ(tiff->photometric, PHOTOMETRIC_SEPARATED);
  EXPECT_EQ(tiff->samplesPerPixel, 4);
  EXPECT_EQ(tiff->compression, COMPRESSION_LZW);
  EXPECT_EQ(tiff->iccProfile, profile->data());
  const QByteArray pixels(reinterpret_cast<const char*>(tiff->pixels.data()),
                          qsizetype(tiff->pixels.size()));
  // What the export reports as written must match what libtiff reads from the file, byte for byte.
  EXPECT_EQ(pixels, result.writtenCMYK->pixels);
  // The transparent half lies on the white background: no ink.
  for (int c = 0; c < 4; ++c)
    EXPECT_LE(std::uint8_t(pixels[c]), 3);
}

TEST(TIFFEncoderTest, TiffinfoReadsTheFiles) {
  const QByteArray files[] = {TIFFEncoder::encode(gradientImage(300, 200), 300),
                              TIFFEncoder::encode(sixteenBitImage(40, 30, noisyPixel16), 72)};
  for (const QByteArray& file : files) {
    // With -D tiffinfo reads the image data as well as the tags, so a broken strip can show up.
    const ToolRun run = runTool("tiffinfo", {"-D"}, file, "tif");
    if (!run.found)
      GTEST_SKIP() << "tiffinfo is not installed";
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Leaving off the first letter matches both "Error" and "error".
    EXPECT_FALSE(run.output.contains("rror")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("LZW")) << run.output.toStdString();
  }
}

TEST(TIFFEncoderTest, CancellationStopsBeforeWriting) {
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(
      ImageExporter::encodeTIFF(gradientImage(4, 4), std::nullopt, Qt::white, 72, stop.get_token()),
      CancellationError);
}
