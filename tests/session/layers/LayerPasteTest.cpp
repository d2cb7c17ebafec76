#include "session/layers/LayerCommandsController.h"

#include "session/LayerSessionFixture.h"
#include "session/transform/TransformController.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

TEST(LayerPasteTest, AFolderIsPastedWithItsMembersAndLinksFollowTheCopies) {
  LayerSession s({folderLayer("F"), pixelLayer("A", idOf("F")),
                  clippedTo(pixelLayer("OnA", idOf("F")), "A"), pixelLayer("Base"),
                  clippedTo(pixelLayer("OnBase"), "Base")});
  ASSERT_TRUE(s.session.layerCommands().pasteLayers({idOf("F"), idOf("OnBase")}, "Paste"));
  const QList<ImageLayer> layers = s.layers();
  ASSERT_EQ(namesOf(layers), "F A OnA Base OnBase F A OnA OnBase");
  const ImageLayer &folder = layers[5], &a = layers[6], &onA = layers[7], &onBase = layers[8];
  EXPECT_NE(folder.id, idOf("F"));
  EXPECT_EQ(a.parentID, folder.id);
  EXPECT_EQ(onA.maskSourceID, a.id) << "clipped to the copy of its base";
  EXPECT_EQ(onBase.maskSourceID, idOf("Base")) << "a base left behind stays the base";
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), folder.id);
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), QSet<QUuid>({folder.id, onBase.id}));
  EXPECT_EQ(s.undoNames(), "Paste");
  s.undo();
  EXPECT_EQ(namesOf(s.layers()), "F A OnA Base OnBase");
}

TEST(LayerPasteTest, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    QList<QUuid> ids;
    bool transforming;
  };
  const Case cases[] = {
      {"no layer left", {idOf("Gone")}, false},
      {"a free transform is open", {idOf("A")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s({pixelLayer("A")});
    if (c.transforming)
      s.session.transform().setTransformEdit(transformOf("A", placement(1, 1, 10, 10)));
    EXPECT_FALSE(s.session.layerCommands().pasteLayers(c.ids, "Paste"));
    EXPECT_EQ(namesOf(s.layers()), "A");
    EXPECT_EQ(s.undoNames(), "");
  }
}
