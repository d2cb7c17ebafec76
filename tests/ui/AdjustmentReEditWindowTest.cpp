// Adding and reopening adjustment layers through the editor window: the Layer menu, the layers
// footer, a double-click on the thumbnail, and every way out of the reopened settings.
#include "canvas/CanvasView.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/layers/LayerStackEdits.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/paint/PaintController.h"
#include "ui/layers/FooterMenu.h"
#include "ui/layers/LayerCell.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayersFooter.h"
#include "ui/layers/LayersPanel.h"
#include "ui/layers/NativeLayerListCoordinator.h"
#include "ui/menus/EditorMenus.h"

#include "support/EditorWindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

namespace velmora {
namespace {

using namespace test;

/// White "A", a Gaussian Blur layer without a stored radius and an Invert
/// layer above it, saved as they are.
CanvasDocument adjustedDocument() {
  CanvasDocument document = whiteLayerDocument(120, 80);
  for (const auto& [name, kind] : {std::pair{"Blur", AdjustmentKind::gaussianBlur},
                                   std::pair{"Invert", AdjustmentKind::invert}}) {
    // The id is derived from the name, so tests can find the layer again with idOf("Blur") or
    // idOf("Invert").
    ImageLayer layer = makeBlankLayer(QString::fromUtf8(name), 120, 80);
    layer.id = idOf(name);
    layer.adjustment = LayerAdjustment{};
    // Only the kind is set; the other fields keep their defaults, which is why the reopening test
    // can check the radius the dialog starts from.
    layer.adjustment->kind = kind;
    document.layers.append(layer);
  }
  return document;
}

// An editor window on the adjusted document, with helpers that reach its panels as a user would.
// Tests that loop over cases build a new one for each, so no history or open panel carries over.
struct AdjustmentWindow : EditorWindowFixture {
  AdjustmentWindow() : EditorWindowFixture(adjustedDocument()) {
    // Saved as it is: closing the tab or the window asks nothing.
    session().history().setSavedRevision(session().history().revision());
  }
  AdjustmentEditController& edits() const { return session().adjustmentEdits(); }
  /// The visible floating panel named `name`, once it is up.
  QWidget* panel(const char* name) const {
    // The result stays null if the panel does not appear before the wait ends, so callers assert
    // on it before using it.
    QWidget* found = nullptr;
    waitUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String(name) && top->isVisible())
          found = top;
      return found != nullptr;
    });
    if (found)
      QApplication::setActiveWindow(found);
    return found;
  }
  // This looks once and does not wait. A check that a panel has gone therefore wraps it in
  // waitUntil, since the panel may close a little after the edit ends.
  bool panelShown(const char* name) const {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String(name) && top->isVisible())
        return true;
    return false;
  }
  /// Double-clicks the thumbnail of layer `name` in the layers panel.
  void doubleClickThumbnail(const char* name) const {
    LayersPanel* layers = window.findChild<LayersPanel*>();
    // A failed assertion here leaves only this helper; the calling test runs on and fails at its
    // own checks.
    ASSERT_TRUE(layers);
    LayerTableView& list = layers->list();
    const int row = layers->coordinator().rowOf(idOf(name));
    ASSERT_GE(row, 0);
    // The layout is rebuilt from the row's cell and its visual rectangle, which is in viewport
    // coordinates, so the clicks below go to the viewport and not to the list itself.
    const LayerCellLayout layout(layers->coordinator().cell(row),
                                 QRectF(list.visualRect(layers->coordinator().index(row))));
    const QPoint at = layout.thumbnail.center().toPoint();
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    // The release completes the gesture, so the list is not left with a button down.
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
  }
  // This refers to the layer in the live document, so a test that compares before and after must
  // take a copy first. The Blur layer must exist and carry an adjustment.
  const LayerAdjustment& blur() const {
    return *session().document()->layer(idOf("Blur"))->adjustment;
  }
};

class AdjustmentReEditWindowTest : public WindowTest {};

// Adding the layer and editing its settings are separate matters for undo: Cancel ends the edit
// but leaves the new layer with its single step.
TEST_F(AdjustmentReEditWindowTest, ANewLayerFromTheMenuOrTheFooterOpensItsSettings) {
  struct Case {
    const char* name;
    std::function<void(AdjustmentWindow&)> add;
    const char* title;
  };
  const Case cases[] = {
      {"Layer menu",
       [](AdjustmentWindow& w) { w.action("Layer/New Adjustment Layer/Exposure…").trigger(); },
       "Exposure"},
      {"layers footer",
       [](AdjustmentWindow& w) {
         LayersFooter* footer = w.window.findChild<LayersFooter*>();
         ASSERT_TRUE(footer);
         FooterMenu* filters = footer->findChild<FooterMenu*>(QStringLiteral("addFilterLayer"));
         ASSERT_TRUE(filters);
         // The menu is built without being shown and its actions are triggered directly; the
         // unique_ptr deletes it when the case is done.
         std::unique_ptr<QMenu> menu(filters->makeMenu());
         // If no entry has this exact text nothing is triggered, and the wait for the panel below
         // fails the case.
         for (QAction* action : menu->actions())
           if (action->text() == QStringLiteral("Gaussian Blur"))
             action->trigger();
       },
       "Gaussian Blur"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdjustmentWindow w;
    c.add(w);
    QWidget* panel = w.panel("filterPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), c.title);
    auto* cancel = panel->findChild<QPushButton*>(QStringLiteral("filterCancel"));
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The edit state must be cleared as soon as the click returns, while the panel itself is given
    // time to disappear.
    EXPECT_FALSE(w.edits().adjustmentEditingID());
    EXPECT_FALSE(w.edits().filterEdit());
    EXPECT_TRUE(waitUntil([&] { return !w.panelShown("filterPanel"); }));
    // For the first case the whole undo list must read "New Exposure Adjustment"; a further step
    // left by the dialog would change the text.
    EXPECT_EQ(w.undoNames(), std::string("New ") + c.title + " Adjustment")
        << "the layer stays; cancelling its settings leaves no step";
    EXPECT_TRUE(w.session().canBeginEdit());
  }
}

// Each case changes the radius from 10 to 25 with preview on, then leaves in its own way. OK and
// Return keep 25 as one undo step; the other ways restore the layer and record nothing.
TEST_F(AdjustmentReEditWindowTest, EveryWayOutOfAReopenedAdjustmentAnswersIt) {
  struct Case {
    const char* name;
    std::function<void(AdjustmentWindow&, QWidget& panel)> leave;
    bool keeps;
  };
  const Case cases[] = {
      {"OK",
       [](AdjustmentWindow&, QWidget& panel) {
         QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("filterOK")),
                           Qt::LeftButton);
       },
       true},
      {"Return", [](AdjustmentWindow&, QWidget& panel) { QTest::keyClick(&panel, Qt::Key_Return); },
       true},
      {"Cancel",
       [](AdjustmentWindow&, QWidget& panel) {
         QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("filterCancel")),
                           Qt::LeftButton);
       },
       false},
      {"Escape", [](AdjustmentWindow&, QWidget& panel) { QTest::keyClick(&panel, Qt::Key_Escape); },
       false},
      {"the panel's close button", [](AdjustmentWindow&, QWidget& panel) { panel.close(); }, false},
      {"closing the window", [](AdjustmentWindow& w, QWidget&) { w.workspace.confirmCloseAll({}); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdjustmentWindow w;
    // A copy, because blur() refers to the document that the edit is about to change.
    const LayerAdjustment before = w.blur();
    w.doubleClickThumbnail("Blur");
    QWidget* panel = w.panel("filterPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), "Gaussian Blur");
    ASSERT_TRUE(w.edits().filterEdit());
    // The document sets no radius for this layer, so 10 is the value the dialog starts from.
    EXPECT_EQ(w.edits().filterEdit()->settings.radius, 10);
    // Closing the window can remove the tab from the workspace. Holding the shared pointer keeps
    // its session alive, so the checks after leaving go through this session and not through the
    // fixture.
    const std::shared_ptr<ProjectTab> tab = w.workspace.tabs().front();
    const EditorSession& session = tab->session();
    // A change as the dialog writes it: the layer follows at once.
    w.edits().filterEdit()->settings.radius = 25;
    // Writing to the edit's settings alone is not enough; this call carries them to the layer, as
    // the next check confirms.
    ASSERT_TRUE(w.edits().previewAdjustmentEdit(true));
    ASSERT_EQ(w.blur().blurRadius, 25);

    // The panel may be gone after this call, so nothing below touches it.
    c.leave(w, *panel);
    EXPECT_FALSE(session.adjustmentEdits().adjustmentEditingID());
    EXPECT_FALSE(session.adjustmentEdits().filterEdit());
    EXPECT_EQ(session.history().depth(), 0) << "the edit group is closed";
    // The layer is looked up again because ending the edit may have replaced what was there
    // before.
    const LayerAdjustment& now = *session.document()->layer(idOf("Blur"))->adjustment;
    if (c.keeps) {
      EXPECT_EQ(now.blurRadius, 25);
      // The preview already changed the layer, yet the whole edit must end up as exactly one named
      // step.
      ASSERT_EQ(session.history().past().size(), 1u);
      EXPECT_EQ(session.history().past().back().name, "Edit Gaussian Blur Adjustment");
    } else {
      // The whole adjustment is compared, not just the radius, so a cancelled edit may leave no
      // other field changed either.
      EXPECT_EQ(now, before);
      EXPECT_TRUE(session.history().past().empty());
    }
    EXPECT_TRUE(waitUntil([&] { return !w.panelShown("filterPanel"); }));
  }
}

// For each kind, the stored adjustment is sampled after every change in the dialog: slider, typed
// value, preview off and on, and for one kind a drag on the canvas. Each sample must follow the
// dialog without raising a brush error, and OK must store what was last shown.
TEST_F(AdjustmentReEditWindowTest, ASpreadingFilterLayerFollowsItsDialogWithoutAnAlert) {
  struct Case {
    const char* title;
    AdjustmentKind kind;
    /// Draws on the canvas as the kind's handles take it.
    bool drawsLine;
  };
  const Case cases[] = {
      {"Gaussian Blur", AdjustmentKind::gaussianBlur, false},
      {"Motion Blur", AdjustmentKind::motionBlur, false},
      {"Progressive Blur", AdjustmentKind::progressiveBlur, true},
      {"Bloom / Glow", AdjustmentKind::bloomGlow, false},
      {"RGB Split", AdjustmentKind::rgbSplit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    AdjustmentWindow w;
    // The temporary string lives until the end of the statement, so the pointer from c_str() stays
    // valid during the lookup.
    w.action((std::string("Layer/New Adjustment Layer/") + c.title + "…").c_str()).trigger();
    QWidget* panel = w.panel("filterPanel");
    ASSERT_TRUE(panel);
    ASSERT_TRUE(w.edits().adjustmentEditingID());
    // The id is copied because the controller forgets it when the edit ends, while stored() is
    // still called after OK.
    const QUuid layerID = *w.edits().adjustmentEditingID();
    // Returns a copy, so each sample below stays as it was while the layer goes on changing.
    const auto stored = [&] { return *w.session().document()->layer(layerID)->adjustment; };
    const LayerAdjustment before = stored();
    ASSERT_EQ(before.kind, c.kind);

    // The first slider of the dialog, moved by a page as its keys do.
    QSlider* slider = panel->findChild<QSlider*>(QStringLiteral("rowSlider"));
    ASSERT_TRUE(slider);
    // The key press must move the slider to a new value, or the comparison after it could not tell
    // whether the layer followed.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageUp);
    const LayerAdjustment slid = stored();
    EXPECT_NE(slid, before) << "the layer follows the slider";

    // A value typed into the first number field; the focus then leaves it.
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("rowField"));
    ASSERT_TRUE(field);
    // Selecting everything makes the typed 3 replace the old number instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("3"));
    // The signal is emitted by hand because focus never really leaves the field in this test.
    emit field->editingFinished();
    const LayerAdjustment moved = stored();
    EXPECT_NE(moved, slid) << "the layer follows the typed value";

    auto* preview = panel->findChild<QCheckBox*>(QStringLiteral("filterPreview"));
    ASSERT_TRUE(preview);
    // The click lands near the left edge, on the box itself, since the middle of a wide check box
    // can fall outside the part that reacts to the mouse.
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(8, preview->height() / 2));
    EXPECT_EQ(stored(), before) << "the stored settings show while Preview is off";
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(8, preview->height() / 2));
    // Turning Preview back on must bring back the edited values, which shows that the dialog kept
    // them while the layer displayed its stored ones.
    EXPECT_EQ(stored(), moved);

    // Only Progressive Blur takes a line drawn on the canvas; the drag must set both ends in the
    // dialog's settings, and the start is then compared with the one in the layer.
    if (c.drawsLine) {
      w.drag(QPointF(20, 10), QPointF(90, 70));
      const FilterSettings& settings = w.edits().filterEdit()->settings;
      ASSERT_TRUE(settings.progressiveStart && settings.progressiveEnd);
      EXPECT_EQ(stored().filterLayerSettings->progressiveStart, settings.progressiveStart);
    }
    EXPECT_FALSE(w.session().paint().brushError()) << "no alert on any change";
    // Sampled just before OK, so the last check shows that accepting changes nothing further.
    const LayerAdjustment edited = stored();
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("filterOK")), Qt::LeftButton);
    EXPECT_FALSE(w.session().paint().brushError());
    EXPECT_EQ(stored(), edited);
  }
}

// The command is followed through four states: a pixel layer, an adjustment without settings, one
// with settings, and one whose panel is already open.
TEST_F(AdjustmentReEditWindowTest, EditAdjustmentFollowsTheActiveLayer) {
  AdjustmentWindow w;
  EXPECT_FALSE(w.action("Layer/Edit Adjustment…").isEnabled()) << "a pixel layer";
  w.session().layerSelection().selectLayers({idOf("Invert")}, idOf("Invert"));
  EXPECT_FALSE(w.action("Layer/Edit Adjustment…").isEnabled()) << "Invert has no settings";
  w.doubleClickThumbnail("Invert");
  EXPECT_FALSE(w.edits().adjustmentEditingID()) << "Invert has nothing to open";
  EXPECT_EQ(w.session().layerSelection().renamingLayerID(), idOf("Invert")) << "it renames";
  // The double-click left a rename open, which is ended here before another layer is selected.
  w.session().layerSelection().setRenamingLayerID(std::nullopt);
  w.session().layerSelection().selectLayers({idOf("Blur")}, idOf("Blur"));
  ASSERT_TRUE(w.action("Layer/Edit Adjustment…").isEnabled());
  w.action("Layer/Edit Adjustment…").trigger();
  QWidget* panel = w.panel("filterPanel");
  ASSERT_TRUE(panel);
  EXPECT_FALSE(w.action("Layer/Edit Adjustment…").isEnabled()) << "one at a time";
  EXPECT_FALSE(w.action("Layer/New Adjustment Layer").isEnabled());
  panel->close();
  // There is no wait here: the command must be available again as soon as the panel has closed.
  EXPECT_TRUE(w.action("Layer/Edit Adjustment…").isEnabled());
}

TEST_F(AdjustmentReEditWindowTest, TheImageMenuListsItsCommandsInOrder) {
  AdjustmentWindow w;
  QMenu* image = w.window.menus().menu(QStringLiteral("Image"));
  ASSERT_TRUE(image);
  QStringList titles;
  // Separators are recorded as a dash, so the comparison covers the grouping of the commands as
  // well as their order.
  for (QAction* action : image->actions())
    titles.append(action->isSeparator() ? QStringLiteral("—") : action->text());
  // The doubled ampersand is how an action's text holds a literal one; a single ampersand would
  // mark a mnemonic.
  EXPECT_EQ(titles,
            (QStringList{"Curves…", "Levels…", "Hue/Saturation…", "Black && White…",
                         "Color Balance…", "Exposure…", "Gradient Map…", "Grain…", "Invert", "—",
                         "Canvas Size…", "Image Size…", "Trim…", "—", "Rotate Canvas 90° Clockwise",
                         "Rotate Canvas 90° Counterclockwise", "Flip Canvas Horizontal",
                         "Flip Canvas Vertical"}));
  EXPECT_EQ(w.action("Image/Invert").shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
  EXPECT_EQ(w.action("Image/Levels…").shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
  // Curves and Hue/Saturation are reached by position, so these indices must move along with any
  // change to the order listed above.
  EXPECT_EQ(image->actions()[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
  EXPECT_EQ(image->actions()[2]->shortcut(), QKeySequence(QStringLiteral("Ctrl+U")));
}

} // namespace
} // namespace velmora
