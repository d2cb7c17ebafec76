/*
 * Checks the form that sets up a new canvas at two levels. The NewCanvasSheetTest cases call its
 * static parsing, formatting and clipboard functions, or build a sheet on a bare EditorSession and
 * drive it through its methods and named buttons. The NewCanvasWindowTest cases put the form
 * inside an editor window and check how Escape and the tab's close button leave it. Default
 * locale, clipboard and settings path belong to the whole process, so the tests that change the
 * locale or fill the clipboard reset them at their end.
 */
#include "ui/NewCanvasSheet.h"

#include "model/document/CanvasDocument.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ImportController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/tabs/ProjectTabButton.h"
#include "ui/tabs/ProjectTabStrip.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

using Unit = NewCanvasUnit;

/// A picture file of `size` in `format` ("PNG", "TIFF").
QByteArray pictureBytes(QSize size, const char* format) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::gray);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

/// The start of a PNG that declares `width` × `height` and holds no pixels.
QByteArray pngHeader(quint32 width, quint32 height) {
  QByteArray header("\x89PNG\r\n\x1a\n", 8);
  QByteArray chunk("IHDR");
  char sides[8];
  // Writes four bytes, most significant first, as PNG stores its numbers: 40000 becomes 00 00 9C
  // 40. The height follows at offset 4, so the two fill the eight bytes exactly.
  qToBigEndian(width, sides);
  qToBigEndian(height, sides + 4);
  chunk.append(sides, 8);
  // The explicit length is needed because the literal holds zero bytes; without it the append
  // would stop at the first of them.
  chunk.append("\x08\x02\x00\x00\x00", 5);
  char length[4];
  // A PNG chunk's length counts its data and not the four letters of its type: 4 for the width, 4
  // for the height and 5 for the rest make 13.
  qToBigEndian(quint32(13), length);
  header.append(length, 4);
  header.append(chunk);
  char crc[4];
  qToBigEndian(quint32(0), crc);
  header.append(crc, 4);
  return header;
}

/// Keeps the settings the window reads and writes in a folder of its own.
class NewCanvasWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no window is built when the
    // folder could not be made.
    ASSERT_TRUE(settingsFolder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
  }
  QTemporaryDir settingsFolder;
};

/// The editor window, active, over a workspace whose first tab shows a
/// picture that has nothing unsaved.
struct NewCanvasWindow {
  NewCanvasWindow() {
    EditorSession& session = workspace.selectedTab().session();
    session.setDocument(velmora::test::testDocument({velmora::test::pixelLayer("A")}, 20, 20));
    // Marked after setDocument, so that the revision noted as saved is the one the history has
    // once the picture is in place.
    session.history().setSavedRevision(session.history().revision());
    first = workspace.selectedID();
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt reports a focus widget only while one of its windows is active, and the Escape cases
    // check the focus. The result of the wait is not looked at here.
    waitUntil([&] { return window.isActiveWindow(); });
  }
  /// Runs File ▸ New Canvas… as the menu bar does.
  void newCanvas() {
    for (QAction* top : window.menuBar()->actions())
      if (top->text() == "File" && top->menu()) {
        // The menu is never opened on screen, so the signal is sent by hand; whatever is connected
        // to it runs before the actions are searched. If no title matches, nothing is triggered,
        // and the caller notices by counting the tabs.
        emit top->menu()->aboutToShow();
        for (QAction* action : top->menu()->actions())
          if (action->text() == "New Canvas…")
            action->trigger();
      }
  }
  // Looked up again on each call instead of being kept, so a test asks the content view the window
  // returns at that moment, also after a tab has closed.
  NewCanvasSheet& sheet() const {
    return window.workspaceView().contentView().canvasArea().newCanvasSheet();
  }
  // A button may have no tab, hence the null test before its id is read. Gives null when no button
  // stands for `id`; callers must check.
  ProjectTabButton* button(const QUuid& id) const {
    for (ProjectTabButton* each : window.tabStrip().buttons())
      if (each->tab() && each->tab()->id() == id)
        return each;
    return nullptr;
  }

  // Declared before the window, which is built on a reference to it. Members are destroyed in
  // reverse order, so the workspace also outlives the window.
  ProjectWorkspace workspace;
  EditorWindow window{workspace};
  QUuid first;
};

} // namespace

// Pixel texts must be whole, while lengths are rounded to the nearest pixel: 26.67 in × 72 =
// 1920.24 gives 1920, and 0.1 mm at 72 is about 0.28, which rounds to 0 and is refused. The limit
// applies to the result, so 100 in at 300 passes with 30000 and 100.01 in fails with 30003. A
// comma is a decimal sign, as in "2,54" cm, never a group separator. Spaces and tabs around a
// number are dropped, but a line break makes it invalid.
TEST(NewCanvasSheetTest, SidesParseToWholePixelsWithinTheLimits) {
  struct Case {
    const char* text;
    Unit unit;
    double resolution;
    std::optional<int> expected;
  } cases[] = {
      {"1920", Unit::pixels, 72, 1920},
      {"  1920\t", Unit::pixels, 72, 1920},
      {"1920.0", Unit::pixels, 72, 1920},
      {"1e3", Unit::pixels, 72, 1000},
      {"30000", Unit::pixels, 72, 30000},
      {"1920.5", Unit::pixels, 72, std::nullopt},
      {"0", Unit::pixels, 72, std::nullopt},
      {"-5", Unit::pixels, 72, std::nullopt},
      {"", Unit::pixels, 72, std::nullopt},
      {"abc", Unit::pixels, 72, std::nullopt},
      {"30001", Unit::pixels, 72, std::nullopt},
      {"1,920", Unit::pixels, 72, std::nullopt},
      {"\n1920", Unit::pixels, 72, std::nullopt},
      {"1920\n", Unit::pixels, 72, std::nullopt},
      {"12px", Unit::pixels, 72, std::nullopt},
      {"inf", Unit::pixels, 72, std::nullopt},
      {"26.67", Unit::inches, 72, 1920},
      {"100", Unit::inches, 300, 30000},
      {"100.01", Unit::inches, 300, std::nullopt},
      {"0.1", Unit::millimeters, 72, std::nullopt},
      {"2,54", Unit::centimeters, 300, 300},
      {"8.53", Unit::inches, 300, 2559},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NewCanvasSheet::parsePixels(QString::fromUtf8(c.text), c.unit, c.resolution),
              c.expected);
  }
}

TEST(NewCanvasSheetTest, PixelsShowInEachUnitWithAtMostTwoFractionDigits) {
  // German writes a decimal comma, so the points expected below show that the texts do not follow
  // the default locale. Trailing zeros are dropped as well: 1080 / 72 is "15", not "15.00".
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  struct Case {
    int pixels;
    Unit unit;
    double resolution;
    const char* expected;
  } cases[] = {
      {1920, Unit::pixels, 72, "1920"},      {1920, Unit::inches, 72, "26.67"},
      {1080, Unit::inches, 72, "15"},        {1920, Unit::centimeters, 72, "67.73"},
      {1080, Unit::centimeters, 72, "38.1"}, {1920, Unit::millimeters, 72, "677.33"},
      {1080, Unit::millimeters, 72, "381"},  {1920, Unit::inches, 300, "6.4"},
      {2560, Unit::inches, 300, "8.53"},     {30000, Unit::pixels, 300, "30000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(NewCanvasSheet::formatPixels(c.pixels, c.unit, c.resolution), c.expected);
  }
  QLocale::setDefault(QLocale::c());
}

TEST(NewCanvasSheetTest, StartsAt1080pTransparentAndCreatesWhatItShows) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EditorSession session;
  NewCanvasSheet sheet(session, {});
  EXPECT_EQ(sheet.widthText(), "1920");
  EXPECT_EQ(sheet.heightText(), "1080");
  EXPECT_EQ(sheet.unit(), Unit::pixels);
  EXPECT_EQ(sheet.resolution(), 72);
  EXPECT_EQ(sheet.background(), NewCanvasBackground::transparent);
  EXPECT_EQ(sheet.findChild<QPushButton*>("canvasBackground")->text(), "Transparent canvas");
  EXPECT_EQ(sheet.findChild<QPushButton*>("canvasResolution")->text(), "72 DPI");
  ASSERT_TRUE(sheet.matchingPreset());
  EXPECT_EQ(sheet.matchingPreset()->title, "1080p");
  EXPECT_TRUE(sheet.validationMessage().isEmpty());
  auto* create = sheet.findChild<QPushButton*>("createCanvas");
  EXPECT_TRUE(create->isEnabled());

  struct Made {
    int width, height;
    std::optional<QColor> color;
    double resolution;
  };
  std::optional<Made> made;
  // The optional tells a callback that never ran from one that ran without a colour, which is how
  // a transparent canvas is passed on.
  sheet.onCreate = [&](int width, int height, std::optional<QColor> color, double resolution) {
    made = Made{width, height, color, resolution};
  };
  create->click();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->width, 1920);
  EXPECT_EQ(made->height, 1080);
  EXPECT_FALSE(made->color);
  EXPECT_EQ(made->resolution, 72);

  // The width is one over the limit and the height is valid, so a single bad side is enough to
  // disable the button.
  sheet.setTexts("30001", "10");
  EXPECT_EQ(sheet.validationMessage(), "Enter whole numbers from 1 to 30,000 pixels.");
  EXPECT_FALSE(create->isEnabled());
  // Read as inches, 30001 is still far over the limit, so the form stays invalid and just the
  // wording of the message changes.
  sheet.cycleUnit();
  EXPECT_EQ(sheet.widthText(), "30001") << "an invalid side is left as typed";
  EXPECT_EQ(sheet.unit(), Unit::inches);
  EXPECT_EQ(sheet.validationMessage(), "Enter a size up to 30,000 pixels at this DPI.");
  QLocale::setDefault(QLocale::c());
}

TEST(NewCanvasSheetTest, UnitsAndResolutionReexpressTheSize) {
  EditorSession session;
  NewCanvasSheet sheet(session, {});
  const std::pair<const char*, const char*> shown[] = {
      {"26.67", "15"}, {"67.73", "38.1"}, {"677.33", "381"}, {"1920", "1080"}};
  // Four steps come back to pixels without drift, since two fraction digits are fine enough at 72:
  // 67.73 cm / 2.54 × 72 = 1919.91 rounds to 1920 again.
  for (const auto& [width, height] : shown) {
    sheet.cycleUnit();
    EXPECT_EQ(sheet.widthText(), width);
    EXPECT_EQ(sheet.heightText(), height);
  }
  EXPECT_EQ(sheet.unit(), Unit::pixels);
  EXPECT_EQ(sheet.findChild<QLineEdit*>("widthInput")->text(), "1920");

  // The resolution keeps the texts: in inches they now mean another size.
  sheet.changeUnit(Unit::inches);
  // 26.67 in meant 1920 pixels at 72; at 300 it means 26.67 × 300 = 8001, and 15 in means 4500.
  sheet.cycleResolution();
  EXPECT_EQ(sheet.resolution(), 300);
  EXPECT_EQ(sheet.widthText(), "26.67");
  EXPECT_TRUE(sheet.resolutionHelp().endsWith(" · 300 DPI: 8001 × 4500 pixels"))
      << sheet.resolutionHelp().toStdString();

  // Two fraction digits can move a size by a pixel.
  sheet.changeUnit(Unit::pixels);
  sheet.setTexts("2560", "1440");
  EXPECT_EQ(sheet.matchingPreset()->title, "1440p");
  // 2560 / 300 = 8.533 is shown as 8.53, and 8.53 × 300 = 2559, so the preset no longer matches.
  sheet.changeUnit(Unit::inches);
  EXPECT_EQ(sheet.widthText(), "8.53");
  EXPECT_FALSE(sheet.matchingPreset()) << "2559 pixels";

  // Goes from 300 back to 72, where 3840 / 72 shows as 53.33. Read back, 53.33 × 72 = 3839.76
  // rounds to 3840, so this preset survives the inches.
  sheet.cycleResolution();
  sheet.applySize(3840, 2160);
  EXPECT_EQ(sheet.widthText(), "53.33");
  EXPECT_EQ(sheet.heightText(), "30");
  EXPECT_EQ(sheet.matchingPreset()->title, "4K");
}

TEST(NewCanvasSheetTest, ABlackCanvasAt300PerInchIsMadeBlackAt300) {
  EditorSession session;
  NewCanvasSheet sheet(session, {});
  sheet.cycleBackground();
  EXPECT_EQ(sheet.background(), NewCanvasBackground::white);
  sheet.cycleBackground();
  EXPECT_EQ(sheet.findChild<QPushButton*>("canvasBackground")->text(), "Black canvas");
  sheet.cycleResolution();
  sheet.setTexts("40", "30");
  // With no onCreate set, the canvas goes straight into the session's document.
  sheet.create();
  ASSERT_TRUE(session.document());
  EXPECT_EQ(session.document()->resolution, 300);
  const ImageLayer& layer = session.document()->layers.front();
  ASSERT_TRUE(layer.asset);
  EXPECT_EQ(layer.asset->image.image().size(), QSize(40, 30));
  // The last pixel of a 40 × 30 image, so the fill has to reach the far corner.
  EXPECT_EQ(layer.asset->image.image().pixelColor(39, 29), QColor(Qt::black));
  sheet.cycleBackground();
  EXPECT_EQ(sheet.background(), NewCanvasBackground::transparent);
}

// A picture with a side over 30,000 pixels is passed over and the next format is tried: the
// 40000-wide PNG yields to the 12 × 34 TIFF. Without a usable picture, or without any data, there
// is no suggestion.
TEST(NewCanvasSheetTest, AClipboardPictureSuggestsItsSize) {
  struct Case {
    const char* name;
    QList<std::pair<QString, QByteArray>> formats;
    std::optional<QSize> expected;
  } cases[] = {
      {"a PNG", {{"image/png", pictureBytes({40, 30}, "PNG")}}, QSize(40, 30)},
      {"a PNG too wide beside a TIFF",
       {{"image/png", pngHeader(40000, 10)}, {"image/tiff", pictureBytes({12, 34}, "TIFF")}},
       QSize(12, 34)},
      {"no picture", {{"text/plain", "hello"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    for (const auto& [type, bytes] : c.formats)
      data.setData(type, bytes);
    EXPECT_EQ(NewCanvasSheet::clipboardImagePixelSize(&data), c.expected);
  }
  EXPECT_FALSE(NewCanvasSheet::clipboardImagePixelSize(nullptr));
}

TEST(NewCanvasSheetTest, TheFirstFormOfTheFirstTabIgnoresTheClipboard) {
  auto* data = new QMimeData;
  data->setData("image/png", pictureBytes({640, 480}, "PNG"));
  // The clipboard takes ownership of `data`, so it is not deleted here. Reading it back next shows
  // whether the platform really keeps it.
  QApplication::clipboard()->setMimeData(data);
  if (!QApplication::clipboard()->mimeData()->hasFormat("image/png"))
    GTEST_SKIP() << "no clipboard on this platform";
  EditorSession session;
  // The first form uses this flag up: it keeps 1920 and clears the flag, so the next form on the
  // same session takes the clipboard's size.
  session.setSkipsInitialClipboardCanvasSize(true);
  {
    NewCanvasSheet first(session, {});
    first.show();
    EXPECT_EQ(first.widthText(), "1920");
    EXPECT_FALSE(session.skipsInitialClipboardCanvasSize());
  }
  NewCanvasSheet next(session, {});
  next.show();
  EXPECT_EQ(next.widthText(), "640");
  EXPECT_EQ(next.heightText(), "480");
  next.hide();
  next.setTexts("5", "5");
  next.show();
  EXPECT_EQ(next.widthText(), "5") << "once per form";
  QApplication::clipboard()->clear();
}

TEST(NewCanvasSheetTest, DisabledWhileImportingOrBusy) {
  EditorSession session;
  NewCanvasSheet sheet(session, {});
  // No events run between a switch and its check, so the form must follow the session at once.
  session.imports().setImporting(true);
  EXPECT_FALSE(sheet.isEnabled());
  session.imports().setImporting(false);
  EXPECT_TRUE(sheet.isEnabled());
  session.busyState().setShowsBusy(true);
  EXPECT_FALSE(sheet.isEnabled());
}

// Escape on the form of a new tab does what the tab's × does: the empty tab
// closes and the window shows the tab it came from, wherever the focus is in
// the form.
TEST_F(NewCanvasWindowTest, EscapeLeavesTheFormAsTheTabsCloseButtonDoes) {
  struct Case {
    const char* name;
    // A failed ASSERT in here returns from the lambda alone; the test then goes on and fails where
    // it waits for the tab to close.
    std::function<void(NewCanvasWindow&, const QUuid&)> leave;
  };
  const Case cases[] = {
      {"the tab's ×",
       [](NewCanvasWindow& w, const QUuid& added) {
         ProjectTabButton* button = w.button(added);
         ASSERT_TRUE(button);
         ASSERT_TRUE(button->closeButton().isVisible());
         QTest::mouseClick(&button->closeButton(), Qt::LeftButton);
       }},
      {"Escape in the width field",
       [](NewCanvasWindow& w, const QUuid&) {
         auto* width = w.sheet().findChild<QLineEdit*>("widthInput");
         ASSERT_TRUE(width);
         ASSERT_EQ(QApplication::focusWidget(), width) << "the form takes the keyboard";
         QTest::keyClicks(width, "12");
         QTest::keyClick(width, Qt::Key_Escape);
       }},
      {"Escape on the unit pill",
       [](NewCanvasWindow& w, const QUuid&) {
         auto* pill = w.sheet().findChild<QPushButton*>("canvasUnit");
         ASSERT_TRUE(pill);
         pill->setFocus(Qt::TabFocusReason);
         QTest::keyClick(pill, Qt::Key_Escape);
       }},
  };
  // Each way out leaves the same: the first tab alone, selected and shown.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewCanvasWindow w;
    w.newCanvas();
    ASSERT_EQ(w.workspace.tabs().size(), 2u);
    const QUuid added = w.workspace.selectedID();
    ASSERT_NE(added, w.first);
    ASSERT_TRUE(waitUntil([&] { return w.sheet().isVisible(); }));
    c.leave(w, added);
    ASSERT_TRUE(waitUntil([&] { return w.workspace.tabs().size() == 1; }));
    EXPECT_EQ(w.workspace.tabs().front()->id(), w.first);
    EXPECT_EQ(w.workspace.selectedID(), w.first);
    EXPECT_EQ(&w.window.workspaceView().contentView().session(),
              &w.workspace.tab(w.first)->session());
    EXPECT_FALSE(w.sheet().isVisible());
    EXPECT_EQ(w.window.tabStrip().buttons().size(), 1);
  }
}

// The sole tab, empty and never saved, shows no ×, and Escape on its form
// leaves it as it is.
TEST_F(NewCanvasWindowTest, EscapeKeepsTheSoleEmptyTabThatHasNoCloseButton) {
  // Builds its own window because NewCanvasWindow puts a picture in the first tab, and this case
  // needs that tab empty.
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  QApplication::setActiveWindow(&window);
  waitUntil([&] { return window.isActiveWindow(); });
  const QUuid only = workspace.selectedID();
  NewCanvasSheet& sheet = window.workspaceView().contentView().canvasArea().newCanvasSheet();
  ASSERT_TRUE(sheet.isVisible());
  ASSERT_EQ(window.tabStrip().buttons().size(), 1);
  EXPECT_FALSE(window.tabStrip().buttons().front()->closeButton().isVisible());
  auto* width = sheet.findChild<QLineEdit*>("widthInput");
  ASSERT_TRUE(width);
  QTest::keyClick(width, Qt::Key_Escape);
  // Nothing is expected to happen, so there is no condition to wait for; running events gives a
  // queued close the chance to show itself.
  runEventsFor(50);
  ASSERT_EQ(workspace.tabs().size(), 1u);
  EXPECT_EQ(workspace.selectedID(), only);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(sheet.widthText(), "1920");
}
