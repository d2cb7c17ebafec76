#include "project/PackageSiblingName.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <unistd.h>

namespace velmora {

using namespace Qt::StringLiterals;

static constexpr int randomLength = 8;
/// The longest file name most Linux file systems accept, in bytes.
static constexpr qsizetype nameLimit = 255;
/// ".velmora-save." + a pid of up to 10 digits + "." + the random part + ".".
static constexpr qsizetype longestPrefix = 14 + 10 + 1 + randomLength + 1;
/// ".velmora-lock.".
static constexpr qsizetype lockPrefixLength = 14;

static QString prefixOf(PackageSiblingName::Kind kind) {
  switch (kind) {
  case PackageSiblingName::Kind::aside:
    return u".velmora-old."_s;
  case PackageSiblingName::Kind::spelling:
    return u".velmora-name."_s;
  case PackageSiblingName::Kind::temporary:
    break;
  }
  return u".velmora-save."_s;
}

static bool isRandomPart(QStringView text) {
  if (text.size() != randomLength)
    return false;
  for (QChar c : text) {
    if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
      return false;
  }
  return true;
}

QString PackageSiblingName::text() const {
  return prefixOf(kind) + QString::number(pid) + u'.' + random + u'.' + key;
}

std::optional<PackageSiblingName> PackageSiblingName::parse(const QString& entry) {
  for (Kind kind : {Kind::temporary, Kind::aside, Kind::spelling}) {
    const QString prefix = prefixOf(kind);
    if (!entry.startsWith(prefix))
      continue;
    const QStringView rest = QStringView(entry).mid(prefix.size());
    const qsizetype pidEnd = rest.indexOf(u'.');
    if (pidEnd <= 0 || pidEnd > 10)
      return std::nullopt;
    qlonglong pid = 0;
    for (QChar c : rest.first(pidEnd)) {
      if (c < u'0' || c > u'9')
        return std::nullopt;
      pid = pid * 10 + (c.unicode() - u'0');
    }
    if (pid <= 0 || pid > 0x7fffffff)
      return std::nullopt;
    const QStringView afterPid = rest.mid(pidEnd + 1);
    if (afterPid.size() < randomLength + 2 || afterPid[randomLength] != u'.' ||
        !isRandomPart(afterPid.first(randomLength)))
      return std::nullopt;
    const QStringView key = afterPid.mid(randomLength + 1);
    if (key.isEmpty() || key == u"." || key == u"..")
      return std::nullopt;
    return PackageSiblingName{kind, pid_t(pid), afterPid.first(randomLength).toString(),
                              key.toString()};
  }
  return std::nullopt;
}

static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

QString PackageSiblingName::stampOf(const QByteArray& digest) {
  quint64 value = 0;
  for (qsizetype i = 0; i < 8 && i < digest.size(); ++i)
    value = (value << 8) | quint8(digest[i]);
  QString stamp;
  for (int i = 0; i < randomLength; ++i) {
    stamp.append(QLatin1Char(letters[value % 62]));
    value /= 62;
  }
  return stamp;
}

PackageSiblingName PackageSiblingName::fresh(Kind kind, const QString& key) {
  QString random;
  for (int i = 0; i < randomLength; ++i)
    random.append(QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]));
  return {kind, ::getpid(), random, key};
}

static QString digestOf(const QString& text) {
  return QString::fromLatin1(
      QCryptographicHash::hash(QFile::encodeName(text), QCryptographicHash::Sha256).toHex());
}

/// `name` with its ASCII letters in lower case, other letters as they are.
static QString asciiLowered(QString name) {
  for (QChar& c : name) {
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + (u'a' - u'A'));
  }
  return name;
}

QString PackageSiblingName::keyFor(const QString& packageName) {
  const QByteArray encoded = QFile::encodeName(packageName);
  if (encoded.size() + longestPrefix <= nameLimit && !packageName.startsWith(u'~'))
    return packageName;
  return u'~' + digestOf(folded(packageName)) + u'.' +
         digestOf(asciiLowered(packageName)).left(16) + u'.' + digestOf(packageName).left(16);
}

QString PackageSiblingName::keyPart(const QString& key, int parts) {
  if (!key.startsWith(u'~'))
    return key;
  return key.section(u'.', 0, parts - 1);
}

QString PackageSiblingName::lockPart(const QString& key) {
  if (key.startsWith(u'~'))
    return keyPart(key, 1);
  // Every spelling of a name shares one lock file, spelled the same by every
  // process whatever the folder folds: a volume that gives each spelling a
  // node of its own locks nodes, not entries. A name that folds too long for
  // the lock file's name is named by the digest of its folded form, as a
  // long name's lock file is. Folding is full, so "straße" and "STRASSE",
  // one name on a volume that folds so, share it too.
  const QString lockFolded = folded(key);
  if (QFile::encodeName(lockFolded).size() + lockPrefixLength <= nameLimit)
    return lockFolded;
  return u'~' + digestOf(lockFolded);
}

QString PackageSiblingName::expandedFolding(char32_t c) {
  if (c < 0x80)
    return {};
  const char32_t simple = QChar::toCaseFolded(c);
  const QString one = QString::fromUcs4(&simple, 1);
  // Full case mapping turns such a letter into several (ß into "SS", İ into
  // "i̇"), whose simple folding is its full folding.
  for (const QString& mapped : {one.toUpper(), one.toLower()}) {
    if (mapped.toUcs4().size() > 1)
      return mapped.toCaseFolded();
  }
  return {};
}

QString PackageSiblingName::folded(const QString& name) {
  const QString simple = name.toCaseFolded();
  QString result;
  result.reserve(simple.size());
  for (qsizetype i = 0; i < simple.size(); ++i) {
    char32_t c = simple[i].unicode();
    qsizetype length = 1;
    if (simple[i].isHighSurrogate() && i + 1 < simple.size() && simple[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(simple[i], simple[i + 1]);
      length = 2;
    }
    const QString expanded = expandedFolding(c);
    if (expanded.isEmpty())
      result += QStringView(simple).mid(i, length);
    else
      result += expanded;
    i += length - 1;
  }
  return result;
}

QString PackageSiblingName::lockName(const QString& key) {
  return u".velmora-lock."_s + lockPart(key);
}

std::optional<QString> PackageSiblingName::lockKey(const QString& entry) {
  static const QString prefix = u".velmora-lock."_s;
  if (!entry.startsWith(prefix) || entry.size() == prefix.size())
    return std::nullopt;
  return entry.mid(prefix.size());
}

} // namespace velmora
