/*
 * Encodes small generated pictures as OpenEXR and checks the bytes with readers other than the
 * encoder: OpenEXR through a test helper, the project's own ImageSource, and the exrheader
 * program. Input pixels are premultiplied extended sRGB while the file holds linear light, so
 * expected colours go through decodeExtendedSRGB first and alpha is compared as it is. The tests
 * that use exrheader hand it the encoded bytes and skip themselves when the program is not
 * installed.
 */
#include "io/encoders/EXREncoder.h"
#include "io/import/ImageSource.h"

#include "io/EncodedFiles.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/deep/TransferCurves.h"
#include "support/PixelTestImages.h"

#include <ImfCompression.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace velmora;
using namespace velmora::test;

TEST(EXREncoderTest, KeepsHalfFloatsAboveOneInLinearLight) {
  const QImage image = halfFloatImage(3, 2, [](int x, int y) {
    if (x == 0)
      return PixelF{2.0f, 0.5f, 0.0f, 1.0f};
    if (x == 1)
      return PixelF{4.0f * 0.5f, 0.25f, 0.1f, 0.5f}; // straight (4, 0.5, 0.2)
    return PixelF{0.0f, 0.0f, float(y), 1.0f};
  });
  const QByteArray file = EXREncoder::encode(image, 300);
  const auto exr = readEXRWithOpenEXR(file);
  ASSERT_TRUE(exr);
  EXPECT_EQ(exr->width, 3);
  EXPECT_EQ(exr->height, 2);
  EXPECT_EQ(exr->compression, int(Imf::ZIP_COMPRESSION));
  ASSERT_TRUE(exr->xDensity);
  EXPECT_EQ(*exr->xDensity, 300.0f);
  // The tolerance is absolute for small values and relative for large ones, because a half float's
  // step grows with its value: around 4.95 it allows about 0.0099, at 1 and below 0.002.
  const auto near = [](float actual, float expected) {
    EXPECT_NEAR(actual, expected, std::max(0.002f, std::fabs(expected) * 0.002f));
  };
  // Four floats a pixel, row by row: indices 0 to 3 are pixel (0, 0) and 4 to 7 are pixel (1, 0).
  near(exr->pixels[0], decodeExtendedSRGB(2.0f));
  // sRGB 2.0 is about 4.95 in linear light. This bound does not rely on decodeExtendedSRGB, so a
  // curve clamped at 1 in both encoder and test would still be caught.
  EXPECT_GT(exr->pixels[0], 4.0f);
  near(exr->pixels[1], decodeExtendedSRGB(0.5f));
  near(exr->pixels[3], 1.0f);
  // Premultiplied stays premultiplied: the linear straight colour times alpha.
  near(exr->pixels[4], decodeExtendedSRGB(4.0f) * 0.5f);
  near(exr->pixels[7], 0.5f);
  // Our reader brings the values back to extended sRGB.
  auto source = ImageSource::fromData(file);
  ASSERT_TRUE(source);
  const QImage decoded = source->createImage(0);
  // Must hold before the scan line is read as 16-bit halves below.
  ASSERT_EQ(decoded.format(), QImage::Format_RGBA16FPx4_Premultiplied);
  const auto* pixel = reinterpret_cast<const std::uint16_t*>(decoded.constScanLine(0));
  EXPECT_NEAR(halfToFloat(pixel[0]), 2.0f, 0.01f);
  EXPECT_NEAR(halfToFloat(pixel[1]), 0.5f, 0.01f);
}

TEST(EXREncoderTest, EightBitPicturesAreWidened) {
  const QImage image = eightBitImage(2, 1, [](int x, int) {
    return x == 0 ? Pixel8{255, 0, 0, 255} : Pixel8{0, 0, 0, 0};
  });
  const auto exr = readEXRWithOpenEXR(EXREncoder::encode(image, 0));
  ASSERT_TRUE(exr);
  // A resolution of 0 leaves the density attribute out of the header.
  EXPECT_FALSE(exr->xDensity);
  EXPECT_NEAR(exr->pixels[0], 1.0f, 0.001f);
  EXPECT_EQ(exr->pixels[4 + 3], 0.0f);
}

// exrheader exits with 0 for a file it reads and 1 otherwise (exrinfo's status
// is undefined on Debian 12 for a file it reads well), and prints the header:
// the test reads both.
TEST(EXREncoderTest, ExrheaderReadsTheHeaderWritten) {
  const QByteArray file =
      EXREncoder::encode(halfFloatImage(64, 48,
                                        [](int x, int y) {
                                          return PixelF{x / 16.0f, y / 48.0f, 0.5f, 1.0f};
                                        }),
                         72);
  // Whether the program exists is known from the run's result, so the skip comes after the call.
  const ToolRun run = runTool("exrheader", {}, file, "exr");
  if (!run.found)
    GTEST_SKIP() << "exrheader is not installed";
  const std::string output = run.output.toStdString();
  EXPECT_EQ(run.exitCode, 0) << output;
  EXPECT_TRUE(run.output.contains("compression (type compression): zip")) << output;
  // Both corners of the window are inclusive, so 64 × 48 pixels end at (63 47).
  EXPECT_TRUE(run.output.contains("dataWindow (type box2i): (0 0) - (63 47)")) << output;
  for (const char* channel : {"A", "B", "G", "R"})
    EXPECT_TRUE(run.output.contains(
        QStringLiteral("    %1, 16-bit floating-point, sampling 1 1").arg(QLatin1String(channel))))
        << channel << "\n"
        << output;
}

TEST(EXREncoderTest, ExrheaderRefusesWhatIsNoEXR) {
  QByteArray file = EXREncoder::encode(halfFloatImage(4, 4,
                                                      [](int, int) {
                                                        return PixelF{0.5f, 0.5f, 0.5f, 1.0f};
                                                      }),
                                       72);
  // One changed byte leaves the rest of the file intact, so the refusal can come from the
  // signature alone.
  file[0] = 'x'; // the magic number
  const ToolRun run = runTool("exrheader", {}, file, "exr");
  if (!run.found)
    GTEST_SKIP() << "exrheader is not installed";
  EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
}
