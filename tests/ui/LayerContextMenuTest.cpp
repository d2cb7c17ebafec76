// The row menu of the layers list: which items it lists, their titles and enabled states, and
// the commands they run.
#include "ui/layers/LayerContextMenu.h"
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/MaskController.h"
#include "support/LayerFixtures.h"
#include "ui/layers/NativeLayerListCoordinator.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace velmora {
namespace {

using namespace test;

// Five layers, listed bottom first: A, B, Masked, Folder and In, which sits inside Folder. Masked
// and Folder carry a mask and the others have none, so a test picks its row by the state it needs.
struct MenuFixture : ::testing::Test {
  MenuFixture() {
    ImageLayer masked = pixelLayer("Masked");
    masked.mask = LayerMask{testMaskAsset(10, 10), true, std::nullopt, true};
    ImageLayer folder = folderLayer("Folder");
    folder.mask = LayerMask{testMaskAsset(10, 10), true, std::nullopt, true};
    session.setDocument(testDocument(
        {pixelLayer("A"), pixelLayer("B"), masked, folder, pixelLayer("In", idOf("Folder"))}));
    coordinator = std::make_unique<NativeLayerListCoordinator>(session);
  }
  /// The menu of the row showing `name`.
  std::unique_ptr<QMenu> menuOf(const char* name) {
    // The rows are rebuilt before the lookup, so a menu made after a command describes the
    // document as that command left it.
    coordinator->reloadRows();
    // The caller owns the menu. Replacing the pointer destroys the earlier menu together with its
    // actions.
    return std::unique_ptr<QMenu>(
        makeLayerContextMenu(*coordinator, coordinator->rowOf(idOf(name))));
  }
  static QAction* item(QMenu& menu, const char* action) {
    // Null when the menu has no such item, which is how the tests check that an entry is left out
    // rather than disabled.
    return menu.findChild<QAction*>(QString::fromLatin1(action));
  }

  EditorSession session;
  // Declared after the session it refers to, so it is destroyed first.
  std::unique_ptr<NativeLayerListCoordinator> coordinator;
};

TEST_F(MenuFixture, NoRowNoMenu) {
  coordinator->reloadRows();
  EXPECT_FALSE(makeLayerContextMenu(*coordinator, -1));
  // The five rows are numbered 0 to 4, so 5 is the first number past the end.
  EXPECT_FALSE(makeLayerContextMenu(*coordinator, 5));
}

TEST_F(MenuFixture, ARowWithNothingSelectedBecomesActive) {
  // No layer was selected before this call: building the menu is what makes B active, and the
  // states below are those of a selection of B alone.
  const std::unique_ptr<QMenu> menu = menuOf("B");
  EXPECT_EQ(session.layerSelection().activeLayerID(), idOf("B"));
  EXPECT_FALSE(item(*menu, "ungroupLayersAction")) << "B is no folder";
  EXPECT_TRUE(item(*menu, "renameLayerAction")->isEnabled());
  EXPECT_EQ(item(*menu, "deleteLayerAction")->text(), "Delete Layer");
  EXPECT_TRUE(menu->findChild<QMenu*>("addMaskMenu")->menuAction()->isEnabled());
  // The three mask items need a mask, which B lacks. Export is disabled too while only one layer
  // is selected.
  for (const char* disabled :
       {"toggleMaskAction", "deleteMaskAction", "toggleMaskLinkAction", "exportLayersAction"})
    EXPECT_FALSE(item(*menu, disabled)->isEnabled()) << disabled;
  EXPECT_EQ(item(*menu, "toggleMaskAction")->text(), "Disable Mask");
  EXPECT_EQ(item(*menu, "toggleMaskLinkAction")->text(), "Unlink Mask");
  EXPECT_TRUE(item(*menu, "convertToSixteenBitAction"));
  EXPECT_FALSE(item(*menu, "convertToEightBitAction"));
}

TEST_F(MenuFixture, TitlesFollowTheSelectionAndTheTarget) {
  // B belongs to this selection, so opening the menu on its row must keep both layers selected.
  // The plural titles below depend on that.
  session.layerSelection().selectLayers(idSetOf({"A", "B"}), idOf("B"));
  std::unique_ptr<QMenu> menu = menuOf("B");
  EXPECT_EQ(item(*menu, "deleteLayerAction")->text(), "Delete Selected Layers");
  EXPECT_EQ(item(*menu, "exportLayersAction")->text(), "Export Layers as PNGs…");
  EXPECT_FALSE(item(*menu, "renameLayerAction")->isEnabled());

  // With the mask selected, Delete names the mask instead of the layer, and opening the menu on
  // that row must not drop the mask selection.
  session.masks().setMaskSelected(idOf("Masked"), true);
  menu = menuOf("Masked");
  EXPECT_EQ(item(*menu, "deleteLayerAction")->text(), "Delete Mask");
  EXPECT_TRUE(item(*menu, "toggleMaskLinkAction")->isEnabled());

  session.layerSelection().activateLayer(idOf("Folder"));
  menu = menuOf("Folder");
  ASSERT_TRUE(item(*menu, "ungroupLayersAction"));
  EXPECT_TRUE(item(*menu, "ungroupLayersAction")->isEnabled());
  EXPECT_FALSE(item(*menu, "toggleMaskLinkAction")->isEnabled()) << "a folder's mask stays linked";
}

TEST_F(MenuFixture, DuplicatingSeveralLayersIsOneStep) {
  session.layerSelection().selectLayers(idSetOf({"A", "B", "Masked"}), idOf("B"));
  const qsizetype steps = session.history().past().size();
  std::unique_ptr<QMenu> menu = menuOf("B");
  item(*menu, "duplicateLayerAction")->trigger();
  // Five layers and three copies make eight.
  EXPECT_EQ(session.document()->layers.size(), 8);
  EXPECT_EQ(session.history().past().size(), steps + 1);
  EXPECT_EQ(session.history().undoName(), "Duplicate Layer");
}

TEST_F(MenuFixture, MaskItemsActOnTheActiveLayer) {
  session.layerSelection().activateLayer(idOf("B"));
  // A menu shows the state it was built from, so the test builds a new one after each command
  // before it reads or triggers the next item.
  std::unique_ptr<QMenu> menu = menuOf("B");
  item(*menu, "addBlackMaskAction")->trigger();
  // Stops the test here if no mask was added, since the checks below read through the optional.
  ASSERT_TRUE(session.document()->layer(idOf("B"))->mask);
  EXPECT_EQ(session.history().undoName(), "Add Hide-All Mask");
  menu = menuOf("B");
  EXPECT_EQ(item(*menu, "toggleMaskAction")->text(), "Disable Mask");
  item(*menu, "toggleMaskAction")->trigger();
  // Disabling keeps the mask on the layer and only clears its flag, so there is still a mask to
  // delete in the next step.
  EXPECT_FALSE(session.document()->layer(idOf("B"))->mask->isEnabled);
  menu = menuOf("B");
  item(*menu, "deleteMaskAction")->trigger();
  EXPECT_FALSE(session.document()->layer(idOf("B"))->mask);
  menu = menuOf("B");
  item(*menu, "toggleVisibilityAction")->trigger();
  EXPECT_FALSE(session.document()->layer(idOf("B"))->isVisible);
  EXPECT_EQ(session.history().undoName(), "Hide Layer");
}

} // namespace
} // namespace velmora
