// The layers footer: its buttons follow the session's gates and run one command each.
#include "ui/layers/LayersFooter.h"
#include "model/document/CanvasDocument.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/history/DocumentHistory.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/MaskController.h"
#include "support/LayerFixtures.h"
#include "ui/layers/FooterMenu.h"

#include <QMenu>
#include <QToolButton>

#include <memory>
#include <span>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace test;

TEST(LayersFooterTest, ButtonsFollowTheGatesAndRunTheirCommands) {
  EditorSession session;
  // Built before there is a document, so the footer has to cope with an empty session.
  LayersFooter footer(session);
  EXPECT_FALSE(footer.blankLayerButton().isEnabled()) << "no document";
  session.setDocument(testDocument({pixelLayer("A"), pixelLayer("B")}));
  // The new document is followed by an explicit refresh. The selection and mask changes below have
  // none, so the buttons must follow those on their own.
  footer.refresh();
  EXPECT_TRUE(footer.blankLayerButton().isEnabled());
  EXPECT_TRUE(footer.folderButton().isEnabled()) << "also with nothing selected";
  EXPECT_FALSE(footer.maskButton().isEnabled()) << "no active layer";
  EXPECT_FALSE(footer.deleteButton().isEnabled());

  session.layerSelection().activateLayer(idOf("B"));
  EXPECT_TRUE(footer.maskButton().isEnabled());
  EXPECT_EQ(footer.maskButton().toolTip(), "Add layer mask (Alt-click for a black mask)");
  EXPECT_EQ(footer.deleteButton().toolTip(), "Delete selected layer");
  // True asks for the black mask, the one the tooltip promises for an Alt-click, and the step is
  // named after it.
  footer.addMask(true);
  EXPECT_EQ(session.history().undoName(), "Add Hide-All Mask");
  EXPECT_FALSE(footer.maskButton().isEnabled()) << "the layer has a mask";

  // Selecting the mask makes it the target of the delete button, so the same button now removes
  // the mask and leaves the layer.
  session.masks().setMaskSelected(idOf("B"), true);
  EXPECT_EQ(footer.deleteButton().toolTip(), "Delete layer mask");
  footer.deleteButton().click();
  EXPECT_FALSE(session.document()->layer(idOf("B"))->mask);
  EXPECT_EQ(session.document()->layers.size(), 2) << "the mask went, not the layer";

  session.layerSelection().selectLayers(idSetOf({"A", "B"}), idOf("B"));
  EXPECT_EQ(footer.deleteButton().toolTip(), "Delete selected layers");
  // B lost its mask above, so the selection of two layers is what disables the button this time.
  EXPECT_FALSE(footer.maskButton().isEnabled()) << "two layers selected";
  footer.blankLayerButton().click();
  EXPECT_EQ(session.document()->layers.size(), 3);
  EXPECT_EQ(session.history().undoName(), "New Blank Layer");
}

TEST(LayersFooterTest, ShortcutTextsUseThisPlatformsKeys) {
  EditorSession session;
  LayersFooter footer(session);
  // The texts are there without a document. Only the two commands with a shortcut show keys; the
  // three menus carry a plain title.
  EXPECT_EQ(footer.blankLayerButton().toolTip(), "New blank layer (Ctrl+Shift+N)");
  EXPECT_EQ(footer.folderButton().toolTip(), "Group selected layers (Ctrl+G)");
  EXPECT_EQ(footer.adjustmentMenu().toolTip(), "New adjustment layer");
  EXPECT_EQ(footer.filterMenu().toolTip(), "New filter layer");
  EXPECT_EQ(footer.effectsMenu().toolTip(), "Add layer effect");
  EXPECT_EQ(footer.effectsMenu().accessibleName(), "Layer effects");
}

/// Every entry of the adjustment and filter menus, in menu order, adds one
/// adjustment layer of its kind as one step.
TEST(LayersFooterTest, AdjustmentAndFilterMenusAddTheirKinds) {
  struct Case {
    const char* title;
    AdjustmentKind kind;
  };
  // Titles are compared by position, so a new, removed or moved menu entry needs the same change
  // in this table or in the next one.
  const Case adjustments[] = {
      {"Curves", AdjustmentKind::curves},
      {"Levels", AdjustmentKind::levels},
      {"Hue/Saturation", AdjustmentKind::hsv},
      {"Black & White", AdjustmentKind::blackWhite},
      {"Color Balance", AdjustmentKind::colorBalance},
      {"Exposure", AdjustmentKind::exposure},
      {"Gradient Map", AdjustmentKind::gradientMap},
      {"Grain", AdjustmentKind::grain},
      {"Invert", AdjustmentKind::invert},
  };
  const Case filters[] = {
      {"Gaussian Blur", AdjustmentKind::gaussianBlur},
      {"Motion Blur", AdjustmentKind::motionBlur},
      {"Progressive Blur", AdjustmentKind::progressiveBlur},
      {"Sharpen", AdjustmentKind::sharpen},
      {"Reduce Noise", AdjustmentKind::reduceNoise},
      {"Add Noise", AdjustmentKind::addNoise},
      {"Vignette", AdjustmentKind::vignette},
      {"Bloom / Glow", AdjustmentKind::bloomGlow},
      {"RGB Split", AdjustmentKind::rgbSplit},
      {"Lens Effects", AdjustmentKind::lensEffects},
      {"Tonal Contrast", AdjustmentKind::tonalContrast},
  };
  EditorSession session;
  LayersFooter footer(session);
  EXPECT_FALSE(footer.adjustmentMenu().isEnabled()) << "no document";
  EXPECT_FALSE(footer.filterMenu().isEnabled());
  session.setDocument(testDocument({pixelLayer("A")}));
  footer.refresh();
  // The two tables differ in length, nine and eleven entries, and spans give them one type so that
  // a single loop can check both menus.
  for (auto [menu, cases] :
       {std::pair{&footer.adjustmentMenu(), std::span<const Case>(adjustments)},
        std::pair{&footer.filterMenu(), std::span<const Case>(filters)}}) {
    EXPECT_TRUE(menu->isEnabled()) << "also with nothing selected";
    // The test owns the menu it asks for, and this one menu serves for all its entries without
    // being rebuilt.
    const std::unique_ptr<QMenu> shown(menu->makeMenu());
    // Must hold before the loop, which uses the table's positions to index the actions.
    ASSERT_EQ(shown->actions().size(), qsizetype(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& each = cases[i];
      SCOPED_TRACE(each.title);
      QAction* action = shown->actions()[qsizetype(i)];
      // The title as the menu shows it, access-key marks taken out.
      EXPECT_EQ(action->iconText(), each.title);
      EXPECT_TRUE(action->isEnabled());
      // Counted anew for each entry because the layers stay: the document grows from 1 to 21 by
      // the end.
      const qsizetype before = session.document()->layers.size();
      action->trigger();
      ASSERT_EQ(session.document()->layers.size(), before + 1);
      // The added layer becomes the active one, which is how the test finds it without knowing its
      // id.
      const ImageLayer* layer = session.layerSelection().activeLayer();
      ASSERT_TRUE(layer && layer->adjustment);
      EXPECT_EQ(layer->adjustment->kind, each.kind);
      // Withdrawing the request in the next check also clears it, so a request seen for one kind
      // cannot be left over from the kind before.
      EXPECT_EQ(session.history().undoName(), QStringLiteral("New %1 Adjustment").arg(each.title));
      // Every kind but Invert asks for its settings; the next add waits for none.
      EXPECT_EQ(session.adjustmentEdits().withdrawAdjustmentRequest(),
                each.kind != AdjustmentKind::invert);
    }
  }
  // While a layer is being renamed the layers count as not editable, which closes both menus
  // although a document is open.
  session.layerSelection().setRenamingLayerID(idOf("A"));
  footer.refresh();
  EXPECT_FALSE(footer.adjustmentMenu().isEnabled()) << "the layers cannot be edited";
  EXPECT_FALSE(footer.filterMenu().isEnabled());
}

TEST(LayersFooterTest, EffectsMenuAddsAnEffectToALayerWithPixels) {
  // In the order of allLayerEffectKinds: the loop below uses one index for the title, the action
  // and the kind.
  const char* titles[] = {"Stroke…",       "Drop Shadow…", "Color Overlay…",
                          "Inner Shadow…", "Outer Glow…",  "Inner Glow…"};
  EditorSession session;
  ImageLayer empty = pixelLayer("Empty");
  // Still a layer of the ordinary kind, but without an image, which separates "no pixels" from "a
  // folder".
  empty.asset.reset();
  session.setDocument(testDocument({pixelLayer("A"), folderLayer("Folder"), empty}));
  LayersFooter footer(session);
  EXPECT_FALSE(footer.effectsMenu().isEnabled()) << "no active layer";
  session.layerSelection().activateLayer(idOf("Folder"));
  EXPECT_FALSE(footer.effectsMenu().isEnabled()) << "a folder";
  session.layerSelection().activateLayer(idOf("Empty"));
  EXPECT_FALSE(footer.effectsMenu().isEnabled()) << "no pixels";
  session.layerSelection().activateLayer(idOf("A"));
  EXPECT_TRUE(footer.effectsMenu().isEnabled());

  const std::unique_ptr<QMenu> shown(footer.effectsMenu().makeMenu());
  ASSERT_EQ(shown->actions().size(), 6);
  // The steps are counted from here, so what came before does not matter.
  const auto steps = session.history().past().size();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(titles[i]);
    EXPECT_EQ(shown->actions()[i]->text(), titles[i]);
    shown->actions()[i]->trigger();
    // Looked up again after every trigger, as a pointer taken before the edit need not lead to the
    // changed layer.
    const ImageLayer* layer = session.document()->layer(idOf("A"));
    ASSERT_TRUE(layer->effects);
    // Each add is one step and opens the effect's editor; OK keeps it, so
    // the next add keeps the ones before.
    for (int earlier = 0; earlier <= i; ++earlier)
      EXPECT_TRUE(layer->effects->contains(allLayerEffectKinds[std::size_t(earlier)]));
    EXPECT_EQ(session.effects().effectsEditing(),
              (LayerEffectSelection{idOf("A"), allLayerEffectKinds[std::size_t(i)]}));
    // One more step per round. As the editor is closed between the rounds, this also shows that
    // closing it with OK records no step of its own.
    EXPECT_EQ(session.history().past().size(), steps + std::size_t(i) + 1);
    // Cuts off the ellipsis, so "Stroke…" gives "Add Stroke". The text is decoded first because
    // the ellipsis is one character but several bytes in UTF-8.
    EXPECT_EQ(session.history().undoName(),
              QStringLiteral("Add %1").arg(QString::fromUtf8(titles[i]).chopped(1)));
    session.effects().endEffectEdit(true);
  }
}

TEST(LayersFooterTest, ADisabledMenuIgnoresClicks) {
  EditorSession session;
  LayersFooter footer(session);
  // Called directly, as a disabled button would not pass a click on. There is no document here, so
  // the menu has to check its own state and stay closed.
  footer.effectsMenu().popUp();
  EXPECT_FALSE(footer.effectsMenu().findChild<QMenu*>()) << "no menu opened";
}

} // namespace
} // namespace velmora
