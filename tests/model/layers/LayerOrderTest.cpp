#include "model/layers/LayerOrder.h"

#include "model/document/CanvasDocument.h"
#include "model/layers/LayerHierarchy.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::test;

static QList<QUuid> ids(std::initializer_list<const char*> names) {
  QList<QUuid> result;
  for (const char* name : names)
    result.append(idOf(name));
  return result;
}

/// A chain of `count` nested layers: "L0" at the top level, each next one
/// inside the previous, which are folders; the last is a pixel layer.
static LayerList nestedChain(int count) {
  LayerList layers;
  std::optional<QUuid> parent;
  for (int i = 0; i < count; ++i) {
    const std::string name = "L" + std::to_string(i);
    ImageLayer layer =
        i + 1 < count ? folderLayer(name.c_str(), parent) : pixelLayer(name.c_str(), parent);
    parent = layer.id;
    layers.append(layer);
  }
  return layers;
}

TEST(LayerOrderTest, EmptyArray) {
  const LayerOrder::Resolution r = LayerOrder::resolve(LayerList{});
  EXPECT_TRUE(r.order.isEmpty());
  EXPECT_TRUE(r.visible.isEmpty());
  EXPECT_TRUE(r.drawable.isEmpty());
  EXPECT_TRUE(testDocument({}).effectiveOpacities().isEmpty());
}

TEST(LayerOrderTest, NestedFoldersAndHiddenParents) {
  // Array: A, F(folder), B in F, G(hidden folder) in F, C in G, D, E in F.
  // Members of F need not be adjacent to F.
  const QUuid f = idOf("F"), g = idOf("G");
  const LayerList layers{
      pixelLayer("A"),    folderLayer("F"), pixelLayer("B", f), hidden(folderLayer("G", f)),
      pixelLayer("C", g), pixelLayer("D"),  pixelLayer("E", f)};
  const LayerOrder::Resolution r = LayerOrder::resolve(layers);
  EXPECT_EQ(r.order, ids({"A", "F", "B", "G", "C", "E", "D"}));
  EXPECT_EQ(r.visible, idSetOf({"A", "F", "B", "E", "D"}));
  EXPECT_EQ(r.drawable, ids({"A", "B", "E", "D"}));
  EXPECT_EQ(namesOf(testDocument(layers).layersInDrawingOrder()), "A B E D");

  // Showing G again brings C back without touching C.
  LayerList shown = layers;
  shown.edit(3).isVisible = true;
  EXPECT_EQ(LayerOrder::resolve(shown).drawable, ids({"A", "B", "C", "E", "D"}));

  // Moving F above D in the array moves its whole subtree in the order.
  LayerList moved = layers;
  moved.move(1, 6);
  EXPECT_EQ(LayerOrder::resolve(moved).drawable, ids({"A", "D", "B", "E"}));
}

TEST(LayerOrderTest, UnreachableAndTooDeepLayersAreLeftOut) {
  // A parent that does not exist, or is no folder, hides the layer from every result.
  const LayerList orphans{pixelLayer("A"), pixelLayer("B", idOf("missing")),
                          pixelLayer("C", idOf("A"))};
  const LayerOrder::Resolution r = LayerOrder::resolve(orphans);
  EXPECT_EQ(r.order, ids({"A"}));
  EXPECT_EQ(r.drawable, ids({"A"}));

  // 66 nested layers: the one at depth 65 is in no result and gets no row.
  const LayerList chain = nestedChain(66);
  const LayerOrder::Resolution deep = LayerOrder::resolve(chain);
  EXPECT_EQ(deep.order.size(), 65);
  EXPECT_FALSE(deep.order.contains(chain.last().id));
  EXPECT_TRUE(deep.drawable.isEmpty());
  QList<LayerHierarchy::Entry> rows;
  LayerHierarchy::entries(std::nullopt, 0, true,
                          LayerHierarchy::RecordsByParent::group(layerRecords(chain)), false, {},
                          rows);
  EXPECT_EQ(rows.size(), 65);

  // With 65 the deepest layer (depth 64) is drawn.
  EXPECT_EQ(LayerOrder::resolve(nestedChain(65)).drawable.size(), 1);
}

TEST(LayerOrderTest, CyclesAndRepeatedFolderIdsEnd) {
  // Two folders naming each other are unreachable; two folders sharing one id
  // with members inside that id are walked once each, not exponentially.
  ImageLayer a = folderLayer("A", idOf("B"));
  ImageLayer b = folderLayer("B", idOf("A"));
  EXPECT_TRUE(LayerOrder::resolve(LayerList{a, b}).order.isEmpty());

  LayerList repeated{folderLayer("X")};
  for (int i = 0; i < 20; ++i)
    repeated.append(folderLayer("X", idOf("X")));
  repeated.append(pixelLayer("P", idOf("X")));
  const LayerOrder::Resolution r = LayerOrder::resolve(repeated);
  EXPECT_LE(r.order.size(), repeated.size());
  EXPECT_EQ(r.drawable, ids({"P"}));
}

TEST(LayerOrderTest, MemoFollowsStructureOnly) {
  LayerList layers{pixelLayer("A"), pixelLayer("B")};
  const LayerOrder::Resolution first = LayerOrder::resolve(layers);
  layers.edit(0).opacity = 0.3;
  layers.edit(1).name = "Renamed";
  EXPECT_EQ(LayerOrder::resolve(layers), first);
  layers.edit(0).isVisible = false;
  EXPECT_EQ(LayerOrder::resolve(layers).drawable, ids({"B"}));
  // Another document in between replaces the memo; the first is still right.
  LayerOrder::resolve(LayerList{pixelLayer("Z")});
  EXPECT_EQ(LayerOrder::resolve(layers).drawable, ids({"B"}));
}

TEST(LayerOrderTest, DocumentsResolvedFromSeveralThreadsGetTheirOwnOrder) {
  // Several tabs redraw at once: each must get its own document's order while
  // the single shared memo is replaced under it.
  const QUuid f = idOf("F");
  const LayerList first{pixelLayer("A"), folderLayer("F"), pixelLayer("B", f)};
  const LayerList second{pixelLayer("C"), hidden(pixelLayer("D")), pixelLayer("E")};
  const QList<QUuid> firstDrawn = ids({"A", "B"});
  const QList<QUuid> secondDrawn = ids({"C", "E"});
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const bool useFirst = (i + t) % 2 == 0;
        const QList<QUuid> drawn = LayerOrder::resolve(useFirst ? first : second).drawable;
        if (drawn != (useFirst ? firstDrawn : secondDrawn))
          ++wrong;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(wrong, 0);
}

TEST(LayerOrderTest, EffectiveOpacityMultipliesThroughFolders) {
  ImageLayer outer = folderLayer("Outer");
  outer.opacity = 0.5;
  ImageLayer inner = folderLayer("Inner", outer.id);
  inner.opacity = 0.5;
  ImageLayer layer = pixelLayer("Layer", inner.id);
  layer.opacity = 0.5;
  ImageLayer orphan = pixelLayer("Orphan", idOf("missing"));
  orphan.opacity = 0.25;
  const CanvasDocument document = testDocument({outer, inner, layer, orphan});

  QHash<QUuid, ImageLayer> byID;
  for (const ImageLayer& l : document.layers)
    byID.insert(l.id, l);
  EXPECT_DOUBLE_EQ(layer.effectiveOpacity(byID), 0.125);
  EXPECT_DOUBLE_EQ(orphan.effectiveOpacity(byID), 0.25);

  const QHash<QUuid, double> all = document.effectiveOpacities();
  EXPECT_EQ(all.size(), 4);
  EXPECT_DOUBLE_EQ(all.value(layer.id), 0.125);
  EXPECT_DOUBLE_EQ(all.value(inner.id), 0.25);
  EXPECT_DOUBLE_EQ(all.value(orphan.id), 0.25);

  // A record without opacity counts as 1.
  QHash<QUuid, ProjectLayerRecord> records;
  records.insert(outer.id, ProjectLayerRecord(outer));
  ProjectLayerRecord plain(pixelLayer("Plain", outer.id));
  plain.opacity.reset();
  EXPECT_DOUBLE_EQ(plain.effectiveOpacity(records), 0.5);
}

TEST(LayerOrderTest, EffectiveOpacityStopsAfter64Ancestors) {
  // 70 nested folders of opacity 0.5 around one layer of opacity 1: only the
  // nearest 64 count.
  LayerList chain = nestedChain(71);
  for (qsizetype i = 0; i < chain.size(); ++i)
    chain.edit(i).opacity = chain[i].isGroup ? 0.5 : 1;
  const double expected = std::ldexp(1.0, -64);
  EXPECT_DOUBLE_EQ(testDocument(chain).effectiveOpacities().value(chain.last().id), expected);
}
