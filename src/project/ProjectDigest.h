// ProjectDigest: a fingerprint of a saved project package.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace velmora {

/// The 32-byte SHA-256 digest of what another program could change in a
/// package: the bytes of "manifest.json", then for every regular file of the
/// "images" folder, in name order, its name, its size and the digest of its
/// contents. Equal digests mean an unchanged package, also when a file was
/// rewritten with other bytes but the same size and modification time.
struct ProjectDigest {
  QByteArray value;

  /// Blocks on file reads; run it off the main thread. Throws
  /// FileError::read for a manifest that cannot be read and for an image
  /// file whose metadata or contents cannot be read; a missing or unreadable
  /// "images" folder counts as an empty one.
  static ProjectDigest compute(const QString& packagePath);
  /// `compute` on the global thread pool; the future finishes with the
  /// digest or the error.
  static QFuture<ProjectDigest> computeInBackground(const QString& packagePath);

  friend bool operator==(const ProjectDigest&, const ProjectDigest&) = default;
};

} // namespace velmora
