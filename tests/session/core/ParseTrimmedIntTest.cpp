/*
 * Feeds parseTrimmedInt a table of texts and compares the result with the integer expected, or
 * with nullopt where the text is refused. Spaces and tabs around the number are dropped, while a
 * line break at either end refuses the whole text.
 */
#include "session/core/ParseTrimmedInt.h"

#include <QString>

#include <gtest/gtest.h>

using namespace velmora;

TEST(ParseTrimmedIntTest, ReadsPixelSides) {
  struct Case {
    const char* name;
    QString text;
    // Accepted values run from 1 to 30000, so "30000" gives 30000 and "30001" gives nullopt, as
    // does a number too long for 64 bits.
    std::optional<int> side;
  } cases[] = {
      {"plain", "512", 512},
      {"spaces around", "  512 ", 512},
      {"space and tab", " 512\t", 512},
      {"no-break space", QString::fromUtf8("\u00A0512\u2003"), 512},
      {"plus sign", "+512", 512},
      {"leading zero", "0512", 512},
      {"smallest", "1", 1},
      {"largest", "30000", 30000},
      {"trailing line break", "512\n", std::nullopt},
      {"leading line break", "\n512", std::nullopt},
      {"empty", "", std::nullopt},
      {"spaces only", "   ", std::nullopt},
      {"zero", "0", std::nullopt},
      {"negative", "-5", std::nullopt},
      {"too large", "30001", std::nullopt},
      {"exponent", "1e3", std::nullopt},
      {"unit", "12px", std::nullopt},
      {"fraction", "3.5", std::nullopt},
      {"lone plus", "+", std::nullopt},
      {"lone minus", "-", std::nullopt},
      {"two signs", "+-5", std::nullopt},
      {"inner space", "5 12", std::nullopt},
      {"beyond 64 bits", "99999999999999999999999", std::nullopt},
      {"64-bit minimum", "-9223372036854775808", std::nullopt},
      {"full-width digits", QString::fromUtf8("\uFF15\uFF11\uFF12"), std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseTrimmedInt(c.text), c.side);
  }
}
