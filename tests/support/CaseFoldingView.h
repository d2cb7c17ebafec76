// A folder that answers, where a save or a read asks how it compares names,
// as a volume that folds the case of ASCII letters only, or of every letter.
#pragma once

#include "project/PackageLocation.h"
#include "project/PackageSiblingName.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::testing {

/// `name` with the case of its ASCII letters swapped.
inline QString asciiCaseSwapped(QString name) {
  for (QChar& c : name) {
    if (c >= u'a' && c <= u'z')
      c = c.toUpper();
    else if (c >= u'A' && c <= u'Z')
      c = c.toLower();
  }
  return name;
}

/// `name` with the case of its letters beyond ASCII swapped, read by code
/// point.
inline QString otherCaseSwapped(const QString& name) {
  QList<uint> points = name.toUcs4();
  for (uint& point : points) {
    const char32_t c = point;
    if (c > 0x7f && QChar::isLetter(c))
      point = QChar::isUpper(c) ? QChar::toLower(c) : QChar::toUpper(c);
  }
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
}

/// Which letters a folder made with `foldLockNames` folds.
enum class FoldedLetters { ascii, every };

/// Makes the folder `dir` answer as a volume that folds the case of ASCII
/// letters only (FAT and exFAT as Linux mounts them), or of every letter
/// (an SMB share): the lock files of `packages` that such a volume takes
/// for one entry are one file, found under each of their spellings and
/// under each with the case of its ASCII letters (and, folding every
/// letter, of its other letters) swapped, as such a volume finds one
/// entry. Hard links stand in for the folding. The files are made empty, so
/// no save or read takes one for its own and removes it.
inline void foldLockNames(const QString& dir, const QStringList& packages,
                          FoldedLetters letters = FoldedLetters::ascii) {
  QMap<QString, QStringList> spellings;
  for (const QString& package : packages) {
    const QString lock = PackageSiblingName::lockName(PackageSiblingName::keyFor(package));
    QString folded = lock;
    for (QChar& c : folded) {
      if (c >= u'A' && c <= u'Z')
        c = c.toLower();
    }
    if (letters == FoldedLetters::every)
      folded = folded.toCaseFolded();
    spellings[folded] << lock << asciiCaseSwapped(lock);
    if (letters == FoldedLetters::every)
      spellings[folded] << otherCaseSwapped(lock) << asciiCaseSwapped(otherCaseSwapped(lock));
  }
  for (QStringList names : spellings) {
    names.removeDuplicates();
    QFile first(dir + u'/' + names[0]);
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    first.close();
    for (const QString& name : names.mid(1))
      ASSERT_EQ(::link(QFile::encodeName(first.fileName()).constData(),
                       QFile::encodeName(dir + u'/' + name).constData()),
                0)
          << name.toStdString();
  }
}

/// While it lives, every package location the program resolves sees its
/// folder as a FUSE view of a folding volume that gives each spelling of a
/// name a node of its own (exfat-fuse, a folding view without hard links):
/// a spelling the folder does not hold is found as the entry that folds to
/// it, with an inode number of its own and, with `staleTimes`, the times
/// of a second before, as such a view reports attributes it kept from
/// before the entry last changed. Names in `hidden` are nodes the view gave
/// another spelling of a listed entry: they stand on the disk, as such a
/// node keeps what it held, but the folder does not list them.
class OneNodePerNameView {
public:
  /// Which letters the view folds: ASCII letters, or every letter by full
  /// Unicode case folding ("straße" is "STRASSE").
  enum class Folds { ascii, full };

  struct Options {
    Folds folds = Folds::ascii;
    bool staleTimes = false;
    QStringList hidden;
  };

  explicit OneNodePerNameView(Options options) {
    PackageLocation::View view;
    view.list = [hidden = options.hidden](int folder) {
      QStringList entries = PackageLocation::listEntries(folder);
      for (const QString& name : hidden)
        entries.removeAll(name);
      return entries;
    };
    view.lookUp = [options](int folder, const QByteArray& name, struct stat& status) {
      const int own = PackageLocation::lookUpEntry(folder, name, status);
      if (own == 0 || errno != ENOENT)
        return own;
      const auto fold = [&](const QString& text) {
        return options.folds == Folds::full ? PackageSiblingName::folded(text) : asciiFolded(text);
      };
      const QString asked = QFile::decodeName(name);
      for (const QString& entry : PackageLocation::listEntries(folder)) {
        if (options.hidden.contains(entry) || fold(entry) != fold(asked))
          continue;
        if (PackageLocation::lookUpEntry(folder, QFile::encodeName(entry), status) != 0)
          return -1;
        status.st_ino += 1 + qHash(asked) % 4096;
        if (options.staleTimes) {
          status.st_mtim.tv_sec -= 1;
          status.st_ctim.tv_sec -= 1;
        }
        return 0;
      }
      errno = ENOENT;
      return -1;
    };
    PackageLocation::setView(std::move(view));
  }
  ~OneNodePerNameView() { PackageLocation::setView({}); }
  OneNodePerNameView(const OneNodePerNameView&) = delete;
  OneNodePerNameView& operator=(const OneNodePerNameView&) = delete;

private:
  static QString asciiFolded(QString name) {
    for (QChar& c : name) {
      if (c >= u'A' && c <= u'Z')
        c = c.toLower();
    }
    return name;
  }
};

} // namespace velmora::testing
