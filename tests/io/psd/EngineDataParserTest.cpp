// The engine data of Photoshop text: syntax, strings, numbers, lookups and limits.
#include "io/psd/EngineDataParser.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Feeds small pieces of engine data to the parser and compares the values found by key path with
// values built by hand. The helper below wraps one value in a dictionary under the key V, so that
// a piece of syntax can be tested alone; it gives nullopt both when parsing fails and when the
// lookup finds nothing. Whole documents, damaged ones and deep nesting go to the parser directly.
std::optional<Engine> member(const QByteArray& value) {
  const std::optional<Engine> parsed = EngineDataParser::parse("<< /V " + value + " >>");
  if (!parsed)
    return std::nullopt;
  return parsed->value({"V"});
}

Engine text(const QString& s) {
  return Engine::makeString(s);
}

} // namespace

TEST(EngineDataParserTest, DictionariesArraysAndComments) {
  const std::optional<Engine> parsed =
      EngineDataParser::parse("<<\n/A 1\n% a comment line\n/B (x)\n/C [1 2]\n/A 5>>trailing");
  ASSERT_TRUE(parsed.has_value());
  // The key A occurs twice, first with 1 and then with 5, and the later value wins. The text after
  // the closing brackets does not make the parse fail.
  EXPECT_EQ(parsed->value({"A"}), Engine::makeNumber(5));
  EXPECT_EQ(parsed->value({"B"}), text("x"));
  EXPECT_EQ(parsed->value({"C"}),
            Engine::makeArray({Engine::makeNumber(1), Engine::makeNumber(2)}));
  // B holds a string, so a path that goes on below it finds nothing.
  EXPECT_FALSE(parsed->value({"B", "x"}).has_value());

  const std::optional<Engine> nested = EngineDataParser::parse("<</A<</B<</C true>>>>>>");
  ASSERT_TRUE(nested.has_value());
  EXPECT_EQ(nested->value({"A", "B", "C"}), Engine::makeBool(true));

  // Not a value first, a dictionary later: found from the first "<<".
  EXPECT_TRUE(EngineDataParser::parse("\x01junk << /K 1 >>").has_value());
  struct Refused {
    const char* name;
    QByteArray data;
  } refused[] = {
      {"no dictionary", "[1 2]"},
      {"unterminated", "<< /A 1"},
      {"a single closing bracket", "<< /A 1 >"},
      {"a key without a slash", "<< A 1 >>"},
      {"an unterminated array", "<< /A [1 2 >>"},
      {"empty", ""},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(EngineDataParser::parse(c.data).has_value());
  }
}

TEST(EngineDataParserTest, ValuesOfEveryKind) {
  // Octal 501 is 321, whose low eight bits are 65, the letter A. The UTF-16 value needs its
  // explicit length of 6 because it contains a zero byte. In the unpaired hex string white space
  // is skipped, 48 gives H and the lone 6 is dropped.
  struct Case {
    const char* name;
    QByteArray value;
    std::optional<Engine> expected;
  } cases[] = {
      {"escaped parenthesis", "(a\\)b)", text("a)b")},
      {"octal 101", "(\\101)", text("A")},
      {"octal beyond a byte", "(\\501)", text("A")},
      {"escapes", "(\\n\\r\\t\\b\\\\)", text("\n\r\tb\\")},
      {"backslash line feed", "(a\\\nb)", text("ab")},
      {"backslash CR LF keeps the LF", "(a\\\r\nb)", text("a\nb")},
      {"an inner open parenthesis", "(a(b)", text("a(b")},
      {"UTF-16", QByteArray("(\xfe\xff\x00\x41)", 6), text("A")},
      {"hex 4865", "<4865>", text("He")},
      {"hex 486, unpaired", "<4 8\n6>", text("H")},
      {"a name", "/Name", text("Name")},
      {"a non-ASCII name", "/N\xe9", text("")},
      {"null", "null", text("")},
      {"true", "true", Engine::makeBool(true)},
      {"false", "false", Engine::makeBool(false)},
      {".5", ".5", Engine::makeNumber(0.5)},
      {"-3", "-3", Engine::makeNumber(-3)},
      {"+2.5e2", "+2.5e2", Engine::makeNumber(250)},
      {"a sign alone", "-", std::nullopt},
      {"an exponent without digits", "1e", std::nullopt},
      {"a dot alone", ".", std::nullopt},
      {"true followed by a letter", "truex", std::nullopt},
      {"a word", "maybe", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(member(c.value), c.expected);
  }
}

TEST(EngineDataParserTest, OpenStringsAndTheEndOfTheData) {
  // A literal string still open at the end: the bytes collected so far.
  std::optional<Engine> parsed = EngineDataParser::parse("<< /A (abc");
  EXPECT_FALSE(parsed.has_value()); // the dictionary itself never closes
  EXPECT_FALSE(EngineDataParser::parse("<< /A <41").has_value());
  // The backslash is the last byte, with nothing after it to escape.
  EXPECT_FALSE(EngineDataParser::parse("<< /A (ab\\").has_value());
  // One byte after the byte order mark is half a UTF-16 unit and gives no character.
  EXPECT_EQ(decodeEngineString(QByteArrayView("\xfe\xff\x00", 3)), QString());
  EXPECT_EQ(decodeEngineString("caf\xe9"), QStringLiteral(u"café"));
}

TEST(EngineDataParserTest, NestingDeeperThanItsLimitFailsWithoutExhaustingTheStack) {
  // The brackets balance, so depth alone can make this fail.
  const QByteArray deep = "<< /A " + QByteArray(200000, '[') + QByteArray(200000, ']') + " >>";
  EXPECT_FALSE(EngineDataParser::parse(deep).has_value());
  const QByteArray fine = "<< /A " + QByteArray(20, '[') + QByteArray(20, ']') + " >>";
  EXPECT_TRUE(EngineDataParser::parse(fine).has_value());
}
