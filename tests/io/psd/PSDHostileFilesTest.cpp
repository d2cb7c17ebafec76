// Damaged and hostile Photoshop files: every one ends with its error (or the
// layers it really holds) without allocating what its header only claims.
#include "io/psd/PSDReadOutcome.h"

#include "io/psd/PSDReader.h"
#include "support/PSDTestFile.h"
#include "support/PeakResidentGrowth.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr std::int64_t hostileBudget = 200'000'000;

/// A file with something in every section: resources, a group, a masked
/// PackBits layer, a raw layer with blocks.
PSDTestFile richFile(int version) {
  const bool isPSB = version == 2;
  PSDTestFile file;
  file.version = version;
  file.width = 12;
  file.height = 10;
  file.colorModeData = "pal";
  file.resources = psdResource(1000, "xyz") + psdResolutionResource(144);

  PSDTestLayer divider;
  divider.name = "</Layer group>";
  divider.blocks = {{"lsct", QByteArray("\0\0\0\3", 4)}};

  QByteArray pixels(8 * 6, '\0');
  for (int i = 0; i < pixels.size(); ++i)
    pixels[i] = char(i / 5 * 7);
  PSDTestLayer packed;
  packed.left = 2;
  packed.top = 1;
  packed.right = 10;
  packed.bottom = 7;
  packed.channels = {
      packBitsChannel(-1, QByteArray(48, '\xff'), 8, 6, isPSB),
      packBitsChannel(0, pixels, 8, 6, isPSB), packBitsChannel(1, pixels, 8, 6, isPSB),
      packBitsChannel(2, pixels, 8, 6, isPSB), packBitsChannel(-2, pixels.left(12), 4, 3, isPSB)};
  packed.maskData = psdMaskData(0, 0, 3, 4, 255, 0);
  packed.name = "packed";
  packed.blocks = {{"luni", psdUnicodeName(QStringLiteral(u"Packed ✓"))}};

  PSDTestLayer raw;
  raw.right = 3;
  raw.bottom = 2;
  raw.channels = {solidRawChannel(0, 6, 40), solidRawChannel(1, 6, 50), solidRawChannel(2, 6, 60)};
  raw.name = "raw";
  raw.blocks = {{"iOpa", QByteArray(1, '\x80')}, {"Lr16", "odd", "8BIM", isPSB}};

  PSDTestLayer folder;
  folder.name = "Group";
  folder.blocks = {{"lsct", QByteArray("\0\0\0\1", 4)}};
  file.layers = {divider, packed, raw, folder};
  return file;
}

/// Puts `value` big-endian over `width` bytes at `at`.
QByteArray patched(QByteArray bytes, qsizetype at, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i, value >>= 8)
    bytes[at + i] = char(value & 0xff);
  return bytes;
}

} // namespace

TEST(PSDHostileFilesTest, TheRichFilesReadWhole) {
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    const PSDDocument document = PSDReader::read(richFile(version).bytes(), hostileBudget);
    EXPECT_DOUBLE_EQ(document.resolution, 144);
    ASSERT_EQ(document.layers.size(), 3u);
    EXPECT_EQ(document.layers[0].name, QStringLiteral(u"Packed ✓"));
    EXPECT_EQ(document.layers[0].parentID, document.layers[2].id);
    // The mask at the corner is kept where it lies over the layer.
    EXPECT_EQ(document.layers[0].mask.size(), QSize(2, 2));
    EXPECT_EQ(document.layers[0].image.size(), QSize(8, 6));
    EXPECT_NEAR(document.layers[1].opacity, 128.0 / 255, 1e-9);
    EXPECT_TRUE(document.layers[2].isGroup);
  }
}

TEST(PSDHostileFilesTest, JunkAfterTheEndIsIgnored) {
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    const QByteArray clean = richFile(version).bytes();
    const PSDDocument expected = PSDReader::read(clean, hostileBudget);
    const PSDDocument document =
        PSDReader::read(clean + QByteArray(1 << 20, '\xAB'), hostileBudget);
    ASSERT_EQ(document.layers.size(), expected.layers.size());
    for (std::size_t i = 0; i < document.layers.size(); ++i) {
      EXPECT_EQ(document.layers[i].name, expected.layers[i].name);
      EXPECT_EQ(document.layers[i].image, expected.layers[i].image);
    }
  }
}

TEST(PSDHostileFilesTest, AFileCutAnywhereBeforeItsLastChannelIsTruncated) {
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    PSDTestLayout layout;
    const PSDTestFile file = richFile(version);
    const QByteArray whole = file.bytes(&layout);
    // Boundaries: header, colour mode data, resources, four records, four
    // layers' channel data, the layer section, the merged image.
    ASSERT_EQ(layout.boundaries.size(), 13u);
    const std::int64_t lastChannelEnd = layout.boundaries[10];
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE(cut);
      const std::string outcome =
          outcomeOf([&] { PSDReader::read(whole.left(cut), hostileBudget); });
      EXPECT_EQ(outcome, cut < lastChannelEnd ? "truncated" : "ok");
    }
  }
}

TEST(PSDHostileFilesTest, HugeDeclaredSizesInTinyFilesEndQuicklyWithTheirError) {
  const velmora::testing::PeakResidentGrowth growth;
  PSDTestLayout psdLayout;
  const QByteArray psd = richFile(1).bytes(&psdLayout);
  PSDTestLayout psbLayout;
  const QByteArray psb = richFile(2).bytes(&psbLayout);
  const std::int64_t psdRecords = psdLayout.boundaries[2] + 10; // first record
  // Offsets inside the second record ("packed"): its channel list starts 18
  // bytes in, five entries of 6 bytes, then 12 bytes of blend data and the
  // extra data length, followed by the mask data length.
  const std::int64_t packedRecord = psdLayout.boundaries[3];
  const std::int64_t extraLengthAt = packedRecord + 18 + 5 * 6 + 12;
  const std::int64_t maskLengthAt = extraLengthAt + 4;

  // A big canvas and one raw or PackBits layer as big, with almost no data.
  const auto bigLayer = [](PSDTestChannel channel, int version = 1) {
    PSDTestFile file;
    file.version = version;
    file.width = 30000;
    file.height = 6666;
    PSDTestLayer layer;
    layer.right = 30000;
    layer.bottom = 6666;
    layer.channels = {std::move(channel)};
    file.layers = {layer};
    return file.bytes();
  };
  QByteArray shortRows;
  putBE16(shortRows, 1);
  for (int r = 0; r < 6666; ++r)
    putBE16(shortRows, 2);
  shortRows.append(6666 * 2, '\x81');
  const auto hugeRect = [] {
    PSDTestFile file;
    PSDTestLayer layer;
    layer.top = INT32_MIN;
    layer.left = INT32_MIN;
    layer.bottom = INT32_MAX;
    layer.right = INT32_MAX;
    layer.channels = {{0, QByteArray("\0\1\0\2\x81\0", 6)}};
    file.layers = {layer};
    return file.bytes();
  };

  struct Case {
    const char* name;
    QByteArray bytes;
    std::string expected;
  } cases[] = {
      {"colour mode data length", patched(psd, 26, 0xffffffff, 4), "truncated"},
      {"resource section length", patched(psd, psdLayout.boundaries[1], 0xffffffff, 4),
       "truncated"},
      {"resource data size", patched(psd, psdLayout.boundaries[1] + 12, 0xffffffff, 4),
       "truncated"},
      {"layer count 10000", patched(psd, psdRecords - 2, 10000, 2), "truncated"},
      {"layer count -32768", patched(psd, psdRecords - 2, 0x8000, 2), "tooLarge"},
      {"channel count 56", patched(psd, packedRecord + 16, 56, 2), "truncated"},
      {"channel length", patched(psd, packedRecord + 20, 0xffffffff, 4), "truncated"},
      {"extra data length", patched(psd, extraLengthAt, 0xffffffff, 4), "truncated"},
      {"mask data length", patched(psd, maskLengthAt, 0xffffffff, 4), "truncated"},
      {"PSB channel length", patched(psb, psbLayout.boundaries[3] + 20, INT64_MAX, 8), "truncated"},
      {"PSB layer section length", patched(psb, psbLayout.boundaries[2], INT64_MAX, 8), "ok"},
      {"PSB record 2^31 wide", patched(psb, psbLayout.boundaries[3] + 12, 0x7fffffff, 4),
       "truncated"},
      {"raw 30000 x 6666 layer of no bytes", bigLayer({0, QByteArray(2, '\0')}), "truncated"},
      {"PackBits rows too short for their width", bigLayer({0, shortRows}), "truncated"},
      {"PackBits table cut off", bigLayer({0, shortRows.left(100)}), "truncated"},
      {"a layer of 2^32 x 2^32 pixels", hugeRect(), "truncated"},
      {"junk after the end", psd + QByteArray(1 << 20, '\xee'), "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcomeOf([&] { PSDReader::read(c.bytes, hostileBudget); }), c.expected);
  }
  // Nothing above allocated what the headers claimed (a 30000 × 6666 layer
  // alone would be 800 MB of pixels).
  EXPECT_LT(growth.bytes(), std::int64_t(300) << 20);
}

TEST(PSDHostileFilesTest, RepeatedBlocksReachingTheFileEndAreNotCopied) {
  // Ten thousand records whose one block each claims all the bytes up to the
  // end of a 4 MB file: read as views of the file, never copied per record.
  PSDTestFile file;
  file.width = 1;
  file.height = 1;
  PSDTestLayer layer;
  layer.name = "x";
  layer.blocks = {{"blob", "abcd"}};
  file.layers.assign(10000, layer);
  file.imageData = QByteArray(4 << 20, '\0');
  QByteArray bytes = file.bytes();
  const velmora::testing::PeakResidentGrowth growth;
  for (qsizetype at = bytes.indexOf("8BIMblob"); at >= 0; at = bytes.indexOf("8BIMblob", at + 8)) {
    const std::uint32_t toEnd = std::uint32_t(bytes.size() - (at + 12) - 1);
    qToBigEndian(toEnd, reinterpret_cast<uchar*>(bytes.data()) + at + 8);
  }
  EXPECT_EQ(outcomeOf([&] { PSDReader::read(bytes, hostileBudget); }), "ok");
  EXPECT_LT(growth.bytes(), std::int64_t(300) << 20);
}

TEST(PSDHostileFilesTest, TheMemoryChecksSeeGrowthBelowAnEarlierPeak) {
  // The checks above must measure even after a test that peaked higher.
  constexpr std::size_t earlier = std::size_t(96) << 20;
  constexpr std::size_t later = std::size_t(48) << 20;
  {
    std::vector<char> block(earlier, '\1');
    ASSERT_EQ(block[earlier / 2], '\1');
  }
  const velmora::testing::PeakResidentGrowth growth;
  std::vector<char> block(later, '\1');
  ASSERT_EQ(block[later / 2], '\1');
  EXPECT_GE(growth.bytes(), std::int64_t(later) * 9 / 10);
}
