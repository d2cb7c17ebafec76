#include "canvas/CanvasView.h"
#include "canvas/InlineTextEditor.h"
#include "model/document/CanvasDocument.h"
#include "model/layers/EditableText.h"
#include "model/text/LayerTextRuns.h"
#include "render/text/TextRenderer.h"
#include "session/color/ColorPickerController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/history/DocumentHistory.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/floating/FloatingPanelController.h"
#include "ui/floating/FontListPanel.h"
#include "ui/layers/LayerCell.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayersPanel.h"
#include "ui/layers/NativeLayerListCoordinator.h"
#include "ui/menus/EditorMenus.h"
#include "ui/options/TypeControls.h"
#include "ui/tools/ColorPickerPanelController.h"
#include "ui/tools/ColorPickerSheet.h"
#include "ui/tools/ToolRail.h"
#include "ui/tools/ToolRailButton.h"
#include "ui/tools/ToolRailStack.h"
#include "ui/tools/TypeFontPicker.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// The editor window on an 800 × 600 document with one layer "A" at zoom 1,
/// the type tool chosen from the rail, new text in DejaVu Sans.
struct TypeWindow {
  TypeWindow() {
    window.show();
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = 800;
    document.height = 600;
    document.layers = {pixelLayer("A", std::nullopt, 0, 0, 800, 600)};
    session().setDocument(document);
    session().layerSelection().selectLayers({idOf("A")}, idOf("A"));
    waitUntil([&] { return session().viewport().viewport().viewSize == QSizeF(canvas().size()); });
    session().viewport().setZoom(1);
    LayerTextStyle defaults;
    defaults.fontName = QStringLiteral("DejaVuSans");
    defaults.fontSize = 40;
    session().toolSettings().setTextDefaults(defaults);
    QTest::mouseClick(content().toolRail().shownStack().button(NavigationTool::type),
                      Qt::LeftButton);
  }
  EditorSession& session() const { return workspace.selectedTab().session(); }
  ContentView& content() const { return window.workspaceView().contentView(); }
  CanvasView& canvas() const { return content().canvasArea().canvas(); }
  TextDraftController& texts() const { return session().textDrafts(); }
  QPoint viewPoint(QPointF document) const {
    return session().viewport().viewport().viewPoint(document, 800, 600).toPoint();
  }
  InlineTextEditor& editor() const {
    InlineTextEditor* editor = canvas().inlineTextEditor();
    EXPECT_TRUE(editor);
    return *editor;
  }
  TypeControls& bar() const {
    auto* bar = window.findChild<TypeControls*>();
    EXPECT_TRUE(bar);
    return *bar;
  }
  QString typed() const { return texts().textDraft()->style.content; }
  /// Clicks the canvas at a document point and waits for the editor to take
  /// the keyboard.
  void clickAt(QPointF document) const {
    QTest::mouseClick(&canvas(), Qt::LeftButton, Qt::NoModifier, viewPoint(document));
    ASSERT_TRUE(
        waitUntil([&] { return QApplication::focusWidget() == canvas().inlineTextEditor(); }));
  }
  std::size_t steps() const { return session().history().past().size(); }

  ProjectWorkspace workspace;
  EditorWindow window{workspace};
};

} // namespace

TEST(TypeToolTest, TypingOnTheCanvasCommitsANewTextLayer) {
  TypeWindow w;
  ASSERT_EQ(w.session().toolSettings().tool(), NavigationTool::type);
  w.clickAt({100, 200});
  ASSERT_TRUE(w.texts().textDraft());
  QTest::keyClicks(&w.editor(), "Hello");
  EXPECT_EQ(w.typed(), "Hello");
  EXPECT_EQ(w.editor().caret(), 5);
  // Shift-arrows select; typing replaces the selection.
  QTest::keyClick(&w.editor(), Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(&w.editor(), Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(w.texts().textDraft()->selection, (TextDraft::Range{3, 2}));
  QTest::keyClicks(&w.editor(), "p!");
  EXPECT_EQ(w.typed(), "Help!");
  QTest::keyClick(&w.editor(), Qt::Key_Return);
  QTest::keyClicks(&w.editor(), "Ay");
  EXPECT_EQ(w.typed(), "Help!\nAy");
  // The canvas shows the draft's render over the document.
  EXPECT_FALSE(w.texts().textDraft()->image.isNull());
  QTest::keyClick(&w.editor(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_FALSE(w.texts().textDraft());
  EXPECT_FALSE(w.canvas().inlineTextEditor() && w.canvas().inlineTextEditor()->isVisible());
  EXPECT_EQ(w.session().history().undoName(), "New Text Layer");
  const ImageLayer& added = w.session().document()->layers.back();
  EXPECT_EQ(added.name, "Help! Ay");
  ASSERT_TRUE(editableText(added));
  EXPECT_EQ(editableText(added)->style.content, "Help!\nAy");
}

TEST(TypeToolTest, EditorUndoNeverReachesTheDocumentHistory) {
  TypeWindow w;
  w.clickAt({100, 200});
  QTest::keyClicks(&w.editor(), "One");
  QTest::keyClick(&w.editor(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(w.steps(), 1u);

  w.clickAt({100, 400});
  ASSERT_TRUE(w.texts().textDraft());
  // Nothing typed yet: Undo does nothing at all.
  QTest::keyClick(&w.editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.steps(), 1u);
  EXPECT_TRUE(w.texts().textDraft());
  EXPECT_EQ(w.session().document()->layers.size(), 2);
  QTest::keyClicks(&w.editor(), "ab");
  QTest::keyClick(&w.editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.typed(), "a");
  QTest::keyClick(&w.editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.typed(), "ab");
  EXPECT_EQ(w.steps(), 1u);
  // Escape drops the draft and records nothing.
  QTest::keyClick(&w.editor(), Qt::Key_Escape);
  EXPECT_FALSE(w.texts().textDraft());
  EXPECT_EQ(w.steps(), 1u);
}

TEST(TypeToolTest, InputMethodPreeditThenCommit) {
  TypeWindow w;
  w.clickAt({100, 200});
  QTest::keyClicks(&w.editor(), "A");
  QInputMethodEvent preedit(QString::fromUtf8("\xE3\x81\xAB"), {});
  QApplication::sendEvent(&w.editor(), &preedit);
  EXPECT_EQ(w.editor().preedit(), QString::fromUtf8("\xE3\x81\xAB"));
  EXPECT_EQ(w.typed(), "A") << "preedit is not part of the text";
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"));
  QApplication::sendEvent(&w.editor(), &commit);
  EXPECT_TRUE(w.editor().preedit().isEmpty());
  EXPECT_EQ(w.typed(), QString::fromUtf8("A\xE6\x97\xA5\xE6\x9C\xAC"));
  EXPECT_EQ(static_cast<QWidget&>(w.editor()).inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
}

TEST(TypeToolTest, EditorKeysStepTrackingAndLeading) {
  TypeWindow w;
  LayerTextStyle defaults = w.session().toolSettings().textDefaults();
  defaults.fontSize = 72;
  defaults.tracking = -95;
  w.session().toolSettings().setTextDefaults(defaults);
  w.clickAt({100, 200});
  QTest::keyClick(&w.editor(), Qt::Key_Up, Qt::AltModifier);
  EXPECT_NEAR(w.texts().textDraft()->style.leading, 85.4, 1e-9);
  QTest::keyClick(&w.editor(), Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_NEAR(w.texts().textDraft()->style.leading, 95.4, 1e-9);
  // −105 is outside the limits: dropped, not clamped.
  QTest::keyClick(&w.editor(), Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.texts().textDraft()->style.tracking, -95);
  QTest::keyClick(&w.editor(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(w.texts().textDraft()->style.tracking, -94);
}

TEST(TypeToolTest, DraggingTheBottomHandleOfATurnedBox) {
  const struct {
    const char* name;
    double rotation;
    bool flipX;
    bool flipY;
  } turns[] = {
      {"a quarter turn", 90, false, false},
      {"a half turn", 180, false, false},
      {"a half turn made of two flips", 0, true, true},
      {"flipped upside down", 0, false, true},
      {"a quarter turn, flipped across", 90, true, false},
  };
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn.name);
    TypeWindow w;
    // A 200 × 100 box of text, turned about its centre.
    w.texts().beginTextBox(QRectF(300, 200, 200, 100));
    TextDraft draft = *w.texts().textDraft();
    draft.style.content = "Turned";
    LayerTransform turned{QPointF(300, 200), QSizeF(200, 100)};
    turned.rotation = turn.rotation;
    turned.flipX = turn.flipX;
    turned.flipY = turn.flipY;
    draft.transform = turned;
    w.texts().setTextDraft(draft);
    w.canvas().refreshFromSession();
    InlineTextEditor& editor = w.editor();
    // The handle in the middle of the text's bottom edge, dragged 40 pixels
    // further down the text (at zoom 1), wherever the turn shows it.
    const QPointF handle = editor.logicalToView().map(QPointF(100, 100));
    const QPointF down = editor.logicalToView().map(QPointF(100, 140)) - handle;
    const QPoint press = (handle - QPointF(editor.pos())).toPoint();
    const QPoint to = press + down.toPoint();
    QTest::mousePress(&editor, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(&editor, to);
    QTest::mouseRelease(&editor, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(w.texts().textDraft());
    const TextDraft& resized = *w.texts().textDraft();
    ASSERT_TRUE(resized.style.boxSize);
    EXPECT_EQ(resized.style.boxSize->width(), 200);
    EXPECT_EQ(resized.style.boxSize->height(), 140);
    // The text's top edge, and with it the start of the text, stay.
    for (const QPointF at : {QPointF(0, 0), QPointF(100, 0)}) {
      const QPointF before = layerPlacementTransform(turned, 200, 100).map(at);
      const QPointF after = layerPlacementTransform(*resized.transform, 200, 140).map(at);
      EXPECT_NEAR(after.x(), before.x(), 1e-6);
      EXPECT_NEAR(after.y(), before.y(), 1e-6);
    }
  }
}

TEST(TypeToolTest, TheTypeBarEditsTheDraftAndFinishesIt) {
  TypeWindow w;
  w.clickAt({100, 200});
  QTest::keyClicks(&w.editor(), "Bar");
  TypeControls& bar = w.bar();
  // Size in the locale's format; a size past 2000 is not applied.
  const struct {
    QString typed;
    double size;
  } sizes[] = {{"48", 48}, {"3000", 48}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.typed.toStdString());
    bar.sizeField().setFocus();
    bar.sizeField().selectAll();
    QTest::keyClicks(&bar.sizeField(), c.typed);
    QTest::keyClick(&bar.sizeField(), Qt::Key_Return);
    EXPECT_EQ(w.texts().textDraft()->style.fontSize, c.size);
  }
  // Leading reads '.' as the decimal point in any locale; anything else is Auto.
  const struct {
    QString typed;
    double leading;
  } leadings[] = {{"18.6", 18.6}, {"9000", 5000}, {"18,6", 0}, {"  ", 0}};
  for (const auto& c : leadings) {
    SCOPED_TRACE(c.typed.toStdString());
    bar.leadingField().setFocus();
    bar.leadingField().selectAll();
    QTest::keyClicks(&bar.leadingField(), c.typed);
    EXPECT_EQ(w.texts().textDraft()->style.leading, c.leading);
  }
  EXPECT_EQ(TypeControls::leadingText(18.6), "19");
  EXPECT_EQ(TypeControls::leadingText(0), "");
  QTest::mouseClick(bar.findChild<QToolButton*>("text.aligncenter"), Qt::LeftButton);
  EXPECT_EQ(w.texts().textDraft()->style.alignment, TextAlignment::center);

  auto* done = bar.findChild<QPushButton*>("textDone");
  ASSERT_TRUE(done && done->isVisible());
  QTest::mouseClick(done, Qt::LeftButton);
  EXPECT_FALSE(w.texts().textDraft());
  EXPECT_EQ(w.session().history().undoName(), "New Text Layer");
  // With the new text layer active, "Edit Text" opens it again; Cancel
  // keeps the layer as it was.
  auto* edit = bar.findChild<QPushButton*>("textEdit");
  ASSERT_TRUE(edit && edit->isVisible() && edit->isEnabled());
  QTest::mouseClick(edit, Qt::LeftButton);
  ASSERT_TRUE(w.texts().textDraft());
  EXPECT_EQ(w.typed(), "Bar");
  w.texts().setTextSize(20);
  QTest::mouseClick(bar.findChild<QPushButton*>("textCancel"), Qt::LeftButton);
  EXPECT_FALSE(w.texts().textDraft());
  EXPECT_EQ(editableText(w.session().document()->layers.back())->style.fontSize, 48);
}

// Every control of the type bar gives the keyboard back to the text being
// typed once it is done: letters typed next go into the text instead of
// acting as tool keys (x swaps the colours, z and b choose tools).
TEST(TypeToolTest, TheTypeBarGivesTheKeyboardBackToTheText) {
  /// Opens the font list and waits for it.
  const auto openFontList = [](TypeWindow& w) -> FontListPanel* {
    QTest::mouseClick(&w.bar().fontPicker(), Qt::LeftButton);
    FontListPanel* panel = w.bar().fontPicker().panel();
    EXPECT_TRUE(panel && panel->isVisible());
    return panel;
  };
  struct Case {
    const char* name;
    std::function<void(TypeWindow&)> use;
    /// The face of the letters typed after.
    const char* font;
  };
  const Case cases[] = {
      {"a font clicked in the list",
       [&](TypeWindow& w) {
         FontListPanel* panel = openFontList(w);
         ASSERT_TRUE(panel);
         QTest::keyClicks(&panel->searchField(), "DejaVuSerif-Bold");
         ASSERT_EQ(panel->shown().value(0), "DejaVuSerif-Bold");
         const QRect row = panel->list().visualRect(panel->list().model()->index(0, 0));
         QTest::mouseClick(panel->list().viewport(), Qt::LeftButton, {}, row.center());
       },
       "DejaVuSerif-Bold"},
      {"a font chosen with Return",
       [&](TypeWindow& w) {
         FontListPanel* panel = openFontList(w);
         ASSERT_TRUE(panel);
         QTest::keyClicks(&panel->searchField(), "DejaVuSerif");
         ASSERT_EQ(panel->shown().value(0), "DejaVuSerif");
         QTest::keyClick(&panel->searchField(), Qt::Key_Return);
       },
       "DejaVuSerif"},
      {"the font list closed with Escape",
       [&](TypeWindow& w) {
         FontListPanel* panel = openFontList(w);
         ASSERT_TRUE(panel);
         QTest::keyClick(&panel->searchField(), Qt::Key_Escape);
       },
       "DejaVuSans"},
      {"the text colour chosen with OK",
       [](TypeWindow& w) {
         auto* swatch = w.bar().findChild<QPushButton*>("textColorSwatch");
         ASSERT_TRUE(swatch);
         QTest::mouseClick(swatch, Qt::LeftButton);
         ColorPickerPanelController& picker = ColorPickerPanelController::shared();
         ASSERT_TRUE(waitUntil([&] { return picker.panel().isVisible() && picker.sheet(); }));
         QTest::mouseClick(&picker.sheet()->okButton(), Qt::LeftButton);
         EXPECT_FALSE(w.session().colorPicking().colorPicker());
       },
       "DejaVuSans"},
      {"a size typed with Return",
       [](TypeWindow& w) {
         w.bar().sizeField().setFocus();
         w.bar().sizeField().selectAll();
         QTest::keyClicks(&w.bar().sizeField(), "30");
         QTest::keyClick(&w.bar().sizeField(), Qt::Key_Return);
         EXPECT_EQ(w.texts().textDraft()->style.fontSize, 30);
       },
       "DejaVuSans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypeWindow w;
    w.clickAt({100, 200});
    QTest::keyClicks(&w.editor(), "Ab");
    const double red = w.session().toolSettings().brushSettings().red;
    c.use(w);
    EXPECT_FALSE(w.bar().fontPicker().panel());
    ASSERT_TRUE(
        waitUntil([&] { return QApplication::focusWidget() == w.canvas().inlineTextEditor(); }));
    QTest::keyClicks(QApplication::focusWidget(), "xzb");
    ASSERT_TRUE(w.texts().textDraft());
    EXPECT_EQ(w.typed(), "Abxzb");
    EXPECT_EQ(fontNameAt(w.texts().textDraft()->style, 4), c.font);
    EXPECT_EQ(w.session().toolSettings().tool(), NavigationTool::type);
    EXPECT_EQ(w.session().toolSettings().brushSettings().red, red) << "the colours stay";
  }
}

// The text colour chosen in the picker with OK, and the editor window then
// activated as a window manager does once the picker's window is gone:
// letters typed into the window go on into the text. While the picker is
// open, the text follows the colour shown.
TEST(TypeToolTest, TheTextColourPickerGivesTheKeyboardBackWhenTheWindowIsActivated) {
  TypeWindow w;
  QApplication::setActiveWindow(&w.window);
  w.clickAt({100, 200});
  QTest::keyClicks(&w.editor(), "Ab");
  auto* swatch = w.bar().findChild<QPushButton*>("textColorSwatch");
  ASSERT_TRUE(swatch);
  QTest::mouseClick(swatch, Qt::LeftButton);
  ColorPickerPanelController& picker = ColorPickerPanelController::shared();
  ASSERT_TRUE(waitUntil([&] { return picker.panel().isVisible() && picker.sheet(); }));
  QWidget* panel = picker.sheet()->window();
  QApplication::setActiveWindow(panel);
  // A red typed into the picker shows in the text at once.
  QLineEdit& redField = picker.sheet()->channelField(0);
  redField.setFocus();
  redField.selectAll();
  QTest::keyClicks(&redField, "255");
  QTest::keyClick(&redField, Qt::Key_Tab);
  ASSERT_TRUE(w.texts().textDraft());
  ASSERT_TRUE(waitUntil([&] { return w.session().colorPicking().currentTextColor().red > 0.99; }));
  ASSERT_TRUE(w.session().colorPicking().colorPicker()) << "the picker is still open";
  QTest::mouseClick(&picker.sheet()->okButton(), Qt::LeftButton);
  ASSERT_FALSE(w.session().colorPicking().colorPicker());
  ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
  // The window manager gives the editor window the focus back.
  QApplication::setActiveWindow(&w.window);
  const double red = w.session().toolSettings().brushSettings().red;
  for (const char key : {'x', 'z', 'b'})
    QTest::keyClick(w.window.windowHandle(), key);
  ASSERT_TRUE(w.texts().textDraft());
  EXPECT_EQ(w.typed(), "Abxzb");
  EXPECT_EQ(w.session().toolSettings().tool(), NavigationTool::type);
  EXPECT_EQ(w.session().toolSettings().brushSettings().red, red) << "the colours stay";
  EXPECT_GT(w.session().colorPicking().currentTextColor().red, 0.99);
}

TEST(TypeToolTest, ClickingATextLayerOpensItAndTheFacePickerFollowsTheSelection) {
  TypeWindow w;
  w.clickAt({100, 200});
  QTest::keyClicks(&w.editor(), "abcd");
  TextDraft draft = *w.texts().textDraft();
  setFontName(draft.style, "DejaVuSerif", 2, 2);
  w.texts().setTextDraft(draft);
  QTest::keyClick(&w.editor(), Qt::Key_Return, Qt::ControlModifier);
  const ImageLayer layer = w.session().document()->layers.back();
  // A click inside the layer opens it for editing.
  w.clickAt(layer.transform.center());
  ASSERT_TRUE(w.texts().textDraft());
  EXPECT_EQ(w.texts().textDraft()->layerID, layer.id);
  QTest::keyClick(&w.editor(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w.bar().fontPicker().fontName(), "") << "(Multiple)";
  QTest::keyClick(&w.editor(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(w.bar().fontPicker().fontName(), "DejaVuSerif");
  QTest::keyClick(&w.editor(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(w.bar().fontPicker().fontName(), "DejaVuSans");
}

TEST(TypeToolTest, FillRecolorsLiveTextAndKeepsItEditable) {
  TypeWindow w;
  w.clickAt({100, 200});
  QTest::keyClicks(&w.editor(), "Hi");
  QTest::keyClick(&w.editor(), Qt::Key_Return, Qt::ControlModifier);
  const QUuid id = w.session().document()->layers.back().id;
  ASSERT_EQ(w.session().layerSelection().activeLayerID(), id);
  w.session().toolSettings().setPaletteColor(false, {1, 0, 0});
  w.window.menus().refresh();
  w.canvas().setFocus();

  // Fill with Foreground Color without a selection recolours the text.
  QTest::keyClick(&w.canvas(), Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(w.session().history().undoName(), "Fill Text");
  const ImageLayer* filled = w.session().documentLayer(id);
  ASSERT_TRUE(filled);
  const LayerText* text = editableText(*filled);
  ASSERT_TRUE(text) << "still editable text";
  EXPECT_EQ((PaletteColor{text->style.red, text->style.green, text->style.blue}),
            (PaletteColor{1, 0, 0}));
  EXPECT_EQ(text->style.content, "Hi");
  EXPECT_EQ(w.steps(), 2u);

  // With a selection the pixels are filled and the text is text no more.
  QTest::keyClick(&w.canvas(), Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(w.session().document()->selection);
  w.window.menus().refresh();
  QTest::keyClick(&w.canvas(), Qt::Key_Backspace, Qt::AltModifier);
  ASSERT_TRUE(waitUntil([&] { return w.session().history().undoName() == "Fill"; }));
  EXPECT_FALSE(editableText(*w.session().documentLayer(id)));
}

TEST(TypeToolTest, DoubleClickingATextRowsThumbnailOpensTheEditor) {
  TypeWindow w;
  w.clickAt({100, 200});
  QTest::keyClicks(&w.editor(), "Row");
  QTest::keyClick(&w.editor(), Qt::Key_Return, Qt::ControlModifier);
  const QUuid id = w.session().document()->layers.back().id;
  QTest::mouseClick(w.content().toolRail().shownStack().button(NavigationTool::move),
                    Qt::LeftButton);
  ASSERT_EQ(w.session().toolSettings().tool(), NavigationTool::move);

  LayersPanel& panel = w.content().layersPanel();
  LayerTableView& list = panel.list();
  // The panel shows the new row once it has caught up with the document.
  ASSERT_TRUE(waitUntil([&] { return panel.coordinator().rowOf(id) >= 0; }));
  const int row = panel.coordinator().rowOf(id);
  const LayerCellLayout layout(panel.coordinator().cell(row),
                               QRectF(list.visualRect(panel.coordinator().index(row))));
  const QPoint at = layout.thumbnail.center().toPoint();
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);

  ASSERT_TRUE(w.texts().textDraft());
  EXPECT_EQ(w.texts().textDraft()->layerID, id);
  EXPECT_EQ(w.session().toolSettings().tool(), NavigationTool::type);
  EXPECT_FALSE(w.session().layerSelection().renamingLayerID());
  ASSERT_TRUE(
      waitUntil([&] { return QApplication::focusWidget() == w.canvas().inlineTextEditor(); }));
  QTest::keyClicks(&w.editor(), "s");
  EXPECT_EQ(w.typed().size(), 4) << "typing goes into the opened text";
  EXPECT_TRUE(w.typed().contains(QStringLiteral("Row")));
}

TEST(TypeToolTest, AnInputMethodRewritesTheTextBeforeTheCaret) {
  TypeWindow w;
  w.clickAt({100, 200});
  QTest::keyClicks(&w.editor(), "Helo!");
  QTest::keyClick(&w.editor(), Qt::Key_Left);
  // A correction of the three letters before the caret.
  QInputMethodEvent correction;
  correction.setCommitString(QStringLiteral("ello"), -3, 3);
  QApplication::sendEvent(&w.editor(), &correction);
  EXPECT_EQ(w.typed(), "Hello!");
  EXPECT_EQ(w.editor().caret(), 5);
  // A range past the text's ends is cut to the text.
  QInputMethodEvent wide;
  wide.setCommitString(QStringLiteral("Hi"), -100, 100);
  QApplication::sendEvent(&w.editor(), &wide);
  EXPECT_EQ(w.typed(), "Hi!");
  EXPECT_EQ(w.editor().caret(), 2);
  // Undo in the editor takes each rewrite back.
  QTest::keyClick(&w.editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.typed(), "Hello!");
}

TEST(TypeToolTest, TheFillKeyDeletesAWordOfTheTextBeingTyped) {
  TypeWindow w;
  w.clickAt({100, 200});
  QTest::keyClicks(&w.editor(), "two words");
  w.window.menus().refresh();
  // The test platform's key scheme makes the chord Undo too: the word goes all the same.
  if (QGuiApplication::platformName() == QLatin1String("offscreen"))
    EXPECT_TRUE(QKeySequence::keyBindings(QKeySequence::Undo)
                    .contains(QKeySequence(Qt::AltModifier | Qt::Key_Backspace)));
  QTest::keyClick(&w.editor(), Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(w.typed(), "two ");
  EXPECT_EQ(w.editor().caret(), 4);
  EXPECT_EQ(w.steps(), 0u) << "the document is not filled";
  EXPECT_EQ(w.session().document()->layers.size(), 1);
  // The deletion is the editor's to undo.
  QTest::keyClick(&w.editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.typed(), "two words");
}

TEST(TypeToolTest, TheDraftOfATextWithADropShadowShowsAsTheCommittedLayerWill) {
  TypeWindow w;
  // A wide document at fit: the text's effects are shown from previews
  // reduced to their side limit, the draft's while it is typed and the
  // layer's once it is committed.
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 4000;
  document.height = 900;
  document.layers = {pixelLayer("A", std::nullopt, 0, 0, 4000, 900)};
  w.session().setDocument(document);
  w.session().layerSelection().selectLayers({idOf("A")}, idOf("A"));
  LayerTextStyle defaults = w.session().toolSettings().textDefaults();
  defaults.fontSize = 120;
  w.session().toolSettings().setTextDefaults(defaults);
  w.session().viewport().zoomToFit();
  const auto clickAt = [&](QPointF at) {
    const QPoint point = w.session().viewport().viewport().viewPoint(at, 4000, 900).toPoint();
    QTest::mouseClick(&w.canvas(), Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_TRUE(
        waitUntil([&] { return QApplication::focusWidget() == w.canvas().inlineTextEditor(); }));
  };
  clickAt({200, 300});
  QTest::keyClicks(&w.editor(), "velmora types text on the canvas");
  QTest::keyClick(&w.editor(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_FALSE(w.texts().textDraft());
  CanvasDocument typed = *w.session().document();
  const qsizetype last = typed.layers.size() - 1;
  const QUuid textID = typed.layers[last].id;
  LayerEffects shadow;
  shadow.shadow = ShadowEffect{std::nullopt, 120, 30, 8, 0.1, 0.1, 0.4, 0.8};
  typed.layers.edit(last).effects = shadow;
  w.session().setDocument(typed);
  w.session().layerSelection().selectLayers({textID}, textID);
  const ImageLayer layer = w.session().document()->layers.back();
  ASSERT_GT(layer.asset->image.width(), 1536) << "the preview is reduced";

  const auto picture = [&] {
    EXPECT_TRUE(waitUntil([&] { return w.canvas().isPictureReady(); }));
    QImage shown(w.canvas().size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::black);
    // The document alone: the editor's box and caret are drawn by its children.
    w.canvas().render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
    return shown;
  };
  // The type tool opens the layer; words typed in its middle and then taken
  // back in part change one line of the render at a time.
  clickAt(layer.transform.center());
  ASSERT_TRUE(w.texts().textDraft());
  ASSERT_EQ(w.texts().textDraft()->layerID, textID);
  QTest::keyClick(&w.editor(), Qt::Key_Home, Qt::ControlModifier);
  for (int step = 0; step < 8; ++step)
    QTest::keyClick(&w.editor(), Qt::Key_Right);
  QTest::keyClicks(&w.editor(), "draws and ");
  QTest::keyClick(&w.editor(), Qt::Key_Backspace);
  QTest::keyClick(&w.editor(), Qt::Key_Backspace);
  QTest::keyClicks(&w.editor(), "y ");
  const QImage drafted = picture();
  const QString content = w.typed();
  EXPECT_EQ(content, QStringLiteral("velmora draws any types text on the canvas"));

  QTest::keyClick(&w.editor(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_FALSE(w.texts().textDraft());
  ASSERT_EQ(editableText(w.session().document()->layers.back())->style.content, content);
  // The committed layer is drawn from its own preview once that is rendered.
  EffectsPreviewCache& previews = w.session().effects().effectsPreviews();
  ASSERT_TRUE(waitUntil([&] {
    const std::optional<EffectsPreviewCache::Result> result = previews.cachedResult(textID);
    return result && !result->placement && w.canvas().isPictureReady();
  }));
  const QImage committed = picture();

  // Both are drawn from previews of the same pixels at the same scale; only
  // the rounding of laying them on the view may differ: at most 2 levels a
  // channel (effects rendered at the draft's own size differ by 24 here).
  ASSERT_EQ(drafted.size(), committed.size());
  int largest = 0;
  for (int y = 0; y < drafted.height(); ++y)
    for (int x = 0; x < drafted.width(); ++x) {
      const QRgb a = drafted.pixel(x, y), b = committed.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
    }
  EXPECT_LE(largest, 2);
}
