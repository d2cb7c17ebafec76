// PackageSiblingName: the names of the entries a save makes beside a package.
#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

namespace velmora {

/// A save makes three kinds of entries in the package's folder, each named so
/// that no user or other program would make it:
///
///     .velmora-save.<pid>.<random>.<key>   a tree being written, or an old
///                                          tree being removed
///     .velmora-old.<pid>.<random>.<key>    the previous package, moved aside
///                                          while the new one takes its name
///     .velmora-name.<pid>.<random>.<key>   the record of a package moved
///                                          aside: when it was moved, and
///                                          the name it had when `key`
///                                          cannot hold it
///     .velmora-lock.<lock part>            the package's advisory lock
///                                          file (`lockPart`)
///
/// `pid` is the saving process, `random` eight letters or digits (of a
/// moved-aside package: the stamp of the package that took its place, see
/// `stampOf`), and `key`
/// the package's name, or, when the name is too long to fit, "~" and three
/// SHA-256 digests in hex of the name: fully case-folded (`folded`, all of
/// it), with its
/// ASCII letters folded (the first 16 digits) and as spelled (the first 16),
/// joined by ".". A folder that folds case compares such keys by the part
/// that folds as it does. Every spelling of a name shares one lock file,
/// named by the fully case-folded name (a long name's: by the first part of
/// its key), whatever the folder folds. Only entries that parse back are
/// ever removed by a save.
struct PackageSiblingName {
  enum class Kind { temporary, aside, spelling };

  Kind kind = Kind::temporary;
  pid_t pid = 0;
  QString random;
  QString key;

  QString text() const;
  /// The parts of an entry name; none when the name is not one of ours.
  static std::optional<PackageSiblingName> parse(const QString& entry);
  /// A new name of `kind` for the package keyed `key`, owned by this process.
  static PackageSiblingName fresh(Kind kind, const QString& key);
  /// The key of the package named `packageName`.
  static QString keyFor(const QString& packageName);
  /// The name of the lock file of the package keyed `key`.
  static QString lockName(const QString& key);
  /// The part of `key` its lock file is named by, the same for every
  /// spelling of the name: the fully case-folded key, or the digest of the
  /// fully case-folded name for a long name's key (or a name whose folded
  /// form is too long for the lock file's name).
  static QString lockPart(const QString& key);
  /// `name` with full Unicode case folding, as case-folding volumes fold
  /// names: "straße" and "STRASSE" are both "strasse", "ﬁ" is "fi". Only
  /// letters that fold to more than one (`expandedFolding`) fold otherwise
  /// than QString::toCaseFolded folds them, so every other name keeps the
  /// lock file name it always had.
  static QString folded(const QString& name);
  /// The full case folding of the code point `c` where it folds to more
  /// than one (ß to "ss", ﬁ to "fi", İ to "i̇"), after its simple folding
  /// (ẞ to ß); empty for every other code point.
  static QString expandedFolding(char32_t c);
  /// Of a long name's key, the parts that name one package on a folder
  /// that folds no case (3), ASCII letters (2) or all letters (1); `key`
  /// itself for the key of a name that fits.
  static QString keyPart(const QString& key, int parts);
  /// The eight letters or digits that stand for `digest` (a package's
  /// ProjectDigest value) in a moved-aside package's name.
  static QString stampOf(const QByteArray& digest);
  /// The key of a lock file's name; none for any other name.
  static std::optional<QString> lockKey(const QString& entry);
};

} // namespace velmora
