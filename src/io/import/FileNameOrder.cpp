/*
 * Compares two names as alternating runs of digits and text, where the first unequal run decides:
 * for "img2" and "img10" the text ties, then 2 comes before 10.
 */
#include "io/import/FileNameOrder.h"

namespace velmora {

namespace {

/// The length of the run of digits (or of other characters) at `i`.
qsizetype runLength(const QString& text, qsizetype i) {
  const bool digits = text[i].isDigit();
  qsizetype end = i;
  while (end < text.size() && text[end].isDigit() == digits)
    ++end;
  return end - i;
}

/// `digits` without its leading zeros (one zero stays).
QString withoutLeadingZeros(QString digits) {
  while (digits.size() > 1 && digits.front() == u'0')
    digits.remove(0, 1);
  return digits;
}

int compareRuns(const QString& a, const QString& b) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    const qsizetype m = runLength(a, i);
    const qsizetype n = runLength(b, j);
    const QString x = a.mid(i, m);
    const QString y = b.mid(j, n);
    int order = 0;
    if (a[i].isDigit() && b[j].isDigit()) {
      const QString p = withoutLeadingZeros(x);
      const QString q = withoutLeadingZeros(y);
      // Without leading zeros the longer number is the larger, so no conversion can overflow.
      order = p.size() != q.size() ? (p.size() < q.size() ? -1 : 1) : p.compare(q);
    } else {
      // A digit run facing a text run is compared as text too.
      order = x.toCaseFolded().localeAwareCompare(y.toCaseFolded());
    }
    if (order != 0)
      return order;
    i += m;
    j += n;
  }
  // All shared runs tied, so the name with runs left comes after: "a" against "a1" gives -1.
  return int(i < a.size()) - int(j < b.size());
}

} // namespace

int compareFileNames(const QString& a, const QString& b) {
  const int order = compareRuns(a, b);
  // "a01" and "a1" tie by runs; the plain comparison puts "a01" first.
  return order != 0 ? order : a.compare(b);
}

} // namespace velmora
