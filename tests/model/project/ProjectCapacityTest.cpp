#include "model/project/ProjectCapacity.h"
#include "model/layers/LayerStackEdits.h"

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
