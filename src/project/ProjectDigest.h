// ProjectDigest: a fingerprint of a saved project package.
#pragma once

#include "project/FileStamp.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

/// The 32-byte SHA-256 digest of what another program could change in a
/// package: the bytes of "manifest.json", then for every regular file of the
/// "images" folder, in name order, its name, its size and the SHA-256 of its
/// contents. Equal digests mean an unchanged package, also when a file was
/// rewritten with other bytes but the same size and modification time.
///
/// Beside the value a digest keeps, per image file, the stamp the file had
/// when its contents were hashed (FileStamp). A digest computed with an
/// earlier one reads only the files whose stamp changed since, or was not
/// settled: a check of an unchanged package reads its manifest and one
/// metadata record per image file. A save makes its digest from the bytes it
/// wrote (`ofWritten`) and reads nothing back.
struct ProjectDigest {
  /// What a digest knows of one regular file of the "images" folder.
  struct ImageFile {
    FileStamp stamp;
    /// The SHA-256 of the file's contents when it had `stamp`.
    QByteArray contentHash;
    /// `stamp` will show any later change of the file (FileStamp); when
    /// false, a later compute reads the file again.
    bool settled = false;
  };

  QByteArray value;
  /// By file name.
  QHash<QString, ImageFile> imageFiles;

  /// Called with the name of every image file whose contents a compute reads.
  using ReadObserver = std::function<void(const QString& name)>;

  /// Blocks on file reads; run it off the main thread. The contents of an
  /// image file come from `known` when it holds the file with a settled stamp
  /// equal to the file's; every other file is read. Throws FileError::read
  /// for a manifest that cannot be read and for an image file whose metadata
  /// or contents cannot be read; a missing or unreadable "images" folder
  /// counts as an empty one.
  static ProjectDigest compute(const QString& packagePath, const ProjectDigest* known = nullptr,
                               const ReadObserver& reads = {});
  /// `compute` on the global thread pool; the future finishes with the
  /// digest or the error.
  static QFuture<ProjectDigest> computeInBackground(const QString& packagePath,
                                                    std::optional<ProjectDigest> known = {});
  /// The digest of the package at `packagePath` as a reader read it: the
  /// manifest bytes and the image files it read, with the stamps and hashes
  /// they had then, whatever they hold now, so a later compute sees a change
  /// made since the read; every other regular file of the "images" folder is
  /// read now. Throws as `compute` does.
  static ProjectDigest ofRead(const QString& packagePath, const QByteArray& manifestBytes,
                              QHash<QString, ImageFile> readFiles);
  /// The digest of a package whose manifest holds `manifestBytes` and whose
  /// "images" folder holds exactly `imageFiles`.
  static ProjectDigest of(const QByteArray& manifestBytes, QHash<QString, ImageFile> imageFiles);

  /// Digests are equal when their values are; what they know of the files
  /// does not count.
  friend bool operator==(const ProjectDigest& a, const ProjectDigest& b) {
    return a.value == b.value;
  }
};

} // namespace velmora
