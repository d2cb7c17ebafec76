// Assembling Photoshop layer records into a tree: groups from section
// dividers, names, opacity with fill, blend keys, placement and masks.
#include "io/psd/PSDReadOutcome.h"

#include "io/psd/PSDReader.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Without a section the layer is an ordinary one. The tests pass 3 for a group divider and 1 or 2
// for a folder; fields not set here keep their PSDRawLayer defaults.
PSDRawLayer rawLayer(const QString& name, std::optional<std::uint32_t> section = std::nullopt) {
  PSDRawLayer layer;
  layer.name = name;
  layer.section = section;
  return layer;
}

std::vector<PSDRecord> assemble(std::vector<PSDRawLayer> layers) {
  return PSDReader::makeRecords(layers, 1000, 40, 30);
}

} // namespace

TEST(PSDRecordAssemblyTest, SectionDividersMakeNestedGroups) {
  // File order: divider, divider, A, inner folder, B, outer folder.
  const std::vector<PSDRecord> records =
      assemble({rawLayer("", 3), rawLayer("", 3), rawLayer("A"), rawLayer("Inner", 1),
                rawLayer("B"), rawLayer("Outer", 2)});
  // The two dividers yield no record of their own, so six raw layers give four. Inner closes the
  // nearer divider and takes A; Outer then closes the first one and takes Inner and B.
  ASSERT_EQ(records.size(), 4u);
  const PSDRecord &a = records[0], &inner = records[1], &b = records[2], &outer = records[3];
  EXPECT_EQ(a.parentID, inner.id);
  EXPECT_EQ(inner.parentID, outer.id);
  EXPECT_EQ(b.parentID, outer.id);
  EXPECT_TRUE(outer.parentID.isNull());
  EXPECT_TRUE(inner.isGroup && outer.isGroup && !a.isGroup);
  // The raw folder was given no rectangle; a group takes the whole 40 × 30 canvas passed by
  // assemble().
  EXPECT_EQ(outer.bounds, QRectF(0, 0, 40, 30));
  EXPECT_EQ(inner.kind, PSDLayerKind::group);

  // A folder without a divider: a childless group; a divider without a folder: damaged.
  const std::vector<PSDRecord> lone = assemble({rawLayer("A"), rawLayer("G", 1)});
  EXPECT_TRUE(lone[1].isGroup);
  EXPECT_TRUE(lone[0].parentID.isNull());
  EXPECT_EQ(outcomeOf([] { assemble({rawLayer("", 3), rawLayer("A")}); }), "truncated");
}

TEST(PSDRecordAssemblyTest, OpacityNamesBlendKeysAndMasks) {
  // The layer's extra blocks are views that don't own their bytes, so the array behind them must
  // outlive the layers.
  static const QByteArray block;
  PSDRawLayer faded = rawLayer("");
  faded.opacity = 128;
  faded.fill = 128;
  PSDRawLayer withEffects = faded;
  withEffects.extra.insert("lfx2", block);
  PSDRawLayer passLayer = rawLayer("p");
  passLayer.blendKey = "pass";
  PSDRawLayer normGroup = rawLayer("g", 1);
  PSDRawLayer multiplyGroup = rawLayer("m", 2);
  multiplyGroup.blendKey = "mul ";
  PSDRawLayer masked = rawLayer("masked");
  masked.hasMask = true;
  masked.maskFromRender = true;
  masked.maskDisabled = true;
  masked.maskLinked = false;
  masked.maskDefault = 0;
  masked.maskLeft = 2;
  masked.maskTop = 3;
  masked.maskRight = 1;
  masked.maskBottom = 7;
  masked.maskImage = QImage(1, 1, QImage::Format_Grayscale8);
  masked.left = 5;
  masked.top = 6;
  masked.right = 4;
  masked.bottom = 10;
  masked.hidden = true;

  const std::vector<PSDRecord> records =
      assemble({faded, withEffects, passLayer, normGroup, multiplyGroup, masked});
  // Opacity and fill multiply: 128/255 · 128/255 is about 0.252. With an effects block the fill is
  // left out, so the next record keeps 128/255, about 0.502.
  EXPECT_NEAR(records[0].opacity, 128.0 / 255 * 128.0 / 255, 1e-12);
  EXPECT_EQ(records[0].name, QStringLiteral("Layer"));
  EXPECT_NEAR(records[1].opacity, 128.0 / 255, 1e-12);
  EXPECT_EQ(records[1].kind, PSDLayerKind::effects);
  EXPECT_EQ(records[2].blendKey, QStringLiteral("pass"));
  EXPECT_EQ(records[3].blendKey, QStringLiteral("pass"));
  EXPECT_EQ(records[4].blendKey, QStringLiteral("mul "));

  const PSDRecord& m = records[5];
  EXPECT_TRUE(m.mask.isNull());
  // Width is right minus left, 1 − 2 = −1, and is kept negative for the mask. The layer's own
  // width, 4 − 5, is raised to 0 instead, as the last check shows.
  EXPECT_EQ(m.maskBounds, QRectF(2, 3, -1, 4));
  EXPECT_EQ(m.maskDefault, 0);
  EXPECT_FALSE(m.maskEnabled);
  EXPECT_FALSE(m.maskLinked);
  EXPECT_FALSE(m.isVisible);
  EXPECT_EQ(m.bounds, QRectF(5, 6, 0, 4));
}

TEST(PSDRecordAssemblyTest, ConvertedAdjustmentsDecideTheKind) {
  static const QByteArray levels = [] {
    QByteArray data(292, '\0');
    // Bytes 4 and 5 are the big-endian input white of the first levels record, here 255.
    data[4] = char(255 >> 8);
    data[5] = char(255);
    return data;
  }();
  static const QByteArray empty;
  PSDRawLayer smartLevels = rawLayer("adjusted");
  smartLevels.extra.insert("SoLd", empty);
  smartLevels.extra.insert("levl", levels);
  PSDRawLayer unsupported = rawLayer("selective");
  unsupported.extra.insert("selc", empty);
  const std::vector<PSDRecord> records = assemble({smartLevels, unsupported});
  // By its keys alone this layer would rank as a smart object; the converted levels block makes it
  // an adjustment. The "selc" layer has the same kind but no converted settings.
  EXPECT_EQ(records[0].kind, PSDLayerKind::adjustment);
  ASSERT_TRUE(records[0].adjustment.has_value());
  EXPECT_EQ(records[0].adjustment->kind, AdjustmentKind::levels);
  EXPECT_EQ(records[1].kind, PSDLayerKind::adjustment);
  EXPECT_FALSE(records[1].adjustment.has_value());
}
