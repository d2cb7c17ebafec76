// PDFTestFile: small PDF files written in code, one object per page.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace velmora::testing {

/// One page: its media box in points, its /Rotate, and whether it paints an
/// opaque black square of 10 × 10 points in its lower left corner (the rest
/// of the page is left unpainted).
struct PDFTestPage {
  double width = 612;
  double height = 792;
  int rotate = 0;
  bool paintsSquare = false;
};

/// A PDF 1.4 file of `pages` with a correct cross-reference table. With
/// `locked`, the file carries a standard security handler whose user
/// password is not empty, so it cannot be opened without one.
inline QByteArray makePDF(const std::vector<PDFTestPage>& pages, bool locked = false) {
  QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<qsizetype> offsets;
  const auto object = [&](const QByteArray& body) {
    offsets.push_back(out.size());
    out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
  };
  const int pageCount = int(pages.size());
  QByteArray kids;
  for (int i = 0; i < pageCount; ++i)
    kids += QByteArray::number(3 + 2 * i) + " 0 R ";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) + " >>");
  for (int i = 0; i < pageCount; ++i) {
    const PDFTestPage& page = pages[size_t(i)];
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(page.width) + " " +
           QByteArray::number(page.height) + "] /Rotate " + QByteArray::number(page.rotate) +
           " /Contents " + QByteArray::number(4 + 2 * i) + " 0 R >>");
    const QByteArray content = page.paintsSquare ? "0 0 0 rg 0 0 10 10 re f" : "";
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
           "\nendstream");
  }
  qsizetype encrypt = 0;
  if (locked) {
    // /U does not match the empty user password, so a password is needed.
    object("<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O <" + QByteArray(64, '1') + "> /U <" +
           QByteArray(64, '2') + "> >>");
    encrypt = qsizetype(offsets.size());
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(qsizetype(offsets.size()) + 1) + "\n0000000000 65535 f \n";
  for (qsizetype offset : offsets)
    out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size()) + 1) +
         " /Root 1 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]";
  if (encrypt)
    out += " /Encrypt " + QByteArray::number(encrypt) + " 0 R";
  out += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

} // namespace velmora::testing
