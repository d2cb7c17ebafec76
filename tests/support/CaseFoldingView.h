// A folder that answers, where a save or a read asks how it compares names,
// as a volume that folds the case of ASCII letters only.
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

/// Makes the folder `dir` answer as a volume that folds the case of ASCII
/// letters only (FAT and exFAT as Linux mounts them): the lock files of
/// `packages` whose names differ only in the case of ASCII letters are one
/// file, found under each of those spellings and under each with its ASCII
/// letters' case swapped, as such a volume finds one entry. Hard links stand
/// in for the folding. The files are made empty, so no save or read takes
/// one for its own and removes it.
inline void foldLockNames(const QString& dir, const QStringList& packages) {
  QMap<QString, QStringList> spellings;
  for (const QString& package : packages) {
    const QString lock = PackageSiblingName::lockName(PackageSiblingName::keyFor(package));
    QString folded = lock;
    for (QChar& c : folded) {
      if (c >= u'A' && c <= u'Z')
        c = c.toLower();
    }
    spellings[folded] << lock << asciiCaseSwapped(lock);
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
