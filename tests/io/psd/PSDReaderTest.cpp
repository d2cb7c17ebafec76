// The file structure of Photoshop documents: cursor reads, header checks in
// their order, image resources, layer records and their tagged blocks.
#include "io/psd/PSDReadOutcome.h"

#include "io/psd/PSDReader.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "support/PSDTestFile.h"
#include "support/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Handed to the reader wherever a test sets no budget of its own. The small layers built here stay
// far below it, so a refusal has another cause; the one case about the budget passes 15 instead.
constexpr std::int64_t readerBudget = 200'000'000;

// The serialised bytes are a local that dies on return, so callers look at the document after its
// input is gone.
PSDDocument readFile(const PSDTestFile& file, std::int64_t pixelBudget = readerBudget) {
  const QByteArray bytes = file.bytes();
  return PSDReader::read(bytes, pixelBudget);
}

// Drops the document and keeps only how the read ended. Both error types become plain names
// through `outcomeOf`; an exception of another type passes through and fails the test.
std::string readOutcome(const QByteArray& bytes) {
  return outcomeOf([&] { PSDReader::read(bytes, readerBudget); });
}

/// A layer of `width` × `height` at the origin with opaque raw channels.
PSDTestLayer plainLayer(int width, int height, const QByteArray& name = "L") {
  PSDTestLayer layer;
  layer.right = width;
  layer.bottom = height;
  for (const int id : {-1, 0, 1, 2})
    layer.channels.push_back(solidRawChannel(id, std::int64_t(width) * height, 200));
  layer.name = name;
  return layer;
}

/// The one record `layer` reads into, in a PSD (or PSB) of its own.
PSDReader::RawLayer readRecord(const PSDTestLayer& layer, bool isPSB = false) {
  // The layer is written into a whole file, but only `readLayerRecord` runs on it, starting at the
  // record itself. The header and the section lengths are not parsed, so a failure points at the
  // record code.
  PSDTestFile file;
  file.version = isPSB ? 2 : 1;
  file.layers = {layer};
  PSDTestLayout layout;
  // Static so that the buffer outlives the call: whatever in the returned record refers to these
  // bytes stays valid, but only until the next call replaces them. Finish with one record before
  // reading another.
  static QByteArray bytes;
  bytes = file.bytes(&layout);
  // The first record starts after the layer count, 2 bytes after the layer info length.
  const std::int64_t first = layout.boundaries[2] + (isPSB ? 16 : 8) + 2;
  PSDByteCursor cursor{bytes, first};
  PSDReader::RawLayer raw = PSDReader::readLayerRecord(cursor, isPSB);
  // Every test using this helper also checks here that the cursor lands exactly on the record's
  // end, including records whose block reading stops early or whose mask data is too short.
  EXPECT_EQ(cursor.offset, layout.boundaries[3]);
  return raw;
}

} // namespace

// ---- Cursor ----

TEST(PSDByteCursorTest, ReadsTestTheEndOfTheFileAndLeaveTheOffsetOnFailure) {
  // Fourteen bytes: the signature at 0, two filler bytes at 4, and eight 0xff bytes from offset 6
  // for the integer and string reads below.
  const QByteArray bytes = QByteArray::fromHex("384250530102ffffffffffffffff");
  PSDByteCursor cursor{bytes, qsizetype(bytes.size()) - 3};
  EXPECT_THROW(cursor.require(4), PSDError);
  EXPECT_EQ(cursor.offset, bytes.size() - 3);
  cursor.offset = bytes.size() - 4;
  // `require` only tests and hands the count back; it does not advance. The exact fit, 4 bytes
  // wanted with 4 left, must pass.
  EXPECT_EQ(cursor.require(4), 4);
  EXPECT_EQ(cursor.offset, bytes.size() - 4);

  cursor.offset = bytes.size();
  // Standing at the end is a valid position, so skipping nothing succeeds there. A negative skip
  // is refused too, or a damaged length could move the cursor backwards and make a caller read the
  // same bytes again.
  EXPECT_NO_THROW(cursor.skip(0));
  EXPECT_THROW(cursor.skip(-1), PSDError);
  EXPECT_THROW(cursor.skip(1), PSDError);

  cursor.offset = 6;
  // Despite its name the read gives a signed value: eight 0xff bytes come out as -1. Lengths with
  // the top bit set therefore reach the reader as negative numbers, which
  // `NegativeEightByteLengthsAreTooLarge` relies on.
  EXPECT_EQ(cursor.readUInt64(), -1);
  cursor.offset = 6;
  EXPECT_EQ(cursor.readUInt32(), 4294967295u);
  cursor.offset = 0;
  EXPECT_EQ(cursor.readString(4), QStringLiteral("8BPS"));
  cursor.offset = 6;
  // Four 0xff bytes give an empty string instead of an error, and the offset still moves on from 6
  // to 10. A caller comparing signatures sees a mismatch, not an exception.
  EXPECT_EQ(cursor.readString(4), QString());
  EXPECT_EQ(cursor.offset, 10);
  // Adding 8 to this offset would overflow a signed 64-bit integer, so the bounds test has to hold
  // without relying on that sum.
  cursor.offset = INT64_MAX - 2;
  EXPECT_THROW(cursor.require(8), PSDError);
}

// These values are what a layer keeps when its record lacks the matching block or mask data. Later
// tests depend on them, for example a `fill` of 255 after an empty iOpa block.
TEST(PSDRawLayerTest, ANewRecordHasTheStatedDefaults) {
  const PSDReader::RawLayer layer;
  EXPECT_EQ(layer.opacity, 255);
  EXPECT_EQ(layer.fill, 255);
  EXPECT_EQ(layer.blendKey, QStringLiteral("norm"));
  EXPECT_EQ(layer.maskDefault, 255);
  EXPECT_TRUE(layer.maskLinked);
  EXPECT_FALSE(layer.section.has_value());
}

// ---- Header ----

TEST(PSDReaderTest, HeaderChecksComeInTheirOrder) {
  // Builds a file without layers, so once the header passes there is no layer data left that could
  // cause a refusal.
  const auto header = [](int version, std::uint32_t width, std::uint32_t height, int depth,
                         int mode) {
    PSDTestFile file;
    file.version = version;
    file.width = width;
    file.height = height;
    file.depth = std::uint16_t(depth);
    file.colorMode = std::uint16_t(mode);
    file.hasLayers = false;
    return file.bytes();
  };
  // Rows breaking two rules at once pin the order. Version 3 in a six-byte file reports the
  // version, not the missing rest; 40000 x 100 at 16 bits in grey reports the size before depth or
  // mode; 32 bits in bitmap mode reports the depth before the mode. The area rows sit on either
  // side of 200 million pixels: 30000 x 6667 is 200,010,000 and 30000 x 6666 is 199,980,000.
  struct Case {
    const char* name;
    QByteArray bytes;
    std::string expected;
  } cases[] = {
      {"three bytes", QByteArray("8BP"), "truncated"},
      {"only the signature", QByteArray("8BPS"), "truncated"},
      {"another signature", QByteArray("GIF89a") + QByteArray(40, '\0'), "unreadable"},
      {"version 3 and nothing else", QByteArray("8BPS\x00\x03", 6), "unsupportedVersion"},
      {"header cut short", header(1, 4, 4, 8, 3).left(20), "truncated"},
      {"40000 x 100 at 16 bits, grey", header(1, 40000, 100, 16, 1), "tooLarge"},
      {"width 0", header(1, 0, 10, 8, 3), "tooLarge"},
      {"height 30001", header(1, 10, 30001, 8, 3), "tooLarge"},
      {"30000 x 6667", header(1, 30000, 6667, 8, 3), "tooLarge"},
      {"30000 x 6666", header(1, 30000, 6666, 8, 3), "ok"},
      {"PSB 30000 x 6666", header(2, 30000, 6666, 8, 3), "ok"},
      {"16 bits", header(1, 10, 10, 16, 3), "unsupportedDepth"},
      {"32 bits, bitmap mode", header(1, 10, 10, 32, 0), "unsupportedDepth"},
      {"greyscale", header(1, 10, 10, 8, 1), "unsupportedColorMode"},
      {"Lab", header(1, 10, 10, 8, 9), "unsupportedColorMode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readOutcome(c.bytes), c.expected);
  }
}

// The content decides, not the extension: b.png counts and d.psd does not. A file of three bytes
// or a missing one gives false, not an exception.
TEST(PSDReaderTest, TheSignatureTestReadsOnlyTheFirstFourBytes) {
  TemporaryFiles files;
  EXPECT_TRUE(PSDReader::isPSD(files.write("a.psd", "8BPS")));
  EXPECT_TRUE(PSDReader::isPSD(files.write("b.png", "8BPS and more")));
  EXPECT_FALSE(PSDReader::isPSD(files.write("c.psd", "8BP")));
  EXPECT_FALSE(PSDReader::isPSD(files.write("d.psd", "\x89PNG")));
  EXPECT_FALSE(PSDReader::isPSD(files.dir.filePath("missing.psd")));
}

// ---- Image resources ----

TEST(PSDReaderTest, ResolutionComesFromItsResourceWithinLimits) {
  // The two limits act differently: 0.5 is too low and falls back to 72, while 10000 is lowered to
  // 9600. The three-byte resource needs a pad byte, so the one after it is found only if that byte
  // is skipped. The last row overwrites the signature of a valid resource, which is then ignored.
  struct Case {
    const char* name;
    QByteArray resources;
    double expected;
  } cases[] = {
      {"none", {}, 72},
      {"72", psdResolutionResource(72), 72},
      {"300", psdResolutionResource(300), 300},
      {"0.5", psdResolutionResource(0.5), 72},
      {"10000", psdResolutionResource(10000), 9600},
      {"a later one wins", psdResolutionResource(300) + psdResolutionResource(150), 150},
      {"after an odd resource", psdResource(1000, "abc") + psdResolutionResource(200), 200},
      {"after a foreign signature", QByteArray("MeSa") + psdResolutionResource(200).mid(4), 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PSDTestFile file;
    file.resources = c.resources;
    file.layers = {plainLayer(2, 2)};
    const PSDDocument document = readFile(file);
    EXPECT_DOUBLE_EQ(document.resolution, c.expected);
    // Reading went on at the section's end in every case.
    EXPECT_EQ(document.layers.size(), 1u);
  }
}

TEST(PSDReaderTest, ALayerSectionOfLengthZeroGivesNoLayers) {
  PSDTestFile file;
  file.width = 3;
  file.height = 2;
  file.hasLayers = false;
  // `PSDReader::read` does not decode the merged image, so these bytes cause no error; the size
  // checked below comes from the header alone.
  file.imageData = "junk that is never read";
  const PSDDocument document = readFile(file);
  EXPECT_EQ(document.width, 3);
  EXPECT_EQ(document.height, 2);
  EXPECT_TRUE(document.layers.empty());
  EXPECT_FALSE(document.cmykProfile.has_value());
}

// ---- Layer records ----

TEST(PSDReaderTest, LayerCountsAreMagnitudesUpToTenThousand) {
  PSDTestFile file;
  file.layers = {plainLayer(1, 1, "a"), plainLayer(1, 1, "b"), plainLayer(1, 1, "c")};
  // The count is stored as -3 here and must still give three layers.
  file.negativeCount = true;
  EXPECT_EQ(readFile(file).layers.size(), 3u);

  QByteArray bytes = file.bytes();
  PSDTestLayout layout;
  file.bytes(&layout);
  // The count follows two 4-byte lengths in a PSD. 10001 is 0x2711, stored as 0x27 then 0x11. Only
  // three records are present, so "tooLarge" also shows that the count is tested before the
  // records run out, which would give "truncated".
  const qsizetype countAt = layout.boundaries[2] + 8;
  bytes[countAt] = char(10001 >> 8);
  bytes[countAt + 1] = char(10001 & 0xff);
  EXPECT_EQ(readOutcome(bytes), "tooLarge");
}

TEST(PSDReaderTest, RecordFieldsAreReadAsStored) {
  PSDTestLayer layer = plainLayer(2, 3, "Sky");
  // The moved rectangle keeps the 2 × 3 size of the channels: rows -5 to -2 and columns 7 to 9.
  // Negative edges must survive as signed values.
  layer.top = -5;
  layer.left = 7;
  layer.bottom = -2;
  layer.right = 9;
  layer.blendKey = "mul ";
  layer.opacity = 128;
  // The value 3 shows that clipping is not tested against 1 alone. Below, 0x02 is the bit that
  // hides the layer, and 0x01 is set with it to show that other bits do not disturb the test.
  layer.clipping = 3;
  layer.flags = 0x02 | 0x01;
  const PSDReader::RawLayer raw = readRecord(layer);
  EXPECT_EQ(raw.name, QStringLiteral("Sky"));
  EXPECT_EQ(raw.top, -5);
  EXPECT_EQ(raw.left, 7);
  EXPECT_EQ(raw.bottom, -2);
  EXPECT_EQ(raw.right, 9);
  EXPECT_EQ(raw.sourceLeft, 7);
  EXPECT_EQ(raw.blendKey, QStringLiteral("mul "));
  EXPECT_EQ(raw.opacity, 128);
  EXPECT_TRUE(raw.clipping);
  EXPECT_TRUE(raw.hidden);
  ASSERT_EQ(raw.channels.size(), 4u);
  // A channel's stored length counts its 2-byte compression code as well as the data: 2 + 6 for 2
  // × 3 pixels.
  EXPECT_EQ(raw.channels[0], (PSDRawLayer::Channel{-1, 2 + 6}));
}

TEST(PSDReaderTest, NamesArePaddedToMultiplesOfFourAndReadAsMacRoman) {
  // The length byte counts towards the padding. An empty name takes 1 byte padded to 4, "abc"
  // fills 4 exactly, and "abcd" takes 5 padded to 8.
  struct Case {
    QByteArray name;
    QString expected;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"abcd", "abcd"},
      {"Caf\x8e", QStringLiteral(u"Café")},
      {"\xa5 \xd2x\xd3", QStringLiteral(u"• “x”")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    PSDTestLayer layer = plainLayer(1, 1, c.name);
    // A block after the name is found only when the padding was right.
    layer.blocks = {{"iOpa", QByteArray(1, char(77))}};
    const PSDReader::RawLayer raw = readRecord(layer);
    EXPECT_EQ(raw.name, c.expected);
    EXPECT_EQ(raw.fill, 77);
  }
}

TEST(PSDReaderTest, UnicodeNamesReplaceThePascalNameOnlyWhenWhole) {
  // The block is a 4-byte count followed by 2-byte characters, so `left(8)` keeps a count of 3
  // with only two characters. A count of 0 keeps the Pascal name, but a name made only of NULs
  // replaces it with an empty one.
  struct Case {
    const char* name;
    QByteArray block;
    QString expected;
  } cases[] = {
      {"a name", psdUnicodeName(QStringLiteral(u"Ünïcode")), QStringLiteral(u"Ünïcode")},
      {"count 0", psdUnicodeName({}), "pascal"},
      {"shorter than its count", psdUnicodeName("abc").left(8), "pascal"},
      {"under four bytes", QByteArray("\0\0", 2), "pascal"},
      {"NULs trimmed at both ends", psdUnicodeName(QString(QChar(0)) + "ab" + QChar(0)), "ab"},
      {"only NULs", psdUnicodeName(QString(2, QChar(0))), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PSDTestLayer layer = plainLayer(1, 1, "pascal");
    layer.blocks = {{"luni", c.block}};
    EXPECT_EQ(readRecord(layer).name, c.expected);
  }
}

TEST(PSDReaderTest, BlockLengthsAreWideForEightB64AndForPSBKeysOfTheirList) {
  // The final flag of each block makes the builder write an 8-byte length. A reader choosing the
  // other width would misplace the data and miss the iOpa block that follows. "xyz12" has an odd
  // length on purpose, to bring in the pad byte.
  struct Case {
    const char* name;
    bool isPSB;
    PSDTestBlock block;
  } cases[] = {
      {"PSD 8B64", false, {"abcd", "xyz12", "8B64", true}},
      {"PSD 8BIM", false, {"abcd", "xyz12", "8BIM", false}},
      {"PSB Lr16", true, {"Lr16", "xyz12", "8BIM", true}},
      {"PSB luni stays 4 bytes", true, {"luni", psdUnicodeName("xy"), "8BIM", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PSDTestLayer layer = plainLayer(1, 1);
    layer.blocks = {c.block, {"iOpa", QByteArray(1, char(9))}};
    const PSDReader::RawLayer raw = readRecord(layer, c.isPSB);
    EXPECT_EQ(raw.extra.value(QString::fromLatin1(c.block.key)), QByteArrayView(c.block.data));
    // The block after it, past the pad byte of the odd length, was found.
    EXPECT_EQ(raw.fill, 9);
  }
}

TEST(PSDReaderTest, BlockReadingStopsQuietlyAtAForeignSignatureOrAShortWideHeader) {
  PSDTestLayer layer = plainLayer(1, 1);
  // The second block carries "junk" where its signature belongs. Reading ends there without an
  // error: the iOpa before it is kept and the lsct is not recorded.
  layer.blocks = {{"iOpa", QByteArray(1, char(9))}, {"lsct", QByteArray(4, '\0'), "junk"}};
  PSDReader::RawLayer raw = readRecord(layer);
  EXPECT_EQ(raw.fill, 9);
  EXPECT_FALSE(raw.extra.contains("lsct"));

  // A section divider shorter than 4 bytes leaves `section` unset; an empty iOpa, `fill`.
  layer.blocks = {{"lsct", "ab"}, {"iOpa", {}}};
  raw = readRecord(layer);
  EXPECT_FALSE(raw.section.has_value());
  EXPECT_EQ(raw.fill, 255);
}

TEST(PSDReaderTest, MaskDataGivesTheFirstRectangleDefaultAndFlags) {
  // The 20 bytes are four 4-byte edges, the default, the flags and 2 bytes of padding. Cutting to
  // 18 loses only the padding, yet the data no longer counts as a mask. Bit 0x01 clears
  // `maskLinked`, which is otherwise true even without a mask.
  struct Case {
    const char* name;
    QByteArray maskData;
    bool hasMask, linked, disabled, fromRender;
  } cases[] = {
      {"none", {}, false, true, false, false},
      {"20 bytes, flags 0", psdMaskData(1, 2, 3, 4, 0, 0), true, true, false, false},
      {"flags 0x01", psdMaskData(1, 2, 3, 4, 0, 0x01), true, false, false, false},
      {"flags 0x02", psdMaskData(1, 2, 3, 4, 0, 0x02), true, true, true, false},
      {"flags 0x08", psdMaskData(1, 2, 3, 4, 0, 0x08), true, true, false, true},
      {"36 bytes", psdMaskData(1, 2, 3, 4, 0, 0) + QByteArray(16, '\x7f'), true, true, false,
       false},
      {"18 bytes, too short", psdMaskData(1, 2, 3, 4, 0, 0).left(18), false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PSDTestLayer layer = plainLayer(1, 1, "after the mask");
    layer.maskData = c.maskData;
    const PSDReader::RawLayer raw = readRecord(layer);
    EXPECT_EQ(raw.hasMask, c.hasMask);
    EXPECT_EQ(raw.maskLinked, c.linked);
    EXPECT_EQ(raw.maskDisabled, c.disabled);
    EXPECT_EQ(raw.maskFromRender, c.fromRender);
    // The name lies after the mask data, so it reads correctly only if the stated length was
    // skipped in full, whether or not the data was used.
    EXPECT_EQ(raw.name, QStringLiteral("after the mask"));
    if (c.hasMask) {
      EXPECT_EQ(raw.maskTop, 1);
      EXPECT_EQ(raw.maskLeft, 2);
      EXPECT_EQ(raw.maskBottom, 3);
      EXPECT_EQ(raw.maskRight, 4);
      EXPECT_EQ(raw.maskDefault, 0);
    }
  }
}

TEST(PSDReaderTest, RecordLimitsAndSignatures) {
  PSDTestLayer many = plainLayer(1, 1);
  many.channels.assign(57, solidRawChannel(5, 1, 0));
  PSDTestFile file;
  file.layers = {many};
  EXPECT_EQ(readOutcome(file.bytes()), "tooLarge");
  many.channels.resize(56);
  file.layers = {many};
  EXPECT_EQ(readOutcome(file.bytes()), "ok");

  file.layers = {plainLayer(1, 1)};
  QByteArray bytes = file.bytes();
  // The blend mode's signature, found by the "norm" key behind it. Unlike a foreign signature
  // among the tagged blocks, a wrong one here refuses the file, and as "truncated" although no
  // byte is missing.
  const qsizetype signature = bytes.indexOf("8BIMnorm");
  bytes.replace(signature, 4, "8BIX");
  EXPECT_EQ(readOutcome(bytes), "truncated");
}

TEST(PSDReaderTest, NegativeEightByteLengthsAreTooLarge) {
  PSDTestFile file;
  file.version = 2;
  PSDTestFile withChannel = file;
  withChannel.layers = {plainLayer(1, 1)};
  PSDTestLayout channelLayout;
  // In a PSB the first record starts 18 bytes after `boundaries[2]`: two 8-byte lengths and the
  // 2-byte count. Its rectangle, channel count and first channel id take 20 more, which gives the
  // offset patched below.
  QByteArray channelBytes = withChannel.bytes(&channelLayout);
  // The first record's first channel length: 18 bytes into the record, after its id.
  channelBytes.replace(channelLayout.boundaries[2] + 18 + 20, 8, QByteArray(8, '\xfe'));
  PSDTestFile withBlock = file;
  withBlock.layers = {plainLayer(1, 1)};
  withBlock.layers[0].blocks = {{"Lr16", "abcd", "8BIM", true}};
  QByteArray blockBytes = withBlock.bytes();
  const qsizetype length = blockBytes.indexOf("Lr16") + 4;
  blockBytes.replace(length, 8, QByteArray(8, '\xff'));

  PSDTestFile plain = file;
  plain.layers = {plainLayer(1, 1)};
  PSDTestLayout layout;
  QByteArray sectionBytes = plain.bytes(&layout);
  // The section length sits at `boundaries[2]` itself and the layer info length 8 bytes later.
  // Each is patched in its own copy, so that one bad length cannot hide the other.
  sectionBytes.replace(layout.boundaries[2], 8, QByteArray(8, '\xff'));
  QByteArray infoBytes = plain.bytes();
  infoBytes.replace(layout.boundaries[2] + 8, 8, QByteArray(8, '\xff'));

  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {{"channel length", channelBytes},
               {"block length", blockBytes},
               {"section length", sectionBytes},
               {"layer info length", infoBytes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readOutcome(c.bytes), "tooLarge");
  }
}

TEST(PSDReaderTest, EachRefusalNamesTheLimitTheFilePassed) {
  // The expected messages group digits with commas, so the default locale is fixed to US English
  // for this test and put back at the end for the tests after it.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const auto sized = [](std::uint32_t width, std::uint32_t height) {
    PSDTestFile file;
    file.width = width;
    file.height = height;
    file.hasLayers = false;
    // Set to empty, not left unset: without a value the builder writes every row of a merged
    // image, which would be huge for 16,000 × 16,000 pixels.
    file.imageData = QByteArray();
    return file.bytes();
  };
  PSDTestFile layered;
  layered.layers = {plainLayer(1, 1, "a")};
  PSDTestLayout layout;
  QByteArray manyLayers = layered.bytes(&layout);
  const qsizetype countAt = layout.boundaries[2] + 8;
  manyLayers[countAt] = char(10001 >> 8);
  manyLayers[countAt + 1] = char(10001 & 0xff);
  PSDTestLayer channels = plainLayer(1, 1);
  channels.channels.assign(57, solidRawChannel(5, 1, 0));
  PSDTestFile manyChannels;
  manyChannels.layers = {channels};
  // The largest count the field holds, in a record cut short after it.
  PSDTestLayout channelsLayout;
  QByteArray mostChannels = manyChannels.bytes(&channelsLayout);
  // The channel count follows the two 4-byte lengths, the 2-byte layer count and the 16-byte
  // rectangle. Setting it to 65,535 promises far more entries than are stored, so the limit has to
  // be tested before the entries are read.
  const qsizetype channelCountAt = channelsLayout.boundaries[2] + 10 + 16;
  mostChannels[channelCountAt] = '\xff';
  mostChannels[channelCountAt + 1] = '\xff';
  PSDTestFile wide;
  wide.version = 2;
  wide.layers = {plainLayer(1, 1)};
  PSDTestLayout wideLayout;
  QByteArray negativeLength = wide.bytes(&wideLayout);
  negativeLength.replace(wideLayout.boundaries[2], 8, QByteArray(8, '\xff'));
  PSDTestFile overBudget;
  // 4 × 4 is 16 pixels, one more than the budget of 15 passed for this case. The message names the
  // document budget in megapixels, not the 15.
  overBudget.layers = {plainLayer(4, 4)};

  struct Case {
    const char* name;
    QByteArray bytes;
    std::int64_t budget;
    QString message;
  } cases[] = {
      {"width 0", sized(0, 10), readerBudget,
       "This import is 0 × 10 pixels; each side must be 1 to 30,000 pixels."},
      {"height 30,001", sized(10, 30001), readerBudget,
       "This import is 10 × 30,001 pixels; each side must be 1 to 30,000 pixels."},
      {"16,000 × 16,000", sized(16000, 16000), readerBudget,
       "This import is 16,000 × 16,000 pixels, more than the 200-megapixel limit of one image."},
      {"10,001 layers", manyLayers, readerBudget, ImageImportError::layerLimit().message()},
      {"57 channels", manyChannels.bytes(), readerBudget,
       "A layer of this Photoshop file has 57 channels; a layer can have at most 56."},
      {"65,535 channels", mostChannels, readerBudget,
       "A layer of this Photoshop file has 65,535 channels; a layer can have at most 56."},
      {"a negative section length", negativeLength, readerBudget,
       "This Photoshop file gives a length beyond the largest a file can hold. It may be damaged."},
      {"layers over the budget", overBudget.bytes(), 15,
       "This import exceeds the current " + QString::number(documentPixelBudgetMegapixels()) +
           "-megapixel document budget."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      PSDReader::read(c.bytes, c.budget);
      // Reached only when the read returns; without it a file accepted by mistake would pass the
      // case unnoticed.
      ADD_FAILURE() << "read";
    } catch (const ImageImportError& error) {
      EXPECT_EQ(error.errorCase(), ImageImportError::Case::tooLarge);
      EXPECT_EQ(error.message(), c.message);
    }
  }
  QLocale::setDefault(previous);
}
