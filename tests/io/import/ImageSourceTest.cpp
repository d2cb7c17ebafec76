/*
 * Checks decoding from file bytes to finished pixels: size limits, thumbnails, bit depth, colour
 * conversion, orientation and what may be opened at all. Most inputs are tiny PNG or Radiance
 * files built in memory, so each expected value can be worked out from the bytes. The fixture
 * tests write a file and decode it by path through the importer or decodeOutcome; the others use
 * ImageSource or orientedImage directly. ImageSource answers questions about the header first and
 * decodes pixels only in createImage, which is where damaged data throws.
 */
#include "io/DecodeTestFiles.h"
#include "io/PNGTestFile.h"

#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "io/import/ImageSource.h"

#include <lcms2.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTransform>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>

using namespace velmora;

namespace {

/// Writes files into a folder that lives as long as the fixture.
class DecodeFixture : public ::testing::Test {
protected:
  QString write(const QString& name, const QByteArray& bytes) { return folder_.write(name, bytes); }

  // Empty when the file decodes, so a table can state success and failure in one column.
  static std::optional<ImageImportError::Case> errorOf(const QString& path, std::int64_t budget) {
    return decodeOutcome(path, budget).error;
  }

  // Owns the files that write() creates, so returned paths are good only within the test.
  TestFileFolder folder_;
};

/// A grey 8-bit PNG of `width` × `height` whose rows are all `value`.
QByteArray greyPNG(int width, int height, char value) {
  // A PNG row starts with a filter byte; 0 means the samples follow unfiltered.
  QByteArray rows;
  for (int y = 0; y < height; ++y)
    rows += '\0' + QByteArray(width, value);
  return pngFile(std::uint32_t(width), std::uint32_t(height), 8, 0, rows);
}

} // namespace

TEST_F(DecodeFixture, HugeDeclaredSizesAreRefusedFromTheHeader) {
  // A few hundred bytes that declare pictures no budget should allocate.
  const QByteArray oneRow = '\0' + QByteArray(16, '\0');
  // 30001 × 10 is only 300,010 pixels, so the side limit alone refuses it. 20000 × 20000 is 400
  // million: over a budget of 200 million, but within 800 million, where the decoder goes on and
  // finds 17 bytes instead of rows of 80,001.
  struct Case {
    const char* name;
    std::uint32_t width, height;
    std::int64_t budget;
    ImageImportError::Case error;
  } cases[] = {
      {"side above 30,000", 30001, 10, 800'000'000, ImageImportError::Case::tooLarge},
      {"over the budget", 20000, 20000, 200'000'000, ImageImportError::Case::tooLarge},
      {"within the budget but data far too short", 20000, 20000, 800'000'000,
       ImageImportError::Case::unreadable},
      {"beyond any side libpng reads", 0x7FFFFFFF, 1, 800'000'000,
       ImageImportError::Case::tooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = write("bomb.png", pngFile(c.width, c.height, 8, 6, oneRow));
    EXPECT_EQ(errorOf(path, c.budget), c.error);
  }
}

TEST_F(DecodeFixture, TheBudgetIsInclusive) {
  const QString path = write("grey.png", greyPNG(32, 32, 'x'));
  // The picture has 32 × 32 = 1024 pixels, so a budget of 1024 just admits it and 1023 does not.
  // Zero and negative budgets admit nothing and must not be taken to mean unlimited.
  struct Case {
    std::int64_t budget;
    std::optional<ImageImportError::Case> error;
  } cases[] = {
      {1024, std::nullopt},
      {1023, ImageImportError::Case::tooLarge},
      {0, ImageImportError::Case::tooLarge},
      {-5, ImageImportError::Case::tooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    EXPECT_EQ(errorOf(path, c.budget), c.error);
  }
}

TEST_F(DecodeFixture, EightBitThumbnailsRoundTheirSidesUp) {
  // The longer side is brought down to 96 and the other is rounded up. 3 × 96 / 1000 = 0.29
  // becomes 1, so a thin picture never gets an empty thumbnail; 50 × 20 already fits and is not
  // enlarged.
  struct Case {
    int width, height;
    QSize thumbnail;
  } cases[] = {
      {227, 149, {96, 64}}, // 149 × 96 / 227 = 63.01
      {1000, 3, {96, 1}},
      {50, 20, {50, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const QString path = write("t.png", greyPNG(c.width, c.height, '\x80'));
    const ImportedImage asset = ImageImporter::shared().decodeImage(path, false, 1'000'000).asset;
    EXPECT_EQ(asset.thumbnail.image().size(), c.thumbnail);
    // The deep copy exists only for sources with more than 8 bits a channel; the 16-bit test below
    // checks the other side.
    EXPECT_FALSE(asset.deep.has_value());
    EXPECT_EQ(asset.image.image().pixelColor(0, 0), QColor(128, 128, 128));
  }
}

TEST_F(DecodeFixture, SixteenBitPNGKeepsItsDepth) {
  // One pixel, RGBA 16-bit: 0x1234, 0xABCD, 0xFFFF, alpha 0xFFFF.
  const QByteArray row = QByteArray("\0\x12\x34\xAB\xCD\xFF\xFF\xFF\xFF", 9);
  const QString path = write("deep.png", pngFile(1, 1, 16, 6, row));
  const ImportedImage asset = ImageImporter::shared().decodeImage(path, false, 100).asset;
  // Must hold before the dereferences below.
  ASSERT_TRUE(asset.deep.has_value());
  ASSERT_EQ(asset.deep->format(), QImage::Format_RGBA64_Premultiplied);
  // Alpha is full, so premultiplying leaves the samples as they were and they can be compared
  // exactly. A detour through 8 bits would turn 0x1234 into 0x1212.
  const QRgba64 pixel = asset.deep->image().pixelColor(0, 0).rgba64();
  EXPECT_EQ(pixel.red(), 0x1234);
  EXPECT_EQ(pixel.green(), 0xABCD);
  EXPECT_EQ(pixel.blue(), 0xFFFF);
}

TEST_F(DecodeFixture, EmbeddedP3RedBecomesTheSRGBColourLittleCMSGives) {
  // A Display P3 profile (P3 primaries, D65, the sRGB curve) made with Little CMS.
  cmsCIExyY white{0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  // In the order Little CMS wants for curve type 4: the exponent, then a and b of (a·x + b), the
  // slope of the straight part, and the input value where the two parts meet.
  const double parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p3 = cmsCreateRGBProfile(&white, &primaries, curves);
  // The profile holds its own copy of the curve, so this one can go at once. All three channels
  // share it, so it is freed once.
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  // With a null buffer the call only reports the size needed; the second call fills the buffer.
  cmsSaveProfileToMem(p3, nullptr, &size);
  QByteArray icc(qsizetype(size), '\0');
  cmsSaveProfileToMem(p3, icc.data(), &size);

  // Pure red lies outside sRGB and clips; a mid colour shows the conversion.
  cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
  // The expected colours depend on this intent, so the importer has to convert with a matching one
  // for the exact comparison below to hold.
  cmsHTRANSFORM transform =
      cmsCreateTransform(p3, TYPE_RGB_8, sRGB, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  const unsigned char colors[6] = {255, 0, 0, 200, 100, 50};
  unsigned char expected[6] = {};
  cmsDoTransform(transform, colors, expected, 2);
  cmsDeleteTransform(transform);
  cmsCloseProfile(sRGB);
  cmsCloseProfile(p3);

  // An iCCP chunk holds the profile name, a zero ending it, a zero for the compression method,
  // then the deflated profile.
  const QByteArray iCCP = pngChunk("iCCP", QByteArray("P3\0\0", 4) + zlibStream(icc));
  const QByteArray row = QByteArray(1, '\0') + QByteArray(reinterpret_cast<const char*>(colors), 6);
  const QString path = write("p3.png", pngFile(2, 1, 8, 2, row, iCCP));
  const ImportedImage asset = ImageImporter::shared().decodeImage(path, false, 100).asset;
  for (int x = 0; x < 2; ++x) {
    SCOPED_TRACE(x);
    const QColor got = asset.image.image().pixelColor(x, 0);
    EXPECT_EQ(got.red(), expected[3 * x]);
    EXPECT_EQ(got.green(), expected[3 * x + 1]);
    EXPECT_EQ(got.blue(), expected[3 * x + 2]);
  }
  // Guards against a conversion that does nothing: if the expected values equalled the stored
  // ones, the loop above would pass without any colour management.
  EXPECT_NE(QColor(asset.image.image().pixelColor(1, 0)), QColor(200, 100, 50));
}

TEST(ImageSourceTest, OrientationMatchesQtTransforms) {
  // The sides differ and each of the six pixels has its own colour, so a wrong turn or flip cannot
  // give the same picture by chance.
  QImage stored(3, 2, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      stored.setPixelColor(x, y, QColor(40 * x, 100 * y, 7, 255));
  const auto rotated = [&](int degrees) {
    return stored.transformed(QTransform().rotate(degrees));
  };
  // The numbers are the EXIF orientations. Values 5 to 8 swap the sides, so 3 × 2 becomes 2 × 3.
  // For 5, turning by 90° and then mirroring sends (x, y) to (y, x), a flip about the main
  // diagonal.
  struct Case {
    int orientation;
    QImage expected;
  } cases[] = {
      {1, stored},
      {2, stored.mirrored(true, false)},
      {3, rotated(180)},
      {4, stored.mirrored(false, true)},
      {5, rotated(90).mirrored(true, false)},
      {6, rotated(90)},
      {7, rotated(270).mirrored(true, false)},
      {8, rotated(270)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    const QImage upright = orientedImage(stored, c.orientation);
    // The loops below read both images at the same coordinates, so unequal sizes must stop the
    // test first.
    ASSERT_EQ(upright.size(), c.expected.size());
    for (int y = 0; y < upright.height(); ++y)
      for (int x = 0; x < upright.width(); ++x)
        EXPECT_EQ(upright.pixel(x, y), c.expected.pixel(x, y)) << x << "," << y;
  }
}

TEST(ImageSourceTest, PropertiesComeFromHeadersAlone) {
  // The IDAT is damaged: the header still answers, the pixels do not.
  QByteArray file = greyPNG(7, 5, 'a');
  // Counted from the end, a PNG closes with a 12-byte IEND chunk, preceded by the 4-byte CRC of
  // the IDAT. Byte 20 from the end is therefore the first of the four checksum bytes that close
  // the zlib stream. XOR with a non-zero value is sure to change it.
  file[file.size() - 20] = char(file[file.size() - 20] ^ 0x55);
  std::unique_ptr<ImageSource> source = ImageSource::fromData(file);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->type()->identifier(), UniformType::png);
  EXPECT_EQ(source->imageCount(), 1);
  const std::optional<ImageProperties> properties = source->properties(0);
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->pixelWidth, 7);
  EXPECT_EQ(properties->pixelHeight, 5);
  EXPECT_EQ(properties->colorModel, ImageColorModel::gray);
  // The damage surfaces only here, once pixels are asked for.
  EXPECT_THROW(source->createImage(0), ImageImportError);
}

TEST(ImageSourceTest, FlatRadianceScanlinesOfAnyWidthAreRead) {
  // Pixels alternate between a bright one (mantissa 128, exponent 129: about
  // 1.0) and black. Rows too narrow or too wide for runs are always flat;
  // wider rows are flat when they do not start with a run marker.
  const QByteArray bright("\x80\x80\x80\x81", 4);
  const QByteArray black(4, '\0');
  // Run coding starts at a width of 8, so 8 and 40 are the widths where the reader has to look at
  // the row's first bytes to tell flat from coded.
  for (const int width : {1, 2, 3, 7, 8, 40}) {
    SCOPED_TRACE(width);
    const int height = 3;
    QByteArray file = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + QByteArray::number(height) +
                      " +X " + QByteArray::number(width) + "\n";
    // Colours alternate over the whole picture, not per row, so with an odd width the second row
    // starts black. A reader that loses its place by a pixel would swap bright and black.
    for (int i = 0; i < width * height; ++i)
      file += i % 2 == 0 ? bright : black;
    const std::unique_ptr<ImageSource> source = ImageSource::fromData(file);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->imageCount(), 1);
    const QImage image = source->createImage(0);
    ASSERT_EQ(image.size(), QSize(width, height));
    for (int i = 0; i < width * height; ++i) {
      const QColor pixel = image.pixelColor(i % width, i / width);
      // The tolerance allows for rounding in the decoder, while red and blue come from equal
      // mantissas and must agree exactly.
      EXPECT_NEAR(pixel.redF(), i % 2 == 0 ? 1.0 : 0.0, 0.01) << i;
      EXPECT_EQ(pixel.redF(), pixel.blueF()) << i;
    }
  }
}

TEST(ImageSourceTest, OnlyRegularFilesAreOpened) {
  // A FIFO would block the opening until some writer came; a folder or a
  // device is no picture. None of them is opened.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The picture extension makes sure that the name is not what gets the FIFO refused.
  const QString fifo = folder.filePath(QStringLiteral("picture.png"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // /dev/zero opens at once but never ends, so reading it whole would not finish. If the FIFO were
  // opened, this test would hang rather than fail.
  for (const QString& path : {fifo, folder.path(), QStringLiteral("/dev/zero")}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(ImageSource::open(path));
  }
}
