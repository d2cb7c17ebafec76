#include "session/layers/LayerCommandsController.h"

#include "model/project/ProjectCapacity.h"
#include "session/LayerSessionFixture.h"
#include "session/paint/PaintController.h"
#include "session/transform/TransformController.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

TEST(LayerPasteTest, AFolderIsPastedWithItsMembersAndLinksFollowTheCopies) {
  LayerSession s({folderLayer("F"), pixelLayer("A", idOf("F")),
                  clippedTo(pixelLayer("OnA", idOf("F")), "A"), pixelLayer("Base"),
                  clippedTo(pixelLayer("OnBase"), "Base")});
  ASSERT_TRUE(s.session.layerCommands().pasteLayers({idOf("F"), idOf("OnBase")}, "Paste"));
  const LayerList layers = s.layers();
  // The copies gather above the topmost copied layer, OnBase; the folder's
  // copy holds the copies of its members wherever they are listed.
  ASSERT_EQ(namesOf(layers), "F A OnA A OnA Base OnBase F copy OnBase copy");
  const ImageLayer &a = layers[1], &onA = layers[2], &folder = layers[7], &onBase = layers[8];
  EXPECT_NE(folder.id, idOf("F"));
  EXPECT_TRUE(folder.isGroup);
  EXPECT_EQ(a.parentID, folder.id);
  EXPECT_EQ(onA.parentID, folder.id);
  EXPECT_EQ(onA.maskSourceID, a.id) << "clipped to the copy of its base";
  EXPECT_EQ(onBase.maskSourceID, idOf("Base")) << "a base left behind stays the base";
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), folder.id);
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), QSet<QUuid>({folder.id, onBase.id}));
  EXPECT_EQ(s.undoNames(), "Paste");
  s.undo();
  EXPECT_EQ(namesOf(s.layers()), "F A OnA Base OnBase");
}

TEST(LayerPasteTest, CopiesLandDirectlyAboveWhatTheyCopy) {
  struct Case {
    const char* name;
    QList<QUuid> ids;
    const char* active;
    const char* after;
    int activeCopyIndex;
  };
  const Case cases[] = {
      {"one layer in the middle", {idOf("B")}, "B", "A B B copy C F InF", 2},
      {"the bottom layer", {idOf("A")}, "A", "A A copy B C F InF", 1},
      {"a member of a folder stays in it", {idOf("InF")}, "InF", "A B C F InF InF copy", 5},
      {"two layers gather above the upper one",
       {idOf("A"), idOf("C")},
       "C",
       "A B C A copy C copy F InF",
       4},
      {"a member listed with its folder comes along once",
       {idOf("F"), idOf("InF")},
       "F",
       "A B C F F copy InF InF",
       4},
      {"copies gather inside the folder of the topmost",
       {idOf("A"), idOf("InF")},
       "A",
       "A B C F InF A copy InF copy",
       5},
      {"ids that name no layer are passed over",
       {idOf("Gone"), idOf("B")},
       "B",
       "A B B copy C F InF",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s({pixelLayer("A"), pixelLayer("B"), pixelLayer("C"), folderLayer("F"),
                    pixelLayer("InF", idOf("F"))});
    s.select({c.active});
    ASSERT_TRUE(s.session.layerCommands().pasteLayers(c.ids, "Duplicate Layer"));
    const LayerList layers = s.layers();
    EXPECT_EQ(namesOf(layers), c.after);
    EXPECT_EQ(s.session.layerSelection().activeLayerID(), layers[c.activeCopyIndex].id)
        << "the copy of the active layer";
    for (const ImageLayer& layer : layers)
      if (layer.name.startsWith(QLatin1String("InF")))
        EXPECT_TRUE(layer.parentID) << "a member stays in a folder";
    EXPECT_EQ(s.undoNames(), "Duplicate Layer");
  }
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

TEST(LayerPasteTest, CopiesPastTheLayerLimitAreRefusedWithItsMessage) {
  LayerList layers;
  layers.append(folderLayer("F"));
  layers.append(pixelLayer("InF", idOf("F")));
  layers.append(pixelLayer("A"));
  for (int i = 0; i < 9996; ++i)
    layers.append(pixelLayer(qPrintable(QStringLiteral("Filler %1").arg(i))));
  LayerSession s(std::move(layers));
  ASSERT_EQ(s.layers().size(), 9999);
  EXPECT_FALSE(s.session.layerCommands().pasteLayers({idOf("F")}, "Duplicate Layer"))
      << "a folder with one member would make 10,001";
  EXPECT_EQ(s.layers().size(), 9999);
  EXPECT_EQ(s.undoNames(), "");
  const QString message = s.session.paint().brushError().value_or(QString());
  EXPECT_TRUE(message.contains(QLatin1String("Duplicate Layer"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QLatin1String("10,000 layers"))) << message.toStdString();
}

TEST(LayerPasteTest, CopiedFoldersStayFolded) {
  LayerSession folded({folderLayer("F"), pixelLayer("InF", idOf("F"))});
  folded.session.layerSelection().setCollapsedGroupIDs({idOf("F")});
  ASSERT_TRUE(folded.session.layerCommands().pasteLayers({idOf("F")}, "Duplicate Layer"));
  const ImageLayer& copy = folded.layers()[1];
  ASSERT_EQ(copy.name, "F copy");
  EXPECT_TRUE(folded.session.layerSelection().collapsedGroupIDs().contains(copy.id));
}

TEST(LayerPasteTest, DuplicatesPastTheManifestAreRefusedWithItsMessage) {
  // 100 Curves layers of four 32-point curves take about 2.3 MB of manifest:
  // their copies would pass the 4 MiB a project keeps, as 3,600 plain layers
  // duplicated to 7,200 do.
  LayerList layers;
  QList<QUuid> all, half;
  for (int i = 0; i < 100; ++i) {
    const QByteArray name = QStringLiteral("Curves %1").arg(i).toUtf8();
    layers.append(detailedCurvesLayer(name.constData()));
    all.append(idOf(name.constData()));
    if (i < 50)
      half.append(idOf(name.constData()));
  }
  ASSERT_EQ(passedProjectLimit(layers), std::nullopt);
  LayerSession s(layers);
  s.select({"Curves 0"});
  EXPECT_FALSE(s.session.layerCommands().pasteLayers(all, "Duplicate Layer"));
  EXPECT_EQ(s.layers(), layers);
  EXPECT_EQ(s.undoNames(), "");
  const QString message = s.session.paint().brushError().value_or(QString());
  EXPECT_TRUE(message.contains(QLatin1String("Duplicate Layer"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QLatin1String("4 MiB"))) << message.toStdString();

  // Half of them fit, and the document they make can be saved.
  ASSERT_TRUE(s.session.layerCommands().pasteLayers(half, "Duplicate Layer"));
  EXPECT_EQ(s.layers().size(), 150);
  EXPECT_EQ(passedProjectLimit(s.layers()), std::nullopt);
  EXPECT_EQ(s.undoNames(), "Duplicate Layer");
}
