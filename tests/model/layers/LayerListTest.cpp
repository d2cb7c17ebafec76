/*
 * Checks that a layer list shares its layers between copies and separates just the one being
 * edited. The tests record the address of each stored layer, change a copy, and then compare
 * addresses as well as values, since values alone would not show an unwanted deep copy. Equality
 * is tested the other way round: layers stored apart must still compare equal when their values
 * do.
 */
#include "model/layers/LayerList.h"

#include "model/document/CanvasDocument.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Where each layer of the list is stored.
QList<const ImageLayer*> storageOf(const LayerList& layers) {
  QList<const ImageLayer*> addresses;
  // Must bind by reference. A loop variable taken by value would give the address of a temporary
  // copy instead of the stored layer.
  for (const ImageLayer& layer : layers)
    addresses.append(&layer);
  return addresses;
}

CanvasDocument threeLayers() {
  return testDocument({pixelLayer("A"), pixelLayer("B"), pixelLayer("C")});
}

} // namespace

TEST(LayerListTest, EditingOneLayerOfACopyCopiesOnlyThatLayer) {
  const CanvasDocument original = threeLayers();
  const QList<const ImageLayer*> before = storageOf(original.layers);

  CanvasDocument copy = original;
  // Reading a non-const copy, by index or by iteration, shares everything.
  double opacities = 0;
  for (const ImageLayer& layer : copy.layers)
    opacities += layer.opacity + copy.layers[0].opacity;
  // Three layers each add their own opacity of 1 and that of layer 0, so 3 * (1 + 1) = 6.
  EXPECT_EQ(opacities, 6);
  EXPECT_EQ(storageOf(copy.layers), before);

  copy.layers.edit(1).opacity = 0.25;

  EXPECT_EQ(storageOf(original.layers), before);
  EXPECT_EQ(original.layers[1].opacity, 1);
  EXPECT_EQ(copy.layers[1].opacity, 0.25);
  const QList<const ImageLayer*> after = storageOf(copy.layers);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);

  // A second edit of the same layer writes in place.
  copy.layers.edit(1).name = QStringLiteral("B2");
  // The first edit already gave the copy its own layer 1, so the address taken after that edit
  // must still hold.
  EXPECT_EQ(&copy.layers[1], after[1]);
  EXPECT_EQ(original.layers[1].name, QStringLiteral("B"));
}

TEST(LayerListTest, ListChangesOfACopyLeaveTheOriginalAndShareTheLayers) {
  const CanvasDocument original = threeLayers();
  const QList<const ImageLayer*> before = storageOf(original.layers);
  // New layers are always named D in this table, which lets the loop below tell them from the
  // original three.
  struct Case {
    const char* name;
    std::function<void(LayerList&)> change;
    QString names;
  };
  const Case cases[] = {
      {"append", [](LayerList& l) { l.append(pixelLayer("D")); }, "A B C D"},
      {"insert", [](LayerList& l) { l.insert(1, pixelLayer("D")); }, "A D B C"},
      {"remove", [](LayerList& l) { l.removeAt(1); }, "A C"},
      {"take", [](LayerList& l) { EXPECT_EQ(l.takeAt(0).name, "A"); }, "B C"},
      {"move", [](LayerList& l) { l.move(0, 2); }, "B C A"},
      {"remove if",
       [](LayerList& l) { l.removeIf([](const ImageLayer& x) { return x.name == "B"; }); }, "A C"},
      {"erase", [](LayerList& l) { l.erase(l.begin() + 1, l.end()); }, "A"},
      {"replace", [](LayerList& l) { l.replace(2, pixelLayer("D")); }, "A B D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so no change builds on the one before it.
    LayerList copy = original.layers;
    c.change(copy);
    EXPECT_EQ(namesOf(copy), c.names);
    EXPECT_EQ(namesOf(original.layers), "A B C");
    EXPECT_EQ(storageOf(original.layers), before);
    // Every layer the change kept is the original's storage.
    for (const ImageLayer& layer : copy) {
      // D was made by the change itself and has no address in `before`.
      if (layer.name != "D")
        EXPECT_TRUE(before.contains(&layer)) << layer.name.toStdString();
    }
  }
}

TEST(LayerListTest, EqualityComparesValuesAndTakesSharedLayersAsEqual) {
  const CanvasDocument original = threeLayers();
  CanvasDocument copy = original;
  EXPECT_EQ(copy, original);

  // An edit that writes the same value leaves the documents equal, though
  // the layer is now stored apart.
  copy.layers.edit(0).opacity = 1;
  EXPECT_NE(&copy.layers[0], &original.layers[0]);
  EXPECT_EQ(copy, original);

  copy.layers.edit(2).isVisible = false;
  EXPECT_NE(copy, original);

  // Equal values built apart compare equal too.
  CanvasDocument rebuilt = original;
  // Building from a range of layers stores new ones, unlike copying the list, so this comparison
  // cannot rely on shared storage.
  rebuilt.layers = LayerList(original.layers.begin(), original.layers.end());
  EXPECT_NE(&rebuilt.layers[0], &original.layers[0]);
  EXPECT_EQ(rebuilt, original);
}
