// The filters through the editor window: the Filter menu, the Image menu's colour filters,
// Content-Aware Fill in the Edit menu, Last Filter and its key, and the ways out of an open filter.
#include "canvas/CanvasView.h"
#include "render/filters/SceneAnalysis.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionController.h"
#include "ui/menus/EditorMenus.h"
#include "vision/SubjectRemovalFailure.h"

#include "support/EditorWindowFixture.h"

#include <QApplication>
#include <QMenu>

namespace velmora {
namespace {

using namespace test;

struct FilterWindow : EditorWindowFixture {
  FilterWindow() : EditorWindowFixture(whiteLayerDocument(120, 80)) {
    session().history().setSavedRevision(session().history().revision());
  }
  AdjustmentEditController& edits() const { return session().adjustmentEdits(); }
  bool panelShown() const {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("filterPanel") && top->isVisible())
        return true;
    return false;
  }
  QWidget* panel() const {
    QWidget* found = nullptr;
    waitUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("filterPanel") && top->isVisible())
          found = top;
      return found != nullptr;
    });
    return found;
  }
  /// Opens `path` and waits for its first preview.
  void open(const char* path) const {
    action(path).trigger();
    ASSERT_TRUE(edits().filterEdit()) << path;
    ASSERT_TRUE(waitUntil(
        [&] { return edits().filterEdit() && edits().filterEdit()->preparedPreview.has_value(); }));
  }
};

class FilterMenuWindowTest : public WindowTest {};

TEST_F(FilterMenuWindowTest, TheFilterMenuListsEighteenFiltersAndOffersThoseThatRender) {
  FilterWindow w;
  QStringList titles;
  for (QAction* a : w.window.menus().action("Filter/Last Filter")->parentWidget()->actions())
    if (!a->isSeparator())
      titles.append(a->text());
  EXPECT_EQ(titles.join(", ").toStdString(),
            "Last Filter, Gaussian Blur…, Motion Blur…, Progressive Blur…, Sharpen…, Reduce "
            "Noise…, Add Noise…, Vignette…, Bloom / Glow…, RGB Split…, Lens Effects…, Tonal "
            "Contrast…, Dither…, Scanlines…, Volumetric Light…, Rim Light…, Lens Correction…, "
            "Camera Raw Filter…, Remove Background…");
  EXPECT_FALSE(w.action("Filter/Last Filter").isEnabled());
  EXPECT_TRUE(w.action("Filter/Gaussian Blur…").isEnabled());
  EXPECT_TRUE(w.action("Filter/Lens Correction…").isEnabled());
  for (const char* offered :
       {"Filter/Dither…", "Filter/Scanlines…", "Filter/Volumetric Light…", "Filter/Rim Light…"})
    EXPECT_TRUE(w.action(offered).isEnabled()) << offered;
  EXPECT_TRUE(w.action("Filter/Camera Raw Filter…").isEnabled());
  EXPECT_TRUE(w.action("Filter/Remove Background…").isEnabled());
  EXPECT_TRUE(w.action("Image/Curves…").isEnabled());
  EXPECT_EQ(w.action("Image/Curves…").shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
  EXPECT_TRUE(w.action("Image/Color Balance…").isEnabled());
  EXPECT_EQ(w.action("Filter/Last Filter").shortcut(),
            QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F));
  EXPECT_FALSE(w.action("Edit/Content-Aware Fill…").isEnabled()) << "no selection";
  EXPECT_EQ(w.action("Edit/Content-Aware Fill…").shortcut(),
            QKeySequence(Qt::SHIFT | Qt::Key_Backspace));
}

TEST_F(FilterMenuWindowTest, AnOpenFilterPreviewsShowsItsPanelBlocksUndoAndItsCloseCancels) {
  FilterWindow w;
  w.open("Image/Curves…");
  QWidget* panel = w.panel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->windowTitle(), "Curves");
  EXPECT_FALSE(w.action("Edit/Undo").isEnabled());
  EXPECT_FALSE(w.action("Filter/Gaussian Blur…").isEnabled());
  EXPECT_FALSE(w.action("Filter/Last Filter").isEnabled());
  panel->close();
  EXPECT_FALSE(w.edits().filterEdit());
  EXPECT_EQ(w.undoNames(), "");
  EXPECT_TRUE(waitUntil([&] { return !w.panelShown(); }, 5000));

  w.open("Filter/Gaussian Blur…");
  w.workspace.confirmCloseAll({});
  EXPECT_TRUE(w.workspace.tabs().empty() || !w.edits().filterEdit());
}

TEST_F(FilterMenuWindowTest, ReturnOnTheCanvasAppliesTheFilterAndEscapeCancelsIt) {
  FilterWindow w;
  w.open("Filter/Gaussian Blur…");
  w.key(Qt::Key_Escape);
  EXPECT_FALSE(w.edits().filterEdit());
  EXPECT_EQ(w.undoNames(), "");
  EXPECT_TRUE(waitUntil([&] { return !w.panelShown(); }, 5000));

  FilterSettings settings;
  settings.sharpenAmount = 250;
  w.edits().setFilterSettings(settings);
  w.open("Filter/Sharpen…");
  w.key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
  EXPECT_EQ(w.undoNames(), "Sharpen");
  EXPECT_TRUE(waitUntil([&] { return !w.panelShown(); }, 5000));
}

TEST_F(FilterMenuWindowTest, DitherScanlinesAndVolumetricLightPreviewAndApplyAsOneStep) {
  SceneAnalysis none;
  none.subjectMask = [](const PixelImage&) -> QImage { throw SubjectRemovalFailure::noSubject(); };
  none.subjectOutline = [](const PixelImage&) { return std::optional<QImage>(); };
  none.depthMap = [](const PixelImage&) { return std::optional<DepthMap>(); };
  installSceneAnalysis(none);
  FilterWindow w;
  const QImage before = w.pixels();
  w.open("Filter/Dither…");
  w.key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
  w.open("Filter/Scanlines…");
  w.key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
  w.open("Filter/Volumetric Light…");
  w.key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
  EXPECT_EQ(w.undoNames(), "Dither, Scanlines, Volumetric Light");
  EXPECT_NE(w.pixels(), before);
  resetSceneAnalysis();
}

TEST_F(FilterMenuWindowTest, RimLightWithoutASubjectShowsTheErrorAndApplyReportsIt) {
  SceneAnalysis none;
  none.subjectMask = [](const PixelImage&) -> QImage { throw SubjectRemovalFailure::noSubject(); };
  installSceneAnalysis(none);
  FilterWindow w;
  w.action("Filter/Rim Light…").trigger();
  ASSERT_TRUE(waitUntil([&] {
    const auto& edit = w.edits().filterEdit();
    return edit && !edit->preparing && edit->previewError;
  }));
  const QString message = SubjectRemovalFailure::messageFor(SubjectRemovalFailure::Case::noSubject);
  EXPECT_EQ(*w.edits().filterEdit()->previewError, message);
  w.key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
  EXPECT_EQ(w.undoNames(), "");
  EXPECT_EQ(w.session().paint().brushError(), message);
  resetSceneAnalysis();
}

TEST_F(FilterMenuWindowTest, LastFilterIsNamedAfterTheAppliedFilterAndItsKeyAppliesItAtOnce) {
  FilterWindow w;
  FilterSettings settings;
  settings.sharpenAmount = 250;
  w.edits().setFilterSettings(settings);
  w.open("Filter/Sharpen…");
  w.session().filters().commitFilterEdit();
  ASSERT_TRUE(waitUntil([&] { return !w.edits().filterEdit(); }));
  EXPECT_EQ(w.undoNames(), "Sharpen");
  EXPECT_EQ(w.action("Filter/Last Filter").text(), "Last Filter: Sharpen");
  ASSERT_TRUE(w.action("Filter/Last Filter").isEnabled());

  w.key(Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier);
  ASSERT_TRUE(waitUntil([&] { return w.undoNames() == "Sharpen, Sharpen"; }));
  EXPECT_FALSE(w.edits().filterEdit());
  EXPECT_FALSE(w.panelShown()) << "a repeat applies without its panel";
}

TEST_F(FilterMenuWindowTest, ShiftWithEitherDeleteKeyOnTheCanvasStartsContentAwareFill) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool opens;
  };
  for (const Case& c : {Case{"Shift+Forward Delete", Qt::Key_Delete, Qt::ShiftModifier, true},
                        Case{"Shift+Backspace", Qt::Key_Backspace, Qt::ShiftModifier, true},
                        Case{"Ctrl+Shift+Forward Delete", Qt::Key_Delete,
                             Qt::ShiftModifier | Qt::ControlModifier, false}}) {
    SCOPED_TRACE(c.name);
    FilterWindow w;
    QPainterPath path;
    path.addRect(QRectF(40, 20, 10, 10));
    w.session().selection().commitSelection(DocumentSelection{path, false, 0},
                                            QStringLiteral("Select"));
    ASSERT_TRUE(w.session().filters().canContentAwareFill());
    const std::string before = w.undoNames();
    w.key(c.key, c.modifiers);
    const std::shared_ptr<FilterEdit>& edit = w.edits().filterEdit();
    EXPECT_EQ(edit != nullptr, c.opens);
    if (edit) {
      EXPECT_EQ(edit->kind, FilterKind::contentAwareFill);
      w.session().filters().cancelFilterEdit();
    }
    EXPECT_EQ(w.undoNames(), before) << "nothing deleted";
    EXPECT_TRUE(w.session().document()->selection) << "the selection stays";
  }
}

} // namespace
} // namespace velmora
