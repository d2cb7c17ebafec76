#include "model/project/ProjectCapacity.h"
#include "model/layers/LayerStackEdits.h"
#include "model/project/ProjectLayerRecord.h"
#include "model/project/ProjectManifest.h"
#include "support/LayerFixtures.h"

#include <QImage>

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

  // Each layer already there takes its share: a blank layer (no image file,
  // no effects) less than the most a new page may take.
  LayerList layers;
  for (int i = 0; i < 100; ++i)
    layers.append(makeBlankLayer(QStringLiteral("Page 10000"), 10, 10));
  EXPECT_LT(projectLayerRoom(layers, QStringLiteral("Page 10000")), empty);
  EXPECT_GE(projectLayerRoom(layers, QStringLiteral("Page 10000")), empty - 100);

  // A layer with effects, text or an adjustment weighs more than a plain one.
  const ImageLayer blank = makeBlankLayer(QStringLiteral("Page 10000"), 10, 10);
  ImageLayer styled = blank;
  styled.effects = LayerEffects();
  EXPECT_GT(manifestRecordBytes(styled), manifestRecordBytes(blank));
}

TEST(ProjectCapacityTest, NoRoomIsNeverNegative) {
  LayerList full;
  for (int i = 0; i < 9000; ++i)
    full.append(makeBlankLayer(QStringLiteral("a rather long layer name %1").arg(i), 1, 1));
  EXPECT_EQ(projectLayerRoom(full, QStringLiteral("x")), 0);
}

/// A pixel layer named `name` with a picture and empty effects: its record
/// takes what the estimate of a new pixel layer allows when it is placed
/// with every digit.
static ImageLayer pagedLayer(const QString& name) {
  QImage picture(1, 1, QImage::Format_RGBA8888_Premultiplied);
  picture.fill(Qt::white);
  ImageLayer layer = makeBlankLayer(name, 1, 1);
  layer.asset = ImportedImage{PixelImage(picture), PixelImage(picture), name, nullptr, {}};
  layer.effects = LayerEffects();
  return layer;
}

TEST(ProjectCapacityTest, ALayerListFitsWhileThereIsRoom) {
  const QString name = QStringLiteral("Layer");
  LayerList layers;
  for (qsizetype i = projectLayerRoom({}, name); i > 0; --i)
    layers.append(pagedLayer(name));
  EXPECT_TRUE(fitsInProject(layers));
  // Room is counted for the widest placement; these records are narrower, so
  // a share more of them fills the manifest, and one more passes it.
  const qsizetype more =
      (manifestByteLimit - manifestBytes(layers)) / manifestRecordBytes(layers[0]);
  EXPECT_GT(more, 0);
  for (qsizetype i = 0; i < more; ++i)
    layers.append(pagedLayer(name));
  EXPECT_TRUE(fitsInProject(layers));
  layers.append(pagedLayer(name));
  EXPECT_EQ(passedProjectLimit(layers), ProjectLimit::manifestSize);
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
    manifest.layers.append(ProjectLayerRecord::saved(layer));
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
  // A new layer's estimate covers a pixel layer placed with every digit.
  EXPECT_GE(manifestRecordBytes(QStringLiteral("Layer 1")), manifestBytesOfRecords({plain}));
}

TEST(ProjectCapacityTest, AsManyLayersAsThereIsRoomForEncodeWithinTheLimit) {
  const QString name = QStringLiteral("Layer 10000");
  const qsizetype room = projectLayerRoom({}, name);
  LayerList layers;
  for (qsizetype i = 0; i < room; ++i) {
    layers.append(widelyPlacedLayer(name, int(i)));
    layers.editLast().effects = LayerEffects();
  }
  ASSERT_TRUE(fitsInProject(layers));
  ProjectManifest manifest;
  for (const ImageLayer& layer : layers)
    manifest.layers.append(ProjectLayerRecord::saved(layer));
  EXPECT_LE(manifest.encoded().size(), manifestByteLimit);
}

/// A text layer still editable, whose `runs` units each have a colour and a
/// font run of their own.
static ImageLayer textLayer(const QString& name, int runs) {
  QImage picture(8, 8, QImage::Format_RGBA8888_Premultiplied);
  picture.fill(Qt::black);
  const PixelImage image(picture);
  ImageLayer layer = makeBlankLayer(name, 8, 8);
  layer.asset = ImportedImage{image, image, name, nullptr, {}};
  LayerTextStyle style;
  style.content = QString(runs, u'x');
  std::vector<LayerTextColorRun> colors;
  std::vector<LayerTextFontRun> fonts;
  for (int i = 0; i < runs; ++i) {
    colors.push_back({i, 1, (i % 7) / 7.0, (i % 11) / 11.0, (i % 13) / 13.0});
    fonts.push_back({i, 1,
                     i % 2 ? QStringLiteral("Helvetica Neue Condensed Bold")
                           : QStringLiteral("Times New Roman")});
  }
  style.colorRuns = std::move(colors);
  style.fontRuns = std::move(fonts);
  layer.text = LayerText{style, image};
  layer.effects = LayerEffects();
  return layer;
}

TEST(ProjectCapacityTest, CurvesAndTextRecordsAreMeasuredAsTheyAreSaved) {
  const struct {
    const char* name;
    ImageLayer layer;
    std::int64_t atLeast; // bytes such a record takes, at the least
  } cases[] = {
      {"a plain pixel layer", pagedLayer(QStringLiteral("Layer 1")), 300},
      {"four curves of 32 points", test::detailedCurvesLayer("Curves 1"), 20'000},
      {"text with 100 runs", textLayer(QStringLiteral("Text"), 100), 30'000},
      {"text with 10,000 runs", textLayer(QStringLiteral("Long"), 10'000), manifestByteLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t saved = manifestBytesOfRecords({c.layer});
    EXPECT_GE(saved, c.atLeast);
    EXPECT_GE(manifestRecordBytes(c.layer), saved);
    EXPECT_LE(manifestRecordBytes(c.layer), saved + 2) << "measured, not guessed";
  }
  // Beside other records the share stays the same.
  const LayerList three = {test::detailedCurvesLayer("A"), textLayer(QStringLiteral("B"), 100),
                           pagedLayer(QStringLiteral("C"))};
  std::int64_t sum = 0;
  for (const ImageLayer& layer : three)
    sum += manifestRecordBytes(layer);
  EXPECT_GE(sum, manifestBytesOfRecords(three));
  EXPECT_LE(sum, manifestBytesOfRecords(three) + 6);
}

TEST(ProjectCapacityTest, TheLimitADocumentPassesIsNamed) {
  LayerList tooMany;
  for (int i = 0; i <= maximumLayerCount; ++i)
    tooMany.append(makeBlankLayer(QStringLiteral("L"), 1, 1));
  LayerList far = {makeBlankLayer(QStringLiteral("Far"), 1, 1)};
  far.edit(0).transform.origin = {1'000'000.5, 0};
  LayerList edge = {makeBlankLayer(QStringLiteral("Edge"), 1, 1)};
  edge.edit(0).transform.origin = {-1'000'000, 1'000'000};
  // A chain of folders, each inside the one before, and a pixel layer in the
  // innermost.
  const auto nested = [](int folders) {
    LayerList layers;
    std::optional<QUuid> parent;
    for (int i = 0; i < folders; ++i) {
      ImageLayer folder = makeBlankLayer(QStringLiteral("F%1").arg(i), 1, 1);
      folder.isGroup = true;
      folder.parentID = parent;
      parent = folder.id;
      layers.append(folder);
    }
    ImageLayer inner = makeBlankLayer(QStringLiteral("Inner"), 1, 1);
    inner.parentID = parent;
    layers.append(inner);
    return layers;
  };
  const LayerList heavy = {textLayer(QStringLiteral("Long"), 10'000)};
  // Names measured in UTF-8 bytes: 8,192 two-byte letters just fit, and the
  // name a text layer takes from 40 letters with 300 combining marks each
  // (24,040 bytes in 12,040 UTF-16 units) does not.
  const LayerList fullName = {makeBlankLayer(QString(8'192, QChar(0x44F)), 1, 1)};
  QString marked;
  for (int i = 0; i < 40; ++i)
    marked += u'a' + QString(300, QChar(0x301));
  const LayerList markedName = {makeBlankLayer(marked, 1, 1)};
  const LayerList longName = {makeBlankLayer(QString(20'000, u'n'), 1, 1)};
  const struct {
    const char* name;
    LayerList layers;
    std::optional<ProjectLimit> passed;
    const char* named;
  } cases[] = {
      {"10,001 layers", tooMany, ProjectLimit::layerCount, "10,000 layers"},
      {"a layer past 1,000,000 pixels", far, ProjectLimit::layerReach, "1,000,000 pixels"},
      {"a layer at 1,000,000 pixels", edge, std::nullopt, ""},
      {"64 nested folders", nested(64), std::nullopt, ""},
      {"65 nested folders", nested(65), ProjectLimit::folderNesting, "64 deep"},
      {"a 4.5 MB text record", heavy, ProjectLimit::manifestSize, "4 MiB"},
      {"a name of 16,384 bytes", fullName, std::nullopt, ""},
      {"a name of 40 letters with 300 marks each", markedName, ProjectLimit::nameLength,
       "16,384 bytes"},
      {"a name of 20,000 bytes", longName, ProjectLimit::nameLength, "16,384 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(passedProjectLimit(c.layers), c.passed);
    EXPECT_EQ(fitsInProject(c.layers), !c.passed);
    if (c.passed) {
      const QString refusal = projectLimitRefusal(QStringLiteral("Duplicate Layer"), *c.passed);
      EXPECT_TRUE(refusal.contains(QLatin1String("Duplicate Layer"))) << refusal.toStdString();
      EXPECT_TRUE(refusal.contains(QLatin1String(c.named))) << refusal.toStdString();
    }
  }
}

TEST(ProjectCapacityTest, TheEstimateCoversTheDocumentsOwnFieldsAndAsManyGuidesAsItMayHold) {
  const LayerList layers = {widelyPlacedLayer(QStringLiteral("Layer 1"), 0),
                            widelyPlacedLayer(QStringLiteral("Layer 2"), 1)};
  ProjectManifest manifest;
  manifest.resolution = 299.99999999999994;
  manifest.documentID = QUuid::createUuid();
  manifest.width = 30'000;
  manifest.height = 30'000;
  manifest.activeLayerID = layers[0].id;
  for (const ImageLayer& layer : layers)
    manifest.layers.append(ProjectLayerRecord::saved(layer));
  const struct {
    const char* name;
    int guides;
  } cases[] = {{"no guides", 0}, {"300 guides", 300}, {"1,000 guides", 1'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CanvasGuide> guides;
    for (int i = 0; i < c.guides; ++i)
      guides.push_back({QUuid::createUuid(),
                        i % 2 ? CanvasGuide::Axis::vertical : CanvasGuide::Axis::horizontal,
                        -987'654.32109876543 + i});
    manifest.guides = std::move(guides);
    EXPECT_GE(manifestBytes(layers), manifest.encoded().size());
  }
}
