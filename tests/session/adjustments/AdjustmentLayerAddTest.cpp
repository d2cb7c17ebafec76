// Adding adjustment and filter layers: place, parent, starting settings, guards and undo.
#include "model/adjustments/CurvesSettings.h"
#include "model/adjustments/LevelsSettings.h"
#include "model/layers/LayerStackEdits.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"

#include "session/LayerSessionFixture.h"
#include "session/paint/PaintController.h"

#include <cmath>

namespace velmora {
namespace {

using namespace test;

/// The layer that the last add made active.
const ImageLayer& added(const LayerSession& s) {
  // Needs an open document with an active layer. It looks the layer up anew on each call, so call
  // it again after every add.
  return *s.session.document()->layer(*s.session.layerSelection().activeLayerID());
}

TEST(AdjustmentLayerAddTest, GoesAboveTheActiveLayerInItsFolderAsOneStep) {
  struct Case {
    const char* active; // nullptr: none
    // Folder the new layer must be in; empty for the top level.
    std::optional<const char*> parent;
    // Place of the new layer in the list after the add. A is at 0, so its new layer is at 1.
    // Folder is at 1 and takes the new layer in as its first child at 2, before Inner. Inner is at
    // 2, so its new layer is at 3 in the same folder. With nothing active the layer goes to the
    // end, at 4.
    qsizetype index;
  };
  // Document order, bottom first: A, Folder, Inner (in Folder), B.
  const Case cases[] = {
      {"A", std::nullopt, 1}, {"Folder", "Folder", 2},    {"Inner", "Folder", 3},
      {"B", std::nullopt, 4}, {nullptr, std::nullopt, 4},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.active ? each.active : "none");
    LayerSession s({pixelLayer("A"), folderLayer("Folder"), pixelLayer("Inner", idOf("Folder")),
                    pixelLayer("B")});
    // Starts with the folder closed, so that the check below can see it open when the layer goes
    // inside and stay closed otherwise.
    s.session.layerSelection().setCollapsedGroupIDs({idOf("Folder")});
    if (each.active)
      s.select({each.active});
    s.session.adjustmentEdits().addAdjustmentLayer(AdjustmentKind::hsv);
    const ImageLayer& layer = added(s);
    EXPECT_EQ(s.session.document()->indexOfLayer(layer.id), each.index);
    EXPECT_EQ(layer.parentID,
              each.parent ? std::optional(idOf(*each.parent)) : std::optional<QUuid>());
    EXPECT_EQ(layer.name, "Hue/Saturation");
    ASSERT_TRUE(layer.adjustment);
    EXPECT_EQ(layer.adjustment->kind, AdjustmentKind::hsv);
    EXPECT_FALSE(layer.asset);
    EXPECT_FALSE(layer.isGroup);
    EXPECT_EQ(layer.transform.size, QSizeF(1000, 800));
    EXPECT_EQ(s.undoNames(), "New Hue/Saturation Adjustment");
    EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs().contains(idOf("Folder")), !each.parent)
        << "the folder shows the new layer";
    EXPECT_EQ(s.session.adjustmentEdits().adjustmentEditingID(), layer.id)
        << "its settings open next";
    // The add leaves a request to open the layer's settings, and that request holds the edit
    // guard. It has to be withdrawn before another command, such as the undo below, can run.
    EXPECT_TRUE(s.session.adjustmentEdits().withdrawAdjustmentRequest());
    EXPECT_TRUE(s.session.canBeginEdit());
    s.undo();
    EXPECT_EQ(s.layers().size(), 4);
  }
}

TEST(AdjustmentLayerAddTest, StartingSettingsFitTheDocumentAndColours) {
  LayerSession s({pixelLayer("A")}, 1000, 600);
  // The colours are set before any add because a gradient map takes them at the moment it is
  // created.
  BrushSettings brush = s.session.toolSettings().brushSettings();
  brush.red = 1;
  brush.green = 0.5;
  brush.blue = 0;
  s.session.toolSettings().setBrushSettings(brush);
  s.session.toolSettings().setBackgroundColor({0, 0, 1});
  AdjustmentEditController& adjustments = s.session.adjustmentEdits();
  // Without editors no add opens its settings, so each add follows the last.
  adjustments.editors = {};

  adjustments.addAdjustmentLayer(AdjustmentKind::progressiveBlur);
  const FilterLayerSettings blur = *added(s).adjustment->filterLayerSettings;
  // Placed by the 1000 × 600 canvas: x is the middle, 500, the start lies at 0.35 × 600 = 210 and
  // the end at the bottom edge, 600.
  EXPECT_EQ(blur.progressiveStart, QPointF(500, 210));
  EXPECT_EQ(blur.progressiveEnd, QPointF(500, 600));
  EXPECT_EQ(blur.progressiveTo, 20);

  adjustments.addAdjustmentLayer(AdjustmentKind::rgbSplit);
  const FilterLayerSettings split = *added(s).adjustment->filterLayerSettings;
  EXPECT_EQ(split.rgbSplitCenter, QPointF(500, 300));
  // Half the canvas diagonal: 1000² + 600² = 1,360,000, whose root halved is about 583.1.
  EXPECT_NEAR(split.rgbSplitReach, std::sqrt(1360000.0) / 2, 1e-9);
  EXPECT_FALSE(split.progressiveStart);

  adjustments.addAdjustmentLayer(AdjustmentKind::gradientMap);
  const GradientMapSettings map = *added(s).adjustment->gradientMapSettings;
  // Shadows take the brush colour and highlights the background colour set above.
  EXPECT_EQ(map.shadows, (PaletteColor{1, 0.5, 0}));
  EXPECT_EQ(map.highlights, (PaletteColor{0, 0, 1}));
  EXPECT_FALSE(map.reversed);

  adjustments.addAdjustmentLayer(AdjustmentKind::curves);
  const LayerAdjustment curves = *added(s).adjustment;
  EXPECT_EQ(curves.curves, CurvesSettings{});
  // A curves layer carries default levels as well, while the settings of unrelated kinds stay
  // absent.
  EXPECT_EQ(curves.levels, LevelsSettings{});
  EXPECT_FALSE(curves.filterLayerSettings);
  EXPECT_FALSE(curves.grainSettings);

  // Grain and noise draw a fresh seed each time.
  QSet<std::uint32_t> seeds;
  for (int i = 0; i < 3; ++i) {
    adjustments.addAdjustmentLayer(AdjustmentKind::grain);
    const GrainSettings grain = *added(s).adjustment->grainSettings;
    EXPECT_EQ(grain.amount, 25);
    EXPECT_EQ(grain.size, 1.5);
    EXPECT_EQ(grain.roughness, 50);
    seeds.insert(grain.seed);
    adjustments.addAdjustmentLayer(AdjustmentKind::addNoise);
    seeds.insert(*added(s).adjustment->noiseSeed);
  }
  // Three grain and three noise layers give six seeds; the set would be smaller if two of them
  // were equal.
  EXPECT_EQ(seeds.size(), 6);
}

TEST(AdjustmentLayerAddTest, RefusedByTheGuardsAndAtTheLayerLimit) {
  {
    EditorSession session;
    session.adjustmentEdits().addAdjustmentLayer(AdjustmentKind::invert);
    // Without a document the command does nothing, and it must not create one either.
    EXPECT_FALSE(session.document());
  }
  {
    LayerSession s({pixelLayer("A")});
    s.session.transform().setTransformEdit(transformOf("A", placement(1, 1, 5, 5)));
    s.session.adjustmentEdits().addAdjustmentLayer(AdjustmentKind::invert);
    EXPECT_EQ(s.layers().size(), 1) << "a transform is open";
  }
  {
    LayerSession s({pixelLayer("A")});
    // A rename in progress is enough for the edit guard to refuse the add.
    s.session.layerSelection().setRenamingLayerID(idOf("A"));
    s.session.adjustmentEdits().addAdjustmentLayer(AdjustmentKind::invert);
    EXPECT_EQ(s.layers().size(), 1) << "the edit guard refuses";
  }
  // 9,999 records of blank layers already pass a project's 4 MiB manifest:
  // the 10,000th layer is refused with that limit named; at 10,000 layers
  // the count refuses first.
  LayerList many;
  // Stops one short of the limit, so the count alone would still allow the add below.
  for (qsizetype i = 0; i < maximumLayerCount - 1; ++i)
    many.append(makeBlankLayer(QStringLiteral("L"), 10, 10));
  LayerSession s(many, 10, 10);
  s.session.adjustmentEdits().addAdjustmentLayer(AdjustmentKind::invert);
  EXPECT_EQ(s.layers().size(), maximumLayerCount - 1);
  // An absent message becomes an empty string, so the check below fails cleanly instead of reading
  // an empty optional.
  const QString message = s.session.paint().brushError().value_or(QString());
  EXPECT_TRUE(message.contains(QLatin1String("4 MiB"))) << message.toStdString();
  // Brings the list to exactly the maximum for the second session, where the count itself refuses.
  many.append(makeBlankLayer(QStringLiteral("L"), 10, 10));
  LayerSession full(many, 10, 10);
  full.session.adjustmentEdits().addAdjustmentLayer(AdjustmentKind::invert);
  EXPECT_EQ(full.layers().size(), maximumLayerCount);
  // A refused add must leave no step behind, whichever limit stopped it.
  EXPECT_TRUE(s.session.history().past().isEmpty());
  EXPECT_TRUE(full.session.history().past().isEmpty());
}

} // namespace
} // namespace velmora
