// DroppedFileCopy: a private temporary file holding a picture dropped as data.
#pragma once

#include "io/import/DroppedItem.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace velmora {

/// A dropped picture that exists only as data, written to a file so the
/// import can read it like any other: a new folder under the temporary
/// directory that only this user may enter (mode 0700) holds one file that
/// only this user may read and write (mode 0600). The folder and the file are
/// removed when the object is destroyed, so a copy lives exactly as long as
/// the import that reads it.
class DroppedFileCopy {
public:
  /// The type preference of a drop: PNG first, then JPEG, GIF, HEIC, HEIF,
  /// TIFF, WebP, Photoshop, large Photoshop, camera raw, and last any image.
  static const QStringList& typePreference();

  /// A copy of the first representation of `item` whose type conforms to
  /// the earliest entry of `typePreference`; none when no representation
  /// fits, or the folder or the file cannot be written (nothing is left
  /// behind then). The file keeps the source's name; without one it is
  /// "Dropped" (localized). Without an extension it takes the type's usual
  /// extension, or "png".
  static std::unique_ptr<DroppedFileCopy> make(const DroppedItem& item);

  DroppedFileCopy(const DroppedFileCopy&) = delete;
  DroppedFileCopy& operator=(const DroppedFileCopy&) = delete;
  ~DroppedFileCopy();

  const QString& path() const { return path_; }

private:
  DroppedFileCopy() = default;

  QTemporaryDir folder_;
  QString path_;
};

} // namespace velmora
