// A folder that answers, where a save or a read asks how it compares names,
// as a volume that folds the case of ASCII letters only, or of every letter.
#pragma once

#include "project/PackageSiblingName.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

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

} // namespace velmora::testing
