// EngineDataParser: parses the PDF-like engine data of Photoshop text into Engine values.
#pragma once

#include "io/psd/Engine.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

/// One pass over the bytes. Lenient where the data commonly is (unclosed
/// literal strings, unpaired hex digits, comments), strict elsewhere: a value
/// that fails fails its dictionary or array and so the whole parse.
/// Dictionaries and arrays nested deeper than `maxDepth` fail too, so no
/// input can exhaust the stack.
class EngineDataParser {
public:
  static constexpr int maxDepth = 64;
  /// The most values one parse makes (each costs over a hundred bytes);
  /// data holding more fails whole.
  static constexpr std::int64_t maxValues = 250'000;

  /// The dictionary the data holds: parsed from the start, else from the
  /// first "<<" when that is not at the start; none otherwise. `tooMany`,
  /// when given, tells whether the data failed for holding over maxValues.
  static std::optional<Engine> parse(QByteArrayView data, bool* tooMany = nullptr);

private:
  explicit EngineDataParser(QByteArrayView data) : data_(data) {}

  std::optional<Engine> parseValue(int depth);
  std::optional<Engine> parseLiteralString();
  std::optional<Engine> parseHexString();
  std::optional<Engine> parseNumber();
  std::optional<Engine> parseDict(int depth);
  std::optional<Engine> parseArray(int depth);
  QString parseName();
  bool keyword(QByteArrayView word);
  void skipWhiteSpace();
  bool atEnd() const { return position_ >= data_.size(); }
  unsigned char peek(std::int64_t ahead = 0) const {
    return static_cast<unsigned char>(data_[position_ + ahead]);
  }

  QByteArrayView data_;
  std::int64_t position_ = 0;
  std::int64_t values_ = 0;
};

/// Big-endian UTF-16 as text; none for an odd byte count or an unpaired surrogate.
std::optional<QString> decodeUTF16BigEndian(QByteArrayView bytes);

/// Text from engine-data string bytes: big-endian UTF-16 after a leading
/// FE FF, else ISO Latin-1; bytes that do not decode give "".
QString decodeEngineString(QByteArrayView bytes);

} // namespace velmora
