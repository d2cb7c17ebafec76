// Photoshop records converted into layers: blend keys, opacity, clipping
// bases, masks fitted to the layer, empty layers, and the artboard split.
#include "io/psd/PSDRecordConversion.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Each call makes a fresh id, while copies of a record share theirs, so a test can compare
// parentID or maskSourceID with the record it kept. The bounds equal the canvas of documentOf(),
// and there is no image until a caller adds one.
PSDRecord record(const QString& name, PSDLayerKind kind = PSDLayerKind::raster) {
  PSDRecord made;
  made.id = QUuid::createUuid();
  made.name = name;
  made.kind = kind;
  made.bounds = QRectF(0, 0, 40, 30);
  return made;
}

// The image is sized from the bounds, so pixels and rectangle agree as long as the bounds are
// whole numbers; int() would cut off a fraction.
PSDRecord pixelRecord(const QString& name, QRectF bounds = QRectF(2, 3, 4, 2)) {
  PSDRecord made = record(name);
  made.bounds = bounds;
  made.image =
      QImage(int(bounds.width()), int(bounds.height()), QImage::Format_RGBA8888_Premultiplied);
  made.image.fill(Qt::red);
  return made;
}

// Both the kind and isGroup are set, as PSDRecord keeps them separately. The default key "pass"
// converts without a note, so a group adds no message unless a test chooses another key.
PSDRecord groupRecord(const QString& name, const QString& key = QStringLiteral("pass")) {
  PSDRecord made = record(name, PSDLayerKind::group);
  made.isGroup = true;
  made.blendKey = key;
  return made;
}

PSDDocument documentOf(std::vector<PSDRecord> records) {
  PSDDocument document;
  document.width = 40;
  document.height = 30;
  document.resolution = 150;
  document.layers = std::move(records);
  return document;
}

// The records come in by value, so a test can convert the same record several times. The
// thumbnails are taken from the very document being converted, which keeps the two in step.
PSDConvertedDocument convert(std::vector<PSDRecord> records) {
  const PSDDocument document = documentOf(std::move(records));
  return convertPSDRecords(document, document.recordThumbnails());
}

// Each note becomes "layer name: message" in the order reported, so comparing the lists checks the
// order and the layer as well as the wording.
QStringList messages(const PSDConvertedDocument& converted) {
  QStringList lines;
  for (const PSDConversion& note : converted.conversions)
    lines.append(note.layerName + QStringLiteral(": ") + note.message);
  return lines;
}

} // namespace

TEST(PSDRecordConversionTest, BlendKeysAndFolderPassThrough) {
  struct Case {
    const char* name;
    bool group;
    const char* key;
    LayerBlendMode mode;
    const char* note; // empty: none
  };
  const Case cases[] = {
      {"group norm", true, "norm", LayerBlendMode::normal, ""},
      {"group pass", true, "pass", LayerBlendMode::normal, ""},
      // The sheet names a mode as the user knows it, never by its key.
      {"group multiply", true, "mul ", LayerBlendMode::normal,
       "Folder blend mode “Multiply” isn’t supported. The folder will be pass-through."},
      {"group linear dodge", true, "lddg", LayerBlendMode::normal,
       "Folder blend mode “Linear Dodge (Add)” isn’t supported. The folder will be pass-through."},
      {"group dissolve", true, "diss", LayerBlendMode::normal,
       "Folder blend mode “Dissolve” isn’t supported. The folder will be pass-through."},
      {"group unknown", true, "dsor", LayerBlendMode::normal,
       "The folder’s blend mode isn’t one Velmora knows. The folder will be pass-through."},
      {"pixel multiply", false, "mul ", LayerBlendMode::multiply, ""},
      {"pixel luminosity", false, "lum ", LayerBlendMode::luminosity, ""},
      {"pixel pass", false, "pass", LayerBlendMode::normal, ""},
      {"pixel dissolve", false, "diss", LayerBlendMode::normal,
       "Blend mode “Dissolve” isn’t supported and will be applied as Normal."},
      {"pixel darker color", false, "dkCl", LayerBlendMode::normal,
       "Blend mode “Darker Color” isn’t supported and will be applied as Normal."},
      {"pixel lighter color", false, "lgCl", LayerBlendMode::normal,
       "Blend mode “Lighter Color” isn’t supported and will be applied as Normal."},
      {"pixel unknown", false, "dsor", LayerBlendMode::normal,
       "The layer’s blend mode isn’t one Velmora knows and will be applied as Normal."},
      {"pixel spaced unknown", false, " ab ", LayerBlendMode::normal,
       "The layer’s blend mode isn’t one Velmora knows and will be applied as Normal."},
      {"case matters", false, "Norm", LayerBlendMode::normal,
       "The layer’s blend mode isn’t one Velmora knows and will be applied as Normal."},
  };
  // Every folder ends up with mode normal: "norm" and "pass" silently, other keys with a note.
  // Other layers map a supported key to its mode and fall back to normal with a note, except for
  // "pass", which becomes normal silently.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PSDRecord made = c.group ? groupRecord("L", c.key) : pixelRecord("L");
    // This sets the key for both kinds of record, since pixelRecord() takes none. Trailing spaces
    // as in "mul " belong to the four-character key and must stay.
    made.blendKey = QString::fromUtf8(c.key);
    const PSDConvertedDocument converted = convert({made});
    ASSERT_EQ(converted.layers.size(), 1);
    EXPECT_EQ(converted.layers[0].blendMode, c.mode);
    EXPECT_EQ(converted.layers[0].isGroup, c.group);
    // An empty note means that no message at all may appear, not just that its text is empty. The
    // notes contain curly quotes, hence fromUtf8.
    const QStringList expected =
        *c.note ? QStringList{QStringLiteral("L: ") + QString::fromUtf8(c.note)} : QStringList();
    EXPECT_EQ(messages(converted), expected);
  }
}

TEST(PSDRecordConversionTest, EveryBlendKeyPhotoshopWritesHasTheNameAUserKnows) {
  const std::pair<const char*, const char*> keys[] = {
      {"norm", "Normal"},
      {"diss", "Dissolve"},
      {"dark", "Darken"},
      {"mul ", "Multiply"},
      {"idiv", "Color Burn"},
      {"lbrn", "Linear Burn"},
      {"dkCl", "Darker Color"},
      {"lite", "Lighten"},
      {"scrn", "Screen"},
      {"div ", "Color Dodge"},
      {"lddg", "Linear Dodge (Add)"},
      {"lgCl", "Lighter Color"},
      {"over", "Overlay"},
      {"sLit", "Soft Light"},
      {"hLit", "Hard Light"},
      {"vLit", "Vivid Light"},
      {"lLit", "Linear Light"},
      {"pLit", "Pin Light"},
      {"hMix", "Hard Mix"},
      {"diff", "Difference"},
      {"smud", "Exclusion"},
      {"fsub", "Subtract"},
      {"fdiv", "Divide"},
      {"hue ", "Hue"},
      {"sat ", "Saturation"},
      {"colr", "Color"},
      {"lum ", "Luminosity"},
  };
  for (const auto& [key, name] : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(psdBlendModeName(QString::fromLatin1(key)), QString::fromUtf8(name));
  }
  // "pass" has no name here although conversion accepts it without a note. "MUL " shows that the
  // lookup is case-sensitive.
  for (const char* key : {"pass", "dsor", "", "MUL "})
    EXPECT_EQ(psdBlendModeName(QString::fromLatin1(key)), std::nullopt) << key;
}

TEST(PSDRecordConversionTest, OpacityIsClampedAndKindsReport) {
  struct Case {
    const char* name;
    double opacity;
    double expected;
  };
  // Values outside 0 to 1 move to the nearer end, so 1.3 gives 1 and −0.2 gives 0, while 0.25
  // passes through unchanged.
  for (const Case& c :
       {Case{"above", 1.3, 1}, Case{"below", -0.2, 0}, Case{"inside", 0.25, 0.25}}) {
    SCOPED_TRACE(c.name);
    PSDRecord made = pixelRecord("L");
    made.opacity = c.opacity;
    EXPECT_EQ(convert({made}).layers[0].opacity, c.expected);
  }

  struct KindCase {
    PSDLayerKind kind;
    const char* note;
  };
  const KindCase kinds[] = {
      {PSDLayerKind::smartObject,
       "The smart object was rasterized. Linked contents can’t be edited."},
      {PSDLayerKind::effects, "Layer effects were discarded, so the appearance may differ."},
      {PSDLayerKind::vector, "Vector shape was rasterized to pixels."},
      {PSDLayerKind::text, "Editable Photoshop text becomes pixels and can’t be retyped."},
      {PSDLayerKind::other,
       "This Photoshop layer type isn’t supported and was imported as pixels."},
  };
  for (const KindCase& c : kinds) {
    SCOPED_TRACE(c.note);
    PSDRecord made = pixelRecord("K");
    made.kind = c.kind;
    // The crop flag gives each case a second note, which shows that notes add up and that the crop
    // is reported before the kind.
    made.croppedToCanvas = true;
    const PSDConvertedDocument converted = convert({made});
    EXPECT_EQ(messages(converted),
              (QStringList{"K: Cropped to the canvas so the file fits in memory. Pixels outside "
                           "the canvas weren't imported.",
                           QStringLiteral("K: ") + QString::fromUtf8(c.note)}));
    // Whatever the kind, the record's pixels are kept as an asset, placed by its bounds: origin
    // (2, 3) and size 4 × 2.
    ASSERT_TRUE(converted.layers[0].asset);
    EXPECT_EQ(converted.layers[0].transform.origin, QPointF(2, 3));
    EXPECT_EQ(converted.layers[0].transform.size, QSizeF(4, 2));
  }
}

TEST(PSDRecordConversionTest, ClippedLayersFindTheirBase) {
  // Three clipped layers over one pixel layer share it as their base.
  PSDRecord base = pixelRecord("Base");
  // Records run from bottom to top, so the base must come before the layers clipped to it. The
  // copy keeps the id that is compared below.
  std::vector<PSDRecord> records{base};
  for (const char* name : {"C1", "C2", "C3"}) {
    PSDRecord clipped = pixelRecord(name);
    clipped.clipping = true;
    records.push_back(clipped);
  }
  const PSDConvertedDocument shared = convert(records);
  // C2 and C3 must point to Base as well, not to the clipped layer directly beneath them. Index 0
  // is the base itself.
  for (qsizetype i = 1; i < 4; ++i)
    EXPECT_EQ(shared.layers[i].maskSourceID, base.id);
  EXPECT_TRUE(shared.conversions.isEmpty());

  // A folder, a converted adjustment layer or no layer at all below: no base.
  PSDRecord adjustment = record("Levels", PSDLayerKind::adjustment);
  // Default settings are enough: what counts is that the optional holds a value, which makes the
  // record a real adjustment layer. In the second case below, the pixel layer P under it must not
  // be picked as the base instead.
  adjustment.adjustment = LayerAdjustment();
  struct Case {
    const char* name;
    std::vector<PSDRecord> below;
  };
  const Case refused[] = {
      {"folder", {groupRecord("G")}},
      {"adjustment", {pixelRecord("P"), adjustment}},
      {"nothing", {}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    std::vector<PSDRecord> list = c.below;
    PSDRecord clipped = pixelRecord("Clipped");
    clipped.clipping = true;
    list.push_back(clipped);
    const PSDConvertedDocument converted = convert(list);
    // The clipped layer is still imported, just without a mask source. It is the last record, so
    // its layer and its note are looked up at the back of their lists.
    EXPECT_FALSE(converted.layers.back().maskSourceID);
    EXPECT_EQ(messages(converted).back(),
              "Clipped: This clipping mask’s base isn’t supported, so clipping was skipped.");
  }

  // An adjustment that did not convert makes no layer and leaves the base.
  PSDRecord unconverted = record("Odd", PSDLayerKind::adjustment);
  PSDRecord clipped = pixelRecord("Clipped");
  clipped.clipping = true;
  const PSDConvertedDocument skipped = convert({base, unconverted, clipped});
  // Three records give two layers because Odd is skipped. Clipped therefore sits at index 1, and
  // layer indexes no longer match record indexes.
  ASSERT_EQ(skipped.layers.size(), 2);
  EXPECT_EQ(skipped.layers[1].maskSourceID, base.id);
  EXPECT_EQ(messages(skipped),
            QStringList{"Odd: This adjustment type isn’t supported and was skipped."});
}

TEST(PSDRecordConversionTest, MasksFitTheLayerGridAndEmptyRecordsSpanTheCanvas) {
  // A mask exactly over the layer's pixels is used as stored.
  PSDRecord exact = pixelRecord("Exact");
  exact.mask = QImage(4, 2, QImage::Format_Grayscale8);
  exact.mask.fill(200);
  exact.maskBounds = exact.bounds;
  exact.maskLinked = false;
  // The layer is copied out because the converted document is a temporary that ends with this
  // statement.
  const ImageLayer fitted = convert({exact}).layers[0];
  ASSERT_TRUE(fitted.mask);
  EXPECT_EQ(fitted.mask->asset.image.image().size(), QSize(4, 2));
  // This is the bottom right pixel of the 4 × 2 mask, so the stored value 200 has to reach the
  // last row and column.
  EXPECT_EQ(fitted.mask->asset.image.image().constScanLine(1)[3], 200);
  EXPECT_FALSE(fitted.mask->isLinked);

  // A smaller mask is padded with the mask default on the layer's grid.
  PSDRecord padded = pixelRecord("Padded", QRectF(0, 0, 4, 4));
  padded.mask = QImage(2, 2, QImage::Format_Grayscale8);
  padded.mask.fill(10);
  // The 2 × 2 mask starts one pixel in from the layer's corner, so its value 10 covers columns and
  // rows 1 to 2. The other twelve pixels of the 4 × 4 grid take the default 255.
  padded.maskBounds = QRectF(1, 1, 2, 2);
  padded.maskDefault = 255;
  padded.maskEnabled = false;
  const ImageLayer grown = convert({padded}).layers[0];
  ASSERT_TRUE(grown.mask);
  // A disabled mask is still converted with all its pixels; only the flag records that it is off.
  EXPECT_FALSE(grown.mask->isEnabled);
  const QImage grey = grown.mask->asset.image.image();
  ASSERT_EQ(grey.size(), QSize(4, 4));
  const int expected[4][4] = {
      {255, 255, 255, 255}, {255, 10, 10, 255}, {255, 10, 10, 255}, {255, 255, 255, 255}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(grey.constScanLine(y)[x], expected[y][x]) << x << "," << y;

  // Neither image, text nor adjustment: an empty layer over the canvas.
  const ImageLayer empty = convert({record("Empty")}).layers[0];
  EXPECT_FALSE(empty.asset);
  EXPECT_EQ(empty.transform.size, QSizeF(40, 30));
  EXPECT_EQ(empty.transform.origin, QPointF(0, 0));
}

TEST(PSDRecordConversionTest, ArtboardsSplitIntoDocumentsOfTheirOwn) {
  // With no artboard among the records the result holds no value, which differs from the empty
  // list returned when artboards exist but none can be used.
  EXPECT_FALSE(processPSDRecords(documentOf({pixelRecord("A"), groupRecord("G")})));

  PSDRecord board = groupRecord("Board");
  // The board spans x from 10.5 to 31 when its right edge, 30.5, is rounded up, and its left edge
  // rounds down to 10. That gives the width of 21 expected below; the whole-number height stays
  // 10.
  board.artboard = QRectF(10.5, 5, 20, 10);
  PSDRecord inner = groupRecord("Inner");
  inner.parentID = board.id;
  PSDRecord direct = pixelRecord("Direct", QRectF(12, 7, 4, 2));
  direct.parentID = board.id;
  // The mask rectangle starts equal to the layer's, so a shift applied to one and not to the other
  // would show.
  direct.maskBounds = QRectF(12, 7, 4, 2);
  PSDRecord deep = pixelRecord("Deep", QRectF(20, 10, 4, 2));
  deep.parentID = inner.id;
  PSDRecord outside = pixelRecord("Outside");
  PSDRecord bad = groupRecord("Bad");
  // A board this wide is refused and dropped from the result, while the usable one is still split
  // off.
  bad.artboard = QRectF(0, 0, 40000, 10);

  // Children come before their group, as in a layer file. Outside has no artboard above it, so it
  // lands in no document.
  const auto split = processPSDRecords(documentOf({direct, deep, inner, board, outside, bad}));
  ASSERT_TRUE(split);
  ASSERT_EQ(split->size(), 1u);
  const PSDArtboard& only = split->front();
  EXPECT_EQ(only.name, "Board");
  EXPECT_EQ(only.document.width, 21);
  EXPECT_EQ(only.document.height, 10);
  EXPECT_EQ(only.document.resolution, 150);
  // Direct, Deep and Inner keep their order. The board itself is not among the layers, since it
  // has become the document.
  ASSERT_EQ(only.document.layers.size(), 3u);
  EXPECT_EQ(only.document.layers[0].name, "Direct");
  // The board was Direct's parent, so Direct moves to the top level; Deep keeps Inner, which came
  // along.
  EXPECT_TRUE(only.document.layers[0].parentID.isNull());
  // Positions become relative to the board's rounded corner (10, 5): Direct goes from (12, 7) to
  // (2, 2) and Deep from (20, 10) to (10, 5).
  EXPECT_EQ(only.document.layers[0].bounds, QRectF(2, 2, 4, 2));
  EXPECT_EQ(only.document.layers[0].maskBounds, QRectF(2, 2, 4, 2));
  EXPECT_EQ(only.document.layers[1].parentID, inner.id);
  EXPECT_EQ(only.document.layers[1].bounds, QRectF(10, 5, 4, 2));
  // Inner held the 40 × 30 bounds of the old canvas; in the new document a group covers the
  // board's 21 × 10 canvas.
  EXPECT_EQ(only.document.layers[2].bounds, QRectF(0, 0, 21, 10));

  // Artboards that are all unusable: an empty list.
  const auto none = processPSDRecords(documentOf({bad}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}
