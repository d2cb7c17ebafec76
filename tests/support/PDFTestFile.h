// PDFTestFile: small PDF files written in code.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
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

namespace velmora::testing {

/// One indirect object of a file written by makePDFOfObjects: its value
/// (for a stream, its dictionary without /Length or /Filter) and, for a
/// stream, its data, deflated when `deflate`. An object that is not a
/// stream may be packed into the file's object stream.
struct PDFTestObject {
  QByteArray value;
  std::optional<QByteArray> stream;
  bool deflate = false;
  bool packed = false;
};

/// A PDF 1.5 file of `objects`, numbered from 1 (object 1 the catalog), with
/// a cross-reference stream that finds each, those marked `packed` in one
/// deflated object stream.
inline QByteArray makePDFOfObjects(const std::vector<PDFTestObject>& objects) {
  QByteArray out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  const qsizetype count = qsizetype(objects.size());
  const qsizetype objectStream = count + 1;
  const qsizetype xrefNumber = count + 2;
  // Type, offset or object stream, generation or index: 1, 4 and 2 bytes.
  std::vector<std::array<qint64, 3>> entries(size_t(xrefNumber + 1), {0, 0, 0});
  entries[0] = {0, 0, 65535};
  const auto deflated = [](const QByteArray& data) { return qCompress(data).mid(4); };
  const auto write = [&](qsizetype number, const QByteArray& value,
                         const std::optional<QByteArray>& stream, bool deflate) {
    entries[size_t(number)] = {1, out.size(), 0};
    out += QByteArray::number(number) + " 0 obj\n";
    if (!stream) {
      out += value + "\nendobj\n";
      return;
    }
    const QByteArray data = deflate ? deflated(*stream) : *stream;
    QByteArray dictionary = value.trimmed();
    dictionary.chop(2); // ">>"
    dictionary += " /Length " + QByteArray::number(data.size()) +
                  (deflate ? " /Filter /FlateDecode" : "") + " >>";
    out += dictionary + "\nstream\n" + data + "\nendstream\nendobj\n";
  };
  QByteArray packedHeader;
  QByteArray packedBodies;
  qsizetype packedCount = 0;
  for (qsizetype i = 0; i < count; ++i) {
    const PDFTestObject& object = objects[size_t(i)];
    if (object.packed && !object.stream) {
      entries[size_t(i + 1)] = {2, objectStream, packedCount++};
      packedHeader +=
          QByteArray::number(i + 1) + " " + QByteArray::number(packedBodies.size()) + " ";
      packedBodies += object.value + "\n";
      continue;
    }
    write(i + 1, object.value, object.stream, object.deflate);
  }
  packedHeader += "\n";
  if (packedCount > 0)
    write(objectStream,
          "<< /Type /ObjStm /N " + QByteArray::number(packedCount) + " /First " +
              QByteArray::number(packedHeader.size()) + " >>",
          packedHeader + packedBodies, true);
  QByteArray table;
  entries[size_t(xrefNumber)] = {1, out.size(), 0};
  for (const auto& entry : entries) {
    table += char(entry[0]);
    for (int shift = 24; shift >= 0; shift -= 8)
      table += char((entry[1] >> shift) & 0xFF);
    table += char((entry[2] >> 8) & 0xFF);
    table += char(entry[2] & 0xFF);
  }
  const qsizetype xref = out.size();
  out += QByteArray::number(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " +
         QByteArray::number(xrefNumber + 1) + " /W [1 4 2] /Root 1 0 R /Length " +
         QByteArray::number(table.size()) + " >>\nstream\n" + table + "\nendstream\nendobj\n";
  out += "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

/// A one-inch page drawing nested form XObjects: the page names the top form
/// `pageDraws` times; form k (`/Fk`, k = 1 … levels) names form k − 1
/// `fanOut` times, and form 0 fills a small square, so the page makes
/// pageDraws × fanOut^levels fills. With `cycle`, form 0 names the top form
/// instead, and the forms draw each other without end.
struct PDFFormNesting {
  int levels = 0;
  int fanOut = 1;
  int pageDraws = 1;
  bool cycle = false;
  /// The forms' resources as dictionaries of their own, named by reference,
  /// rather than written inside each form.
  bool indirectResources = false;
  /// The catalog, the page tree, the page and those resource dictionaries
  /// packed into an object stream.
  bool packed = false;
  /// The forms' content deflated.
  bool deflate = false;
};

inline QByteArray makeNestedFormPDF(const PDFFormNesting& nesting) {
  // 1 catalog, 2 pages, 3 page, 4 page content, then the forms from form 0,
  // then their resource dictionaries.
  const int top = nesting.levels;
  const auto formNumber = [](int level) { return 5 + level; };
  const auto resourcesNumber = [&](int level) { return formNumber(top) + 1 + level; };
  const auto resourcesNaming = [&](int level) {
    return "<< /XObject << /F" + QByteArray::number(level) + " " +
           QByteArray::number(formNumber(level)) + " 0 R >> >>";
  };
  const auto naming = [](int level, int times) {
    QByteArray content;
    for (int i = 0; i < times; ++i)
      content += "/F" + QByteArray::number(level) + " Do\n";
    return content;
  };
  // The form each form names, or -1 for none.
  const auto namedBy = [&](int level) { return level > 0 ? level - 1 : nesting.cycle ? top : -1; };
  std::vector<PDFTestObject> objects;
  objects.push_back({"<< /Type /Catalog /Pages 2 0 R >>", std::nullopt, false, nesting.packed});
  objects.push_back(
      {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", std::nullopt, false, nesting.packed});
  objects.push_back({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources " +
                         resourcesNaming(top) + " /Contents 4 0 R >>",
                     std::nullopt, false, nesting.packed});
  objects.push_back({"<< >>", naming(top, nesting.pageDraws), false, false});
  for (int level = 0; level <= top; ++level) {
    const int named = namedBy(level);
    const QByteArray resources = named < 0 ? QByteArray("<< >>")
                                 : nesting.indirectResources
                                     ? QByteArray::number(resourcesNumber(level)) + " 0 R"
                                     : resourcesNaming(named);
    objects.push_back(
        {"<< /Type /XObject /Subtype /Form /BBox [0 0 72 72] /Resources " + resources + " >>",
         named < 0 ? QByteArray("0 0 0 rg 0 0 4 4 re f\n")
                   : naming(named, level > 0 ? nesting.fanOut : 1),
         nesting.deflate, false});
  }
  if (nesting.indirectResources)
    for (int level = 0; level <= top; ++level)
      objects.push_back({namedBy(level) < 0 ? QByteArray("<< >>") : resourcesNaming(namedBy(level)),
                         std::nullopt, false, nesting.packed});
  return makePDFOfObjects(objects);
}

} // namespace velmora::testing
