#include "io/decoders/PDFDrawingFanOut.h"

#include "support/PDFTestFile.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::makeNestedFormPDF;
using velmora::testing::makePDFOfObjects;
using velmora::testing::PDFTestObject;

namespace {

/// A page whose content is `content` (its dictionary `dictionary`), whose
/// resources name one form, /A, that fills a square.
QByteArray pageDrawing(const QByteArray& content, const QByteArray& dictionary = "<< >>") {
  return makePDFOfObjects({
      {"<< /Type /Catalog /Pages 2 0 R >>"},
      {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources << /XObject << /A 5 0 R "
       ">> >> /Contents 4 0 R >>"},
      {dictionary, content},
      {"<< /Subtype /Form /BBox [0 0 72 72] /Resources << >> >>", QByteArray("0 0 4 4 re f")},
  });
}

/// `file` with its cross-reference stream naming an encryption dictionary.
QByteArray encrypted(QByteArray file) {
  return file.replace("/Root 1 0 R", "/Root 1 0 R /Encrypt 99 0 R");
}

} // namespace

TEST(PDFDrawingFanOutTest, EachDrawingCountsWithWhatTheFormItNamesDraws) {
  struct Case {
    const char* name;
    QByteArray file;
    std::int64_t drawings;
  } cases[] = {
      {"three names", pageDrawing("/A Do /A Do\n/A Do"), 3},
      {"names in strings and comments",
       pageDrawing("(/A Do) Tj <2F4120446F> Tj % /A Do\n(a \\) /A Do) Tj /A Do"), 1},
      {"names in an inline image", pageDrawing("BI /W 1 /H 1 /BPC 8 ID \x01/A Do\x02 EI /A Do"), 1},
      // A stream's data runs to its /Length, even past an "endstream" in
      // one of its strings.
      {"a length named by reference",
       pageDrawing("(endstream) Tj /A Do /A Do", "<< /Length 9 0 R >>")
           .replace("%%EOF", "9 0 obj 26 endobj\n%%EOF"),
       2},
      // Each of the levels above the square names the one below.
      {"3 levels of ten", makeNestedFormPDF({3, 10}), 1 + 10 + 100 + 1000},
      {"2 levels of five, drawn 4 times", makeNestedFormPDF({2, 5, 4}), 4 * (1 + 5 + 25)},
      {"found through resource objects in an object stream",
       makeNestedFormPDF({2, 5, 4, false, true, true, true}), 4 * (1 + 5 + 25)},
      // A stream that cannot be read holds a Do every 3 bytes, each naming
      // the costliest form its page's resources name.
      {"a filter not read here", pageDrawing("/A Do /A Do /A Do", "<< /Filter /LZWDecode >>"),
       17 / 3},
      {"an encrypted file", encrypted(pageDrawing("/A Do /A Do /A Do")), 17 / 3 * (1 + 12 / 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PDFDrawingFanOut::drawings(c.file), c.drawings);
  }
}

TEST(PDFDrawingFanOutTest, FormsThatDrawThemselvesOrOverflowCountBeyondTheLimit) {
  struct Case {
    const char* name;
    QByteArray file;
  } cases[] = {
      {"a ring of two forms", makeNestedFormPDF({1, 2, 1, true})},
      {"a form that names itself", makeNestedFormPDF({0, 1, 1, true})},
      // What the page's dictionary names cannot be told: it runs into what
      // looks like the next object's header.
      {"a header inside a page's dictionary",
       makeNestedFormPDF({1, 2}).replace("/Type /Page ", "/Type /Page /Title (9 0 obj) ")},
      // 10^18 fills: the count must not wrap around.
      {"18 levels of ten", makeNestedFormPDF({18, 10})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(PDFDrawingFanOut::fansOut(c.file));
    EXPECT_GT(PDFDrawingFanOut::drawings(c.file), PDFDrawingFanOut::drawingLimit(c.file.size()));
  }
}
