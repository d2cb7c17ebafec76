/*
 * Checks PDF export on two levels: page arithmetic and number text are compared as plain values,
 * while whole files are searched as bytes or drawn again by Qt's PDF reader. Small pictures built
 * from a per-pixel function go through ImageExporter::encodePDF, and render turns the bytes back
 * into a page count, a size in points and an image. Each render asks for the picture's own pixel
 * size, so a position on the drawn page is the same position in the source.
 */
#include "io/encoders/PDFWriter.h"
#include "io/encoders/ImageExporter.h"

#include "io/CMYKTestProfiles.h"
#include "model/export/ExportError.h"
#include "support/PixelTestImages.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Left half opaque red, right half transparent except a blue bottom row.
QImage halfTransparentImage() {
  return eightBitImage(40, 20, [](int x, int y) {
    if (x < 20)
      return Pixel8{255, 0, 0, 255};
    return y == 19 ? Pixel8{0, 0, 255, 255} : Pixel8{0, 0, 0, 0};
  });
}

// With a page count of 0 the size and image stay empty, so tests assert the count before they read
// a pixel.
struct RenderedPDF {
  int pageCount = 0;
  QSizeF pageSize;
  QImage page;
};

RenderedPDF render(const QByteArray& file, QSize size) {
  QByteArray bytes = file;
  // Declared before the document, the buffer is destroyed after it, so the device the document
  // reads from outlives it.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  RenderedPDF result;
  result.pageCount = document.pageCount();
  if (result.pageCount > 0) {
    result.pageSize = document.pagePointSize(0);
    // Straight RGBA lets colour and alpha be compared without undoing premultiplication.
    result.page = document.render(0, size).convertToFormat(QImage::Format_RGBA8888);
  }
  return result;
}

void expectColour(const QImage& image, int x, int y, Pixel8 expected, int tolerance) {
  const Pixel8 actual = pixel8(image, x, y);
  for (std::size_t c = 0; c < 4; ++c)
    EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c << " at " << x << "," << y;
}

} // namespace

// 100 pixels at 300 per inch give 100 / 300 × 72 = 24 points. Resolutions that yield no usable
// page fall back to one point a pixel: 1e12 would give 7.2e-9 points, and 1e-300 about 7.2e303.
TEST(PDFWriterTest, PageSizeFollowsTheResolution) {
  struct Case {
    const char* name;
    double resolution;
    QSizeF page;
  } cases[] = {
      {"300 ppi", 300, {24, 12}},
      {"72 ppi", 72, {100, 50}},
      {"0: a point a pixel", 0, {100, 50}},
      {"negative", -300, {100, 50}},
      {"infinite", INFINITY, {100, 50}},
      {"not a number", NAN, {100, 50}},
      {"page would round to nothing", 1e12, {100, 50}},
      {"page past what PDF can hold", 1e-300, {100, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QSizeF page = ImageExporter::pdfPageSize(100, 50, c.resolution);
    EXPECT_DOUBLE_EQ(page.width(), c.page.width());
    EXPECT_DOUBLE_EQ(page.height(), c.page.height());
  }
}

TEST(PDFWriterTest, NumbersAreWrittenWithoutExponents) {
  EXPECT_EQ(PDFWriter::number(24), "24");
  EXPECT_EQ(PDFWriter::number(0.24), "0.24");
  EXPECT_EQ(PDFWriter::number(1e7), "10000000");
  // Rounded to four decimals this is zero, and the minus sign has to go with the digits.
  EXPECT_EQ(PDFWriter::number(-0.00001), "0");
  EXPECT_EQ(PDFWriter::number(1.0 / 3), "0.3333");
}

TEST(PDFWriterTest, TheCrossReferenceTablePointsAtEveryObject) {
  const QByteArray file =
      ImageExporter::encodePDF(halfTransparentImage(), std::nullopt, std::nullopt, 300);
  // The leading newline keeps the search from matching inside "startxref". A missing table gives
  // -1 + 1 = 0, which the next assertion rejects.
  const qsizetype xref = file.lastIndexOf("\nxref\n") + 1;
  ASSERT_GT(xref, 0);
  const QByteArray startxref = "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  EXPECT_TRUE(file.endsWith(startxref));
  const QList<QByteArray> lines = file.mid(xref).split('\n');
  // The line after "xref" holds the first object number and the entry count. The count includes
  // entry 0, the head of the free list, so the loop starts at 1.
  const int count = lines[1].split(' ')[1].toInt();
  ASSERT_GE(count, 7); // catalog, pages, page, contents, image, profile, soft mask
  for (int i = 1; i < count; ++i) {
    SCOPED_TRACE(i);
    // Entry 0 is lines[2], so object i is at lines[2 + i]. Its first ten digits are a byte offset
    // from the start of the file.
    const qsizetype offset = lines[2 + i].left(10).toLongLong();
    EXPECT_TRUE(file.mid(offset).startsWith(QByteArray::number(i) + " 0 obj\n"));
  }
  EXPECT_TRUE(file.contains("/SMask"));
  EXPECT_TRUE(file.contains("/ICCBased"));
}

TEST(PDFWriterTest, APageKeepsThePicturesTransparency) {
  const RenderedPDF pdf = render(
      ImageExporter::encodePDF(halfTransparentImage(), std::nullopt, std::nullopt, 300), {40, 20});
  ASSERT_EQ(pdf.pageCount, 1);
  // 40 / 300 × 72 = 9.6 points wide, and 20 / 300 × 72 = 4.8 high.
  EXPECT_NEAR(pdf.pageSize.width(), 9.6, 0.01);
  EXPECT_NEAR(pdf.pageSize.height(), 4.8, 0.01);
  expectColour(pdf.page, 5, 5, {255, 0, 0, 255}, 3);
  EXPECT_LE(pixel8(pdf.page, 30, 5)[3], 3);
  expectColour(pdf.page, 30, 19, {0, 0, 255, 255}, 3);
}

TEST(PDFWriterTest, TheMatteFillsThePageUnderThePicture) {
  const QByteArray file =
      ImageExporter::encodePDF(halfTransparentImage(), QColor(0, 255, 0), std::nullopt, 72);
  const RenderedPDF pdf = render(file, {40, 20});
  ASSERT_EQ(pdf.pageCount, 1);
  EXPECT_EQ(pdf.pageSize, QSizeF(40, 20));
  // The same position is transparent without a matte, so green here can only come from the fill
  // beneath.
  expectColour(pdf.page, 30, 5, {0, 255, 0, 255}, 3);
  expectColour(pdf.page, 5, 5, {255, 0, 0, 255}, 3);
}

TEST(PDFWriterTest, CMYKPicturesAreFlattenedOntoWhiteAndCarryTheProfile) {
  const auto profile = CMYKProfile::fromICC("Test", velmora::testing::makeCMYKProfile("Test"));
  ASSERT_TRUE(profile);
  const QImage image = eightBitImage(20, 10, [](int x, int) {
    return x < 10 ? Pixel8{128, 128, 128, 255} : Pixel8{0, 0, 0, 0};
  });
  const QByteArray file = ImageExporter::encodePDF(image, std::nullopt, profile, 72);
  EXPECT_TRUE(file.contains("/N 4 /Alternate /DeviceCMYK"));
  EXPECT_FALSE(file.contains("/SMask"));
  const RenderedPDF pdf = render(file, {20, 10});
  ASSERT_EQ(pdf.pageCount, 1);
  // Whatever the renderer does with the profile, the flattened half is white paper.
  const Pixel8 paper = pixel8(pdf.page, 15, 5);
  EXPECT_EQ(paper[3], 255);
  EXPECT_GE(paper[0], 235);
  const Pixel8 grey = pixel8(pdf.page, 5, 5);
  // The bounds are wide because the exact grey depends on how the renderer treats the profile.
  EXPECT_LT(grey[0], 200);
  EXPECT_GT(grey[0], 60);
}

TEST(PDFWriterTest, RefusesAPictureThatDoesNotMatchItsDescription) {
  PDFWriter::Image image;
  image.width = 2;
  image.height = 2;
  // One byte short of the 2 × 2 × 3 = 12 that RGB samples need.
  image.samples = QByteArray(11, 0);
  image.iccProfile = PDFWriter::sRGBProfile();
  EXPECT_THROW(PDFWriter::write(image, 2, 2, std::nullopt), ExportError);
}
