#include "model/project/ProjectCapacity.h"
#include "model/layers/LayerStackEdits.h"
#include "model/project/ProjectLayerRecord.h"
#include "model/project/ProjectManifest.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(ProjectCapacityTest, RoomIsBoundByTheManifestSizeAndTheLayerCount) {
  const LayerList none;
  const qsizetype empty = projectLayerRoom(none, QStringLiteral("Page 10000"));
  EXPECT_GT(empty, 0);
  EXPECT_LT(empty, maximumLayerCount) << "10,000 plain records would not fit in a 4 MiB manifest";
  EXPECT_LE(empty * manifestRecordBytes(QStringLiteral("Page 10000")), manifestByteLimit);

  // Longer names leave room for fewer layers.
  EXPECT_LT(projectLayerRoom(none, QString(200, u'x')), empty);

  // Each layer already there takes its share.
  LayerList layers;
  for (int i = 0; i < 100; ++i)
    layers.append(makeBlankLayer(QStringLiteral("Page 10000"), 10, 10));
  EXPECT_EQ(projectLayerRoom(layers, QStringLiteral("Page 10000")), empty - 100);

  // A layer with effects, text or an adjustment weighs more than a plain one.
  ImageLayer styled = makeBlankLayer(QStringLiteral("Page 10000"), 10, 10);
  styled.effects = LayerEffects();
  EXPECT_GT(manifestRecordBytes(styled), manifestRecordBytes(styled.name));
}

TEST(ProjectCapacityTest, NoRoomIsNeverNegative) {
  LayerList full;
  for (int i = 0; i < 9000; ++i)
    full.append(makeBlankLayer(QStringLiteral("a rather long layer name %1").arg(i), 1, 1));
  EXPECT_EQ(projectLayerRoom(full, QStringLiteral("x")), 0);
}

TEST(ProjectCapacityTest, ALayerListFitsWhileThereIsRoom) {
  const QString name = QStringLiteral("Layer");
  const ImageLayer blank = makeBlankLayer(name, 1, 1);
  LayerList layers;
  for (qsizetype i = projectLayerRoom({}, name); i > 0; --i)
    layers.append(blank);
  EXPECT_TRUE(fitsInProject(layers));
  layers.append(makeBlankLayer(name, 1, 1));
  EXPECT_FALSE(fitsInProject(layers));
}

/// A pixel layer whose placement prints with every digit, as a layer moved,
/// scaled and turned by hand has it.
static ImageLayer widelyPlacedLayer(const QString& name, int index) {
  ImageLayer layer = makeBlankLayer(name, 1, 1);
  layer.transform.origin = {-123456.78901234567 - index, 98765.432109876543 + index};
  layer.transform.size = {1234.5678901234567, 2345.6789012345678};
  layer.transform.rotation = -0.12345678901234567;
  layer.opacity = 0.123456789012345678;
  layer.blendMode = LayerBlendMode::linearDodge;
  return layer;
}

/// The manifest bytes `layers` take, measured by encoding them.
static std::int64_t manifestBytesOfRecords(const LayerList& layers) {
  ProjectManifest manifest;
  const std::int64_t without = manifest.encoded().size();
  for (const ImageLayer& layer : layers)
    manifest.layers.append(ProjectLayerRecord(layer));
  return manifest.encoded().size() - without;
}

TEST(ProjectCapacityTest, EachEstimateCoversTheRecordAsEncoded) {
  ImageLayer plain = widelyPlacedLayer(QStringLiteral("Layer 1"), 0);
  ImageLayer nested = plain;
  nested.parentID = QUuid::createUuid();
  ImageLayer group = plain;
  group.isGroup = true;
  group.parentID = QUuid::createUuid();
  ImageLayer masked = plain;
  masked.mask = LayerMask{};
  masked.mask->placement = plain.transform;
  ImageLayer sourced = plain;
  sourced.maskSourceID = QUuid::createUuid();
  ImageLayer named = widelyPlacedLayer(QString(300, QChar(0x1F)), 0);
  const struct {
    const char* name;
    ImageLayer layer;
  } cases[] = {{"plain", plain},   {"in a folder", nested},    {"a folder", group},
               {"masked", masked}, {"a mask source", sourced}, {"escaped name", named}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t measured = manifestBytesOfRecords({c.layer});
    EXPECT_GE(manifestRecordBytes(c.layer), measured);
  }
  // The plain record's estimate keeps a margin over what it measures.
  EXPECT_GE(manifestRecordBytes(plain) * 10, manifestBytesOfRecords({plain}) * 11);
}

TEST(ProjectCapacityTest, AsManyLayersAsThereIsRoomForEncodeWithinTheLimit) {
  const QString name = QStringLiteral("Layer 10000");
  const qsizetype room = projectLayerRoom({}, name);
  LayerList layers;
  for (qsizetype i = 0; i < room; ++i)
    layers.append(widelyPlacedLayer(name, int(i)));
  ASSERT_TRUE(fitsInProject(layers));
  ProjectManifest manifest;
  for (const ImageLayer& layer : layers)
    manifest.layers.append(ProjectLayerRecord(layer));
  EXPECT_LE(manifest.encoded().size(), manifestByteLimit);
}
