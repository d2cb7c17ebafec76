/*
 * Checks the decoder's shortcut for plain grey PNGs, which hands out the stored bytes as an 8-bit
 * grey image. Files are assembled in memory from raw rows and optional chunks. A picture that
 * needs more than a copy yields no plane, while data too short for the declared size throws
 * ImageImportError. Where a plane exists, it is compared with both the stored bytes and the full
 * colour decode.
 */
#include "io/PNGTestFile.h"
#include "io/decoders/PNGDecoder.h"
#include "io/import/ImageImportError.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

/// Two rows of three grey pixels, unfiltered.
const QByteArray greyRows("\0\x00\x40\xFF\0\x80\x11\x22", 8);

// gAMA stores the value times 100,000: 0xB18F is 45455, or 0.45455.
QByteArray gammaChunk() {
  return pngChunk("gAMA", QByteArray("\x00\x00\xB1\x8F", 4)); // 1 / 2.2
}

} // namespace

TEST(PNGGreyPlaneTest, PlainGreyPicturesComeAsTheirStoredBytes) {
  struct Case {
    const char* name;
    QByteArray file;
    bool plane;
  } cases[] = {
      {"plain grey", pngFile(3, 2, 8, 0, greyRows), true},
      {"grey marked sRGB beside its gamma",
       pngFile(3, 2, 8, 0, greyRows, pngChunk("sRGB", QByteArray(1, '\0')) + gammaChunk()), true},
      {"grey with a gamma to apply", pngFile(3, 2, 8, 0, greyRows, gammaChunk()), false},
      {"grey with a transparent value",
       pngFile(3, 2, 8, 0, greyRows, pngChunk("tRNS", QByteArray("\x00\x40", 2))), false},
      {"16-bit grey", pngFile(3, 1, 16, 0, QByteArray("\0\x00\x40\xFF\x00\x80\x11", 7)), false},
      {"RGB", pngFile(1, 2, 8, 2, QByteArray("\0\x10\x20\x30\0\x40\x50\x60", 8)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PNGDecoder decoder(c.file);
    const std::optional<QImage> plane = decoder.decodeGreyPlane();
    ASSERT_EQ(plane.has_value(), c.plane);
    if (!plane)
      continue;
    ASSERT_EQ(plane->format(), QImage::Format_Grayscale8);
    // Both files that yield a plane are 3 × 2, so the loops below can use fixed bounds.
    ASSERT_EQ(plane->size(), QSize(3, 2));
    // The same values the colour decode spreads into red, green and blue.
    const QImage colour = decoder.decode(0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        // A stored row is one filter byte and three pixels, so pixel x of row y is at y * 4 + 1 +
        // x. For x = 2 and y = 1 that is byte 7, 0x22.
        EXPECT_EQ(plane->constScanLine(y)[x], std::uint8_t(greyRows[y * 4 + 1 + x])) << x << y;
        EXPECT_EQ(plane->constScanLine(y)[x], colour.constScanLine(y)[4 * x]) << x << y;
      }
  }
}

TEST(PNGGreyPlaneTest, RefusesPicturesTheDataCannotHoldBeforeAllocating) {
  // 30,000 × 26,000 grey pixels declared over a few bytes of data.
  PNGDecoder huge(pngFile(30000, 26000, 8, 0, QByteArray(30001, '\0').left(100)));
  EXPECT_THROW(huge.decodeGreyPlane(), ImageImportError);
  // Rows that stop early.
  PNGDecoder cut(pngFile(3, 2, 8, 0, greyRows.left(4)));
  EXPECT_THROW(cut.decodeGreyPlane(), ImageImportError);
}

TEST(PNGGreyPlaneTest, JunkAfterTheEndIsIgnored) {
  // The padding follows a complete file, so it must neither fail the decode nor alter the last
  // pixel.
  PNGDecoder padded(pngFile(3, 2, 8, 0, greyRows) + QByteArray(4096, '\xAB'));
  const std::optional<QImage> plane = padded.decodeGreyPlane();
  ASSERT_TRUE(plane);
  ASSERT_EQ(plane->size(), QSize(3, 2));
  EXPECT_EQ(plane->constScanLine(1)[2], std::uint8_t(0x22));
}
