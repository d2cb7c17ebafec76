/*
 * Checks how palette colours are rounded to eight bits, printed as hex and read back from typed
 * text. Channels run from 0 to 1 and an eight-bit level is n / 255, so the tests share one grid.
 * Each test walks a table, and the scoped trace names the failing row.
 */
#include "model/tools/PaletteColor.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(PaletteColorTest, EightBitRoundingTakesHalvesAwayFromZero) {
  const struct {
    const char* name;
    double channel;
    double level;
  } cases[] = {
      {"on the grid", 77.0 / 255, 77.0 / 255},
      {"just above 0.3", 0.30001, 77.0 / 255},
      {"a half step rounds up", 127.5 / 255, 128.0 / 255},
      {"below the half step", 127.4 / 255, 127.0 / 255},
      {"zero", 0, 0},
      {"one", 1, 1},
  };
  // The comparison is exact, so a level has to be the very quotient n / 255. 0.30001 · 255 is
  // 76.50255 and rounds to 77, while 127.4 falls to 127.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PaletteColor::eightBitLevel(c.channel), c.level);
  }
  EXPECT_EQ((PaletteColor{0.30001, 0.5, 1}.roundedToEightBits()),
            (PaletteColor{77.0 / 255, 128.0 / 255, 1}));
}

TEST(PaletteColorTest, HexStringIsSixUpperCaseDigits) {
  // 0.5 becomes 127.5, then 128, which prints as 80. Channels outside 0 … 1 are clamped, so -1
  // prints 00 and 2 prints FF.
  const struct {
    PaletteColor color;
    const char* hex;
  } cases[] = {
      {{1, 0, 0}, "FF0000"},
      {{0.5, 0.5, 0.5}, "808080"},
      {{127.5 / 255, 127.4 / 255, 0}, "807F00"},
      {{0x12 / 255.0, 0xAB / 255.0, 0xEF / 255.0}, "12ABEF"},
      {{-1, 2, 0}, "00FF00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(c.color.hexString(), QString::fromLatin1(c.hex));
  }
}

TEST(PaletteColorTest, FromHexAcceptsAndRejects) {
  const PaletteColor orange{1, 0x88 / 255.0, 0};
  // Length is counted after trimming and dropping one hash, and a sign takes up one of the places.
  // So +12345 reads as 0x012345, while #+1234 leaves only five characters.
  const struct {
    const char* name;
    QString text;
    std::optional<PaletteColor> expected;
  } cases[] = {
      {"three digits after a hash", "#FFF", PaletteColor{1, 1, 1}},
      {"spaces around", "  ff8800 ", orange},
      {"a tab and the hash", "\t#FF8800\t", orange},
      {"lower-case three digits", "abc", PaletteColor{0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0}},
      {"a plus sign and five digits", "+12345",
       PaletteColor{0x01 / 255.0, 0x23 / 255.0, 0x45 / 255.0}},
      {"a minus sign before zeros", "-00000", PaletteColor{0, 0, 0}},
      {"a no-break space around", QStringLiteral("\u00A0ff8800"), orange},
      {"a minus sign before a value", "-12345", std::nullopt},
      {"empty", "", std::nullopt},
      {"a lone hash", "#", std::nullopt},
      {"five digits", "#12345", std::nullopt},
      {"seven digits", "1234567", std::nullopt},
      {"four digits", "1234", std::nullopt},
      {"not a digit", "GG0000", std::nullopt},
      {"two hashes", "##abc", std::nullopt},
      {"inner spaces", "12 34 56", std::nullopt},
      {"a line break is not trimmed", "ff8800\n", std::nullopt},
      {"a hex prefix", "0x1234", std::nullopt},
      {"a sign after the hash and four digits", "#+1234", std::nullopt},
      {"a sign of three", "+12", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PaletteColor::fromHex(c.text), c.expected);
  }
}
