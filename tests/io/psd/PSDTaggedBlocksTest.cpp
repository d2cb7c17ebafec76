// Tagged blocks of Photoshop layers: the layer kind and the Levels, Curves and
// Hue/Saturation adjustment layers.
#include "io/psd/PSDReader.h"
#include "model/adjustments/CurvesSettings.h"
#include "model/adjustments/HueSaturationSettings.h"
#include "model/adjustments/LevelsSettings.h"
#include "support/PSDTestFile.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The blocks have no content, which is enough where only the keys decide. The array is static
// because the layer stores views of it and is returned to the caller.
PSDRawLayer layerWithBlocks(std::initializer_list<const char*> keys) {
  static const QByteArray empty;
  PSDRawLayer layer;
  for (const char* key : keys)
    layer.extra.insert(QString::fromLatin1(key), QByteArrayView(empty));
  return layer;
}

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (const int v : values)
    out.append(char(v));
  return out;
}

/// A "levl" block of `size` bytes whose records k = 0…3 hold `records[k]`
/// (input black, input white, output black, output white, gamma × 100).
QByteArray levelsBlock(const std::vector<std::array<int, 5>>& records, int size = 292) {
  // After the two version bytes each record takes ten, so record k starts at 2 + 10k. Records not
  // given are filled with zeros, and a small size cuts the block short.
  QByteArray data;
  putBE16(data, 2);
  for (const auto& record : records)
    for (const int field : record)
      putBE16(data, std::uint16_t(field));
  data.resize(size, '\0');
  return data;
}

/// A "curv" block of version 1: the flag byte, the version, the channel bits
/// (by default one per curve from the composite on) and the curves.
QByteArray curvesBlock(const std::vector<std::vector<std::pair<int, int>>>& curves,
                       std::int64_t bits = -1) {
  QByteArray data(1, '\0');
  putBE16(data, 1);
  // Without explicit bits, n curves set the lowest n bits: one curve gives 0b1, four give 0b1111.
  // An explicit value can name other channels, or more channels than there are curves.
  putBE32(data, std::uint32_t(bits < 0 ? (1u << curves.size()) - 1 : bits));
  for (const auto& curve : curves) {
    putBE16(data, std::uint16_t(curve.size()));
    for (const auto& [input, output] : curve) {
      // The file stores the output before the input, the reverse of the pairs passed in.
      putBE16(data, std::uint16_t(output));
      putBE16(data, std::uint16_t(input));
    }
  }
  return data;
}

CurvesSettings curvesOf(const LayerAdjustment& adjustment) {
  return *adjustment.curves;
}

// The straight line that a channel keeps when the block brings no usable curve for it.
Curve identity() {
  return {{0, 0}, {255, 255}};
}

} // namespace

TEST(PSDTaggedBlocksTest, KindFollowsThePrecedenceOfItsKeys) {
  struct Case {
    const char* name;
    PSDRawLayer layer;
    bool isGroup;
    PSDLayerKind expected;
  } cases[] = {
      {"plain", layerWithBlocks({"luni", "iOpa"}), false, PSDLayerKind::raster},
      {"a group with text", layerWithBlocks({"TySh"}), true, PSDLayerKind::group},
      {"text and vector mask", layerWithBlocks({"vmsk", "TySh"}), false, PSDLayerKind::text},
      {"vector origination", layerWithBlocks({"vogk"}), false, PSDLayerKind::vector},
      {"effects and smart object", layerWithBlocks({"lfx2", "SoLd"}), false,
       PSDLayerKind::smartObject},
      {"effects and levels", layerWithBlocks({"lrFX", "levl"}), false, PSDLayerKind::effects},
      {"selective colour", layerWithBlocks({"selc"}), false, PSDLayerKind::adjustment},
      {"keys are exact", layerWithBlocks({"tysh", "LEVL"}), false, PSDLayerKind::raster},
  };
  // Being a group outranks any key. Below that the cases show text over a vector mask, smart
  // object over effects, and effects over an adjustment. Keys in the wrong case count for nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PSDReader::layerKind(c.layer, c.isGroup), c.expected);
  }
  EXPECT_EQ(PSDReader::adjustmentKeys().size(), 16);
  // "selc" is enough to make the layer an adjustment in the table above, but there is no
  // conversion for its settings.
  EXPECT_FALSE(PSDReader::adjustment(layerWithBlocks({"selc"}).extra).has_value());
}

TEST(PSDTaggedBlocksTest, LevelsRecordsAreReadAndClamped) {
  const QByteArray data = levelsBlock({{10, 200, 5, 250, 150},
                                       {255, 255, 0, 255, 0},
                                       {0, 255, 0, 255, 2000},
                                       {0, 255, 300, 400, 100}});
  const std::optional<LayerAdjustment> adjustment = PSDReader::levelsAdjustment(data);
  ASSERT_TRUE(adjustment.has_value());
  EXPECT_EQ(adjustment->kind, AdjustmentKind::levels);
  const LevelsSettings levels = *adjustment->levels;
  ASSERT_EQ(levels.ranges.size(), 4u);
  // LevelRange puts gamma second, while the block stores it last and times 100: 150 becomes 1.5.
  EXPECT_EQ(levels.ranges[0], (LevelRange{10, 1.5, 200, 5, 250}));
  // Black must stay below white, so 255 drops to 254 next to a white of 255. Gamma is held between
  // 0.1 and 9.99, which catches the stored 0 and 2000, and outputs of 300 and 400 stop at 255.
  EXPECT_EQ(levels.ranges[1].black, 254);
  EXPECT_EQ(levels.ranges[1].white, 255);
  EXPECT_DOUBLE_EQ(levels.ranges[1].gamma, 0.1);
  EXPECT_DOUBLE_EQ(levels.ranges[2].gamma, 9.99);
  EXPECT_EQ(levels.ranges[3].outputBlack, 255);
  EXPECT_EQ(levels.ranges[3].outputWhite, 255);
  // The defaults of the other kinds travel along.
  EXPECT_EQ(*adjustment->curves, CurvesSettings());
  EXPECT_FALSE(adjustment->hsvSettings.has_value());

  // One byte short of the 292 that a block needs, so it is refused for its length alone.
  EXPECT_FALSE(PSDReader::levelsAdjustment(levelsBlock({}, 291)).has_value());
}

TEST(PSDTaggedBlocksTest, TheFirstAdjustmentBlockDecidesAlone) {
  PSDReader::Blocks extra;
  // The blocks are kept in named arrays because the map only views them; a temporary would be gone
  // before the reader looks at it.
  const QByteArray levels = levelsBlock({{0, 255, 0, 255, 100}});
  const QByteArray shortLevels = levelsBlock({}, 100);
  const QByteArray curves = curvesBlock({{{0, 0}, {255, 255}}});
  const QByteArray hue2 = QByteArray(16, '\0');
  QByteArray hueOld(16, '\0');
  // The master hue is the big-endian pair at bytes 10 and 11, after the four-byte header and the
  // six-byte colorize triple. Setting the low byte gives 20.
  hueOld[11] = 20; // master hue 20 in the older block only

  extra.insert("levl", levels);
  extra.insert("curv", curves);
  EXPECT_EQ(PSDReader::adjustment(extra)->kind, AdjustmentKind::levels);
  // This replaces the good levels block with one that is too short. The valid curves block is
  // still there but must not step in for it.
  extra.insert("levl", shortLevels);
  EXPECT_FALSE(PSDReader::adjustment(extra).has_value());

  PSDReader::Blocks hue;
  hue.insert("hue ", hueOld);
  hue.insert("hue2", hue2);
  // "hue " was inserted first, yet "hue2" decides, so the reader follows its own order of keys.
  // The older block counts once "hue2" is removed.
  const HueSaturationSettings fromHue2 = *PSDReader::adjustment(hue)->hsvSettings;
  EXPECT_EQ(fromHue2.adjustments.at(ColorRange::master).hue, 0);
  hue.remove("hue2");
  const HueSaturationSettings fromOld = *PSDReader::adjustment(hue)->hsvSettings;
  EXPECT_EQ(fromOld.adjustments.at(ColorRange::master).hue, 20);
}

TEST(PSDTaggedBlocksTest, CurvesOfAnotherWriterKeepTheirPoints) {
  // Written by psd-tools' Curves.write: version 1, channel bits 0101 (the
  // composite and green), the composite lifting 128 to 160, green's black
  // raised to 10, then the "Crv " section that repeats them.
  const QByteArray written = QByteArray::fromHex(
      "0000010000000500030000000000a0008000ff00ff0002000a000000ff00ff43727620000400000002000000"
      "030000000000a0008000ff00ff00020002000a000000ff00ff000000");
  const std::optional<LayerAdjustment> adjustment = PSDReader::curvesAdjustment(written);
  ASSERT_TRUE(adjustment.has_value());
  EXPECT_EQ(adjustment->kind, AdjustmentKind::curves);
  const CurvesSettings curves = curvesOf(*adjustment);
  EXPECT_EQ(curves.channels[0], (Curve{{0, 0}, {128, 160}, {255, 255}}));
  // Channels are indexed as composite, red, green, blue. Bits 0 and 2 are set, so the second
  // stored curve belongs to index 2, and red and blue stay straight lines.
  EXPECT_EQ(curves.channels[1], identity());
  EXPECT_EQ(curves.channels[2], (Curve{{0, 10}, {255, 255}}));
  EXPECT_EQ(curves.channels[3], identity());
}

TEST(PSDTaggedBlocksTest, CurvesAreSortedCompletedAndValidated) {
  // One curve of two points on the composite.
  const QByteArray plain = bytes({0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 255, 0, 255});
  std::optional<LayerAdjustment> adjustment = PSDReader::curvesAdjustment(plain);
  ASSERT_TRUE(adjustment.has_value());
  EXPECT_EQ(curvesOf(*adjustment), CurvesSettings());

  adjustment = PSDReader::curvesAdjustment(curvesBlock({{{128, 100}, {64, 30}}}));
  ASSERT_TRUE(adjustment.has_value());
  // The points are sorted by input, then the ends are filled in level with their neighbours:
  // output 30 at input 0 and output 100 at input 255.
  EXPECT_EQ(curvesOf(*adjustment).channels[0], (Curve{{0, 30}, {64, 30}, {128, 100}, {255, 100}}));

  // A curve of one point stays the default and the next curve follows it.
  adjustment = PSDReader::curvesAdjustment(curvesBlock({{{10, 10}}, {{0, 50}, {255, 200}}}));
  ASSERT_TRUE(adjustment.has_value());
  EXPECT_EQ(curvesOf(*adjustment).channels[0], identity());
  // The skipped curve's single point still has to be read past, or this curve would start at the
  // wrong byte.
  EXPECT_EQ(curvesOf(*adjustment).channels[1], (Curve{{0, 50}, {255, 200}}));

  // The bits name the channels: blue alone.
  adjustment = PSDReader::curvesAdjustment(curvesBlock({{{0, 20}, {255, 255}}}, 0b1000));
  ASSERT_TRUE(adjustment.has_value());
  // The block holds one curve, but bit 3 sends it to index 3 rather than to the first channel.
  EXPECT_EQ(curvesOf(*adjustment).channels[0], identity());
  EXPECT_EQ(curvesOf(*adjustment).channels[3], (Curve{{0, 20}, {255, 255}}));

  // Version 4 counts its curves; values above 255 are capped; curves past
  // blue (a CMYK file's) are not read.
  QByteArray counted = curvesBlock({{{0, 0}, {300, 400}}, {}, {}, {}});
  // Byte 2 is the low byte of the version and byte 6 that of the channel bits, which version 4
  // uses as a count. It claims six curves while four follow, and this is accepted because reading
  // stops after blue.
  counted[2] = 4;
  counted[6] = 6;
  adjustment = PSDReader::curvesAdjustment(counted);
  ASSERT_TRUE(adjustment.has_value());
  // The point (300, 400) is capped to (255, 255), which leaves a straight line; the three curves
  // without points keep their defaults.
  EXPECT_EQ(curvesOf(*adjustment).channels[0], identity());

  struct Refused {
    const char* name;
    QByteArray data;
  } refused[] = {
      {"six bytes", bytes({0, 0, 1, 0, 0, 0})},
      {"version 2", bytes({0, 0, 2, 0, 0, 0, 1, 0, 0})},
      {"a lookup table", bytes({1, 0, 1, 0, 0, 0, 1})},
      {"two points of the same input", curvesBlock({{{100, 0}, {100, 50}}})},
      {"points cut off", curvesBlock({{{0, 0}, {255, 255}}}).chopped(2)},
      {"a bit without its curve", curvesBlock({{{0, 0}, {255, 255}}}, 0b11)},
  };
  // Each block breaks one rule: the header needs seven bytes, the version must be 1 or 4, the flag
  // byte must be 0, inputs must differ, and every announced point and curve must be present.
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(PSDReader::curvesAdjustment(c.data).has_value());
  }
}

TEST(PSDTaggedBlocksTest, HueSaturationReadsMasterAndTheRangesThatFit) {
  QByteArray data;
  putBE16(data, 2);
  // Byte 2 is the colorize flag, off here, and byte 3 is padding. The char casts pick the overload
  // that appends a single byte.
  data.append(char(0)).append(char(0));
  for (const int v : {1, 2, 3, 15, -20, 30}) // colorize triple, master triple
    putBE16(data, std::uint16_t(std::int16_t(v)));
  for (const int v : {-30, 400, 20, 40, 5, 6, 7}) // reds: band, then its triple
    putBE16(data, std::uint16_t(std::int16_t(v)));
  data.append(13, '\0'); // 43 bytes: yellows needs 44
  ASSERT_EQ(data.size(), 43);
  std::optional<LayerAdjustment> adjustment = PSDReader::hueSaturationAdjustment(data);
  ASSERT_TRUE(adjustment.has_value());
  EXPECT_EQ(adjustment->kind, AdjustmentKind::hsv);
  // The master hue of 15 goes into the hue/saturation settings only; the adjustment's separate hue
  // stays 0.
  EXPECT_EQ(adjustment->hue, 0);
  HueSaturationSettings settings = *adjustment->hsvSettings;
  EXPECT_FALSE(settings.colorize);
  EXPECT_EQ(settings.adjustments.size(), 2u);
  EXPECT_EQ(settings.adjustments.at(ColorRange::master), (RangeAdjustment{15, -20, 30}));
  EXPECT_EQ(settings.adjustments.at(ColorRange::reds), (RangeAdjustment{5, 6, 7}));
  // Band angles are wrapped into one turn: −30 becomes 330 and 400 becomes 40.
  EXPECT_EQ(settings.bands.at(ColorRange::reds), (HueBand{330, 40, 20, 40}));
  // The yellows record is cut off, so it adds no adjustment and its band stays at the default. The
  // band list remains complete either way.
  EXPECT_EQ(settings.bands.at(ColorRange::yellows), (HueBand{15, 45, 75, 105}));
  EXPECT_EQ(settings.bands.size(), 7u);

  // The same bytes now read differently: the first triple (1, 2, 3) becomes the master, and the
  // stored reds are ignored, so their band returns to its default.
  data[2] = 1; // colorize: the first triple, no ranges
  settings = *PSDReader::hueSaturationAdjustment(data)->hsvSettings;
  EXPECT_TRUE(settings.colorize);
  EXPECT_EQ(settings.adjustments.size(), 1u);
  EXPECT_EQ(settings.adjustments.at(ColorRange::master), (RangeAdjustment{1, 2, 3}));
  EXPECT_EQ(settings.bands.at(ColorRange::reds), (HueBand{315, 345, 15, 45}));

  // The master triple ends at byte 16, so 15 bytes are too few, even though colorize would use
  // just the first triple.
  EXPECT_FALSE(PSDReader::hueSaturationAdjustment(data.left(15)).has_value());
}

TEST(PSDTaggedBlocksTest, HueSaturationBeyondItsRangesIsBroughtWithinThemWithANote) {
  struct Case {
    const char* name;
    bool colorize;
    std::array<int, 3> stored;
    RangeAdjustment expected;
    bool noted;
  } cases[] = {
      {"within", false, {-180, -100, 100}, {-180, -100, 100}, false},
      {"hue and lightness beyond", false, {-2000, 50, 32000}, {-180, 50, 100}, true},
      {"saturation beyond", false, {10, -32768, 0}, {10, -100, 0}, true},
      {"colorize within", true, {360, 100, -100}, {360, 100, -100}, false},
      {"colorize negative", true, {-5, -5, 0}, {0, 0, 0}, true},
  };
  // Normally hue is held to ±180 and saturation to ±100. With colorize on, hue runs from 0 to 360
  // and saturation from 0 to 100, so −5 becomes 0 for both. Lightness is held to ±100 in either
  // mode.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray data;
    putBE16(data, 2);
    data.append(char(c.colorize ? 1 : 0)).append(char(0));
    // Writing the same values to both triples lets one table serve both modes, whichever triple is
    // read. The block ends there, at 16 bytes, without any colour ranges.
    for (int i = 0; i < 2; ++i) // the colorize triple, then the master triple
      for (const int v : c.stored)
        putBE16(data, std::uint16_t(std::int16_t(v)));
    QStringList notes;
    const std::optional<LayerAdjustment> adjustment =
        PSDReader::hueSaturationAdjustment(data, &notes);
    ASSERT_TRUE(adjustment.has_value());
    EXPECT_EQ(adjustment->hsvSettings->adjustments.at(ColorRange::master), c.expected);
    EXPECT_TRUE(adjustment->isValid());
    // There is one note per block, not per value: the second case corrects both hue and lightness
    // and still reports once.
    EXPECT_EQ(notes.size(), c.noted ? 1 : 0);
  }
}
