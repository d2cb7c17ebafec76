// The layers footer: its buttons follow the session's gates and run one command each.
#include "ui/layers/LayersFooter.h"
#include "model/CanvasDocument.h"
#include "session/DocumentHistory.h"
#include "session/EditorSession.h"
#include "session/EffectsController.h"
#include "session/LayerSelectionController.h"
#include "session/MaskController.h"
#include "support/LayerFixtures.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace test;

TEST(LayersFooterTest, ButtonsFollowTheGatesAndRunTheirCommands) {
  EditorSession session;
  LayersFooter footer(session);
  EXPECT_FALSE(footer.blankLayerButton().isEnabled()) << "no document";
  session.setDocument(testDocument({pixelLayer("A"), pixelLayer("B")}));
  footer.refresh();
  EXPECT_TRUE(footer.blankLayerButton().isEnabled());
  EXPECT_TRUE(footer.folderButton().isEnabled()) << "also with nothing selected";
  EXPECT_FALSE(footer.maskButton().isEnabled()) << "no active layer";
  EXPECT_FALSE(footer.deleteButton().isEnabled());

  session.layerSelection().activateLayer(idOf("B"));
  EXPECT_TRUE(footer.maskButton().isEnabled());
  EXPECT_EQ(footer.maskButton().toolTip(), "Add layer mask (Option-click for a black mask)");
  EXPECT_EQ(footer.deleteButton().toolTip(), "Delete selected layer");
  footer.addMask(true);
  EXPECT_EQ(session.history().undoName(), "Add Hide-All Mask");
  EXPECT_FALSE(footer.maskButton().isEnabled()) << "the layer has a mask";

  session.masks().setMaskSelected(idOf("B"), true);
  EXPECT_EQ(footer.deleteButton().toolTip(), "Delete layer mask");
  footer.deleteButton().click();
  EXPECT_FALSE(session.document()->layer(idOf("B"))->mask);
  EXPECT_EQ(session.document()->layers.size(), 2) << "the mask went, not the layer";

  session.layerSelection().selectLayers(idSetOf({"A", "B"}), idOf("B"));
  EXPECT_EQ(footer.deleteButton().toolTip(), "Delete selected layers");
  EXPECT_FALSE(footer.maskButton().isEnabled()) << "two layers selected";
  footer.blankLayerButton().click();
  EXPECT_EQ(session.document()->layers.size(), 3);
  EXPECT_EQ(session.history().undoName(), "New Blank Layer");
}

} // namespace
} // namespace velmora
