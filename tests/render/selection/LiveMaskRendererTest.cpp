/*
 * Checks which layers LiveMaskRenderer groups into a clipping stack above a base. Each case lists
 * layers bottom first; stacksOf turns them into ids, answers the renderer's questions about
 * source, folder and adjustment from a lookup table, runs prepare, and writes the resulting stacks
 * as text to compare.
 */
#include "render/selection/LiveMaskRenderer.h"

#include "render/composite/DrawingContext.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// The name doubles as the layer's identity through idOf, so names within one case must differ: a
// repeated one would overwrite the earlier entry in the table.
struct Layer {
  const char* name;
  const char* source; // nullptr: none
  const char* folder; // nullptr: top level
  bool adjustment = false;
};

/// The stacks prepare finds for `layers` (bottom first), as "Base: A B; …".
QString stacksOf(const std::vector<Layer>& layers) {
  QHash<QUuid, Layer> byID;
  QList<QUuid> order;
  for (const Layer& layer : layers) {
    byID.insert(idOf(layer.name), layer);
    order.append(idOf(layer.name));
  }
  // The callbacks capture the table by reference and are used only while it lives in this
  // function. The drawing callback does nothing, since only the grouping is examined.
  LiveMaskRenderer renderer(
      [&](const QUuid& id) -> std::optional<QUuid> {
        const char* source = byID.value(id).source;
        return source ? std::optional(idOf(source)) : std::nullopt;
      },
      [](const QUuid&, DrawingContext&) {}, QRect(0, 0, 4, 4));
  renderer.parentOf = [&](const QUuid& id) -> std::optional<QUuid> {
    const char* folder = byID.value(id).folder;
    return folder ? std::optional(idOf(folder)) : std::nullopt;
  };
  renderer.adjustment = [&](const QUuid& id) -> std::optional<LayerAdjustment> {
    if (!byID.value(id).adjustment)
      return std::nullopt;
    LayerAdjustment invert;
    invert.kind = AdjustmentKind::invert;
    return invert;
  };
  // The folder and adjustment callbacks are set before this call, so that the grouping can take
  // them into account.
  renderer.prepare({}, order);
  QStringList parts;
  // Walking the input rather than the hash keeps the text in a fixed order. Layers without a stack
  // are left out, so an empty string means that no stack was found.
  for (const Layer& layer : layers) {
    const QList<QUuid> stack = renderer.stackOf(idOf(layer.name));
    if (stack.isEmpty())
      continue;
    QStringList names;
    for (const QUuid& id : stack)
      names.append(QString::fromUtf8(byID.value(id).name));
    parts.append(QString::fromUtf8(layer.name) + ": " + names.join(' '));
  }
  return parts.join("; ");
}

} // namespace

TEST(LiveMaskRendererTest, ClippingStacksAreRunsDirectlyAboveTheirBaseInItsFolder) {
  struct Case {
    const char* name;
    std::vector<Layer> layers;
    const char* expected;
  };
  // In the folder case, D shares both source and folder with A, yet C from folder G lies between
  // them, so the run stops at B.
  const Case cases[] = {
      {"two clipped layers",
       {{"A", nullptr, nullptr}, {"B", "A", nullptr}, {"C", "A", nullptr}},
       "A: B C"},
      {"a layer between ends the run: C is a live mask",
       {{"A", nullptr, nullptr}, {"B", "A", nullptr}, {"X", nullptr, nullptr}, {"C", "A", nullptr}},
       "A: B"},
      {"a clipped layer in another folder ends the walk",
       {{"A", nullptr, "F"}, {"B", "A", "F"}, {"C", "A", "G"}, {"D", "A", "F"}},
       "A: B"},
      {"a clipped adjustment layer belongs to the stack",
       {{"A", nullptr, nullptr}, {"Adj", "A", nullptr, true}, {"B", "A", nullptr}},
       "A: Adj B"},
      {"an adjustment layer is never a base",
       {{"Adj", nullptr, nullptr, true}, {"B", "Adj", nullptr}},
       ""},
      {"a clipped layer is never a base",
       {{"A", nullptr, nullptr}, {"B", "A", nullptr}, {"C", "B", nullptr}},
       "A: B"},
      {"a layer masked by one below the base is no stack",
       {{"S", nullptr, nullptr}, {"A", nullptr, nullptr}, {"B", "S", nullptr}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stacksOf(c.layers), QString::fromUtf8(c.expected));
  }
}
