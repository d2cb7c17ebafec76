/*
 * Checks what pasting and duplicating do to the layer list, the selection and the undo history,
 * and when the command refuses. The layer lists run from the bottom layer up, so a copy "above" a
 * layer has a higher index. Most cases build a LayerSession, call pasteLayers with ids and compare
 * names, ids and links afterwards; one goes through the clipboard controller as the menu does. A
 * refusal shows as an unchanged list and an empty undo history, and for the layer and manifest
 * limits also as a message in the paint controller's brushError.
 */
#include "session/layers/LayerCommandsController.h"

#include "model/project/ProjectCapacity.h"
#include "session/LayerSessionFixture.h"
#include "session/paint/PaintController.h"
#include "session/selection/ClipboardController.h"
#include "session/transform/TransformController.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// An animated layer over a file of `frames` frames with `side` × `side`
/// thumbnails; the animation memory reads only their sizes.
ImageLayer animatedPasteLayer(const char* name, int frames, int side) {
  std::vector<GIFTimelineFrame> list;
  // Frames are numbered from 0 and last 0.1 each. One bit per pixel keeps the big cases small: a
  // row of 126 pixels is padded to 16 bytes, so a 126 × 126 thumbnail takes 2,016 bytes.
  for (int i = 0; i < frames; ++i)
    list.push_back({i, PixelImage(QImage(side, side, QImage::Format_Mono)), 0.1});
  ImageLayer layer = pixelLayer(name);
  layer.gifAnimation = GIFAnimation();
  layer.gifAnimation->source =
      std::make_shared<GIFSource>(QByteArray("GIF89a"), std::move(list), side, side);
  return layer;
}

/// Counts the copies a paste makes: the session shows each copied layer
/// through `shownPixels` as it copies it. An animated layer is also shown
/// once before, to learn what its copy adds to the animation memory; only
/// the other layers are counted.
struct CopyCounter {
  int copies = 0;
  // The hook keeps a pointer to this counter, so the counter has to stay at its address for as
  // long as the session may copy layers. Declare it after the session and run no paste once it has
  // gone.
  explicit CopyCounter(EditorSession& session) {
    auto& shown = session.layerCommands().shownPixels;
    // The hook that was set before is kept and still called, so the copies get the same pixels as
    // without the counter. With no earlier hook the layer is returned as it is.
    shown = [this, was = shown](const ImageLayer& layer) {
      if (!layer.gifAnimation)
        ++copies;
      return was ? was(layer) : layer;
    };
  }
};

} // namespace

// The ids name only F and OnBase; A and OnA come along because they are members of F. A link to a
// layer that is copied too moves to the copy, while a link to a layer outside the copied ones
// stays.
TEST(LayerPasteTest, AFolderIsPastedWithItsMembersAndLinksFollowTheCopies) {
  LayerSession s({folderLayer("F"), pixelLayer("A", idOf("F")),
                  clippedTo(pixelLayer("OnA", idOf("F")), "A"), pixelLayer("Base"),
                  clippedTo(pixelLayer("OnBase"), "Base")});
  ASSERT_TRUE(s.session.layerCommands().pasteLayers({idOf("F"), idOf("OnBase")}, "Paste"));
  const LayerList layers = s.layers();
  // The copies gather above the topmost copied layer, OnBase; the folder's
  // copy holds the copies of its members wherever they are listed.
  ASSERT_EQ(namesOf(layers), "F A OnA A OnA Base OnBase F copy OnBase copy");
  // Some names hold a space, so the nine layers are F, A, OnA, A, OnA, Base, OnBase, "F copy" and
  // "OnBase copy". Members keep their plain names, and their copies at 1 and 2 stand before the
  // originals at 3 and 4; the parent checks below tell them apart.
  const ImageLayer &a = layers[1], &onA = layers[2], &folder = layers[7], &onBase = layers[8];
  EXPECT_NE(folder.id, idOf("F"));
  EXPECT_TRUE(folder.isGroup);
  EXPECT_EQ(a.parentID, folder.id);
  EXPECT_EQ(onA.parentID, folder.id);
  EXPECT_EQ(onA.maskSourceID, a.id) << "clipped to the copy of its base";
  EXPECT_EQ(onBase.maskSourceID, idOf("Base")) << "a base left behind stays the base";
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), folder.id);
  // Only the copies of the layers asked for are selected. The copied members A and OnA are not,
  // though they are new as well.
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), QSet<QUuid>({folder.id, onBase.id}));
  EXPECT_EQ(s.undoNames(), "Paste");
  // One undo takes away all four copies, since the paste made a single entry.
  s.undo();
  EXPECT_EQ(namesOf(s.layers()), "F A OnA Base OnBase");
}

TEST(LayerPasteTest, CopiesLandDirectlyAboveWhatTheyCopy) {
  struct Case {
    const char* name;
    QList<QUuid> ids;
    const char* active;
    // The layer selected before the paste; its copy has to be the active layer afterwards.
    const char* after;
    // Index of that copy in the resulting list, counting "B copy" as one layer: in "A B B copy C F
    // InF" it is 2.
    int activeCopyIndex;
  };
  // The topmost layer asked for decides the place. For A and C that is C, so both copies follow it
  // in their old order, at 3 and 4. For F listed with InF the five layers become seven, not eight:
  // InF is copied with its folder and not again for its own id.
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
    // The prefix matches the original, a copied member that kept its name, and "InF copy". Only
    // having some parent is checked, because the copy may sit in F or in the copy of F.
    for (const ImageLayer& layer : layers)
      if (layer.name.startsWith(QLatin1String("InF")))
        EXPECT_TRUE(layer.parentID) << "a member stays in a folder";
    EXPECT_EQ(s.undoNames(), "Duplicate Layer");
  }
}

// Both refusals return false and leave no undo entry. An id that names no layer is passed over, so
// a list of nothing else has nothing to copy.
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
    // A could be copied otherwise, so the open transform alone causes this refusal. The empty undo
    // history below also shows that the refused paste does not commit that transform.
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
  // These and the three layers above make 9,999. A copy of F alone would bring the list to 10,000;
  // its member makes it 10,001, so the refusal shows that members are counted before anything is
  // added.
  for (int i = 0; i < 9996; ++i)
    layers.append(pixelLayer(qPrintable(QStringLiteral("Filler %1").arg(i))));
  LayerSession s(std::move(layers));
  ASSERT_EQ(s.layers().size(), 9999);
  EXPECT_FALSE(s.session.layerCommands().pasteLayers({idOf("F")}, "Duplicate Layer"))
      << "a folder with one member would make 10,001";
  EXPECT_EQ(s.layers().size(), 9999);
  EXPECT_EQ(s.undoNames(), "");
  // With no message set this gives an empty string, so the checks below fail instead of reading an
  // empty optional.
  const QString message = s.session.paint().brushError().value_or(QString());
  EXPECT_TRUE(message.contains(QLatin1String("Duplicate Layer"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QLatin1String("10,000 layers"))) << message.toStdString();
}

TEST(LayerPasteTest, CopiedFoldersStayFolded) {
  LayerSession folded({folderLayer("F"), pixelLayer("InF", idOf("F"))});
  // Folding is kept as a set of layer ids and the copy has an id of its own, so the copy is folded
  // only if the paste adds that id to the set.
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
  // At about 23 KB a layer, copying all gives 200 layers and some 4.6 MB, past 4 MiB (4,194,304
  // bytes). Copying half gives 150 layers and some 3.5 MB, which fits.
  QList<QUuid> all, half;
  for (int i = 0; i < 100; ++i) {
    const QByteArray name = QStringLiteral("Curves %1").arg(i).toUtf8();
    layers.append(detailedCurvesLayer(name.constData()));
    all.append(idOf(name.constData()));
    if (i < 50)
      half.append(idOf(name.constData()));
  }
  // The list has to be within the limits to begin with, so that the refusal can only come from the
  // copies.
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
  // A single entry: the refused attempt before it left nothing in the history.
  EXPECT_EQ(s.undoNames(), "Duplicate Layer");
}

TEST(LayerPasteTest, DuplicateLayersPastTheManifestIsRefusedBeforeAnyCopyInEveryShape) {
  // 100 Curves layers take about 2.3 MB of manifest, so copies of all of
  // them pass the 4 MiB a project keeps, whatever else the document holds.
  const auto curves = [](int i, std::optional<QUuid> parent = std::nullopt) {
    return detailedCurvesLayer(qPrintable(QStringLiteral("Curves %1").arg(i)), parent);
  };
  LayerList flat, animated, folders;
  for (int i = 0; i < 100; ++i) {
    flat.append(curves(i));
    animated.append(curves(i));
  }
  // Four thumbnails of 8 × 8 are 256 pixels, far below the animation memory, so the manifest
  // remains the reason for refusing.
  animated.append(animatedPasteLayer("Animated", 4, 8));
  for (int f = 0; f < 10; ++f) {
    const QByteArray folder = QStringLiteral("Folder %1").arg(f).toUtf8();
    folders.append(folderLayer(folder.constData()));
    // f * 10 + i runs from 0 to 99 without a repeat, so these are the same hundred names as in the
    // flat list, now spread over ten folders.
    for (int i = 0; i < 10; ++i)
      folders.append(curves(f * 10 + i, idOf(folder.constData())));
  }
  struct Case {
    const char* name;
    LayerList layers;
  };
  const Case cases[] = {
      {"flat", flat},
      {"with an animated layer", animated},
      {"ten folders of ten", folders},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(passedProjectLimit(c.layers), std::nullopt);
    LayerSession s(c.layers);
    QSet<QUuid> all;
    for (const ImageLayer& layer : c.layers)
      all.insert(layer.id);
    // The last layer is active and every layer is selected, so in the folder shape both the
    // folders and their members are asked for.
    s.session.layerSelection().setActiveLayerID(c.layers.last().id);
    s.session.layerSelection().setSelectedLayerIDs(all);
    const CopyCounter counter(s.session);
    // Layer ▸ Duplicate Layer, as the menu runs it.
    s.session.clipboard().duplicateOrLayerViaCopy();
    // The animated layer may be looked at before the refusal, and the counter leaves it out, so
    // zero holds for that shape too.
    EXPECT_EQ(counter.copies, 0) << "refused before any copy is made";
    EXPECT_EQ(s.layers(), c.layers);
    EXPECT_EQ(s.undoNames(), "");
    const QString message = s.session.paint().brushError().value_or(QString());
    EXPECT_TRUE(message.contains(QLatin1String("Duplicate Layer"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("4 MiB"))) << message.toStdString();
  }
}

TEST(LayerPasteTest, ALayerWhoseCopyWouldPassTheAnimationMemoryIsSkipped) {
  // 1,000 thumbnails of 126 × 126 take 15,876,000 of the 16,000,000
  // thumbnail pixels the animated layers share: a second copy of that file
  // does not fit, a copy of the small one does.
  LayerSession s({animatedPasteLayer("Full", 1000, 126), pixelLayer("A"),
                  animatedPasteLayer("Small", 1, 100)});
  s.select({"Full", "A", "Small"}, "Full");
  const CopyCounter counter(s.session);
  ASSERT_TRUE(
      s.session.layerCommands().pasteLayers({idOf("Full"), idOf("A"), idOf("Small")}, "Paste"));
  // The originals take 15,876,000 + 10,000 pixels, which leaves 114,000. The copy of Full would
  // need 15,876,000 and is skipped; the copy of Small needs 10,000 and fits. Skipping one layer
  // does not make the paste fail.
  EXPECT_EQ(namesOf(s.layers()), "Full A Small A copy Small copy");
  // The one copy counted is that of A; the copy of Small is animated and not counted.
  EXPECT_EQ(counter.copies, 1) << "only the copies kept are made";
  EXPECT_EQ(s.undoNames(), "Paste");

  // Nothing left to copy: refused, changing nothing.
  LayerSession full({animatedPasteLayer("Full", 1000, 126)});
  EXPECT_FALSE(full.session.layerCommands().pasteLayers({idOf("Full")}, "Paste"));
  EXPECT_EQ(namesOf(full.layers()), "Full");
  EXPECT_EQ(full.undoNames(), "");
}
