#include "ui/shell/InterfaceTranslation.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// C escapes of a string literal's body decoded.
QString unescape(const QString& body) {
  QString out;
  for (qsizetype i = 0; i < body.size(); ++i) {
    const QChar c = body[i];
    if (c != u'\\' || i + 1 >= body.size()) {
      out.append(c);
      continue;
    }
    const QChar n = body[++i];
    switch (n.unicode()) {
    case 'n':
      out.append(u'\n');
      break;
    case 't':
      out.append(u'\t');
      break;
    case 'r':
      out.append(u'\r');
      break;
    case 'u':
      out.append(QChar(body.mid(i + 1, 4).toUShort(nullptr, 16)));
      i += 4;
      break;
    default:
      out.append(n);
    }
  }
  return out;
}

// Every text the program looks up: the literal argument of localized(...)
// or VELMORA_TR_NOOP(...) in its sources, adjacent literals joined, and the
// menu table's menu and item titles (the rules scripts/translations.py
// applies).
QSet<QString> sourceTexts() {
  static const QRegularExpression call(
      QStringLiteral(R"re(\b(?:localized|VELMORA_TR_NOOP)\(\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+))re"));
  // The menu table's rows name their menus and items by English title.
  static const QRegularExpression menuRow(QStringLiteral(
      R"re(\b(?:item|submenu|divider)\(\s*"([^"]*)"(?:\s*,\s*"((?:[^"\\]|\\.)*)")?)re"));
  static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
  QSet<QString> texts;
  QDirIterator files(QStringLiteral(VELMORA_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    if (path.endsWith(QLatin1String("/Localization.h")))
      continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      continue;
    const QString source = QString::fromUtf8(file.readAll());
    for (auto match = call.globalMatch(source); match.hasNext();) {
      QString text;
      for (auto piece = literal.globalMatch(match.next().captured(1)); piece.hasNext();)
        text += piece.next().captured(1);
      texts.insert(unescape(text));
    }
    if (!path.contains(QLatin1String("/src/ui/menus/")))
      continue;
    for (auto match = menuRow.globalMatch(source); match.hasNext();) {
      const QRegularExpressionMatch row = match.next();
      for (const QString& part : row.captured(1).split(u'/', Qt::SkipEmptyParts))
        texts.insert(part);
      if (row.hasCaptured(2) && !row.captured(2).isEmpty())
        texts.insert(unescape(row.captured(2)));
    }
  }
  return texts;
}

// source → finished translation of a .ts file.
QHash<QString, QString> translations(const QString& path) {
  QHash<QString, QString> done;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return done;
  QXmlStreamReader xml(&file);
  QString source;
  while (!xml.atEnd()) {
    if (!xml.readNextStartElement())
      continue;
    if (xml.name() == QLatin1String("source")) {
      source = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      const bool unfinished = !xml.attributes().value(QLatin1String("type")).isEmpty();
      const QString text = xml.readElementText();
      if (!unfinished && !text.isEmpty())
        done.insert(source, text);
    }
  }
  return done;
}

} // namespace

TEST(TranslationsTest, EveryTextOfTheProgramIsTranslatedInBothChineseTables) {
  const QSet<QString> texts = sourceTexts();
  ASSERT_GT(texts.size(), 300);
  for (const char* language : {"zh_CN", "zh_TW"}) {
    SCOPED_TRACE(language);
    const auto done = translations(QStringLiteral(VELMORA_SOURCE_DIR "/resources/translations/"
                                                                     "velmora_%1.ts")
                                       .arg(QLatin1String(language)));
    QStringList missing;
    for (const QString& text : texts)
      if (!done.contains(text))
        missing.append(text);
    missing.sort();
    EXPECT_TRUE(missing.isEmpty())
        << missing.size() << " texts lack a translation (scripts/translations.py update adds "
        << "them to the tables):\n"
        << missing.join(QStringLiteral("\n")).toStdString();
  }
}

TEST(TranslationsTest, TheCompiledTablesTranslateTheInterface) {
  struct Case {
    const char* translation;
    const char* source;
    QString expected;
  } cases[] = {
      {"zh_CN", "Search Commands…", QStringLiteral("搜索命令…")},
      {"zh_TW", "Search Commands…", QStringLiteral("搜尋命令…")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.translation);
    QTranslator translator;
    ASSERT_TRUE(translator.load(velmora::translationResource(QString::fromLatin1(c.translation))));
    EXPECT_EQ(translator.translate("Velmora", c.source), c.expected);
  }
}
