/*
 * Turns SVG files into bitmaps through ImageImporter::rasterizeSVG and checks the size, name,
 * format and pixels that come back, or the error case thrown instead. The call takes a path, a fit
 * width and height, a flag that keeps the natural size, and a budget counted in pixels. Most
 * drawings are written into a TemporaryFiles folder just before they are read. The last test reads
 * corpus drawings and is skipped where there is no corpus.
 */
#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"

#include "io/CorpusFiles.h"
#include "support/TemporaryFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::TemporaryFiles;

namespace {

// Far above the bitmaps that are meant to open: the largest written here is 1000 × 1000, or 10^6
// pixels. A refusal at this budget of a drawing with fewer pixels therefore has another cause.
constexpr std::int64_t anyBudget = 1'000'000'000;

// The attributes go into the root tag as they are, so a case can give a width and height, only a
// view box, or nothing. The rect is sized in percent and so fills the left half at any size.
QByteArray svgOfSize(const QByteArray& sizeAttributes) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + sizeAttributes +
         "><rect x=\"0\" y=\"0\" width=\"50%\" height=\"100%\" fill=\"#ff0000\"/></svg>";
}

} // namespace

TEST(SVGRasterizationTest, DrawsAtNaturalSizeOrScaledToTouchTheDocumentEdges) {
  TemporaryFiles files;
  struct Case {
    const char* name;
    QByteArray size;
    // Where this is true the rows leave `fit` as {}, which is a QSizeF of -1 by -1, and still
    // expect the natural size: the fit must not matter then.
    bool keepsNaturalSize;
    QSizeF fit;
    // The smaller of the two side ratios scales both sides. 100 × 100 in 2000 × 1000 gives min(20,
    // 10) = 10, so 1000 × 1000; 10000 × 1 in 1000 × 1000 gives 0.1, and the height of 0.1 is
    // raised to 1.
    QSize expected;
  } cases[] = {
      {"no document: natural size", "width=\"800\" height=\"600\"", true, {}, {800, 600}},
      {"small drawing enlarged", "width=\"100\" height=\"100\"", false, {2000, 1000}, {1000, 1000}},
      {"large drawing reduced", "width=\"4000\" height=\"2000\"", false, {1000, 1000}, {1000, 500}},
      {"a side that rounds to 0 becomes 1",
       "width=\"10000\" height=\"1\"",
       false,
       {1000, 1000},
       {1000, 1}},
      {"no width or height: the view box", "viewBox=\"0 0 300 150\"", true, {}, {300, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = files.write("drawing.svg", svgOfSize(c.size));
    const ImportedImage asset = ImageImporter::rasterizeSVG(path, c.fit.width(), c.fit.height(),
                                                            c.keepsNaturalSize, anyBudget);
    EXPECT_EQ(asset.image.width(), c.expected.width());
    EXPECT_EQ(asset.image.height(), c.expected.height());
    EXPECT_EQ(asset.name, "drawing");
    EXPECT_EQ(asset.image.image().format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_FALSE(asset.deep);
  }
}

TEST(SVGRasterizationTest, StretchesTheDrawingOverTheWholeBitmapAndLeavesTheRestTransparent) {
  TemporaryFiles files;
  const QString path = files.write(
      "half.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" "
                  "viewBox=\"0 0 4 2\"><rect width=\"2\" height=\"2\" fill=\"#ff0000\"/></svg>");
  const QImage image = ImageImporter::rasterizeSVG(path, 0, 0, true, anyBudget).image.image();
  ASSERT_EQ(image.size(), QSize(40, 20));
  // A view box unit is 40 / 4 = 10 pixels, so the rect covers x from 0 to 19 over the full height.
  // Drawn without that scale it would end at x = 2 and leave this pixel empty.
  EXPECT_EQ(image.pixelColor(5, 10), QColor(255, 0, 0, 255));
  EXPECT_EQ(image.pixelColor(35, 10).alpha(), 0);
}

TEST(SVGRasterizationTest, Refusals) {
  TemporaryFiles files;
  struct Case {
    const char* name;
    QByteArray content;
    bool keepsNaturalSize;
    QSizeF fit;
    // Counted in pixels: 100 × 100 needs 10000, so 9999 refuses it. The 40000 × 10 drawing has
    // only 400,000 pixels, so its refusal comes from a limit other than this one.
    std::int64_t budget;
    ImageImportError::Case expected;
  } cases[] = {
      {"declared width 0",
       svgOfSize("width=\"0\" height=\"100\""),
       true,
       {},
       anyBudget,
       ImageImportError::Case::unreadable},
      {"no size and no view box",
       svgOfSize(""),
       true,
       {},
       anyBudget,
       ImageImportError::Case::unreadable},
      {"not a drawing", "this is no svg", true, {}, anyBudget, ImageImportError::Case::unreadable},
      {"cut off half-way",
       svgOfSize("width=\"100\" height=\"100\"").left(60),
       true,
       {},
       anyBudget,
       ImageImportError::Case::unreadable},
      {"declared 10^9 pixels a side",
       svgOfSize("width=\"1000000000\" height=\"1000000000\""),
       true,
       {},
       anyBudget,
       ImageImportError::Case::tooLarge},
      {"declared 10^12 pixels a side, more than the drawing library holds: no size",
       svgOfSize("width=\"1000000000000\" height=\"1000000000000\""),
       true,
       {},
       anyBudget,
       ImageImportError::Case::unreadable},
      {"natural size 40000 x 10",
       svgOfSize("width=\"40000\" height=\"10\""),
       true,
       {},
       anyBudget,
       ImageImportError::Case::tooLarge},
      {"over the budget",
       svgOfSize("width=\"100\" height=\"100\""),
       true,
       {},
       9999,
       ImageImportError::Case::tooLarge},
      {"a negative budget",
       svgOfSize("width=\"1\" height=\"1\""),
       true,
       {},
       -5,
       ImageImportError::Case::tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = files.write("refused.svg", c.content);
    // Stays empty when nothing is thrown, so a drawing that opens by mistake fails the comparison
    // below.
    std::optional<ImageImportError::Case> failure;
    try {
      ImageImporter::rasterizeSVG(path, c.fit.width(), c.fit.height(), c.keepsNaturalSize,
                                  c.budget);
    } catch (const ImageImportError& error) {
      failure = error.errorCase();
    }
    EXPECT_EQ(failure, c.expected);
  }
  // The other side of the 9999 case above: the limit is inclusive.
  const QString exact = files.write("exact.svg", svgOfSize("width=\"100\" height=\"100\""));
  EXPECT_EQ(ImageImporter::rasterizeSVG(exact, 0, 0, true, 10000).image.width(), 100)
      << "a bitmap exactly as large as the budget passes";
}

TEST(SVGRasterizationTest, CorpusDrawingsKeepTheirNaturalSize) {
  if (!corpusAvailable())
    GTEST_SKIP() << "no corpus";
  struct Case {
    const char* file;
    QSize expected;
  } cases[] = {
      {"svg/svgwg_radgrad01.svg", {300, 200}},
      {"svg/resvg_structure_svg_preserveAspectRatio=xMidYMid.svg", {200, 100}},
      {"svg/resvg_masking_clipPath_clip-path-on-child.svg", {200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ImportedImage asset =
        ImageImporter::rasterizeSVG(corpusFile(c.file), 0, 0, true, anyBudget);
    EXPECT_EQ(asset.image.width(), c.expected.width());
    EXPECT_EQ(asset.image.height(), c.expected.height());
  }
}
