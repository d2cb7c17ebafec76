// Small Photoshop files that ask for far more work than their bytes hold: the
// import sums what each asks for against the document's budget and the
// program's limits before drawing anything, and lists what it drops.
#include "io/CMYKTestProfiles.h"
#include "io/import/ImageImportError.h"
#include "io/psd/PSDImportProgress.h"
#include "io/psd/PSDPathClipping.h"
#include "io/psd/PSDReader.h"
#include "io/psd/PSDRecordConversion.h"
#include "io/psd/PSDVector.h"
#include "model/layers/LayerHierarchy.h"
#include "model/project/ProjectCapacity.h"
#include "model/project/ProjectManifest.h"
#include "support/PSDHeavyFiles.h"
#include "support/PeakResidentGrowth.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// The largest document budget a machine gets.
constexpr std::int64_t wholeBudget = 800'000'000;
/// How far memory may rise while one heavy file is imported.
constexpr std::int64_t memoryCeiling = std::int64_t(100) << 20;
/// The same for the engine data of the most values a parse makes, which
/// peaks near 40 MB. The address sanitizer keeps every block the parse lets
/// go in quarantine (some 70 MB of small ones), which takes that peak past
/// the ceiling by itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t engineDataCeiling = memoryCeiling * 3 / 2;
#else
constexpr std::int64_t engineDataCeiling = memoryCeiling;
#endif

/// What the import hands the conversion sheet: the converted document, or
/// each artboard's.
std::vector<PSDConvertedDocument> importedDocuments(const QByteArray& bytes, std::int64_t budget) {
  const PSDDocument document = PSDReader::read(bytes, budget);
  std::vector<PSDConvertedDocument> converted;
  if (const std::optional<std::vector<PSDArtboard>> artboards = processPSDRecords(document)) {
    for (const PSDArtboard& artboard : *artboards)
      converted.push_back(
          convertPSDRecords(artboard.document, artboard.document.recordThumbnails()));
    return converted;
  }
  converted.push_back(convertPSDRecords(document, document.recordThumbnails()));
  return converted;
}

/// How many lines of the sheet say `message`.
qsizetype linesSaying(const PSDConvertedDocument& converted, const QString& message) {
  return std::count_if(converted.conversions.begin(), converted.conversions.end(),
                       [&](const PSDConversion& line) { return line.message == message; });
}

/// Whether the layers form a tree a project accepts.
bool isSoundTree(const QList<ImageLayer>& layers) {
  return isValidLayerHierarchy(LayerList(layers.begin(), layers.end()));
}

bool everyLayerPlaceable(const PSDConvertedDocument& converted) {
  return std::all_of(converted.layers.begin(), converted.layers.end(),
                     [](const ImageLayer& layer) { return layer.transform.isValid(); });
}

} // namespace

TEST(PSDWorkBudgetTest, LayersWithoutChannelsAreEmptyWhateverTheirRectangle) {
  // Layers of 20,000 × 10,000 pixels on a 30,000 × 6,666 canvas whose only
  // channels are ones an RGB document does not decode: 800 megapixels of
  // nothing to draw.
  // Pixels left in channels the mode does not read are named, one line a layer.
  const QString unread = "The layer’s pixels are in channels this document’s color mode doesn’t "
                         "read, so they were left out.";
  struct Case {
    const char* name;
    std::vector<PSDTestChannel> channels;
    bool named;
  } cases[] = {
      {"no channel at all", {}, false},
      {"only black, which RGB skips", {solidRawChannel(3, 16, 0)}, true},
      {"only a real user mask and a spot channel",
       {solidRawChannel(-3, 16, 0), solidRawChannel(4, 16, 0)},
       true},
      {"only a user mask without a mask record", {solidRawChannel(-2, 16, 0)}, true},
      {"colour channels shorter than their compression",
       {{0, QByteArray(1, '\0')}, {-1, QByteArray(1, '\0')}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PSDTestFile file = psdChannellessLayersFile(5);
    for (PSDTestLayer& layer : file.layers)
      layer.channels = c.channels;
    const QByteArray bytes = file.bytes();
    ASSERT_LT(bytes.size(), 800);
    const PeakResidentGrowth growth;
    const std::vector<PSDConvertedDocument> documents = importedDocuments(bytes, wholeBudget);
    EXPECT_LT(growth.bytes(), memoryCeiling);
    ASSERT_EQ(documents.size(), 1u);
    ASSERT_EQ(documents[0].layers.size(), 5);
    for (const ImageLayer& layer : documents[0].layers)
      EXPECT_FALSE(layer.asset.has_value());
    EXPECT_EQ(linesSaying(documents[0], unread), c.named ? 5 : 0);
  }
  // A CMYK document decodes black: there the same channel is pixel data.
  PSDRawLayer blackOnly;
  blackOnly.channels = {{3, 16}};
  EXPECT_TRUE(blackOnly.hasPixelData(true));
  EXPECT_FALSE(blackOnly.hasPixelData(false));
}

TEST(PSDWorkBudgetTest, TextBoxesBeyondTheCanvasOrTheBudgetImportAsTheirPixels) {
  // Boxes of 14,024 pixels square would take 1.6 billion pixels on a canvas
  // of 1,000 square; on one of 30,000 × 6,666 each is smaller than the
  // canvas but twice as tall, and four of them would take 3 GB.
  struct Case {
    const char* name;
    int layers;
    double side;
    int canvasWidth, canvasHeight;
  } cases[] = {{"eight boxes on a small canvas", 8, 14000, 1000, 1000},
               {"four boxes taller than a wide canvas", 4, 14000, 30000, 6666},
               {"eight boxes of 9,000 taller than a wide canvas", 8, 9000, 30000, 6666}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes =
        psdTextBoxesFile(c.layers, c.side, c.canvasWidth, c.canvasHeight).bytes();
    const PeakResidentGrowth growth;
    const std::vector<PSDConvertedDocument> documents = importedDocuments(bytes, wholeBudget);
    EXPECT_LT(growth.bytes(), memoryCeiling);
    ASSERT_EQ(documents.size(), 1u);
    ASSERT_EQ(documents[0].layers.size(), c.layers);
    EXPECT_EQ(linesSaying(documents[0], "The text box is larger than the canvas, so the text was "
                                        "imported as pixels."),
              c.layers);
    for (const ImageLayer& layer : documents[0].layers)
      EXPECT_FALSE(layer.text.has_value());
  }

  // Boxes that fit stay live text, each charged in turn: two of 2,024 square
  // fit 10 million pixels, the third does not.
  const std::vector<PSDConvertedDocument> small =
      importedDocuments(psdTextBoxesFile(3, 2000).bytes(), 10'000'000);
  ASSERT_EQ(small[0].layers.size(), 3);
  EXPECT_TRUE(small[0].layers[0].text.has_value());
  EXPECT_TRUE(small[0].layers[1].text.has_value());
  EXPECT_FALSE(small[0].layers[2].text.has_value());
  EXPECT_EQ(linesSaying(small[0], "The text box is too large for the memory left for this "
                                  "document, so the text was imported as pixels."),
            1);
}

TEST(PSDWorkBudgetTest, WideStrokesAreDrawnWithinTheCanvas) {
  const QByteArray bytes = psdStrokedMasksFile(40, 4, 14000, 100).bytes();
  const PeakResidentGrowth growth;
  const std::vector<PSDConvertedDocument> documents = importedDocuments(bytes, wholeBudget);
  EXPECT_LT(growth.bytes(), memoryCeiling);
  ASSERT_EQ(documents[0].layers.size(), 40);
  for (const ImageLayer& layer : documents[0].layers) {
    ASSERT_TRUE(layer.asset.has_value());
    EXPECT_EQ(QSize(layer.asset->image.width(), layer.asset->image.height()), QSize(100, 100));
    EXPECT_EQ(layer.transform.origin, QPointF(0, 0));
  }
  EXPECT_EQ(linesSaying(documents[0], "Cropped to the canvas so the file fits in memory. Pixels "
                                      "outside the canvas weren't imported."),
            40);
}

TEST(PSDWorkBudgetTest, VectorShapesAreChargedBeforeAnyIsDrawn) {
  const QString tooLong =
      "The vector shape’s path and stroke would take too long to draw, so it was left out.";
  const QString tooLarge = "The vector shape is too large for the memory left for this "
                           "document, so it was left out.";
  struct Case {
    const char* name;
    PSDTestFile file;
    std::int64_t budget;
    QString line;
  } cases[] = {
      {"forty masks of 50 knots stroked 14,000 wide",
       psdStrokedMasksFile(40, 50, 14000, 30000, 6666), wholeBudget, tooLong},
      {"one such mask", psdStrokedMasksFile(1, 50, 14000, 30000, 6666), wholeBudget, tooLong},
      {"a zigzag of 20,000 knots", psdStrokedMasksFile(1, 20000, 14000, 30000, 6666), wholeBudget,
       tooLong},
      {"ten masks stroked 2,000 wide on 6,000 square", psdStrokedMasksFile(10, 57, 2000, 6000),
       wholeBudget, tooLong},
      // Four knots and a thin pen are quick to draw, but each image would
      // take 128 megapixels.
      {"thin strokes past the budget", psdStrokedMasksFile(10, 4, 10, 30000, 6666), 100'000'000,
       tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = c.file.bytes();
    ASSERT_LT(bytes.size(), 600'000);
    const PeakResidentGrowth growth;
    const std::vector<PSDConvertedDocument> documents = importedDocuments(bytes, c.budget);
    EXPECT_LT(growth.bytes(), memoryCeiling);
    ASSERT_EQ(documents.size(), 1u);
    const qsizetype layers = qsizetype(c.file.layers.size());
    ASSERT_EQ(documents[0].layers.size(), layers);
    EXPECT_EQ(linesSaying(documents[0], c.line), layers);
    EXPECT_EQ(linesSaying(documents[0], "Vector shape was rasterized to pixels."), 0);
    for (const ImageLayer& layer : documents[0].layers)
      EXPECT_FALSE(layer.asset.has_value());
  }

  // Within the budget the masks are drawn in file order until the next one
  // would pass it: two of 1,612 square fit 6 megapixels, the third does not.
  const std::vector<PSDConvertedDocument> partly =
      importedDocuments(psdStrokedMasksFile(3, 4, 10, 2000).bytes(), 6'000'000);
  ASSERT_EQ(partly[0].layers.size(), 3);
  EXPECT_TRUE(partly[0].layers[0].asset.has_value());
  EXPECT_TRUE(partly[0].layers[1].asset.has_value());
  EXPECT_FALSE(partly[0].layers[2].asset.has_value());
  EXPECT_EQ(linesSaying(partly[0], tooLarge), 1);
}

TEST(PSDWorkBudgetTest, ALiveShapeFarLargerThanTheCanvasLeavesTheLayerItsOwnPixels) {
  // Twenty megapixels of shape on a canvas of 1,000 × 800, over a layer of
  // 2 × 2 pixels of its own.
  PSDTestFile file = psdLiveRectangleFile(QRectF(-2000, -1500, 5000, 4000), 1000, 800);
  PSDTestLayer& layer = file.layers[0];
  layer.right = 2;
  layer.bottom = 2;
  for (const int channel : {-1, 0, 1, 2})
    layer.channels.push_back(solidRawChannel(channel, 4, 200));
  const std::vector<PSDConvertedDocument> documents = importedDocuments(file.bytes(), wholeBudget);
  ASSERT_EQ(documents[0].layers.size(), 1);
  const ImageLayer& converted = documents[0].layers[0];
  ASSERT_TRUE(converted.asset.has_value());
  EXPECT_FALSE(converted.shape.has_value());
  EXPECT_EQ(QSize(converted.asset->image.width(), converted.asset->image.height()), QSize(2, 2));
  EXPECT_EQ(linesSaying(documents[0], "The vector shape is far larger than the canvas, so the "
                                      "layer keeps its own pixels."),
            1);
}

TEST(PSDWorkBudgetTest, UserMasksAreDecodedAndChargedForWhatTheLayerKeeps) {
  const QString leftOut = "The layer mask is too large for the memory left for this document, "
                          "so it was left out.";
  const QString overNothing =
      "The layer has no pixels for its mask to cover, so the mask was left out.";
  // On a canvas of 30,000 × 6,666 a mask stored over the whole canvas holds
  // 200 megapixels, and one fitted to the canvas takes as many: only the
  // part over the layer's pixels is decoded and charged, and a layer that
  // shows nothing keeps no mask.
  struct Case {
    const char* name;
    PSDTestFile file;
    std::int64_t budget;
    int keptMasks;
    QSize maskSize;
    QString line;
  } cases[] = {
      {"tiny masks over forty layers without pixels", psdMaskedLayersFile(40, 0, 0, 2, 2),
       wholeBudget, 0, QSize(), overNothing},
      {"masks over the whole canvas on layers of 10 pixels square",
       psdMaskedLayersFile(6, 10, 10, 30000, 6666), wholeBudget, 6, QSize(10, 10), leftOut},
      {"masks the size of their layers", psdMaskedLayersFile(3, 1000, 1000, 1000, 1000),
       wholeBudget, 3, QSize(1000, 1000), leftOut},
      // Three megapixels of layers leave room for two of the three masks.
      {"masks past what the layers left", psdMaskedLayersFile(3, 1000, 1000, 1000, 1000), 5'500'000,
       2, QSize(1000, 1000), leftOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = c.file.bytes();
    ASSERT_LT(bytes.size(), 20'000'000);
    const PeakResidentGrowth growth;
    const std::vector<PSDConvertedDocument> documents = importedDocuments(bytes, c.budget);
    EXPECT_LT(growth.bytes(), memoryCeiling);
    ASSERT_EQ(documents.size(), 1u);
    const QList<ImageLayer>& layers = documents[0].layers;
    ASSERT_EQ(layers.size(), qsizetype(c.file.layers.size()));
    EXPECT_EQ(linesSaying(documents[0], c.line), layers.size() - c.keptMasks);
    for (qsizetype i = 0; i < layers.size(); ++i) {
      // The masks are charged in file order; each layer keeps its pixels.
      EXPECT_EQ(c.file.layers[std::size_t(i)].right > 0, layers[i].asset.has_value());
      ASSERT_EQ(layers[i].mask.has_value(), i < c.keptMasks);
      if (layers[i].mask)
        EXPECT_EQ(QSize(layers[i].mask->asset.image.width(), layers[i].mask->asset.image.height()),
                  c.maskSize);
    }
  }

  // A folder's mask is fitted to the whole canvas as well.
  PSDTestFile folders = psdMaskedLayersFile(10, 0, 0, 2, 2);
  std::vector<PSDTestLayer> records;
  for (PSDTestLayer folder : folders.layers) {
    PSDTestLayer end;
    end.name = "</Layer group>";
    end.blocks = {{"lsct", psdSectionBlock(3)}};
    folder.blocks = {{"lsct", psdSectionBlock(1)}};
    records.push_back(end);
    records.push_back(folder);
  }
  folders.layers = records;
  const PeakResidentGrowth growth;
  const std::vector<PSDConvertedDocument> documents =
      importedDocuments(folders.bytes(), 150'000'000);
  EXPECT_LT(growth.bytes(), memoryCeiling);
  ASSERT_EQ(documents[0].layers.size(), 10);
  EXPECT_EQ(linesSaying(documents[0], leftOut), 10);
  for (const ImageLayer& layer : documents[0].layers)
    EXPECT_FALSE(layer.mask.has_value());
}

TEST(PSDWorkBudgetTest, FoldersNestedPastTheLimitAreRemovedAndListed) {
  // A hundred artboards, the first holding 300 groups one inside another.
  const QByteArray bytes = psdNestedArtboardsFile(100, 300).bytes();
  const PeakResidentGrowth growth;
  const std::vector<PSDConvertedDocument> documents = importedDocuments(bytes, wholeBudget);
  EXPECT_LT(growth.bytes(), memoryCeiling);
  ASSERT_EQ(documents.size(), 100u);
  // The artboard is the outermost of the 64 levels kept; its document keeps
  // the 63 groups inside it and the layer, now inside the deepest.
  const PSDConvertedDocument& first = documents[0];
  EXPECT_EQ(first.layers.size(), 64);
  EXPECT_TRUE(isSoundTree(first.layers));
  EXPECT_EQ(linesSaying(first, "Folders nested more than 64 deep were removed (237); their layers "
                               "are in this folder."),
            1);
  for (std::size_t i = 1; i < documents.size(); ++i)
    EXPECT_TRUE(documents[i].layers.isEmpty());

  // Without artboards the same holds for the document itself.
  PSDTestFile deep = psdNestedArtboardsFile(1, 100);
  deep.layers.back().blocks.pop_back(); // the outermost folder is no artboard
  const std::vector<PSDConvertedDocument> plain = importedDocuments(deep.bytes(), wholeBudget);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].layers.size(), 65);
  EXPECT_TRUE(isSoundTree(plain[0].layers));
}

TEST(PSDWorkBudgetTest, EngineDataOfTooManyValuesIsSkippedWithALine) {
  const QByteArray bytes = psdLongRunArrayFile(400'000).bytes();
  const PeakResidentGrowth growth;
  const std::vector<PSDConvertedDocument> documents = importedDocuments(bytes, wholeBudget);
  EXPECT_LT(growth.bytes(), engineDataCeiling);
  ASSERT_EQ(documents[0].layers.size(), 1);
  EXPECT_TRUE(documents[0].layers[0].text.has_value());
  EXPECT_EQ(linesSaying(documents[0], "The text’s style data holds more values than can be read, "
                                      "so the text keeps the starting style."),
            1);
  // Within the limit, the run array is read in place and its style kept.
  const std::vector<PSDConvertedDocument> fitting =
      importedDocuments(psdLongRunArrayFile(1000).bytes(), wholeBudget);
  ASSERT_EQ(fitting[0].layers.size(), 1);
  EXPECT_TRUE(fitting[0].layers[0].text.has_value());
  EXPECT_EQ(linesSaying(fitting[0], "The text’s style data holds more values than can be read, so "
                                    "the text keeps the starting style."),
            0);
}

TEST(PSDWorkBudgetTest, LayersFarFromTheCanvasAreBroughtWithinReach) {
  PSDTestFile file;
  file.width = 10;
  file.height = 10;
  struct Placement {
    std::int32_t left, top;
  } placements[] = {{2'000'000, 0}, {-1'500'000, 5}, {3, -2'100'000'000}, {4, 4}};
  for (const Placement& p : placements) {
    PSDTestLayer layer;
    layer.left = p.left;
    layer.top = p.top;
    layer.right = p.left + 2;
    layer.bottom = p.top + 2;
    layer.channels = {solidRawChannel(0, 4, 10), solidRawChannel(1, 4, 20),
                      solidRawChannel(2, 4, 30)};
    layer.name = "far";
    file.layers.push_back(layer);
  }
  const std::vector<PSDConvertedDocument> documents = importedDocuments(file.bytes(), wholeBudget);
  ASSERT_EQ(documents[0].layers.size(), 4);
  EXPECT_TRUE(everyLayerPlaceable(documents[0]));
  EXPECT_EQ(documents[0].layers[0].transform.origin, QPointF(1'000'000, 0));
  EXPECT_EQ(documents[0].layers[1].transform.origin, QPointF(-1'000'000, 5));
  EXPECT_EQ(documents[0].layers[2].transform.origin, QPointF(3, -1'000'000));
  EXPECT_EQ(documents[0].layers[3].transform.origin, QPointF(4, 4));
  EXPECT_EQ(linesSaying(documents[0], "The layer lay more than 1,000,000 pixels from the canvas "
                                      "and was moved to that distance."),
            3);
}

TEST(PSDWorkBudgetTest, LayersBeyondWhatAProjectHoldsAreDroppedWithALine) {
  // Ten thousand layers of long names: their records would overflow the
  // project's manifest.
  PSDTestFile file;
  file.width = 10;
  file.height = 10;
  file.imageData = QByteArray();
  PSDTestLayer folderEnd;
  folderEnd.name = "</Layer group>";
  folderEnd.blocks = {{"lsct", psdSectionBlock(3)}};
  file.layers.push_back(folderEnd);
  for (int i = 0; i < 9998; ++i) {
    PSDTestLayer layer;
    layer.name = QByteArray(200, 'a' + char(i % 26));
    file.layers.push_back(layer);
  }
  PSDTestLayer folder;
  folder.name = "Folder";
  folder.blocks = {{"lsct", psdSectionBlock(1)}};
  file.layers.push_back(folder);

  const std::vector<PSDConvertedDocument> documents = importedDocuments(file.bytes(), wholeBudget);
  const QList<ImageLayer>& layers = documents[0].layers;
  ASSERT_GT(layers.size(), 100);
  ASSERT_LT(layers.size(), 9999);
  // Measured against the records a save writes (effects included), not
  // against the rule's own estimate.
  ProjectManifest manifest;
  manifest.width = manifest.height = 10;
  for (const ImageLayer& layer : layers)
    manifest.layers.append(ProjectLayerRecord::saved(layer));
  EXPECT_LE(manifest.encoded().size(), manifestByteLimit);
  // Not far less than the records may take beside the room kept for the
  // document's own fields and guides: the members of the dropped folder
  // were counted with their parent, which they lost.
  EXPECT_GE(manifest.encoded().size(), (manifestByteLimit - manifestBytes(LayerList())) * 9 / 10);
  // The folder came last and was dropped: its kept members are at the top level.
  EXPECT_TRUE(isSoundTree(layers));
  EXPECT_FALSE(layers.back().parentID.has_value());
  EXPECT_EQ(linesSaying(documents[0], QStringLiteral("%1 layers beyond what a project can hold "
                                                     "were not imported, from this one up.")
                                          .arg(QLocale().toString(9999 - layers.size()))),
            1);
}

TEST(PSDWorkBudgetTest, ProgressCountsEveryStageAndACancelStopsBetweenLayersOrWithinALargeOne) {
  PSDTestFile file = psdStrokedMasksFile(3, 4, 10, 200);
  const QByteArray bytes = file.bytes();

  PSDImportProgress progress;
  const PSDDocument document =
      PSDReader::read(bytes, wholeBudget, CMYKProfileLocations::standard(), &progress);
  EXPECT_DOUBLE_EQ(progress.fraction(), 0.5) << "decoded and drawn: two stages of four";
  const PSDConvertedDocument converted =
      convertPSDRecords(document, document.recordThumbnails(&progress), &progress);
  EXPECT_DOUBLE_EQ(progress.fraction(), 1.0);
  EXPECT_EQ(converted.layers.size(), 3);

  // Cancelled before the reading reaches its layers: nothing is decoded or
  // drawn, and the read ends without a message for the user.
  PSDImportProgress cancelled;
  cancelled.cancel();
  EXPECT_THROW(PSDReader::read(bytes, wholeBudget, CMYKProfileLocations::standard(), &cancelled),
               CancellationError);
  EXPECT_THROW(convertPSDRecords(document, {}, &cancelled), CancellationError);

  // One text box of 9,024 pixels square on a 20,000 × 10,000 canvas is drawn
  // in 21 bands of 443 rows (the last shorter), each moving the share within
  // its record's step; its pages no glyph reaches are never mapped.
  const QByteArray boxed = psdTextBoxesFile(1, 9000, 20000, 10000).bytes();
  struct Case {
    const char* name;
    std::optional<int> cancelAtBand;
  } cases[] = {{"drawn whole", std::nullopt}, {"cancelled after its first band", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PSDImportProgress reading;
    std::vector<double> shares;
    std::vector<double> fractions;
    reading.listenToShares([&](double share) {
      shares.push_back(share);
      fractions.push_back(reading.fraction());
      if (c.cancelAtBand && int(shares.size()) == *c.cancelAtBand)
        reading.cancel();
    });
    const PSDDocument text =
        PSDReader::read(boxed, wholeBudget, CMYKProfileLocations::standard(), &reading);
    ASSERT_EQ(text.layers.size(), 1u);
    ASSERT_TRUE(text.layers[0].text.has_value());
    const PSDRecordAssets assets = text.recordThumbnails(&reading);
    EXPECT_DOUBLE_EQ(reading.fraction(), 0.75) << "the text is drawn in the last stage";
    const PeakResidentGrowth growth;
    if (c.cancelAtBand) {
      EXPECT_THROW(convertPSDRecords(text, assets, &reading), CancellationError);
      EXPECT_EQ(shares, std::vector<double>{443.0 / 9024});
      EXPECT_DOUBLE_EQ(fractions.front(), (3 + 443.0 / 9024) / 4);
      continue;
    }
    const PSDConvertedDocument drawn = convertPSDRecords(text, assets, &reading);
    EXPECT_LT(growth.bytes(), memoryCeiling);
    ASSERT_EQ(drawn.layers.size(), 1);
    ASSERT_TRUE(drawn.layers[0].text.has_value());
    EXPECT_EQ(drawn.layers[0].asset->image.width(), 9024);
    EXPECT_EQ(shares.size(), 21u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GT(fractions.front(), 0.75);
    EXPECT_LE(fractions.back(), 1.0);
    EXPECT_DOUBLE_EQ(reading.fraction(), 1.0);
  }

  // A layer of 8,000 × 4,000 pixels is expanded in two chunks of 2,000 rows;
  // a cancel after the first stops the reading there.
  const QByteArray large = psdPackBitsCanvasFile(8000, 4000).bytes();
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled after its first chunk" : "read whole");
    PSDImportProgress reading;
    std::vector<double> shares;
    reading.listenToShares([&](double share) {
      shares.push_back(share);
      if (cancel)
        reading.cancel();
    });
    if (cancel) {
      EXPECT_THROW(PSDReader::read(large, wholeBudget, CMYKProfileLocations::standard(), &reading),
                   CancellationError);
      EXPECT_EQ(shares, std::vector<double>{0.5});
      continue;
    }
    const PSDDocument read =
        PSDReader::read(large, wholeBudget, CMYKProfileLocations::standard(), &reading);
    EXPECT_EQ(shares, (std::vector<double>{0.5, 1.0}));
    ASSERT_EQ(read.layers.size(), 1u);
    EXPECT_EQ(read.layers[0].image.pixel(7999, 3999), qRgb(30, 60, 90));
  }
}

TEST(PSDWorkBudgetTest, LongLayersMoveTheShareAndStopAtACancelWithinThem) {
  // Each is one long step: a CMYK layer expanded and converted row by row,
  // a thin stroke across a wide canvas drawn band by band on pages only the
  // stroke maps, and a folder's tiny mask fitted to the whole canvas.
  PSDTestFile folder = psdMaskedLayersFile(1, 0, 0, 2, 2, 6000, 3000);
  PSDTestLayer end;
  end.name = "</Layer group>";
  end.blocks = {{"lsct", psdSectionBlock(3)}};
  folder.layers[0].blocks = {{"lsct", psdSectionBlock(1)}};
  folder.layers.insert(folder.layers.begin(), end);
  struct Case {
    const char* name;
    QByteArray bytes;
    /// How far memory may rise for the whole import.
    std::int64_t ceiling;
  } cases[] = {
      // The image takes 32 MB, its thumbnail and the sanitizer's quarantine
      // some 20 MB more; the planes of its five channels would add 40 MB.
      {"a CMYK layer of 4,000 × 2,000",
       psdCMYKCanvasFile(4000, 2000, makeCMYKProfile("Press")).bytes(), std::int64_t(72) << 20},
      // The image spans 12,812 × 4,802 pixels (246 MB).
      {"a thin stroke on 16,000 × 6,000", psdStrokedMasksFile(1, 4, 10, 16000, 6000).bytes(),
       memoryCeiling},
      {"a folder's mask of 2 × 2 on 6,000 × 3,000", folder.bytes(),
       (std::int64_t(18) << 20) + memoryCeiling / 2},
  };
  for (const Case& c : cases) {
    for (const bool cancel : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (cancel ? ", cancelled at its first share" : ""));
      PSDImportProgress progress;
      std::vector<double> shares;
      std::vector<double> fractions;
      progress.listenToShares([&](double share) {
        shares.push_back(share);
        fractions.push_back(progress.fraction());
        // Within the long step: small steps end at a share of 1.
        if (cancel && share < 1)
          progress.cancel();
      });
      const PeakResidentGrowth growth;
      const auto import = [&] {
        const PSDDocument document =
            PSDReader::read(c.bytes, wholeBudget, CMYKProfileLocations::standard(), &progress);
        return convertPSDRecords(document, document.recordThumbnails(&progress), &progress);
      };
      if (cancel) {
        EXPECT_THROW(import(), CancellationError);
        ASSERT_FALSE(shares.empty());
        EXPECT_LT(shares.back(), 1);
        EXPECT_EQ(std::count_if(shares.begin(), shares.end(), [](double s) { return s < 1; }), 1);
        EXPECT_LT(growth.bytes(), c.ceiling);
        continue;
      }
      const PSDConvertedDocument converted = import();
      EXPECT_LT(growth.bytes(), c.ceiling);
      EXPECT_GE(shares.size(), 2u);
      EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
      EXPECT_DOUBLE_EQ(progress.fraction(), 1.0);
      for (const ImageLayer& layer : converted.layers)
        EXPECT_TRUE(layer.asset || layer.mask);
    }
  }
}

TEST(PSDWorkBudgetTest, APathReachingFarOffTheCanvasIsCutBeforeItIsDrawnAndStopsAtACancel) {
  // Out to a knot 120 canvas widths to the right of a 30,000 × 6,666 canvas
  // (and as many heights below) and back, stroked 10 pixels wide: the
  // rasteriser walks every edge it is given whole in each band of rows, so
  // the path is cut near the canvas and the drawing is charged for the
  // edges left.
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> anchors;
    int layers;
    /// The least and the most the image may reach to the right: all the
    /// stroke draws on the canvas, and what its path cut near the canvas
    /// may reach.
    int leastRight, mostRight;
  } cases[] = {
      {"ten layers out to the right", {{0.1, 0.4}, {120, 0.5}, {0.2, 0.6}}, 10, 30000, 30000},
      // The first segment's line leaves the canvas by its bottom edge near
      // column 21,045 (its stroke's upper edge at 21,068) and is cut 114
      // rows below it (at 21,559), its stroke reaching 57 further.
      {"one out to the right and below", {{0.1, 0.4}, {120, 120}, {0.2, 0.6}}, 1, 21068, 21617},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PSDTestFile file = psdStrokedPathFile(c.layers, c.anchors, 10, 30000, 6666);
    const QByteArray bytes = file.bytes();
    ASSERT_LT(bytes.size(), 6000);
    PSDVector::Blocks blocks;
    for (const PSDTestBlock& block : file.layers[0].blocks)
      blocks.insert(QString::fromLatin1(block.key), QByteArrayView(block.data));
    const std::optional<PSDVector::RasterPlan> plan = PSDVector::planRaster(blocks, 30000, 6666);
    ASSERT_TRUE(plan.has_value());
    const double reach = PSDPathClipping::strokeReach(10, 10);
    EXPECT_TRUE(QRectF(0, 0, 30000, 6666)
                    .adjusted(-2 * reach, -2 * reach, 2 * reach, 2 * reach)
                    .contains(plan->strokePath.controlPointRect()));
    // Six outline edges for each of the two segments, each some 27,000
    // columns (64 to a row) and at most a few thousand rows long within
    // the canvas: a seventh of a file's drawing allowance at most.
    EXPECT_LT(plan->edgeRows, 60'000);
    EXPECT_GT(plan->edgeRows, 12 * 27'000 / 64);

    // Every layer is drawn, each reporting the share drawn within it, and a
    // cancel heard at the first band's end stops the drawing there.
    for (const bool cancel : {false, true}) {
      SCOPED_TRACE(cancel ? "cancelled after the first band" : "drawn whole");
      PSDImportProgress progress;
      std::vector<double> shares;
      progress.listenToShares([&](double share) {
        shares.push_back(share);
        if (cancel && share < 1)
          progress.cancel();
      });
      const PeakResidentGrowth growth;
      if (cancel) {
        EXPECT_THROW(
            PSDReader::read(bytes, wholeBudget, CMYKProfileLocations::standard(), &progress),
            CancellationError);
        EXPECT_EQ(shares.size(), 1u);
        continue;
      }
      const PSDDocument document =
          PSDReader::read(bytes, wholeBudget, CMYKProfileLocations::standard(), &progress);
      const PSDConvertedDocument converted =
          convertPSDRecords(document, document.recordThumbnails(&progress), &progress);
      EXPECT_LT(growth.bytes(), memoryCeiling);
      EXPECT_GE(std::count_if(shares.begin(), shares.end(), [](double s) { return s < 1; }),
                c.layers);
      ASSERT_EQ(converted.layers.size(), c.layers);
      for (const ImageLayer& layer : converted.layers) {
        ASSERT_TRUE(layer.asset.has_value());
        // From the path's first knot on.
        EXPECT_EQ(layer.transform.origin.x(), 2994);
        EXPECT_GE(2994 + layer.asset->image.width(), c.leastRight);
        EXPECT_LE(2994 + layer.asset->image.width(), c.mostRight);
      }
      EXPECT_EQ(linesSaying(converted, "The vector shape’s path and stroke would take too long "
                                       "to draw, so it was left out."),
                0);
    }
  }
}
