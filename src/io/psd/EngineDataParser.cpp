/*
 * Parses engine data, a text syntax close to PDF's, into a tree of Engine values by recursive
 * descent. parse drives it; parseValue picks a parser by the next byte, and that parser moves the
 * shared position_ past what it reads, with dictionaries and arrays calling back for their
 * members. A failure is passed straight up and ends the attempt. values_ counts the values of one
 * attempt and the depth argument follows the nesting, so both size and recursion are bounded.
 */
#include "io/psd/EngineDataParser.h"

#include <QByteArray>

namespace velmora {

namespace {

// Control characters count as well, so zero bytes between values are skipped.
bool isWhiteSpace(unsigned char c) {
  return c <= 0x20;
}

bool isDelimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']';
}

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

std::optional<Engine> Engine::value(const QStringList& keys) const {
  const Engine* at = this;
  for (const QString& key : keys) {
    if (at->kind != Kind::dict)
      return std::nullopt;
    const auto found = at->dict.find(key);
    if (found == at->dict.end())
      return std::nullopt;
    at = &found->second;
  }
  return *at;
}

std::optional<QString> decodeUTF16BigEndian(QByteArrayView bytes) {
  if (bytes.size() % 2 == 1)
    return std::nullopt;
  QString text(bytes.size() / 2, Qt::Uninitialized);
  const auto* units = reinterpret_cast<const uchar*>(bytes.data());
  for (qsizetype i = 0; i < text.size(); ++i)
    text[i] = QChar(char16_t(units[2 * i] << 8 | units[2 * i + 1]));
  // Surrogates must come in pairs, high then low: D83D DE00 passes and is stepped over as one,
  // while D83D alone or DE00 first fails.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate()) {
      if (i + 1 == text.size() || !text[i + 1].isLowSurrogate())
        return std::nullopt;
      ++i;
    } else if (text[i].isLowSurrogate()) {
      return std::nullopt;
    }
  }
  return text;
}

QString decodeEngineString(QByteArrayView bytes) {
  // FE FF marks UTF-16. Malformed UTF-16 becomes an empty string, so one bad text does not fail
  // the whole parse.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF)
    return decodeUTF16BigEndian(bytes.sliced(2)).value_or(QString());
  return QString::fromLatin1(bytes);
}

std::optional<Engine> EngineDataParser::parse(QByteArrayView data, bool* tooMany) {
  if (tooMany)
    *tooMany = false;
  {
    // The first attempt starts at the first byte. Bytes after a complete dictionary are not looked
    // at.
    EngineDataParser parser(data);
    std::optional<Engine> value = parser.parseValue(0);
    if (value && value->kind == Engine::Kind::dict)
      return value;
    // Running out of values ends the search here; other failures go on to the second attempt.
    if (parser.values_ > maxValues) {
      if (tooMany)
        *tooMany = true;
      return std::nullopt;
    }
  }
  // Finds a dictionary behind a prefix. Position 0 is ruled out because the first attempt already
  // began there.
  const qsizetype open = data.indexOf(QByteArrayView("<<"));
  if (open <= 0)
    return std::nullopt;
  EngineDataParser parser(data);
  parser.position_ = open;
  std::optional<Engine> value = parser.parseValue(0);
  if (value && value->kind == Engine::Kind::dict)
    return value;
  if (tooMany)
    *tooMany = parser.values_ > maxValues;
  return std::nullopt;
}

void EngineDataParser::skipWhiteSpace() {
  while (!atEnd()) {
    const unsigned char c = peek();
    if (isWhiteSpace(c)) {
      ++position_;
    } else if (c == '%') {
      while (!atEnd() && peek() != '\n' && peek() != '\r')
        ++position_;
    } else {
      return;
    }
  }
}

bool EngineDataParser::keyword(QByteArrayView word) {
  if (data_.size() - position_ < word.size() || data_.sliced(position_, word.size()) != word)
    return false;
  const std::int64_t after = position_ + word.size();
  if (after < data_.size()) {
    // The word must end here: "true]" matches, "trues" does not. position_ moves only on a match,
    // so the keywords can be tried one after another.
    const auto next = static_cast<unsigned char>(data_[after]);
    if (!isWhiteSpace(next) && !isDelimiter(next))
      return false;
  }
  position_ = after;
  return true;
}

std::optional<Engine> EngineDataParser::parseValue(int depth) {
  // Depth is tested first, so a value nested too deep does not raise the count and is not by
  // itself reported as too many.
  if (depth > maxDepth || ++values_ > maxValues)
    return std::nullopt;
  skipWhiteSpace();
  if (atEnd())
    return std::nullopt;
  const unsigned char c = peek();
  if (c == '(')
    return parseLiteralString();
  if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'))
    return parseNumber();
  if (c == '/') {
    // The slash is dropped, so /Foo and (Foo) give equal values.
    ++position_;
    return Engine::makeString(parseName());
  }
  if (c == '<') {
    if (data_.size() - position_ >= 2 && peek(1) == '<')
      return parseDict(depth + 1);
    return parseHexString();
  }
  if (c == '[')
    return parseArray(depth + 1);
  if (keyword("true"))
    return Engine::makeBool(true);
  if (keyword("false"))
    return Engine::makeBool(false);
  if (keyword("null"))
    return Engine::makeString({});
  return std::nullopt;
}

std::optional<Engine> EngineDataParser::parseLiteralString() {
  ++position_; // "("
  QByteArray bytes;
  while (!atEnd()) {
    const unsigned char c = peek();
    ++position_;
    // The first unescaped ")" ends the string. Decoding waits until the bytes are complete, as a
    // UTF-16 unit may have one of its bytes escaped.
    if (c == ')')
      return Engine::makeString(decodeEngineString(bytes));
    if (c != '\\') {
      bytes.append(char(c));
      continue;
    }
    if (atEnd())
      return std::nullopt;
    const unsigned char escaped = peek();
    if (escaped >= '0' && escaped <= '7') {
      int value = 0;
      // At most three octal digits are taken: \101 is 1*64 + 0*8 + 1 = 65, "A", and a digit after
      // that is ordinary text. \777 is 511 and is cut to 255 below.
      for (int digits = 0; digits < 3 && !atEnd() && peek() >= '0' && peek() <= '7'; ++digits) {
        value = value * 8 + (peek() - '0');
        ++position_;
      }
      bytes.append(char(value & 0xff));
      continue;
    }
    ++position_;
    switch (escaped) {
    case 'n':
      bytes.append('\n');
      break;
    case 'r':
      bytes.append('\r');
      break;
    case 't':
      bytes.append('\t');
      break;
    case '\n':
    case '\r':
      break;
    // Covers \(, \) and \\, which stand for the escaped character itself.
    default:
      bytes.append(char(escaped));
    }
  }
  // Still open at the end of the data: what was collected.
  return Engine::makeString(decodeEngineString(bytes));
}

std::optional<Engine> EngineDataParser::parseHexString() {
  ++position_; // "<"
  QByteArray bytes;
  int high = -1;
  while (!atEnd()) {
    const unsigned char c = peek();
    ++position_;
    if (c == '>')
      return Engine::makeString(decodeEngineString(bytes));
    const int digit = hexValue(c);
    // Anything but a hex digit is skipped, so <41 42> reads as 65 and 66, "AB".
    if (digit < 0)
      continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes.append(char(high * 16 + digit));
      high = -1;
    }
  }
  // Unlike a literal string, a hex string left open fails.
  return std::nullopt;
}

std::optional<Engine> EngineDataParser::parseNumber() {
  const std::int64_t start = position_;
  const auto digits = [&] {
    while (!atEnd() && peek() >= '0' && peek() <= '9')
      ++position_;
  };
  if (peek() == '+' || peek() == '-')
    ++position_;
  digits();
  if (!atEnd() && peek() == '.') {
    ++position_;
    digits();
  }
  if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
    ++position_;
    if (!atEnd() && (peek() == '+' || peek() == '-'))
      ++position_;
    digits();
  }
  QByteArray text = data_.sliced(start, position_ - start).toByteArray();
  if (text.startsWith('+'))
    text.remove(0, 1);
  // QByteArray::toDouble reads the C locale and accepts no leading sign of
  // its own beyond "-", so a lone sign or "+-" cannot slip through.
  if (text.isEmpty() || text.startsWith('+'))
    return std::nullopt;
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok)
    return std::nullopt;
  return Engine::makeNumber(value);
}

QString EngineDataParser::parseName() {
  const std::int64_t start = position_;
  bool ascii = true;
  while (!atEnd() && !isWhiteSpace(peek()) && !isDelimiter(peek())) {
    if (peek() > 127)
      ascii = false;
    ++position_;
  }
  // A name with a byte above 127 is consumed in full but comes out empty, so parsing goes on after
  // it.
  return ascii ? QString::fromLatin1(data_.sliced(start, position_ - start)) : QString();
}

std::optional<Engine> EngineDataParser::parseDict(int depth) {
  if (depth > maxDepth)
    return std::nullopt;
  position_ += 2; // "<<"
  std::map<QString, Engine> members;
  while (true) {
    skipWhiteSpace();
    if (atEnd())
      return std::nullopt;
    const unsigned char c = peek();
    if (c == '/') {
      ++position_;
      QString key = parseName();
      // A key without a value, as in << /A >>, fails here, since ">" starts no value.
      std::optional<Engine> value = parseValue(depth);
      if (!value)
        return std::nullopt;
      // For a repeated key the last value stays.
      members.insert_or_assign(std::move(key), *std::move(value));
    } else if (c == '>') {
      if (data_.size() - position_ < 2 || peek(1) != '>')
        return std::nullopt;
      position_ += 2;
      return Engine::makeDict(std::move(members));
    } else {
      return std::nullopt;
    }
  }
}

std::optional<Engine> EngineDataParser::parseArray(int depth) {
  if (depth > maxDepth)
    return std::nullopt;
  ++position_; // "["
  std::vector<Engine> items;
  while (true) {
    skipWhiteSpace();
    if (atEnd())
      return std::nullopt;
    // White space is skipped before this test, so "[ ]" is an empty array. Items need no separator
    // where the syntax already parts them: [1-2] gives 1 and -2.
    if (peek() == ']') {
      ++position_;
      return Engine::makeArray(std::move(items));
    }
    std::optional<Engine> value = parseValue(depth);
    if (!value)
      return std::nullopt;
    items.push_back(*std::move(value));
  }
}

} // namespace velmora
