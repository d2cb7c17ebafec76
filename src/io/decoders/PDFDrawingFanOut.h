// PDFDrawingFanOut: how many form and image drawings a PDF file's pages may
// make, counted from its objects before any page is drawn.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace velmora {

/// A form XObject is drawn by naming it once in a content stream (`/F Do`),
/// and what it draws may name other forms in turn, so a form drawn ten times
/// by a form drawn ten times … makes ten times more drawings a level for a
/// few bytes a level. Qt PDF draws a page in one call that cannot be
/// stopped, so a file is weighed before it is drawn: its indirect objects are
/// found by their `N G obj` headers (as a reader repairing a file finds
/// them), object streams unpacked, and the `Do` operators of every page's
/// content and every form counted, each charged one drawing plus what the
/// form it names draws.
///
/// The count leans towards more, never fewer: a name that cannot be looked
/// up stands for the costliest form it could name, and a content stream that
/// cannot be read (a filter other than Flate, an encrypted file) for a `Do`
/// every 3 of its bytes ("/a Do" takes 5). A form that draws itself, by any
/// path, counts as too many.
class PDFDrawingFanOut {
public:
  /// The drawings any file may make, whatever its size. Forms nested in
  /// forms cost Qt PDF most: 11,111 such drawings take about 0.2 s and
  /// 60 MB, 111,111 take 1.6 s and 210 MB, and it grows from there.
  static constexpr std::int64_t freeDrawings = 4096;

  /// The drawings the pages of `file` may make in all (each page's content,
  /// plus the costliest form that stands alone, such as an annotation's
  /// appearance); once past drawingLimit, any number above it.
  static std::int64_t drawings(const QByteArray& file);

  /// The most drawings a file of `fileBytes` may make: freeDrawings and one
  /// more a byte. An honest file names a form for each drawing (a map's
  /// symbols, a plot's markers: several bytes a drawing), so its drawings
  /// follow its bytes; only forms that name each other fan out beyond them.
  static std::int64_t drawingLimit(std::int64_t fileBytes);

  /// Whether `file` may make more drawings than its bytes allow.
  static bool fansOut(const QByteArray& file);
};

} // namespace velmora
