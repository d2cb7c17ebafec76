// Channel image data of Photoshop layers: raw and PackBits planes, budgets,
// cutting to the canvas, premultiplying and CMYK conversion.
#include "io/CMYKTestProfiles.h"
#include "io/psd/PSDReadOutcome.h"

#include "io/psd/PSDReader.h"
#include "support/PSDTestFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Builds small Photoshop files in memory, reads them back and checks the pixels, masks, rectangles
// and errors that come out. The PackBits tests call the decoder directly with a table of row
// lengths followed by the packed rows; the layer tests go through a whole file, since defaults,
// cutting and the pixel budget depend on the header and on the other layers. Expected failures are
// compared by the name that outcomeOf returns. The number below is the pixel budget for tests that
// are not about running out of it.
constexpr std::int64_t budget = 200'000'000;

// Takes ints so that header bytes above 127 can be written as plain numbers; the cast keeps their
// low eight bits.
QByteArray packed(std::initializer_list<int> bytes) {
  QByteArray out;
  for (const int b : bytes)
    out.append(char(b));
  return out;
}

/// A PackBits channel of one row per entry of `rows`, each already packed.
QByteArray packBitsData(const std::vector<QByteArray>& rows, bool isPSB = false) {
  // The lengths of all rows come before the first packed row, so the two parts grow apart and are
  // joined at the end.
  QByteArray table;
  QByteArray body;
  for (const QByteArray& row : rows) {
    // The width of a length must match the isPSB flag given to the decoder, or the table is read
    // out of step.
    isPSB ? putBE32(table, std::uint32_t(row.size())) : putBE16(table, std::uint16_t(row.size()));
    body.append(row);
  }
  return table + body;
}

std::vector<std::uint8_t> plane(std::initializer_list<int> bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

/// A layer at (left, top) of width × height whose channels `ids` hold `value` raw.
PSDTestLayer solidLayer(int left, int top, int width, int height,
                        std::initializer_list<std::pair<int, int>> channels) {
  PSDTestLayer layer;
  layer.left = left;
  layer.top = top;
  layer.right = left + width;
  layer.bottom = top + height;
  // A raw channel holds one byte per pixel, so a 3 × 2 layer gets 6 bytes in each channel.
  for (const auto& [id, value] : channels)
    layer.channels.push_back(
        solidRawChannel(id, std::int64_t(width) * height, std::uint8_t(value)));
  layer.name = "solid";
  return layer;
}

// The canvas size and the budget together decide whether layers are cut, so tests of cutting set
// both. An error from the reader passes through to the caller's outcomeOf.
PSDDocument readLayers(std::vector<PSDTestLayer> layers, std::uint32_t width = 8,
                       std::uint32_t height = 8, std::int64_t pixelBudget = budget) {
  PSDTestFile file;
  file.width = width;
  file.height = height;
  file.layers = std::move(layers);
  return PSDReader::read(file.bytes(), pixelBudget);
}

// Reads the four stored bytes in the order red, green, blue, alpha, so the colours are the
// premultiplied ones. It fits images of four bytes per pixel in that order, not the grey masks.
QRgb pixelAt(const QImage& image, int x, int y) {
  const uchar* p = image.constScanLine(y) + 4 * x;
  return qRgba(p[0], p[1], p[2], p[3]);
}

} // namespace

// ---- PackBits ----

TEST(PSDPackBitsTest, HeadersRunsAndLiteralsWithinTheRow) {
  // A header from 0 to 127 copies the next header + 1 bytes, and one from 129 to 255 repeats the
  // next byte 257 − header times. At width 4, the pair 0, 1 writes one byte and 254, 4 adds three,
  // which fills the row; 253 would add four and end at five.
  struct Case {
    const char* name;
    QByteArray row;
    int width;
    std::string expected;
    std::vector<std::uint8_t> plane;
  } cases[] = {
      {"128 is skipped", packed({128, 0, 7}), 1, "ok", plane({7})},
      {"255 repeats twice", packed({255, 9}), 2, "ok", plane({9, 9})},
      {"0 copies one byte", packed({0, 5, 0, 6}), 2, "ok", plane({5, 6})},
      {"a run ending at the width", packed({0, 1, 254, 4}), 4, "ok", plane({1, 4, 4, 4})},
      {"a run one byte over", packed({0, 1, 253, 4}), 4, "truncated", {}},
      {"a literal one byte over", packed({2, 1, 2, 3}), 2, "truncated", {}},
      {"a literal past the packed bytes", packed({3, 1, 2}), 4, "truncated", {}},
      {"a run without its byte", packed({0, 1, 0, 2, 255}), 4, "truncated", {}},
      {"a row ending short", packed({1, 1, 2}), 3, "truncated", {}},
      {"bytes left once full are ignored", packed({1, 1, 2, 99, 99}), 2, "ok", plane({1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PSDReader::Plane result;
    EXPECT_EQ(outcomeOf([&] {
                result = PSDReader::decodePackBits(c.width, 1, packBitsData({c.row}), false);
              }),
              c.expected);
    if (c.expected == "ok") {
      // A refused row has no plane to compare, so its expected plane stays empty in the table.
      EXPECT_EQ(result, c.plane);
    }
  }
}

TEST(PSDPackBitsTest, RowCountsAreTwoBytesInPSDAndFourInPSB) {
  // The first row is a literal of two bytes, 1 and 2; the second repeats 3 twice.
  const std::vector<QByteArray> rows{packed({1, 1, 2}), packed({255, 3})};
  EXPECT_EQ(PSDReader::decodePackBits(2, 2, packBitsData(rows, true), true), plane({1, 2, 3, 3}));
  EXPECT_EQ(PSDReader::decodePackBits(2, 2, packBitsData(rows, false), false), plane({1, 2, 3, 3}));
  // Read two bytes at a time, the four-byte lengths 3 and 2 begin 0, 3. The first row then has no
  // bytes at all and cannot fill its width.
  EXPECT_EQ(outcomeOf([&] { PSDReader::decodePackBits(2, 2, packBitsData(rows, true), false); }),
            "truncated");
  // A table longer than the data.
  EXPECT_EQ(outcomeOf([&] {
              PSDReader::decodePackBits(2, 2, packed({0, 3}), false);
            }),
            "truncated");
}

TEST(PSDPackBitsTest, ACutDecodesOnlyItsRowsButTestsEveryRowEnd) {
  const std::vector<QByteArray> rows{packed({2, 1, 2, 3}), packed({2, 4, 5, 6}),
                                     packed({2, 7, 8, 9})};
  // The last four numbers are left, top, width and height: from row 1, which holds 4, 5, 6, two
  // pixels starting at column 1.
  EXPECT_EQ(PSDReader::decodePackBitsCrop(3, 3, packBitsData(rows), false, 1, 1, 2, 1),
            plane({5, 6}));
  // A damaged row outside the cut is never expanded…
  std::vector<QByteArray> damaged = rows;
  // The header 7 asks for eight bytes and one follows. The table still gives this row its true
  // length of 2, so the rows after it are found in the right place.
  damaged[0] = packed({7, 1});
  EXPECT_EQ(PSDReader::decodePackBitsCrop(3, 3, packBitsData(damaged), false, 0, 1, 3, 2),
            plane({4, 5, 6, 7, 8, 9}));
  // …but a row end beyond the data is found wherever it lies.
  QByteArray data = packBitsData(rows);
  // Byte 1 is the low half of the first row's length. Changing it from 4 to 200 puts that row's
  // end past the 12 packed bytes, although the cut below wants row 2 alone.
  data[1] = char(200);
  EXPECT_EQ(outcomeOf([&] { PSDReader::decodePackBitsCrop(3, 3, data, false, 0, 2, 3, 1); }),
            "truncated");
}

TEST(PSDPackBitsTest, AHugeRowIsRefusedBeforeItsPlaneIsMade) {
  // 100000 rows of 2^31 pixels, each row claiming two bytes: far less than
  // such rows need, so nothing of their size is ever allocated.
  QByteArray table;
  for (int r = 0; r < 100000; ++r)
    putBE32(table, 2);
  // The bytes match the table exactly, so the lengths themselves are in order and only the width
  // cannot be met. Two packed bytes give at most 128 pixels, so a row of 2^31 pixels needs at
  // least 2^25 bytes.
  const QByteArray data = table + QByteArray(200000, '\x81');
  EXPECT_EQ(
      outcomeOf([&] { PSDReader::decodePackBits(std::int64_t(1) << 31, 100000, data, true); }),
      "truncated");
  // The cut is just ten pixels of one row, yet the full width of the stored row still decides.
  EXPECT_EQ(outcomeOf([&] {
              PSDReader::decodePackBitsCrop(std::int64_t(1) << 31, 100000, data, true, 5, 5, 10, 1);
            }),
            "truncated");
}

// ---- Layer images ----

TEST(PSDChannelDataTest, ColourIsPremultipliedByTransparency) {
  const PSDDocument document =
      readLayers({solidLayer(1, 2, 3, 2, {{-1, 128}, {0, 255}, {1, 100}, {2, 0}})});
  ASSERT_EQ(document.layers.size(), 1u);
  const PSDRecord& record = document.layers[0];
  EXPECT_EQ(record.bounds, QRectF(1, 2, 3, 2));
  ASSERT_EQ(record.image.size(), QSize(3, 2));
  EXPECT_EQ(record.image.format(), QImage::Format_RGBA8888_Premultiplied);
  // Each colour is scaled by 128 / 255: 255 becomes 128, 100 becomes 50 and 0 stays 0.
  EXPECT_EQ(pixelAt(record.image, 2, 1), qRgba(128, 50, 0, 128));
}

TEST(PSDChannelDataTest, MissingChannelsTakeTheirDefaults) {
  // Ids 0, 1 and 2 are red, green and blue, 3 is black and −1 is transparency. A missing colour
  // reads as 0 and missing transparency as 255.
  struct Case {
    const char* name;
    PSDTestLayer layer;
    QRgb expected;
  } cases[] = {
      {"no transparency: opaque", solidLayer(0, 0, 2, 2, {{0, 10}, {1, 20}, {2, 30}}),
       qRgba(10, 20, 30, 255)},
      {"black in an RGB file is skipped", solidLayer(0, 0, 2, 2, {{0, 9}, {3, 200}}),
       qRgba(9, 0, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PSDDocument document = readLayers({c.layer});
    EXPECT_EQ(pixelAt(document.layers[0].image, 1, 1), c.expected);
  }
  // Without a colour or transparency channel there is nothing to fill the
  // rectangle with: the layer is empty, and so is one without channels.
  for (const std::vector<PSDTestChannel>& channels :
       {std::vector<PSDTestChannel>{{7, QByteArray(6, '\0')}, {-3, QByteArray(6, '\0')}},
        std::vector<PSDTestChannel>{}}) {
    PSDTestLayer layer = solidLayer(0, 0, 2, 2, {});
    // The six bytes are two of compression and four of pixels, a complete raw channel for 2 × 2.
    // It is therefore the ids that leave the layer empty, not a shortage of data.
    layer.channels = channels;
    const PSDDocument document = readLayers({layer});
    EXPECT_TRUE(document.layers[0].image.isNull());
    EXPECT_EQ(document.layers[0].bounds.width(), 0);
  }
}

TEST(PSDChannelDataTest, SkippedChannelsAndCompressions) {
  PSDTestLayer realMaskZip = solidLayer(0, 0, 2, 2, {{0, 50}});
  // Compression 2 is refused in a channel that is used, as the next case shows, but channel −3 is
  // passed over before that matters.
  realMaskZip.channels.push_back({-3, QByteArray("\0\x02zipdata", 9)});
  EXPECT_EQ(pixelAt(readLayers({realMaskZip}).layers[0].image, 0, 0), qRgba(50, 0, 0, 255));

  PSDTestLayer colourZip = solidLayer(0, 0, 2, 2, {});
  colourZip.channels.push_back({0, QByteArray("\0\x02zipdata", 9)});
  EXPECT_EQ(outcomeOf([&] { readLayers({colourZip}); }), "unsupportedCompression");

  // A channel of length 1 is skipped and the cursor moves by one byte.
  PSDTestLayer oneByte = solidLayer(0, 0, 2, 2, {});
  oneByte.channels.push_back({0, QByteArray(1, '\x05')});
  oneByte.channels.push_back(solidRawChannel(1, 4, 60));
  // Green is found only if reading goes on exactly after the single byte; red, which had no room
  // for a compression field, takes its default of 0.
  EXPECT_EQ(pixelAt(readLayers({oneByte}).layers[0].image, 0, 0), qRgba(0, 60, 0, 255));

  PSDTestLayer shortRaw = solidLayer(0, 0, 2, 2, {});
  // Three bytes for the four pixels of the layer.
  shortRaw.channels.push_back(solidRawChannel(0, 3, 60));
  EXPECT_EQ(outcomeOf([&] { readLayers({shortRaw}); }), "truncated");
}

TEST(PSDChannelDataTest, PackBitsChannelsDecodeInPSDAndPSB) {
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    QByteArray red(6 * 3, '\0');
    // The first nine pixels are equal and the others all differ, so the rows offer both runs and
    // literals. The equal stretch ends in the middle of the second row.
    for (int i = 0; i < red.size(); ++i)
      red[i] = char(i < 9 ? 200 : i);
    PSDTestLayer layer;
    layer.right = 6;
    layer.bottom = 3;
    layer.channels = {packBitsChannel(0, red, 6, 3, version == 2)};
    PSDTestFile file;
    file.version = version;
    file.width = 6;
    file.height = 3;
    file.layers = {layer};
    const PSDDocument document = PSDReader::read(file.bytes(), budget);
    const QImage& image = document.layers[0].image;
    EXPECT_EQ(pixelAt(image, 0, 0), qRgba(200, 0, 0, 255));
    // Column 5 of row 2 is pixel 2 × 6 + 5 = 17, whose value is its own index.
    EXPECT_EQ(pixelAt(image, 5, 2), qRgba(17, 0, 0, 255));
  }
}

TEST(PSDChannelDataTest, MasksAreGreyImagesAndAShortOneIsDropped) {
  PSDTestLayer layer = solidLayer(0, 0, 4, 3, {{0, 1}});
  // The edges are given as top, left, bottom, right, so this mask is 3 wide and 2 high, starts at
  // (1, 1) and needs the six bytes of "abcdef".
  layer.maskData = psdMaskData(1, 1, 3, 4, 255, 0);
  layer.channels.push_back(rawChannel(-2, "abcdef"));
  PSDDocument document = readLayers({layer});
  const PSDRecord& record = document.layers[0];
  ASSERT_EQ(record.mask.format(), QImage::Format_Grayscale8);
  EXPECT_EQ(record.mask.size(), QSize(3, 2));
  EXPECT_EQ(record.mask.constScanLine(1)[2], 'f');
  EXPECT_EQ(record.maskBounds, QRectF(1, 1, 3, 2));

  // Only the part over the layer's pixels is decoded: the rest would fall
  // away when the mask is fitted to them.
  struct Case {
    // The mask's rows are "abc" and "def". A layer of 2 × 3 meets it in column 1 of rows 1 and 2,
    // which leaves the first letter of both rows, "ad".
    const char* name;
    int width, height;
    QRectF bounds;
    QByteArray rows;
  } cases[] = {
      {"the mask's corner over the layer", 2, 2, QRectF(1, 1, 1, 1), "a"},
      {"its first column", 2, 3, QRectF(1, 1, 1, 2), "ad"},
      // Wholly beside the layer the mask's corner pixel carries its default.
      {"beside it", 1, 1, QRectF(1, 1, 1, 1), "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PSDTestLayer small = layer;
    small.right = c.width;
    small.bottom = c.height;
    // The colour channel follows the layer's new size, while the mask keeps its full stored size
    // so that the reader has something to cut.
    small.channels = {solidRawChannel(0, c.width * c.height, 1), rawChannel(-2, "abcdef")};
    document = readLayers({small});
    const PSDRecord& cut = document.layers[0];
    EXPECT_EQ(cut.maskBounds, c.bounds);
    ASSERT_EQ(cut.mask.size(), c.bounds.size().toSize());
    QByteArray rows;
    // Rows are gathered one by one because QImage pads its scan lines to four bytes, and the
    // padding must not enter the comparison.
    for (int y = 0; y < cut.mask.height(); ++y)
      rows +=
          QByteArray(reinterpret_cast<const char*>(cut.mask.constScanLine(y)), cut.mask.width());
    EXPECT_EQ(rows, c.rows);
  }

  // Without its channel the layer keeps its pixels and loses only the mask.
  PSDTestLayer withoutPlane = layer;
  // The mask channel was added last, so this removes it and leaves the mask's rectangle in the
  // record.
  withoutPlane.channels.pop_back();
  document = readLayers({withoutPlane});
  EXPECT_TRUE(document.layers[0].mask.isNull());
  EXPECT_FALSE(document.layers[0].image.isNull());
}

TEST(PSDChannelDataTest, LayersThatPassTheBudgetRefuseTheFileMasksThatPassItAreLeftOut) {
  // Two layers of 16 pixels, each with a mask of its own size.
  PSDTestLayer layer = solidLayer(0, 0, 4, 4, {{0, 1}});
  layer.maskData = psdMaskData(0, 0, 4, 4, 255, 0);
  layer.channels.push_back(solidRawChannel(-2, 16, 9));
  // The two layers need 32 pixels, one more than the budget.
  EXPECT_EQ(outcomeOf([&] { readLayers({layer, layer}, 8, 8, 31); }), "tooLarge");
  // Both layers are counted before any mask. 32 is used up by the layers, 48 leaves 16 for the
  // first mask, 63 leaves the second one pixel short, and 64 holds everything.
  struct Case {
    std::int64_t budget;
    bool firstMask, secondMask;
  } cases[] = {{32, false, false}, {48, true, false}, {63, true, false}, {64, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    const PSDDocument document = readLayers({layer, layer}, 8, 8, c.budget);
    ASSERT_EQ(document.layers.size(), 2u);
    const bool kept[] = {c.firstMask, c.secondMask};
    for (int i = 0; i < 2; ++i) {
      const PSDRecord& record = document.layers[std::size_t(i)];
      EXPECT_FALSE(record.image.isNull());
      EXPECT_EQ(!record.mask.isNull(), kept[i]);
      // The note must appear exactly when the mask is missing, so a kept mask with a note fails as
      // well.
      EXPECT_EQ(record.notes.contains("The layer mask is too large for the memory left for this "
                                      "document, so it was left out."),
                !kept[i]);
    }
  }
}

TEST(PSDChannelDataTest, LayersAreCutToTheCanvasOnlyWhenTheyDoNotFit) {
  // A 5000 × 5000 layer far to the right of a 1000 × 1000 canvas: cut to
  // nothing and never decoded (its raw channel is not even there).
  PSDTestLayer far;
  far.left = 100000;
  far.right = 105000;
  far.bottom = 5000;
  far.channels = {{0, QByteArray(2, '\0'), 2}};
  far.name = "far";
  // The layer's 25 million pixels exceed the budget of 10 million, which is what brings on the
  // cut.
  PSDDocument document = readLayers({far}, 1000, 1000, 10'000'000);
  EXPECT_TRUE(document.layers[0].croppedToCanvas);
  EXPECT_TRUE(document.layers[0].image.isNull());
  EXPECT_EQ(document.layers[0].bounds.width(), 0);

  // Sticking out by 10 pixels while everything fits: kept whole.
  document = readLayers({solidLayer(-10, 0, 20, 4, {{0, 7}})}, 16, 16);
  EXPECT_FALSE(document.layers[0].croppedToCanvas);
  EXPECT_EQ(document.layers[0].image.width(), 20);
  EXPECT_EQ(document.layers[0].bounds, QRectF(-10, 0, 20, 4));
}

TEST(PSDChannelDataTest, ACutLayerCopiesItsKeptRowsAndColumns) {
  // Stored at (−10, −20), 14 × 24 with pixel value = x + 16 × y; a 4 × 4 canvas.
  for (const bool usesPackBits : {false, true}) {
    SCOPED_TRACE(usesPackBits);
    // With y taken modulo 16 the largest value is 13 + 16 × 15 = 253, so every value fits a byte.
    QByteArray red(14 * 24, '\0');
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 14; ++x)
        red[y * 14 + x] = char(x + 16 * (y % 16));
    PSDTestLayer layer;
    layer.left = -10;
    layer.top = -20;
    layer.right = 4;
    layer.bottom = 4;
    layer.channels = {usesPackBits ? packBitsChannel(0, red, 14, 24) : rawChannel(0, red)};
    // The stored layer has 14 × 24 = 336 pixels and the cut one exactly 16, so this budget forces
    // the cut and leaves nothing to spare.
    const PSDDocument document = readLayers({layer}, 4, 4, 16);
    const PSDRecord& record = document.layers[0];
    EXPECT_TRUE(record.croppedToCanvas);
    EXPECT_EQ(record.bounds, QRectF(0, 0, 4, 4));
    ASSERT_EQ(record.image.size(), QSize(4, 4));
    // The canvas corner is stored column 10, row 20, with the value 10 + 16 × 4 = 74. The opposite
    // corner is column 13, row 23, with 13 + 16 × 7 = 125.
    EXPECT_EQ(qRed(pixelAt(record.image, 0, 0)), 10 + 16 * (20 % 16));
    EXPECT_EQ(qRed(pixelAt(record.image, 3, 3)), 13 + 16 * (23 % 16));
  }
}

TEST(PSDRawLayerTest, CuttingKeepsTheStoredRectangleAndNotesTheCut) {
  PSDRawLayer layer;
  // The source edges start equal to the plain ones. Cutting moves the plain edges and leaves the
  // source edges, which still describe the stored data.
  layer.top = layer.sourceTop = -20;
  layer.left = layer.sourceLeft = -10;
  layer.bottom = layer.sourceBottom = 30;
  layer.right = layer.sourceRight = 50;
  layer.hasMask = true;
  layer.maskRight = layer.sourceMaskRight = 5;
  layer.maskBottom = layer.sourceMaskBottom = 5;
  layer.cropToCanvas(40, 25);
  // The canvas begins 10 columns and 20 rows into the stored layer and is covered completely, so
  // the cut has the canvas's own size of 40 × 25.
  EXPECT_EQ(layer.imageCrop, (PSDCrop{10, 20, 40, 25}));
  EXPECT_EQ((std::array{layer.left, layer.top, layer.right, layer.bottom}),
            (std::array<std::int64_t, 4>{0, 0, 40, 25}));
  EXPECT_EQ(layer.sourceLeft, -10);
  // The mask ends at (5, 5), well inside the canvas, so it gets no cut of its own.
  EXPECT_FALSE(layer.maskCrop.has_value());
  EXPECT_TRUE(layer.cropped);
}

// ---- CMYK ----

TEST(PSDChannelDataTest, CMYKLayersConvertThroughTheEmbeddedProfile) {
  // Passing these locations to the reader makes the test, not the machine's own setup, decide
  // which profiles can be found.
  EmptyProfileLocations locations;
  PSDTestFile file;
  file.colorMode = 4;
  file.resources = psdResource(1039, makeCMYKProfile("Press"));
  // Stored ink values are inverted: 255 means no ink and 0 means full ink. The four layers have no
  // ink, no channels, no black channel and full black.
  file.layers = {solidLayer(0, 0, 2, 2, {{0, 255}, {1, 255}, {2, 255}, {3, 255}}),
                 solidLayer(0, 0, 2, 2, {}), solidLayer(0, 0, 2, 2, {{0, 255}, {1, 255}, {2, 255}}),
                 solidLayer(0, 0, 2, 2, {{0, 255}, {1, 255}, {2, 255}, {3, 0}})};
  const PSDDocument document = PSDReader::read(file.bytes(), budget, locations.at);
  ASSERT_TRUE(document.cmykProfile.has_value());
  EXPECT_EQ(document.cmykProfile->name(), QStringLiteral("Press"));
  // Colour conversion may round a little differently, so colours may be off by 3; alpha is not
  // converted and must match exactly.
  const auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
           std::abs(qBlue(a) - qBlue(b)) <= 3 && qAlpha(a) == qAlpha(b);
  };
  const QRgb noInk = pixelAt(document.layers[0].image, 0, 0);
  EXPECT_TRUE(near(noInk, qRgba(255, 255, 255, 255))) << std::hex << noInk;
  // No channel at all: no pixels; without channel 3, black is no ink.
  EXPECT_TRUE(document.layers[1].image.isNull());
  // An exact comparison is possible here because a missing black channel is filled with 255, the
  // same input as in the first layer.
  EXPECT_EQ(pixelAt(document.layers[2].image, 1, 1), noInk);
  const QRgb fullBlack = pixelAt(document.layers[3].image, 0, 0);
  EXPECT_LT(qRed(fullBlack), 60);
}

TEST(PSDChannelDataTest, CMYKLayersConvertRowByRowAsTheirPlanesConvert) {
  // Varied inks and transparency, raw and PackBits, 37 pixels wide (past the
  // last whole group of 16): each pixel as converting whole planes and
  // premultiplying gives it.
  EmptyProfileLocations locations;
  constexpr int width = 37, height = 5;
  std::array<QByteArray, 5> values; // cyan, magenta, yellow, black, transparency
  // The channels start at 0, 31, 62, 93 and 124 and advance by 7, 11, 15, 19 and 23 per pixel, so
  // mixing up two of them or shifting a row shows in the result.
  for (int c = 0; c < 5; ++c)
    for (int i = 0; i < width * height; ++i)
      values[std::size_t(c)].append(char((i * (7 + 4 * c) + 31 * c) % 256));
  for (const bool usesPackBits : {false, true}) {
    SCOPED_TRACE(usesPackBits ? "PackBits" : "raw");
    PSDTestLayer layer = solidLayer(0, 0, width, height, {});
    for (const int id : {0, 1, 2, 3, -1}) {
      // Transparency has the id −1 but sits last in the array, at index 4.
      const QByteArray& bytes = values[std::size_t(id < 0 ? 4 : id)];
      layer.channels.push_back(usesPackBits ? packBitsChannel(id, bytes, width, height)
                                            : rawChannel(id, bytes));
    }
    PSDTestFile file;
    file.colorMode = 4;
    file.width = width;
    file.height = height;
    file.resources = psdResource(1039, makeCMYKProfile("Press"));
    file.layers = {layer};
    const PSDDocument document = PSDReader::read(file.bytes(), budget, locations.at);
    ASSERT_TRUE(document.cmykProfile.has_value());
    std::array<PSDReader::Plane, 4> inks;
    for (std::size_t c = 0; c < 4; ++c)
      inks[c].assign(values[c].begin(), values[c].end());
    // The planes are converted in place: afterwards the first three hold red, green and blue
    // instead of inks.
    PSDReader::convertCMYKPlanes(width, height, {&inks[0], &inks[1], &inks[2], &inks[3]},
                                 *document.cmykProfile);
    const QImage& image = document.layers[0].image;
    ASSERT_EQ(image.size(), QSize(width, height));
    for (int i = 0; i < width * height; ++i) {
      const unsigned a = std::uint8_t(values[4][i]);
      const auto premultiplied = [&](std::size_t c) {
        // Adding 127 before dividing rounds to the nearest value: 3 at alpha 128 is 384, and (384
        // + 127) / 255 gives 2 where plain division would give 1.
        return int((unsigned(inks[c][std::size_t(i)]) * a + 127) / 255);
      };
      // Stops at the first wrong pixel, as one mistake could otherwise report all 185 of them.
      ASSERT_EQ(pixelAt(image, i % width, i / width),
                qRgba(premultiplied(0), premultiplied(1), premultiplied(2), int(a)))
          << "pixel " << i;
    }
  }
}

TEST(PSDChannelDataTest, CMYKWithoutAUsableProfileFallsBackOrIsRefused) {
  EmptyProfileLocations locations;
  PSDTestFile file;
  file.colorMode = 4;
  // The layer has no channels, so the refusal cannot come from its pixels; the colour mode alone
  // needs a profile.
  file.layers = {solidLayer(0, 0, 1, 1, {})};
  // No profile anywhere: refused.
  EXPECT_EQ(outcomeOf([&] { PSDReader::read(file.bytes(), budget, locations.at); }),
            "unsupportedColorMode");
  // An embedded RGB profile does not count.
  file.resources = psdResource(1039, makeRGBProfile());
  EXPECT_EQ(outcomeOf([&] { PSDReader::read(file.bytes(), budget, locations.at); }),
            "unsupportedColorMode");
  // The profile in use when the machine has no generic one…
  const auto install = [&](const QString& name, const QString& description) {
    QDir().mkpath(locations.at.installedFolders.front().path);
    const QString path = locations.at.installedFolders.front().path + "/" + name;
    // The file is closed when it goes out of scope, so the profile is fully written before the
    // reader looks for it.
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(makeCMYKProfile(description));
    return path;
  };
  install("Shop.icc", "Shop");
  // The embedded RGB profile is still in the file and is passed over in favour of the installed
  // one.
  PSDDocument document = PSDReader::read(file.bytes(), budget, locations.at);
  ASSERT_TRUE(document.cmykProfile.has_value());
  EXPECT_EQ(document.cmykProfile->name(), QStringLiteral("Shop"));
  // …and the generic one when there is one.
  locations.at.genericProfileFile = install("generic.icc", "Machine");
  document = PSDReader::read(file.bytes(), budget, locations.at);
  ASSERT_TRUE(document.cmykProfile.has_value());
  // Shop.icc is still installed, so the generic profile takes precedence over it. It goes by its
  // fixed generic name, not by the description "Machine" inside the file.
  EXPECT_EQ(document.cmykProfile->name(), QString::fromLatin1(CMYKProfile::genericName));
  // An RGB document never takes a CMYK profile, embedded or not.
  file.colorMode = 3;
  // Both installed profiles are still in place, so a lookup made for this document would have
  // found one.
  EXPECT_FALSE(PSDReader::read(file.bytes(), budget, locations.at).cmykProfile.has_value());
}
