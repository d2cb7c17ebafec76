// The Photoshop conversion sheet in the editor window: the reading state,
// the notes, every way out answering once, tab switches and closes, and
// Photoshop files opened through the window, artboards in tabs of their own.
#include "ui/dialogs/PSDConversionSheet.h"

#include "io/psd/PSDImportProgress.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "support/EventLoopWait.h"
#include "support/PSDTestFile.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/tabs/ProjectTabStrip.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <memory>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Delivers only the press, straight to the widget whatever has the focus. sendEvent handles it
// before returning and does not take ownership, so the event may live on the stack.
void sendKey(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

// Finds a button by its object name, not its caption; null when the sheet has no such child.
QPushButton* button(const QWidget& sheet, const char* name) {
  return sheet.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Keeps the document's own layer order, so comparing the result checks order as well as names. A
// session with no document gives an empty list.
QStringList layerNames(const EditorSession& session) {
  QStringList names;
  if (session.document())
    for (const ImageLayer& layer : session.document()->layers)
      names.append(layer.name);
  return names;
}

// ---- A descriptor holding an artboard rectangle ----

QByteArray key(const QByteArray& text) {
  QByteArray bytes;
  // A four-byte key is written with length 0 and then its bytes; any other length is written out.
  // So "null" gets 0, while "artboardRect" gets 12 before its twelve characters.
  putBE32(bytes, text.size() == 4 ? 0 : std::uint32_t(text.size()));
  return bytes + text;
}

QByteArray doubleItem(const QByteArray& itemKey, double value) {
  QByteArray bytes = key(itemKey) + "doub";
  // The file holds the bit pattern of the double in big-endian order. A numeric conversion to an
  // integer would lose fractions and write the wrong bytes.
  putBE64(bytes, std::bit_cast<std::uint64_t>(value));
  return bytes;
}

// Nests one descriptor in another: the inner one carries the four edges, the outer one a single
// item that holds it. The counts are written by hand and must match the items appended after them.
QByteArray artboardBlock(double left, double top, double right, double bottom) {
  QByteArray rect;
  putBE32(rect, 0); // empty name
  rect += key("null");
  putBE32(rect, 4);
  // The trailing space in "Top " is part of the key: it makes four bytes, so key() writes length 0
  // as for the other three edges.
  rect += doubleItem("Left", left) + doubleItem("Top ", top) + doubleItem("Rght", right) +
          doubleItem("Btom", bottom);
  QByteArray bytes;
  putBE32(bytes, 16);
  putBE32(bytes, 0);
  bytes += key("null");
  putBE32(bytes, 1);
  bytes += key("artboardRect") + "Objc" + rect;
  return bytes;
}

// The body of an "lsct" block. In the Photoshop format, type 3 is the hidden divider at the bottom
// of a group and type 1 the open folder at its top.
QByteArray section(std::uint32_t type) {
  QByteArray bytes;
  putBE32(bytes, type);
  return bytes;
}

// A 5 × 4 pixel layer with alpha (channel -1) and three colour channels all at 255, so opaque
// white. The 20 passed for each channel equals 5 × 4; change it along with the rectangle.
PSDTestLayer opaqueLayer(const char* name, int left, int top, const QByteArray& blend = "norm") {
  PSDTestLayer layer;
  layer.top = top;
  layer.left = left;
  layer.bottom = top + 4;
  layer.right = left + 5;
  for (const int channel : {-1, 0, 1, 2})
    layer.channels.push_back(solidRawChannel(channel, 20, 255));
  layer.name = name;
  layer.blendKey = blend;
  return layer;
}

// A marker layer without channels or pixels. Only a non-empty artboard argument adds the "artb"
// block, which makes the difference between a plain section and an artboard.
PSDTestLayer sectionLayer(const char* name, std::uint32_t type, QByteArray artboard = {}) {
  PSDTestLayer layer;
  layer.name = name;
  layer.blocks.push_back({"lsct", section(type)});
  if (!artboard.isEmpty())
    layer.blocks.push_back({"artb", artboard});
  return layer;
}

class PSDConversionSheetTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
    window.show();
  }

  // The QFile closes as the function returns, so the bytes are on disk before the caller passes
  // the URL on. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  QUrl write(const QString& name, const PSDTestFile& file) {
    const QString path = files.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.bytes());
    return QUrl::fromLocalFile(path);
  }

  PSDConversionSheet* sheet() const { return window.workspaceView().conversionSheet(); }
  // Follows the selected tab, so the result changes when the selection does. Tests that switch
  // tabs keep a reference to the controller they mean.
  ImportController& imports() const { return workspace.selectedTab().session().imports(); }

  QTemporaryDir settingsFolder;
  QTemporaryDir files;
  // Must stay declared before the window, which is built on it and has to be destroyed first.
  ProjectWorkspace workspace;
  EditorWindow window{workspace};
};

} // namespace

TEST_F(PSDConversionSheetTest, ReadingThenListingAndReturnImports) {
  std::optional<bool> answer;
  int answers = 0;
  imports().requestPSDConversion("Open “poster.psd”?", "Import");
  ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
  // The QPointer turns null when the sheet is destroyed, which is how the end of the test sees
  // that it is gone.
  QPointer<PSDConversionSheet> shown = sheet();
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
  EXPECT_EQ(shown->parentWidget(), &window);
  EXPECT_EQ(shown->findChild<QLabel*>("title")->text(), "Open “poster.psd”?");
  EXPECT_EQ(shown->findChild<QLabel*>("explanation")->text(),
            "Reading the file to see what needs converting.");
  EXPECT_FALSE(button(*shown, "confirm")->isEnabled());
  // Return while reading does nothing.
  sendKey(shown, Qt::Key_Return);
  EXPECT_TRUE(imports().showsConversionSheet());
  EXPECT_TRUE(shown && shown->isVisible());

  // The notes arrive in the sheet already on screen: the checks below go on using the same
  // pointer.
  imports().finishPSDReading({PSDConversion{QUuid::createUuid(), "Title", "Editable text…"},
                              PSDConversion{QUuid::createUuid(), "Logo", "Vector shape…"}},
                             [&](bool proceed) {
                               answer = proceed;
                               ++answers;
                             });
  ASSERT_TRUE(shown);
  EXPECT_TRUE(button(*shown, "confirm")->isEnabled());
  EXPECT_EQ(button(*shown, "confirm")->text(), "Import");
  EXPECT_EQ(shown->findChild<QListWidget*>("notes")->count(), 2);
  EXPECT_EQ(shown->findChild<QLabel*>("explanation")->text(),
            "Velmora will convert these Photoshop features. Nothing is applied until you "
            "continue.");
  sendKey(shown, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !shown; }));
  // An empty optional does not equal true, so this also fails if the callback never ran.
  EXPECT_EQ(answer, true);
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(imports().waitsForAnswer());
}

TEST_F(PSDConversionSheetTest, ReadingShowsHowFarItCameAndCancelStopsIt) {
  imports().requestPSDConversion("Open “poster.psd”?", "Import");
  // Shared between the test, which plays the part of the reader, and the controller that follows
  // it.
  auto progress = std::make_shared<PSDImportProgress>();
  imports().followPSDProgress(progress);
  ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
  QPointer<PSDConversionSheet> shown = sheet();
  auto* bar = shown->findChild<QProgressBar*>("readingProgress");
  ASSERT_TRUE(bar);
  // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a share.
  EXPECT_EQ(bar->maximum(), 0) << "busy until the first layer is read";

  progress->expect(8);
  progress->advance();
  progress->advance();
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
  // Multiplying across checks the share without fixing the bar's range: 2 of 8 is a quarter, so
  // four times the value is the maximum.
  EXPECT_EQ(bar->value() * 4, bar->maximum()) << "two steps of eight";
  // A long step (a large text box drawn band by band) moves the bar within it.
  progress->reachWithinStep(0.5);
  // Two and a half of eight is 5/16. The slack of 16 is one unit of the bar's value, for rounding:
  // with a maximum of 1000 the exact place is 312.5, and 312 gives |4992 - 5000| = 8.
  ASSERT_TRUE(waitUntil([&] { return std::abs(bar->value() * 16 - bar->maximum() * 5) <= 16; }))
      << "two and a half steps of eight";

  // Cancel while reading stops the work at its next step, or at the next
  // band of the step under way.
  button(*shown, "cancel")->click();
  // Cancelling only sets a flag on the shared progress; the reader learns of it by the exception
  // from its next call.
  EXPECT_TRUE(progress->isCancelled());
  EXPECT_THROW(progress->reachWithinStep(0.75), CancellationError);
  EXPECT_THROW(progress->advance(), CancellationError);
  EXPECT_FALSE(imports().showsConversionSheet());
}

TEST_F(PSDConversionSheetTest, EveryOtherWayOutCancelsOnce) {
  struct Case {
    const char* name;
    std::function<void(PSDConversionSheet&)> leave;
  };
  const Case cases[] = {
      {"Cancel", [](PSDConversionSheet& s) { button(s, "cancel")->click(); }},
      {"Escape", [](PSDConversionSheet& s) { sendKey(&s, Qt::Key_Escape); }},
      {"closing the sheet", [](PSDConversionSheet& s) { s.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted afresh for each case, so a way out that answers once itself and again as the sheet
    // closes would show as 2.
    int answers = 0;
    std::optional<bool> answer;
    imports().requestPSDConversion("Open “a.psd”?", "Import");
    // No wait stands between the request and this call, so the notes are handed over before the
    // test has looked for a sheet.
    imports().finishPSDReading({PSDConversion{QUuid::createUuid(), "A", "note"}},
                               [&](bool proceed) {
                                 answer = proceed;
                                 ++answers;
                               });
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    QPointer<PSDConversionSheet> shown = sheet();
    c.leave(*shown);
    // The old sheet must be gone before the next case, or sheet() could return it in place of the
    // new one.
    ASSERT_TRUE(waitUntil([&] { return !shown; }));
    EXPECT_EQ(answer, false);
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(imports().showsConversionSheet());
  }

  // Escape while reading cancels the reading.
  imports().requestPSDConversion("Open “b.psd”?", "Import");
  ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
  sendKey(sheet(), Qt::Key_Escape);
  // The reading never finished, so there is no callback to answer; the outcome is read from this
  // flag.
  EXPECT_TRUE(imports().conversionCancelled);
  EXPECT_FALSE(imports().showsConversionSheet());
}

TEST_F(PSDConversionSheetTest, TabsSwitchTheSheetAndClosingATabAnswersNo) {
  ProjectTab& first = workspace.selectedTab();
  first.session().imports().newCanvas(20, 20, true, std::nullopt, 72);
  ProjectTab& second = workspace.openTab(false);
  second.session().imports().newCanvas(20, 20, true, std::nullopt, 72);
  // Puts the first tab back in front, so that the second one asks from the background.
  workspace.selectTab(first.id());
  ASSERT_EQ(workspace.selectedID(), first.id());

  // A question in a tab not shown: no sheet until that tab is shown.
  ImportController& asking = second.session().imports();
  std::optional<bool> answer;
  asking.requestPSDConversion("Open “c.psd”?", "Import");
  asking.finishPSDReading({PSDConversion{QUuid::createUuid(), "C", "note"}},
                          [&](bool proceed) { answer = proceed; });
  EXPECT_FALSE(sheet());
  workspace.selectTab(second.id());
  ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
  EXPECT_EQ(sheet()->imports(), &asking);
  EXPECT_EQ(sheet()->findChild<QListWidget*>("notes")->count(), 1);

  // Another tab taking the window hides the sheet without answering; when
  // the asking tab is shown again, so is its sheet.
  const QUuid third = workspace.openTab(false).id();
  ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
  // Tests that the optional is empty, meaning not answered yet. An answer of No would be an
  // optional holding false, which counts as true here.
  EXPECT_FALSE(answer);
  EXPECT_TRUE(asking.showsConversionSheet());
  workspace.removeTab(third);
  ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
  EXPECT_EQ(sheet()->imports(), &asking);

  // The tab closed while asking: answered No, the session left idle.
  const std::shared_ptr<EditorSession> session = second.sharedSession();
  workspace.removeTab(second.id());
  EXPECT_EQ(answer, false);
  EXPECT_FALSE(session->imports().waitsForAnswer());
  EXPECT_FALSE(session->imports().showsConversionSheet());
  ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
}

TEST_F(PSDConversionSheetTest, TheWindowGoingWhileTheSheetAsksAnswersNo) {
  // A workspace and window apart from the fixture's, so the window can be destroyed midway. The
  // workspace outlives it, which keeps the asking controller valid for the last check.
  ProjectWorkspace own;
  auto closing = std::make_unique<EditorWindow>(own);
  closing->show();
  ImportController& asking = own.selectedTab().session().imports();
  int answers = 0;
  std::optional<bool> answer;
  asking.requestPSDConversion("Open “d.psd”?", "Import");
  asking.finishPSDReading({PSDConversion{QUuid::createUuid(), "D", "note"}}, [&](bool proceed) {
    answer = proceed;
    ++answers;
  });
  ASSERT_TRUE(waitUntil([&] { return closing->workspaceView().conversionSheet() != nullptr; }));
  closing.reset();
  // Checked without a wait: the answer has to come while the window is being destroyed.
  EXPECT_EQ(answer, false);
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(asking.waitsForAnswer());
}

TEST_F(PSDConversionSheetTest, AFileOpensThroughTheSheetAsOneUndoStep) {
  ProjectTab& tab = workspace.selectedTab();
  tab.session().imports().newCanvas(30, 20, true, std::nullopt, 72);
  PSDTestFile file;
  file.width = 30;
  file.height = 20;
  // "Base" uses the normal blend key and "Odd" another one, which accounts for the single note
  // expected below.
  file.layers = {opaqueLayer("Base", 1, 1), opaqueLayer("Odd", 6, 6, "dsor")};
  bool done = false;
  workspace.open({write("odd.psd", file)}, tab.id(), std::nullopt, [&] { done = true; });
  // The sheet may already be up while the file is read, with its confirm button disabled, so
  // waiting for the sheet alone would click too early.
  ASSERT_TRUE(waitUntil([&] { return sheet() && button(*sheet(), "confirm")->isEnabled(); }));
  EXPECT_EQ(sheet()->findChild<QListWidget*>("notes")->count(), 1);
  button(*sheet(), "confirm")->click();
  ASSERT_TRUE(waitUntil([&] { return done; }));
  // The existing layer stays first, followed by an entry named after the file without its
  // extension, then the file's two layers.
  EXPECT_EQ(layerNames(tab.session()), (QStringList{"Layer 1", "odd", "Base", "Odd"}));
  tab.session().undoRedo().undo();
  // A single undo takes away all three added entries, which shows that they came as one step.
  EXPECT_EQ(layerNames(tab.session()), QStringList{"Layer 1"});
}

TEST_F(PSDConversionSheetTest, ARefusedFileLeavesNoTabBehindItsAlert) {
  ProjectTab& tab = workspace.selectedTab();
  tab.session().imports().newCanvas(30, 20, true, std::nullopt, 72);
  // Taken as a baseline, so the later check does not depend on how many buttons the strip holds
  // for one tab.
  const int buttons = int(window.tabStrip().buttons().size());
  PSDTestFile file;
  file.depth = 16;
  file.layers = {opaqueLayer("Base", 0, 0)};
  bool done = false;
  // With no target tab given, the file gets a new one. The callback runs for a refused file too,
  // which the wait below relies on.
  workspace.open({write("deep.psd", file)}, std::nullopt, std::nullopt, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(workspace.tabs().size(), 1u) << "the tab made for the file is gone";
  EXPECT_TRUE(waitUntil([&] { return int(window.tabStrip().buttons().size()) == buttons; }));
  EXPECT_EQ(workspace.selectedID(), tab.id());
  // The refusal is told over the tab shown again.
  QMessageBox* alert = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QMessageBox* box : window.findChildren<QMessageBox*>())
      if (box->isVisible())
        alert = box;
    return alert != nullptr;
  }));
  EXPECT_TRUE(alert->text().contains(QStringLiteral("deep.psd"))) << alert->text().toStdString();
  EXPECT_TRUE(tab.session().document()) << "the open picture stays";
}

TEST_F(PSDConversionSheetTest, TwoArtboardsOpenTwoTabs) {
  PSDTestFile file;
  file.width = 60;
  file.height = 20;
  // Layers are listed from the bottom up, so each artboard reads as divider, art, then the named
  // folder with its rectangle.
  file.layers = {sectionLayer("", 3),
                 opaqueLayer("Left art", 2, 2),
                 sectionLayer("Left", 1, artboardBlock(0, 0, 30, 20)),
                 sectionLayer("", 3),
                 opaqueLayer("Right art", 32, 2),
                 sectionLayer("Right", 1, artboardBlock(30, 0, 60, 20))};
  const QUuid first = workspace.selectedID();
  bool done = false;
  // The first artboard takes the tab named here and the second gets a new one. The test confirms
  // no sheet, so the import has to finish without an answer.
  workspace.open({write("boards.psd", file)}, first, std::nullopt, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done && workspace.tabs().size() == 2; }));
  ASSERT_TRUE(waitUntil([&] {
    return workspace.tabs()[0]->session().document() && workspace.tabs()[1]->session().document();
  }));
  EXPECT_EQ(workspace.tabs()[0]->id(), first);
  EXPECT_EQ(workspace.tabs()[0]->title(), "Left");
  EXPECT_EQ(workspace.tabs()[1]->title(), "Right");
  EXPECT_EQ(layerNames(workspace.tabs()[0]->session()), QStringList{"Left art"});
  EXPECT_EQ(layerNames(workspace.tabs()[1]->session()), QStringList{"Right art"});
  // The width is the artboard's, 60 - 30 = 30, not the 60 of the whole file.
  EXPECT_EQ(workspace.tabs()[1]->session().document()->width, 30);
  // Positions count from the artboard's corner: the art lies at 32, 2 in the file and the board
  // starts at 30, 0, which leaves 2, 2.
  EXPECT_EQ(workspace.tabs()[1]->session().document()->layers.front().transform.origin,
            QPointF(2, 2));
}
