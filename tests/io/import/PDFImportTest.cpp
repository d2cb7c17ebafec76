/*
 * Runs ImageImporter::pdfPages on PDFs that are mostly built in memory and written to a temporary
 * folder, and checks the size, name and pixels of the pages it returns. Refusals arrive as an
 * ImageImportError, which failureOf turns into a comparable case. The limits under test are the
 * pixel budget, the page count, the longest side and the amount of drawing that nested forms may
 * cause. Damaged files must end in an error or in the pages that could be read.
 */
#include "io/encoders/PDFWriter.h"
#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"

#include "io/CorpusFiles.h"
#include "support/PDFTestFile.h"
#include "support/TemporaryFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;
using velmora::testing::makeNestedFormPDF;
using velmora::testing::makePDF;
using velmora::testing::PDFFormNesting;
using velmora::testing::PDFTestPage;
using velmora::testing::TemporaryFiles;

namespace {

// Limits far above what these files need, for cases in which neither the budget nor the page count
// may decide the result.
constexpr std::int64_t anyBudget = 1'000'000'000;
constexpr qsizetype anyPageCount = 10'000;

// Gives the case of the error that pdfPages throws, or nothing when the import succeeds, so a file
// accepted by mistake fails the comparison. Other exceptions pass through and fail the test.
std::optional<ImageImportError::Case> failureOf(const QString& path,
                                                std::optional<QSizeF> documentSize,
                                                std::int64_t budget, qsizetype pageLimit) {
  try {
    ImageImporter::pdfPages(path, documentSize, budget, pageLimit);
  } catch (const ImageImportError& error) {
    return error.errorCase();
  }
  return std::nullopt;
}

} // namespace

TEST(PDFImportTest, PagesAreDrawnAtThreeHundredPixelsPerInchOrFittedIntoTheDocument) {
  TemporaryFiles files;
  // A PDF point is 1/72 inch, so without a document 612 points give 612 × 300 / 72 = 2550 pixels.
  // With a document the smaller of the two ratios is the scale: Letter into 1000 × 1000 uses 1000
  // / 792, and 612 × 1000 / 792 = 772.7 rounds to 773. Quarter turns swap the sides, and the
  // 1-point height of the widest page gives 4.17, rounded to 4.
  struct Case {
    const char* name;
    PDFTestPage page;
    std::optional<QSizeF> documentSize;
    QSize expected;
  } cases[] = {
      {"Letter without a document", {612, 792}, std::nullopt, {2550, 3300}},
      {"Letter into 1000 x 1000", {612, 792}, QSizeF(1000, 1000), {773, 1000}},
      {"small page enlarged to fit", {100, 50}, QSizeF(1000, 1000), {1000, 500}},
      {"turned by 90 degrees", {612, 792, 90}, std::nullopt, {3300, 2550}},
      {"turned by -270 degrees", {612, 792, -270}, std::nullopt, {3300, 2550}},
      {"turned by 180 degrees", {612, 792, 180}, std::nullopt, {2550, 3300}},
      {"7,200 points wide is exactly 30,000 pixels", {7200, 1}, std::nullopt, {30000, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = files.write("letter.pdf", makePDF({c.page}));
    const QList<ImportedImage> pages =
        ImageImporter::pdfPages(path, c.documentSize, anyBudget, anyPageCount);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].image.width(), c.expected.width());
    EXPECT_EQ(pages[0].image.height(), c.expected.height());
    EXPECT_EQ(pages[0].name, "letter") << "one page is named after the file";
    EXPECT_LE(std::max(pages[0].thumbnail.width(), pages[0].thumbnail.height()), 96);
    EXPECT_FALSE(pages[0].deep);
  }
}

TEST(PDFImportTest, UnpaintedAreasStayTransparent) {
  TemporaryFiles files;
  // The page is 72 points, one inch, on each side and so becomes 300 × 300 pixels. The last value
  // asks for the painted square.
  const QString path = files.write("square.pdf", makePDF({{72, 72, 0, true}}));
  const QList<ImportedImage> pages =
      ImageImporter::pdfPages(path, std::nullopt, anyBudget, anyPageCount);
  ASSERT_EQ(pages.size(), 1);
  const QImage& image = pages[0].image.image();
  ASSERT_EQ(image.size(), QSize(300, 300));
  // The 10-point square sits at the page's lower left: the image's bottom left.
  EXPECT_EQ(image.pixelColor(5, 295), QColor(0, 0, 0, 255));
  // Ten points are about 42 pixels, so the centre and the top right corner lie well outside the
  // square.
  EXPECT_EQ(image.pixelColor(150, 150).alpha(), 0);
  EXPECT_EQ(image.pixelColor(295, 5).alpha(), 0);
}

TEST(PDFImportTest, SeveralPagesAreNamedByNumber) {
  TemporaryFiles files;
  const QString path = files.write("three.pdf", makePDF({{100, 100}, {200, 100}, {100, 300}}));
  const QList<ImportedImage> pages =
      ImageImporter::pdfPages(path, std::nullopt, anyBudget, anyPageCount);
  ASSERT_EQ(pages.size(), 3);
  // With more than one page the names count from 1 and the file name is not used.
  EXPECT_EQ(pages[0].name, "Page 1");
  EXPECT_EQ(pages[1].name, "Page 2");
  EXPECT_EQ(pages[2].name, "Page 3");
  // 200 × 300 / 72 = 833.3 rounds down to 833, and 300 points give exactly 1250.
  EXPECT_EQ(pages[1].image.width(), 833);
  EXPECT_EQ(pages[2].image.height(), 1250);
}

TEST(PDFImportTest, RefusesBeforeDrawing) {
  TemporaryFiles files;
  // Each of these pages becomes 300 × 300 = 90,000 pixels, the unit in which the budgets below are
  // written.
  const QString three = files.write("three.pdf", makePDF({{72, 72}, {72, 72}, {72, 72}}));
  // Each case breaks one rule. 7201 × 300 / 72 = 30,004 passes the 30,000 pixel side. The thin
  // page is scaled by 1000 / 7000, which leaves a height of 0.14, rounded to 0. A budget of
  // 180,001 covers two pages but not the 270,000 pixels of all three, so the budget applies to the
  // pages together.
  struct Case {
    const char* name;
    QString path;
    std::optional<QSizeF> documentSize;
    std::int64_t budget;
    qsizetype pageLimit;
    ImageImportError::Case expected;
  } cases[] = {
      {"a page 7,201 points wide gives 30,004 pixels",
       files.write("wide.pdf", makePDF({{7201, 1}})), std::nullopt, anyBudget, anyPageCount,
       ImageImportError::Case::tooLarge},
      {"a page 1 point high at a scale that rounds it to 0",
       files.write("thin.pdf", makePDF({{7000, 1}})), QSizeF(1000, 1000), anyBudget, anyPageCount,
       ImageImportError::Case::tooLarge},
      {"the third page passes the budget", three, std::nullopt, 2 * 300 * 300 + 1, anyPageCount,
       ImageImportError::Case::tooLarge},
      {"a negative budget", three, std::nullopt, -1, anyPageCount,
       ImageImportError::Case::tooLarge},
      {"more pages than the document can take", three, std::nullopt, anyBudget, 2,
       ImageImportError::Case::tooLarge},
      {"not a PDF", files.write("text.pdf", "just some text"), std::nullopt, anyBudget,
       anyPageCount, ImageImportError::Case::unreadable},
      {"no file", files.dir.filePath("missing.pdf"), std::nullopt, anyBudget, anyPageCount,
       ImageImportError::Case::unreadable},
      {"password-protected", files.write("locked.pdf", makePDF({{72, 72}}, true)), std::nullopt,
       anyBudget, anyPageCount, ImageImportError::Case::locked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf(c.path, c.documentSize, c.budget, c.pageLimit), c.expected);
  }
  // Both limits are inclusive: three pages of 90,000 pixels use up the budget of 270,000.
  EXPECT_EQ(ImageImporter::pdfPages(three, std::nullopt, 3 * 300 * 300, 3).size(), 3)
      << "a budget and a page limit met exactly pass";
}

TEST(PDFImportTest, CorpusLetterFileGivesThreePages) {
  if (!corpusAvailable())
    GTEST_SKIP() << "no corpus";
  const QList<ImportedImage> pages = ImageImporter::pdfPages(
      corpusFile("pdf/three_pages_with_number.pdf"), std::nullopt, anyBudget, anyPageCount);
  ASSERT_EQ(pages.size(), 3);
  for (const ImportedImage& page : pages) {
    EXPECT_EQ(page.image.width(), 2550);
    EXPECT_EQ(page.image.height(), 3300);
  }
  // Both sides come out at 100, so this page is square and the document's height, the smaller
  // side, sets the scale.
  const QList<ImportedImage> hello = ImageImporter::pdfPages(
      corpusFile("pdf/helloworld.pdf"), QSizeF(400, 100), anyBudget, anyPageCount);
  ASSERT_EQ(hello.size(), 1);
  EXPECT_EQ(hello[0].name, "helloworld");
  EXPECT_EQ(hello[0].image.width(), 100);
  EXPECT_EQ(hello[0].image.height(), 100);
}

TEST(PDFImportTest, DamagedFilesEndWithAnErrorOrThePagesThatArrived) {
  TemporaryFiles files;
  const QByteArray two = makePDF({{72, 72}, {72, 72}});
  QByteArray countLies = two;
  // The new count is nine bytes longer, so everything after it moves as well, and offsets recorded
  // for those later bytes no longer fit.
  countLies.replace("/Count 2", "/Count 1000000000");
  struct Case {
    const char* name;
    QByteArray content;
    std::optional<qsizetype> pages; // absent: refused as unreadable
  } cases[] = {
      {"cut off half-way", two.left(two.size() / 2), std::nullopt},
      {"junk after the end", two + QByteArray(4096, 'x'), 2},
      {"a page count of a billion over two pages", countLies, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = files.write("damaged.pdf", c.content);
    if (c.pages)
      EXPECT_EQ(ImageImporter::pdfPages(path, std::nullopt, anyBudget, anyPageCount).size(),
                *c.pages);
    else
      EXPECT_EQ(failureOf(path, std::nullopt, anyBudget, anyPageCount),
                ImageImportError::Case::unreadable);
  }
}

TEST(PDFImportTest, FormsThatDrawEachOtherBeyondTheFilesBytesAreRefusedBeforeDrawing) {
  TemporaryFiles files;
  // The program's own export: a picture in an image XObject, and a matte.
  PDFWriter::Image picture;
  picture.width = 2;
  picture.height = 2;
  // Twelve bytes are 2 × 2 pixels with three 8-bit samples each.
  picture.samples = QByteArray(12, '\x80');
  picture.iccProfile = PDFWriter::sRGBProfile();
  // A nesting starts with the number of levels, the times each form draws the one below and the
  // times the drawing is repeated. Flags follow for a ring, separate resource objects, an object
  // stream and deflating. Three levels of ten make 1,000 fills and pass, while four make 10,000
  // and are refused. Three levels of five make only 125.
  struct Case {
    const char* name;
    QByteArray file;
    bool opens;
  } cases[] = {
      // Levels of forms that each name the one below ten times: 10^levels
      // fills from a kilobyte or two.
      {"3 levels of ten", makeNestedFormPDF({3, 10}), true},
      {"4 levels of ten", makeNestedFormPDF({4, 10}), false},
      {"5 levels of ten", makeNestedFormPDF({5, 10}), false},
      {"6 levels of ten", makeNestedFormPDF({6, 10}), false},
      {"7 levels of ten", makeNestedFormPDF({7, 10}), false},
      {"8 levels of ten", makeNestedFormPDF({8, 10}), false},
      {"8 levels of ten, deflated", makeNestedFormPDF({8, 10, 1, false, false, false, true}),
       false},
      // Names found through resource dictionaries of their own, and those
      // (with the page) packed into an object stream.
      {"6 levels named through resource objects", makeNestedFormPDF({6, 10, 1, false, true, false}),
       false},
      {"6 levels named through an object stream",
       makeNestedFormPDF({6, 10, 1, false, true, true, true}), false},
      {"forms that draw each other in a ring", makeNestedFormPDF({2, 2, 1, true}), false},
      // What honest files do: a logo drawn hundreds of times, a few forms
      // nested a few deep.
      {"one form drawn 500 times", makeNestedFormPDF({0, 1, 500}), true},
      {"3 levels of five", makeNestedFormPDF({3, 5}), true},
      {"3 levels of five through an object stream",
       makeNestedFormPDF({3, 5, 1, false, true, true, true}), true},
      {"the program's own export", PDFWriter::write(picture, 72, 72, std::array{1.0, 1.0, 1.0}),
       true},
      {"a page that paints a square", makePDF({{72, 72, 0, true}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = files.write("forms.pdf", c.file);
    // Refused files report unreadable, as damaged ones do, and not tooLarge, because neither the
    // budget nor the page limit is what stops them.
    if (c.opens)
      EXPECT_EQ(ImageImporter::pdfPages(path, std::nullopt, anyBudget, anyPageCount).size(), 1);
    else
      EXPECT_EQ(failureOf(path, std::nullopt, anyBudget, anyPageCount),
                ImageImportError::Case::unreadable);
  }
}
