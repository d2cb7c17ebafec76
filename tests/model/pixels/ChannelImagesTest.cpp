/*
 * Checks how extractChannelImages splits a premultiplied picture into red, green, blue and alpha,
 * each as an opaque grey picture. One table of pixels goes in at 8 and at 16 bits and must give
 * the same values at both depths, with colour divided by its alpha. A picture without pixels must
 * raise ExportError.
 */
#include "model/pixels/ChannelImages.h"
#include "model/export/ExportError.h"

#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

static Pixel8 pixelAt(const QImage& image, int x, int y) {
  Pixel8 p;
  std::memcpy(p.data(), image.constScanLine(y) + 4 * x, 4);
  return p;
}

// Half-transparent pure red, a transparent pixel, opaque grey-blue and a
// half-transparent colour, as 8-bit and as 16-bit pictures.
TEST(ChannelImagesTest, ChannelsOfEightAndSixteenBitPictures) {
  // These are premultiplied, so the last pixel's red of 50 at alpha 100 is expected as 50 * 255 /
  // 100 = 127.5, rounded to 128.
  const Pixel8 eight[4] = {{128, 0, 0, 128}, {0, 0, 0, 0}, {10, 20, 200, 255}, {50, 25, 0, 100}};
  const QImage eightBit = eightBitImage(2, 2, [&](int x, int y) { return eight[y * 2 + x]; });
  const QImage sixteenBit = sixteenBitImage(2, 2, [&](int x, int y) {
    const Pixel8& p = eight[y * 2 + x];
    // Multiplying by 257 takes 0 … 255 exactly onto 0 … 65535 (255 * 257 = 65535), so one expected
    // table serves both depths.
    return Pixel16{std::uint16_t(p[0] * 257), std::uint16_t(p[1] * 257), std::uint16_t(p[2] * 257),
                   std::uint16_t(p[3] * 257)};
  });
  // Expected v per pixel and channel (red, green, blue, alpha).
  const std::uint8_t expected[4][4] = {
      {255, 0, 0, 128}, {0, 0, 0, 0}, {10, 20, 200, 255}, {128, 64, 0, 100}};
  for (const auto& [name, image] :
       {std::pair("8-bit", eightBit), std::pair("16-bit", sixteenBit)}) {
    SCOPED_TRACE(name);
    const std::array<QImage, 4> channels = extractChannelImages(image);
    for (std::size_t c = 0; c < 4; ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(channels[c].size(), QSize(2, 2));
      EXPECT_EQ(channels[c].format(), QImage::Format_RGBX8888);
      EXPECT_EQ(channels[c].bytesPerLine(), 8);
      EXPECT_FALSE(channels[c].hasAlphaChannel());
      for (int i = 0; i < 4; ++i) {
        const std::uint8_t v = expected[i][c];
        EXPECT_EQ(pixelAt(channels[c], i % 2, i / 2), (Pixel8{v, v, v, 255})) << "pixel " << i;
      }
    }
  }
}

TEST(ChannelImagesTest, AnEmptyPictureCannotBeSplit) {
  EXPECT_THROW(extractChannelImages(QImage()), ExportError);
}
