// The develop filter's table files: the checks on hand-made files, their
// decoding, the shipped tables, the shadows interpolation and brightness.
#include "render/cameraraw/CameraRawTables.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <lzma.h>

#include <cstring>
#include <limits>

using namespace velmora;
using namespace velmora::CameraRawTables;

namespace {

// Low byte first. The value must fit in 16 bits, as higher bits would be lost in the second byte.
void putU16(QByteArray& out, unsigned v) {
  out.append(char(v & 0xFF));
  out.append(char(v >> 8));
}

void putFloat(QByteArray& out, float v) {
  char bytes[4];
  std::memcpy(bytes, &v, 4);
  out.append(bytes, 4);
}

// The bound is the largest size the encoder can need for this input. `size` is the write position:
// it starts at 0 and ends as the length of the stream, which is what gets returned.
QByteArray xz(const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> packed(lzma_stream_buffer_bound(payload.size()));
  std::size_t size = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(0, LZMA_CHECK_CRC32, nullptr, payload.data(), payload.size(),
                                    packed.data(), &size, packed.size()),
            LZMA_OK);
  return QByteArray(reinterpret_cast<const char*>(packed.data()), qsizetype(size));
}

/// A "CRT3" file of `count` tables (in the header) over `payload`.
QByteArray colourFile(const std::vector<std::uint8_t>& payload, unsigned count = 763,
                      unsigned scale = 2, unsigned lattice = 17) {
  // The header takes 4 + 3 × 2 = 10 bytes and is not compressed; the xz stream starts right after
  // it.
  QByteArray file("CRT3");
  putU16(file, lattice);
  putU16(file, count);
  putU16(file, scale);
  return file + xz(payload);
}

/// A "CRS2" file with the given header fields and `extra` bytes more or
/// fewer than its sizes ask for.
/// The 34 header bytes of a "CRS2" file.
QByteArray shadowHeader(unsigned version, int n, int columns, int rows, unsigned planes,
                        float localScale = 1) {
  QByteArray file("CRS2");
  putU16(file, version);
  // The mask turns a negative size into its 16-bit pattern, −2 into 0xFFFE, so that a test can put
  // negative sizes into a file.
  putU16(file, unsigned(n) & 0xFFFF);
  putU16(file, unsigned(columns) & 0xFFFF);
  putU16(file, unsigned(rows) & 0xFFFF);
  putU16(file, planes);
  for (float v : {4000.0f, -4.0f, localScale, -10.0f, 2.5f})
    putFloat(file, v);
  return file;
}

QByteArray shadowFile(unsigned version, int n, int columns, int rows, unsigned planes,
                      std::vector<float> amounts, int extra = 0, float localScale = 1,
                      float lastValue = 1) {
  QByteArray file = shadowHeader(version, n, columns, rows, planes, localScale);
  for (float a : amounts)
    putFloat(file, a);
  // Two blocks of n tables, each with three planes of columns × rows floats. Negative sizes count
  // as 0 here, so such a file has a header and amounts but no values.
  const int floats = 2 * std::max(n, 0) * 3 * std::max(columns, 0) * std::max(rows, 0);
  // Values count up from 1 within a table, and each further table or block adds 1000, so a table
  // taken from the wrong place can be told apart. The divisions are safe from zero because the
  // loop does not run when a size is 0.
  for (int block = 0; block < 2; ++block)
    for (int i = 0; i < floats / 2; ++i)
      putFloat(file, float(block * 1000 + i % (3 * columns * rows) +
                           1000 * (i / (3 * columns * rows)) + 1));
  // The last value is swapped in place, which leaves the length right, so a NaN can be tested
  // apart from the length rule.
  if (floats > 0) {
    file.chop(4);
    putFloat(file, lastValue);
  }
  if (extra > 0)
    file.append(QByteArray(extra, '\0'));
  if (extra < 0)
    file.chop(-extra);
  return file;
}

} // namespace

TEST(CameraRawTablesTest, ColourTableFilesThatBreakARuleAreRefused) {
  const std::vector<std::uint8_t> full(tablesBytes, 0);
  // The unchanged file has to be accepted first; otherwise the refusals below could all come from
  // a fault in the helper.
  EXPECT_TRUE(decodeColorTables(colourFile(full)));
  struct Case {
    const char* name;
    QByteArray file;
  };
  const Case cases[] = {
      {"762 tables", colourFile(full, 762)},
      {"delta scale 0", colourFile(full, 763, 0)},
      {"lattice 16", colourFile(full, 763, 2, 16)},
      {"one byte short", colourFile(std::vector<std::uint8_t>(tablesBytes - 1, 0))},
      {"one byte long", colourFile(std::vector<std::uint8_t>(tablesBytes + 1, 0))},
      {"ten bytes", QByteArray("CRT3\x11\x00\xfb\x02\x02\x00", 10)},
      {"another magic", QByteArray("CRT2") + colourFile(full).mid(4)},
      {"a damaged stream", colourFile(full).left(40)},
      {"cut half-way", colourFile(full).left(colourFile(full).size() / 2)},
      {"junk after the stream", colourFile(full) + QByteArray(4000, 'x')},
      // A few kilobytes that inflate to 16 MiB: no more than one byte past
      // the tables is ever inflated.
      {"a stream inflating far beyond the tables",
       colourFile(std::vector<std::uint8_t>(16 << 20, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeColorTables(c.file));
  }
}

TEST(CameraRawTablesTest, PlanesDecodeAsRunningSumsAroundTheIdentity) {
  std::vector<std::uint8_t> payload(tablesBytes, 0);
  // Table 1's red plane starts 0x05, 0xFE; its green plane 0x7F, 0x01 (the
  // sum wraps to −128).
  std::uint8_t* second = payload.data() + tableBytes;
  // The bytes are signed steps: 0x05 is +5 and 0xFE is −2, so the running sums are 5 and then 3.
  second[0] = 0x05;
  second[1] = 0xFE;
  // In the file the planes follow one another, 17³ = 4913 bytes each, so green starts here.
  // Decoded tables hold the three channels side by side, which is why red is read at 0 and 3 and
  // green at 1 and 4.
  second[4913] = 0x7F;
  second[4914] = 0x01;
  const auto decoded = decodeColorTables(colourFile(payload));
  ASSERT_TRUE(decoded);
  const std::uint8_t* identity = decoded->data();
  // The lattice point (8, 0, 16), with red varying slowest and blue fastest. Red is 8 × 255 / 16 =
  // 127.5, rounded to 128.
  const std::size_t at = ((8 * 17 + 0) * 17 + 16) * 3;
  EXPECT_EQ(identity[at], 128);
  EXPECT_EQ(identity[at + 1], 0);
  EXPECT_EQ(identity[at + 2], 255);
  const std::uint8_t* table = decoded->data() + tableBytes;
  EXPECT_EQ(table[0], 10);  // 0 + 2 × 5
  EXPECT_EQ(table[3], 6);   // 0 + 2 × 3
  EXPECT_EQ(table[1], 254); // 0 + 2 × 127
  EXPECT_EQ(table[4], 0);   // 0 + 2 × −128, clamped
}

TEST(CameraRawTablesTest, TheShippedTablesLoadOnceAndStartFromTheIdentity) {
  const std::uint8_t* tables = CameraRawTables::tables();
  ASSERT_NE(tables, nullptr);
  // The same pointer at a second call shows that the tables are kept, not decoded again.
  EXPECT_EQ(tables, CameraRawTables::tables());
  // The white balance at temperature and tint 0 (table 40) and exposure 0
  // (table 91) leave every lattice colour as it is.
  for (int index : {40, 91, 106, 115, 124, 133, 287, 437}) {
    SCOPED_TRACE(index);
    const std::uint8_t* table = tables + std::size_t(index) * tableBytes;
    // The step of 97 shares no factor with 17, so about fifty samples spread over all three axes
    // instead of staying on one.
    for (std::size_t n = 0; n < 4913; n += 97)
      for (std::size_t c = 0; c < 3; ++c) {
        // Splits the running index into lattice steps: n / 289 for red, as 289 = 17², then green,
        // then blue.
        const int k = c == 0 ? int(n / 289) : c == 1 ? int(n / 17 % 17) : int(n % 17);
        EXPECT_NEAR(table[n * 3 + c], std::lround(k * 255.0 / 16), 1);
      }
  }
  const ShadowTables* shadows = CameraRawTables::shadows();
  ASSERT_NE(shadows, nullptr);
  EXPECT_EQ(shadows->blocks.size(), 2u);
  EXPECT_GE(shadows->columns, 2);
}

TEST(CameraRawTablesTest, ShadowFilesThatBreakARuleAreRefused) {
  // This accepted file has 34 header bytes, 8 of amounts and 2 × 2 × 3 × 3 × 2 = 72 floats, 330
  // bytes in all. Most cases below change one thing about it.
  EXPECT_TRUE(decodeShadowTables(shadowFile(2, 2, 3, 2, 3, {-50, 100})));
  struct Case {
    const char* name;
    QByteArray file;
  };
  const Case cases[] = {
      {"version 1", shadowFile(1, 2, 3, 2, 3, {-50, 100})},
      {"4 planes", shadowFile(2, 2, 3, 2, 4, {-50, 100})},
      {"no amounts", shadowFile(2, 0, 3, 2, 3, {})},
      {"one byte long", shadowFile(2, 2, 3, 2, 3, {-50, 100}, 1)},
      {"one byte short", shadowFile(2, 2, 3, 2, 3, {-50, 100}, -1)},
      {"negative rows", shadowFile(2, 2, 3, -2, 3, {-50, 100})},
      {"negative columns", shadowFile(2, 2, -3, 2, 3, {-50, 100})},
      {"amount 0", shadowFile(2, 2, 3, 2, 3, {0, 100})},
      {"equal amounts", shadowFile(2, 2, 3, 2, 3, {100, 100})},
      {"header only", shadowFile(2, 1, 0, 0, 3, {}).left(34)},
      {"axis scale 0", shadowFile(2, 2, 3, 2, 3, {-50, 100}, 0, 0)},
      {"a table value that is no number",
       shadowFile(2, 2, 3, 2, 3, {-50, 100}, 0, 1, std::numeric_limits<float>::quiet_NaN())},
      {"cut half-way", shadowFile(2, 2, 3, 2, 3, {-50, 100})
                           .left(shadowFile(2, 2, 3, 2, 3, {-50, 100}).size() / 2)},
      {"junk after its end", shadowFile(2, 2, 3, 2, 3, {-50, 100}) + QByteArray(4000, 'x')},
      // 34 bytes declaring 32,767 amounts of 32,767 × 32,767 cells: refused
      // by its length before anything is allocated.
      {"a tiny file declaring huge sizes",
       shadowHeader(2, 0x7FFF, 0x7FFF, 0x7FFF, 3) + QByteArray(16, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decodeShadowTables(c.file));
  }
}

TEST(CameraRawTablesTest, ShadowTablesInterpolateFromAnImpliedZeroTable) {
  // The amounts are stored in falling order on purpose: the lookup has to find neighbours by
  // amount, not by position in the file.
  const auto tables = decodeShadowTables(shadowFile(2, 2, 2, 1, 3, {100, 50}));
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->columns, 2);
  EXPECT_EQ(tables->rows, 1);
  // Amounts in file order 100, 50: table 0 belongs to 100.
  const std::vector<float>& at100 = tables->blocks[0][0];
  const std::vector<float>& at50 = tables->blocks[0][1];
  // Amount 0 is not stored, and a file that declares it is refused; its table is taken as zeros.
  // The size is 3 planes × 2 columns × 1 row = 6.
  EXPECT_EQ(tables->shadowsTable(false, 0), std::vector<float>(6, 0.0f));
  // Beyond the largest stored amount the last table is held, so 400 gives the same values as 100.
  EXPECT_EQ(tables->shadowsTable(false, 400), at100);
  EXPECT_EQ(tables->shadowsTable(false, 50), at50);
  // 25 lies halfway between the implied 0 and the stored 50, so each value is half of the table
  // for 50.
  const std::vector<float> half = tables->shadowsTable(false, 25);
  for (std::size_t k = 0; k < half.size(); ++k)
    EXPECT_FLOAT_EQ(half[k], at50[k] / 2);
  // The flag chooses the block: false reads the first, true the second.
  EXPECT_EQ(tables->shadowsTable(true, 100), tables->blocks[1][0]);
  // Below the smallest amount (no negative one here) the zero table stands.
  EXPECT_EQ(tables->shadowsTable(false, -30), std::vector<float>(6, 0.0f));
}

TEST(CameraRawTablesTest, BrightnessOfATransparentAndOfAnUnmadeImage) {
  QImage clear(8, 8, QImage::Format_RGBA8888_Premultiplied);
  clear.fill(Qt::transparent);
  const Brightness b = brightness(clear);
  // With no visible pixel to measure, these values fall back to the middle of the range, 255 / 2,
  // while a null image gives a default Brightness.
  EXPECT_DOUBLE_EQ(b.brightest, 127.5);
  EXPECT_DOUBLE_EQ(b.logBrightest, 127.5);
  EXPECT_EQ(brightness(QImage()), Brightness{});
  QImage white(8, 8, QImage::Format_RGBA8888_Premultiplied);
  white.fill(Qt::white);
  EXPECT_NEAR(brightness(white).luminance, 255, 0.01);
}
