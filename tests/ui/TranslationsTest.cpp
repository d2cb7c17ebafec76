/*
 * Checks the interface's texts against its Chinese translation tables from two sides. One side
 * reads the program's sources for literals that get looked up and compares them with the finished
 * entries of the .ts files. The other runs an editor window with a recording translator installed,
 * opens menus, tools and dialogs, and checks that what was looked up is known to both the source
 * scan and the tables. Further tests load the compiled tables and ask them, or a window running
 * under them, for particular texts. The sources and .ts files are read from VELMORA_SOURCE_DIR at
 * run time. Translators are installed for the whole application, so a test that installs one also
 * removes it.
 */
#include "ui/shell/InterfaceTranslation.h"

#include "model/adjustments/AdjustmentKind.h"
#include "model/document/CanvasDocument.h"
#include "model/effects/LayerEffectKind.h"
#include "model/tools/NavigationTool.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/EditorWindow.h"
#include "ui/layers/FooterMenu.h"
#include "ui/layers/LayersFooter.h"
#include "ui/menus/EditorMenus.h"
#include "ui/shortcuts/KeyboardShortcutsSheet.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

namespace {

// C escapes of a string literal's body decoded.
QString unescape(const QString& body) {
  QString out;
  for (qsizetype i = 0; i < body.size(); ++i) {
    const QChar c = body[i];
    // A backslash that ends the body has nothing to escape and is kept as it is.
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
      // Covers `\"` and `\\`, where the escaped character stands for itself.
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
  // Group 1 takes the whole run of literals up to the first thing that is neither a literal nor
  // white space. A call given a variable does not match, so such a text has to be marked with
  // VELMORA_TR_NOOP where its literal stands. The word boundary keeps longer names that merely end
  // in `localized` out.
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
      // The pieces are joined before they are decoded, as the compiler sees them as one string:
      // "Canvas " "Size" is looked up as "Canvas Size", never as two texts.
      QString text;
      for (auto piece = literal.globalMatch(match.next().captured(1)); piece.hasNext();)
        text += piece.next().captured(1);
      texts.insert(unescape(text));
    }
    // The names `item`, `submenu` and `divider` are too common to be searched for in all sources,
    // so menu rows are read in the menu folder only.
    if (!path.contains(QLatin1String("/src/ui/menus/")))
      continue;
    for (auto match = menuRow.globalMatch(source); match.hasNext();) {
      const QRegularExpressionMatch row = match.next();
      // A menu path counts as one text per level: a row under "Image/Mode" adds "Image" and
      // "Mode", not the path itself. The second literal, the item's title, is optional in the
      // pattern, so a row without one adds just its menus.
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
  // An unreadable file gives an empty table, which makes the callers report every text as missing
  // instead of passing.
  if (!file.open(QIODevice::ReadOnly))
    return done;
  QXmlStreamReader xml(&file);
  QString source;
  while (!xml.atEnd()) {
    // False here usually means that an element has closed, not that the file is over, so the loop
    // goes on until atEnd(). A parse error also makes atEnd() true, so broken XML ends the loop
    // with what was read so far.
    if (!xml.readNextStartElement())
      continue;
    if (xml.name() == QLatin1String("source")) {
      // Kept until the `translation` element of the same message turns up, which follows its
      // `source` in a .ts file.
      source = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      // Any `type` attribute rules the entry out, be it unfinished, vanished or obsolete; finished
      // entries carry none.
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
  // Guards the loop below from passing on nothing: with a wrong source folder or a pattern that
  // stopped matching, hardly any text would be found and none would be missing.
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
    // QSet has no fixed order; sorting keeps the report the same from run to run.
    missing.sort();
    EXPECT_TRUE(missing.isEmpty())
        << missing.size() << " texts lack a translation (scripts/translations.py update adds "
        << "them to the tables):\n"
        << missing.join(QStringLiteral("\n")).toStdString();
  }
}

namespace {

// Every text the program looks up in the "Velmora" tables, as it looks it
// up; it translates nothing, so the lookups go on to the real tables.
class LookupRecorder : public QTranslator {
public:
  // Mutable because translate() is const in QTranslator, yet has to note what it was asked.
  mutable QSet<QString> seen;

  // No table is loaded, so the base class would report itself empty, and Qt treats an empty
  // translator differently when it is installed.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (context && source && *source && qstrcmp(context, "Velmora") == 0)
      seen.insert(QString::fromUtf8(source));
    // The string must be null and not just empty: a null result makes Qt ask the next translator,
    // while an empty one would count as the translation.
    return {};
  }
};

// Closes whatever dialog a command left on screen, once it is up, until the
// project is free again.
void closeDialogs(QWidget& window, const velmora::EditorSession& session) {
  // Every round that finds a visible dialog rejects it and reports failure, so the wait succeeds
  // only in a later round that finds none and an idle project. A dialog that opens after another
  // was closed is caught the same way.
  waitUntil([&] {
    bool shown = false;
    for (QDialog* dialog : window.findChildren<QDialog*>())
      if (dialog->isVisible()) {
        dialog->reject();
        shown = true;
      }
    return !shown && !session.busyState().isProjectBusy();
  });
}

} // namespace

TEST(TranslationsTest, EveryTextTheInterfaceLooksUpIsFoundAndTranslated) {
  using namespace velmora;
  QTemporaryDir settingsFolder;
  // Has to come before the window exists, because the path applies only to QSettings objects made
  // afterwards. The test then neither reads nor changes the settings of whoever runs it.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
  LookupRecorder recorder;
  QCoreApplication::installTranslator(&recorder);
  {
    // The recorder is installed before this block and removed after it, so texts looked up while
    // the window is built or torn down are recorded too.
    ProjectWorkspace workspace;
    EditorWindow window(workspace);
    window.show();
    EditorSession& session = workspace.selectedTab().session();
    session.setDocument(test::testDocument(
        {test::pixelLayer("A"), test::folderLayer("F"), test::pixelLayer("B", test::idOf("F"))}, 40,
        30));
    session.layerSelection().selectLayers({test::idOf("A")}, test::idOf("A"));
    for (const LayerEffectKind kind : allLayerEffectKinds) {
      session.effects().addEffect(kind);
      session.effects().endEffectEdit(true);
    }
    for (const AdjustmentKind kind : allAdjustmentKinds) {
      // "A" is selected anew in each round, so every kind is added from the same selection,
      // whatever the previous round left active.
      session.layerSelection().selectLayers({test::idOf("A")}, test::idOf("A"));
      session.adjustmentEdits().addAdjustmentLayer(kind);
      // Each new layer asks for its settings; the next add waits for none.
      session.adjustmentEdits().withdrawAdjustmentRequest();
    }
    QCoreApplication::processEvents();
    // Every menu as it opens, the layer row menus and the footer's.
    for (QMenu* menu : window.findChildren<QMenu*>())
      emit menu->aboutToShow();
    for (LayersFooter* footer : window.findChildren<LayersFooter*>())
      for (FooterMenu* each : footer->findChildren<FooterMenu*>())
        delete each->makeMenu();
    // Every tool's hint and option bar.
    for (const NavigationTool tool : allNavigationTools()) {
      session.toolSettings().selectTool(tool);
      // Events run after each tool, so work posted for its hint and bar is done before the next
      // tool is chosen.
      QCoreApplication::processEvents();
    }
    // The alerts of refused edits.
    session.paint().setBrushError(QStringLiteral("refused"));
    session.transform().setCropError(QStringLiteral("refused"));
    closeDialogs(window, session);
    // The dialogs of the Image and View menus, the shortcut editor and an
    // empty tab's new-canvas form.
    for (const char* path :
         {"Image/Canvas Size…", "Image/Image Size…", "Image/Trim…", "View/Grid Settings…"}) {
      // Brings the actions up to date with the document first, since trigger() does nothing on a
      // disabled action.
      window.menus().refresh();
      if (QAction* action = window.menus().action(QString::fromUtf8(path)))
        action->trigger();
      closeDialogs(window, session);
    }
    // Constructed but never shown; the texts it looks up while being built are what counts.
    KeyboardShortcutsSheet shortcuts(ShortcutSettings::shared());
    workspace.openTab(false);
    QCoreApplication::processEvents();
  }
  QCoreApplication::removeTranslator(&recorder);

  const QSet<QString> found = sourceTexts();
  QStringList unfound;
  // A text seen at run time but absent from the sources' set reached its lookup through a
  // variable, out of the scan's sight. std::as_const keeps the range loop from detaching the
  // shared set.
  for (const QString& text : std::as_const(recorder.seen))
    if (!found.contains(text))
      unfound.append(text);
  unfound.sort();
  EXPECT_TRUE(unfound.isEmpty())
      << unfound.size() << " texts the program looks up are unknown to the extractor (mark "
      << "their literals with VELMORA_TR_NOOP):\n"
      << unfound.join(QStringLiteral("\n")).toStdString();
  for (const char* language : {"zh_CN", "zh_TW"}) {
    SCOPED_TRACE(language);
    const auto done = translations(QStringLiteral(VELMORA_SOURCE_DIR "/resources/translations/"
                                                                     "velmora_%1.ts")
                                       .arg(QLatin1String(language)));
    QStringList missing;
    for (const QString& text : std::as_const(recorder.seen))
      if (!done.contains(text))
        missing.append(text);
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " texts shown untranslated:\n"
                                   << missing.join(QStringLiteral("\n")).toStdString();
  }
}

TEST(TranslationsTest, NoTextSpeaksOfAnotherDesktop) {
  // Linux has no Command or Option keys and no Finder.
  const char* words[] = {"⌘", "⌥", "Finder", "Option-", "Command-", "Cmd+"};
  QStringList found;
  // A text is listed once for each word it contains, so one with both "⌘" and "Finder" appears
  // twice.
  for (const QString& text : sourceTexts())
    for (const char* word : words)
      if (text.contains(QString::fromUtf8(word)))
        found.append(text);
  EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("\n")).toStdString();
}

TEST(TranslationsTest, FilterWindowsAndTheSamplingListSpeakTheInterfaceLanguage) {
  using namespace velmora;
  QTemporaryDir settingsFolder;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
  QTranslator chinese;
  ASSERT_TRUE(chinese.load(translationResource(QStringLiteral("zh_CN"))));
  // Expected wordings come from the loaded table itself, so the test holds the interface to that
  // table without fixing the Chinese words here. An empty answer fails at once and names the
  // English text that has no entry.
  const auto chineseFor = [&](const char* english) {
    const QString text = chinese.translate("Velmora", english);
    EXPECT_FALSE(text.isEmpty()) << english;
    return text;
  };
  QCoreApplication::installTranslator(&chinese);
  // Gone again whatever ends the test, so the tests after it run in English.
  const std::unique_ptr<QTranslator, void (*)(QTranslator*)> installed(
      &chinese, [](QTranslator* each) { QCoreApplication::removeTranslator(each); });
  {
    ProjectWorkspace workspace;
    EditorWindow window(workspace);
    window.show();
    EditorSession& session = workspace.selectedTab().session();
    session.setDocument(test::testDocument({test::pixelLayer("A")}, 40, 30));
    session.layerSelection().selectLayers({test::idOf("A")}, test::idOf("A"));

    auto* sampling = window.findChild<QComboBox*>(QStringLiteral("transformSampling"));
    ASSERT_TRUE(sampling);
    QStringList shown;
    for (int i = 0; i < sampling->count(); ++i)
      shown.append(sampling->itemText(i));
    // Order counts as well as wording: the list has to run from nearest to high quality.
    EXPECT_EQ(shown, (QStringList{chineseFor("Nearest"), chineseFor("Smooth"),
                                  chineseFor("High quality")}));

    struct Case {
      FilterKind kind;
      const char* title;
    } cases[] = {{FilterKind::gaussianBlur, "Gaussian Blur"}, {FilterKind::rgbSplit, "RGB Split"}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.title);
      session.filters().beginFilter(c.kind);
      QWidget* panel = nullptr;
      // The panel is a window of its own, so it is searched for among the top-level widgets by
      // object name, and only once it is visible.
      ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->objectName() == QLatin1String("filterPanel") && top->isVisible())
            panel = top;
        return panel != nullptr;
      }));
      EXPECT_EQ(panel->windowTitle(), chineseFor(c.title));
      session.filters().cancelFilterEdit();
      // Waits for the panel to go, so the next round cannot mistake it for the panel of its own
      // filter.
      ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    }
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
  // The translator is asked directly and never installed. The two tables word this command
  // differently, so loading one in place of the other would fail too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.translation);
    QTranslator translator;
    ASSERT_TRUE(translator.load(velmora::translationResource(QString::fromLatin1(c.translation))));
    EXPECT_EQ(translator.translate("Velmora", c.source), c.expected);
  }
}
