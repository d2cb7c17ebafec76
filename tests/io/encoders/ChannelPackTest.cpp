#include "io/encoders/ChannelPack.h"

#include "io/EncodedFiles.h"
#include "model/export/ExportError.h"
#include "platform/CancellationError.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::ChannelPack;

namespace {

// Each record gets a fresh id, so layers that share a name still compare as different sources.
ProjectLayerRecord record(const QString& name, bool visible = true) {
  ProjectLayerRecord r;
  r.id = QUuid::createUuid();
  r.name = name;
  r.isVisible = visible;
  return r;
}

// QByteArray::fromHex skips characters that are not hex digits, so the literals may use spaces to
// set fields apart.
QByteArray hexBytes(const char* hex) {
  return QByteArray::fromHex(QByteArray(hex));
}

/// A renderer for projects whose layers each paint one colour over the whole
/// canvas (a missing colour paints nothing): the canvas shows the topmost
/// visible layer, or is transparent. Counts its renders.
struct FlatLayers {
  QHash<QUuid, QRgb> colors;
  QSize canvas{4, 2};
  int renders = 0;

  // The returned function holds a pointer to this object, which must outlive it and must not be
  // moved meanwhile.
  SnapshotRenderer renderer() {
    return [this](const ProjectSnapshot& snapshot) {
      ++renders;
      EXPECT_TRUE(snapshot.animations.isEmpty());
      QImage image(canvas, QImage::Format_RGBA8888_Premultiplied);
      image.fill(Qt::transparent);
      // Each fill replaces the whole canvas, so the last visible layer in the list is the one that
      // shows.
      for (const ProjectLayerRecord& layer : snapshot.manifest.layers)
        if (layer.isVisible && colors.contains(layer.id))
          image.fill(QColor::fromRgba(colors[layer.id]));
      // The 72 here differs from the 300 a test puts in its manifest, which shows that the file's
      // resolution comes from the manifest.
      return ExportRaster{PixelImage(image), 72};
    };
  }
};

// An unreadable PNG gives an empty vector, so the comparison fails with a message instead of
// dereferencing nothing.
std::vector<std::uint8_t> pixelsOf(const QByteArray& png) {
  const auto read = velmora::test::readPNGWithLibpng(png);
  return read ? read->pixels : std::vector<std::uint8_t>{};
}

} // namespace

TEST(ChannelPackTest, ATwoByOneDocumentWithoutLayersIsExactlyTheseBytes) {
  ProjectSnapshot empty;
  empty.manifest.width = 2;
  empty.manifest.height = 1;
  std::vector<Source> sources;
  // Without layers the colour channels fall back to black and alpha to white, which makes an
  // opaque black picture.
  for (Channel channel : allChannels)
    sources.push_back(defaultSource(channel, empty.manifest.layers));
  const PackedPNG packed = writePNG(empty, sources, 2, 1, [](const ProjectSnapshot&) {
    ADD_FAILURE() << "nothing to render";
    return ExportRaster{};
  });
  // Black, black, black and white: two pixels 0, 0, 0, 255; the IDAT is the
  // zlib stream deflate level 6 makes of the one unfiltered row.
  const QByteArray expected = hexBytes("89504e470d0a1a0a"
                                       "0000000d49484452000000020000000108060000 00f4227f8a"
                                       "0000000173524742 00 aece1ce9"
                                       "0000000970485973 00000b13 00000b13 01 009a9c18"
                                       "0000000e49444154 789c636060 60f80fc2000603 01ff cf87c670"
                                       "0000000049454e44ae426082");
  // Compared as spaced hex text so that a mismatch prints readable bytes.
  EXPECT_EQ(packed.data.toHex(' ').toStdString(), expected.toHex(' ').toStdString());
  EXPECT_EQ(pixelsOf(packed.data), (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 255}));
  EXPECT_EQ(packed.preview.pixel(1, 0), qRgb(0, 0, 0));
}

// An empty chunk is a zero length, the type and a checksum. The CRC covers the type and data but
// not the length, so crc32 of the type alone equals the chunk's last four bytes. The digits
// 123456789 are the customary check input for CRC-32.
TEST(ChannelPackTest, ChunksAreTypedLengthsAndCRCs) {
  QByteArray out;
  appendChunk("IEND", {}, out);
  EXPECT_EQ(out, hexBytes("0000000049454e44ae426082"));
  EXPECT_EQ(crc32("IEND"), 0xAE426082u);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
}

TEST(ChannelPackTest, ResolutionIsWrittenInPixelsPerMetre) {
  struct Case {
    double ppi;
    std::uint32_t perMetre;
  };
  // An inch is 0.0254 m, so 72 / 0.0254 = 2834.6 rounds to 2835. Zero and negative values become
  // 1, not-a-number falls back to the value for 72, and anything too large stops at 2147483647,
  // the greatest integer a PNG field may hold.
  const Case cases[] = {
      {72, 2835},
      {300, 11811},
      {0, 1},
      {-300, 1},
      {std::numeric_limits<double>::quiet_NaN(), 2835},
      {std::numeric_limits<double>::infinity(), 2147483647u},
      {1e12, 2147483647u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppi);
    EXPECT_EQ(pixelsPerMetre(c.ppi), c.perMetre);
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    const auto chunks = velmora::test::pngChunks(encodePNG(pixel, 1, 1, c.ppi));
    ASSERT_EQ(chunks.size(), 5);
    EXPECT_EQ(chunks[2].type, "pHYs");
    // Padding to eight digits gives the four big-endian bytes: 2835 is b13 in hex and becomes
    // 00000b13.
    const QByteArray perMetre =
        QByteArray::fromHex(QByteArray::number(c.perMetre, 16).rightJustified(8, '0'));
    // The same density is written for both axes, followed by unit 1, the metre.
    EXPECT_EQ(chunks[2].data, perMetre + perMetre + QByteArray(1, 1));
  }
}

// Names match whole and without regard to case, after spaces and tabs at the ends are dropped: "R
// " and "red" both mean red, and the later one wins, but "Roughness" does not match. The newline
// keeps "Blue" from matching, and a hidden layer still counts.
TEST(ChannelPackTest, DefaultSourcesComeFromTheLastMatchingName) {
  const QList<ProjectLayerRecord> layers = {record("Roughness"), record("R "),
                                            record("red"),       record(" \tG"),
                                            record("Blue\n"),    record("ALPHA", false)};
  EXPECT_EQ(defaultSource(Channel::red, layers), Source::layer(layers[2].id));
  EXPECT_EQ(defaultSource(Channel::red, layers.mid(0, 2)), Source::layer(layers[1].id));
  EXPECT_EQ(defaultSource(Channel::red, layers.mid(0, 1)), Source::black());
  EXPECT_EQ(defaultSource(Channel::green, layers), Source::layer(layers[3].id));
  EXPECT_EQ(defaultSource(Channel::blue, layers), Source::black());
  EXPECT_EQ(defaultSource(Channel::alpha, layers), Source::layer(layers[5].id));
  EXPECT_EQ(defaultSource(Channel::alpha, {}), Source::white());
}

TEST(ChannelPackTest, ChannelsAndSourcesCompareByValue) {
  EXPECT_EQ(channelFromRawValue("Green"), Channel::green);
  EXPECT_EQ(channelFromRawValue("green"), std::nullopt);
  EXPECT_EQ(rawValue(Channel::alpha), "Alpha");
  const QUuid id = QUuid::createUuid();
  EXPECT_EQ(Source::layer(id), Source::layer(id));
  EXPECT_NE(Source::layer(id), Source::layer(QUuid::createUuid()));
  EXPECT_NE(Source::black(), Source::white());
  // The repeated layer source collapses into one entry, which needs the hash to agree with
  // equality.
  const QSet<Source> set{Source::black(), Source::layer(id), Source::layer(id)};
  EXPECT_EQ(set.size(), 2);
}

// Isolating turns on the target and its ancestors even if they were hidden, leaves the target's
// descendants as they were, and hides the rest, siblings included. Images and masks are carried
// over while animations are dropped.
TEST(ChannelPackTest, AnIsolatedLayerShowsWithItsAncestorsAlone) {
  ProjectLayerRecord outer = record("outer", false);
  outer.isGroup = true;
  ProjectLayerRecord target = record("target", false);
  target.isGroup = true;
  target.parentID = outer.id;
  ProjectLayerRecord hiddenChild = record("hidden child", false);
  hiddenChild.parentID = target.id;
  ProjectLayerRecord shownChild = record("shown child");
  shownChild.parentID = target.id;
  ProjectLayerRecord sibling = record("sibling");
  sibling.parentID = outer.id;
  ProjectLayerRecord other = record("other");
  ProjectSnapshot snapshot;
  snapshot.manifest.layers = {outer, target, hiddenChild, shownChild, sibling, other};
  const QList<ProjectLayerRecord>& layers = snapshot.manifest.layers;
  snapshot.images.insert(shownChild.id, {});
  snapshot.masks.insert(sibling.id, {});
  snapshot.animations.insert(other.id, {});

  const ProjectSnapshot isolatedProject = isolatedSnapshot(snapshot, target.id);
  EXPECT_EQ(isolatedProject.images.keys(), snapshot.images.keys());
  EXPECT_EQ(isolatedProject.masks.keys(), snapshot.masks.keys());
  EXPECT_TRUE(isolatedProject.animations.isEmpty());
  const QList<ProjectLayerRecord>& isolated = isolatedProject.manifest.layers;
  // In list order: outer, target, hidden child, shown child, sibling, other. Isolation keeps the
  // list's length and order, so indexes line up.
  const bool expected[] = {true, true, false, true, false, false};
  ASSERT_EQ(isolated.size(), layers.size());
  for (int i = 0; i < layers.size(); ++i) {
    SCOPED_TRACE(layers[i].name.toStdString());
    EXPECT_EQ(isolated[i].isVisible, expected[i]);
  }
}

TEST(ChannelPackTest, ParentChainsThatLoopEndTheWalk) {
  ProjectLayerRecord a = record("a", false);
  ProjectLayerRecord b = record("b", false);
  ProjectLayerRecord c = record("c");
  // The two layers name each other as parent, so a walk up the chain has to notice a layer it has
  // already visited. The third names a parent that is not in the list, and its walk has to end
  // there.
  a.parentID = b.id;
  b.parentID = a.id;
  c.parentID = QUuid::createUuid();
  ProjectSnapshot snapshot;
  snapshot.manifest.layers = {a, b, c};
  const QList<ProjectLayerRecord> isolated = isolatedSnapshot(snapshot, a.id).manifest.layers;
  EXPECT_TRUE(isolated[0].isVisible);
  EXPECT_TRUE(isolated[1].isVisible);
  EXPECT_FALSE(isolated[2].isVisible);
}

TEST(ChannelPackTest, LayersPackTheirLumaIntoTheirChannels) {
  ProjectLayerRecord grey = record("grey", false);
  ProjectLayerRecord green = record("green");
  ProjectLayerRecord empty = record("empty");
  FlatLayers flat;
  // The empty layer has no colour here, so its render stays transparent and packs as 0.
  flat.colors = {{grey.id, qRgb(100, 100, 100)}, {green.id, qRgb(0, 255, 0)}};
  ProjectSnapshot snapshot;
  snapshot.manifest.layers = {grey, green, empty};
  snapshot.manifest.resolution = 300;

  const PackedPNG packed = writePNG(snapshot,
                                    {Source::layer(grey.id), Source::layer(empty.id),
                                     Source::layer(grey.id), Source::layer(green.id)},
                                    2, 1, flat.renderer());
  // The hidden layer shows alone; the one named twice renders once; the
  // empty layer is black; the canvas of 4 × 2 is reduced to 2 × 1.
  EXPECT_EQ(flat.renders, 3);
  // Grey 100 keeps its value. Pure green weighs 0.7152 in the luma, and 0.7152 × 255 = 182.4 gives
  // the alpha of 182.
  EXPECT_EQ(pixelsOf(packed.data), (std::vector<std::uint8_t>{100, 0, 100, 182, 100, 0, 100, 182}));
  EXPECT_EQ(packed.preview.format(), QImage::Format_RGBX8888);
  // The preview ignores the packed alpha of 182 and shows the colour channels opaque.
  EXPECT_EQ(packed.preview.pixel(0, 0), qRgb(100, 0, 100));
  const auto chunks = velmora::test::pngChunks(packed.data);
  ASSERT_EQ(chunks.size(), 5);
  // 300 pixels per inch is 11811 per metre, 2e23 in hex, once for each axis.
  EXPECT_EQ(chunks[2].data.toHex().toStdString(), "00002e2300002e2301");
}

// Packs 2.8 million bytes, enough to run the compressor well beyond the tiny pictures above, and
// expects the result in a single IDAT chunk.
TEST(ChannelPackTest, LargeFilesDecodeToThePackedBytes) {
  const int width = 1000, height = 700;
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    // Unsigned arithmetic wraps, so the sequence is the same everywhere. Its top three bits
    // disturb a slow ramp that steps once a pixel, which leaves data that is neither flat nor pure
    // noise.
    seed = seed * 1664525u + 1013904223u;
    rgba[i] = std::uint8_t((i / 4 % 997) ^ (seed >> 29));
  }
  const QByteArray png = encodePNG(rgba.data(), width, height, 72);
  EXPECT_EQ(pixelsOf(png), rgba);
  const auto chunks = velmora::test::pngChunks(png);
  int idat = 0;
  for (const auto& chunk : chunks)
    idat += chunk.type == "IDAT";
  EXPECT_EQ(idat, 1);
  // pngcheck is an optional second opinion: where the tool is not installed the check is skipped.
  const auto check = velmora::test::runTool("pngcheck", {"-q"}, png, ".png");
  if (check.found)
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
}

TEST(ChannelPackTest, RefusalsComeBeforeAnyWork) {
  FlatLayers flat;
  const std::vector<Source> four(4, Source::white());
  struct Case {
    const char* name;
    std::vector<Source> sources;
    int width;
    int height;
  };
  // The last case has both sides within 30,000, yet 20000 × 10001 is 200,020,000 pixels, so the
  // area limit must apply on its own. A wrong number of sources is reported as tooLarge as well.
  const Case cases[] = {
      {"three sources", {Source::white(), Source::white(), Source::white()}, 2, 2},
      {"width 30001", four, 30001, 1},
      {"no height", four, 1, 0},
      {"over 200 megapixels", four, 20000, 10001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      writePNG({}, c.sources, c.width, c.height, flat.renderer());
      ADD_FAILURE() << "no error";
    } catch (const ExportError& error) {
      EXPECT_EQ(error.errorCase(), ExportError::Case::tooLarge);
    }
  }
  std::stop_source stop;
  // Stop is requested before the call and the arguments are valid, so cancellation is the one
  // reason left to throw.
  stop.request_stop();
  EXPECT_THROW(writePNG({}, four, 2, 2, flat.renderer(), stop.get_token()), CancellationError);
  EXPECT_EQ(flat.renders, 0);
}

TEST(ChannelPackTest, WithoutARendererTheSnapshotIsRenderedAsTheExportDoes) {
  QImage pixels(2, 1, QImage::Format_RGBA8888_Premultiplied);
  // With equal red, green and blue the order of the colour bytes does not matter, and the luma is
  // exactly 100.
  pixels.fill(qRgb(100, 100, 100));
  ProjectLayerRecord grey = record("grey");
  grey.transform.size = {2, 1};
  grey.imageFile = QStringLiteral("grey.png");
  ProjectSnapshot snapshot;
  snapshot.manifest.width = 2;
  snapshot.manifest.height = 1;
  snapshot.manifest.layers = {grey};
  snapshot.images.insert(grey.id, {PixelImage(pixels), PixelImage(pixels), {}, nullptr, {}});

  // No renderer is passed, so the default one draws the layer. Alpha is packed from the layer's
  // luma too, which is why all eight bytes are 100 and none is 255.
  const PackedPNG packed = writePNG(snapshot,
                                    {Source::layer(grey.id), Source::layer(grey.id),
                                     Source::layer(grey.id), Source::layer(grey.id)},
                                    2, 1);
  EXPECT_EQ(pixelsOf(packed.data), (std::vector<std::uint8_t>(8, 100)));
}
