/*
 * Reads typed values out of JSON objects and throws DecodingError on the first one that does not
 * fit. Each reader works in two steps: required or present finds the value, then a type check
 * converts it or calls fail with the key. The require and optional forms of a type mostly share
 * one such check, so both accept the same values. Nothing is kept between calls.
 */
#include "platform/JsonCoding.h"

#include <cmath>
#include <limits>

namespace velmora {

// Never returns, so code after a failed check may rely on the condition it tested.
[[noreturn]] static void fail(QLatin1StringView key, const char* what) {
  throw DecodingError(
      QStringLiteral("key \"%1\": %2").arg(key).arg(QLatin1String(what)).toStdString());
}

// An explicit null counts as found here; the type check that follows then refuses it as the wrong
// type, not as "missing".
static QJsonValue required(const QJsonObject& object, QLatin1StringView key) {
  const auto it = object.constFind(key);
  if (it == object.constEnd())
    fail(key, "missing");
  return it.value();
}

// Folds a missing key and an explicit null into one answer, so the type checks behind the optional
// readers never see a null.
static std::optional<QJsonValue> present(const QJsonObject& object, QLatin1StringView key) {
  const auto it = object.constFind(key);
  if (it == object.constEnd() || it.value().isNull())
    return std::nullopt;
  return it.value();
}

static double asDouble(const QJsonValue& value, QLatin1StringView key) {
  if (!value.isDouble())
    fail(key, "not a number");
  return value.toDouble();
}

static int asInt(const QJsonValue& value, QLatin1StringView key) {
  const double number = asDouble(value, key);
  // The range test is negated so that a NaN, which fails both comparisons, is refused too. It must
  // pass before the cast, which is undefined for a double outside int. For example 3.0 gives 3,
  // while 3.5 truncates to 3, differs from itself and is refused, as is 2147483648.
  if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) ||
      std::trunc(number) != number)
    fail(key, "not an integer");
  return static_cast<int>(number);
}

static bool asBool(const QJsonValue& value, QLatin1StringView key) {
  if (!value.isBool())
    fail(key, "not a boolean");
  return value.toBool();
}

static QString asString(const QJsonValue& value, QLatin1StringView key) {
  if (!value.isString())
    fail(key, "not a string");
  return value.toString();
}

static QJsonObject asObject(const QJsonValue& value, QLatin1StringView key) {
  if (!value.isObject())
    fail(key, "not an object");
  return value.toObject();
}

double requireDouble(const QJsonObject& o, QLatin1StringView key) {
  return asDouble(required(o, key), key);
}
int requireInt(const QJsonObject& o, QLatin1StringView key) {
  return asInt(required(o, key), key);
}
bool requireBool(const QJsonObject& o, QLatin1StringView key) {
  return asBool(required(o, key), key);
}
QString requireString(const QJsonObject& o, QLatin1StringView key) {
  return asString(required(o, key), key);
}
QJsonObject requireObject(const QJsonObject& o, QLatin1StringView key) {
  return asObject(required(o, key), key);
}
// Only the array itself is checked. Its elements can be of any type, and objectElement and
// intElement check them one at a time.
QJsonArray requireArray(const QJsonObject& o, QLatin1StringView key) {
  const QJsonValue value = required(o, key);
  if (!value.isArray())
    fail(key, "not an array");
  return value.toArray();
}

std::optional<double> optionalDouble(const QJsonObject& o, QLatin1StringView key) {
  if (auto v = present(o, key))
    return asDouble(*v, key);
  return std::nullopt;
}
std::optional<bool> optionalBool(const QJsonObject& o, QLatin1StringView key) {
  // The condition tests presence, not the value: a stored false comes back as an optional holding
  // false, distinct from the empty one for a missing key.
  if (auto v = present(o, key))
    return asBool(*v, key);
  return std::nullopt;
}
std::optional<QString> optionalString(const QJsonObject& o, QLatin1StringView key) {
  if (auto v = present(o, key))
    return asString(*v, key);
  return std::nullopt;
}
std::optional<QJsonObject> optionalObject(const QJsonObject& o, QLatin1StringView key) {
  if (auto v = present(o, key))
    return asObject(*v, key);
  return std::nullopt;
}

std::optional<QJsonArray> optionalArray(const QJsonObject& o, QLatin1StringView key) {
  if (auto v = present(o, key)) {
    if (!v->isArray())
      fail(key, "not an array");
    return v->toArray();
  }
  return std::nullopt;
}

// Up to here a double holds every whole number exactly; beyond it neighbours are 2 apart, so
// 9007199254740993 has no double of its own.
static constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53

std::int64_t requireInt64(const QJsonObject& o, QLatin1StringView key) {
  const double number = asDouble(required(o, key), key);
  if (!(number >= -exactIntegerLimit && number <= exactIntegerLimit) ||
      std::trunc(number) != number)
    fail(key, "not an integer");
  return static_cast<std::int64_t>(number);
}

static std::uint32_t asUInt32(const QJsonValue& value, QLatin1StringView key) {
  const double number = asDouble(value, key);
  // The upper bound is 2^32 − 1, which a double holds exactly. Both -1 and 0.5 are refused before
  // the cast.
  if (!(number >= 0 && number <= 4294967295.0) || std::trunc(number) != number)
    fail(key, "not an unsigned 32-bit integer");
  return static_cast<std::uint32_t>(number);
}

std::uint32_t requireUInt32(const QJsonObject& o, QLatin1StringView key) {
  return asUInt32(required(o, key), key);
}

std::optional<std::uint32_t> optionalUInt32(const QJsonObject& o, QLatin1StringView key) {
  if (auto v = present(o, key))
    return asUInt32(*v, key);
  return std::nullopt;
}

static QUuid asUuid(const QJsonValue& value, QLatin1StringView key) {
  const QString text = asString(value, key);
  // QUuid also parses the 38-character form in braces; the length check keeps that out.
  if (text.size() != 36)
    fail(key, "not an identifier");
  const QUuid id = QUuid::fromString(text);
  // Parsing gives the null identifier for malformed text, which is also the value of a well-formed
  // identifier of all zeros. Comparing the text tells the two apart.
  if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
    fail(key, "not an identifier");
  return id;
}

QUuid requireUuid(const QJsonObject& o, QLatin1StringView key) {
  return asUuid(required(o, key), key);
}

std::optional<QUuid> optionalUuid(const QJsonObject& o, QLatin1StringView key) {
  if (auto v = present(o, key))
    return asUuid(*v, key);
  return std::nullopt;
}

static std::array<double, 2> asNumberPair(const QJsonValue& value, QLatin1StringView key) {
  const QJsonArray array = value.toArray();
  // toArray gives an empty array for another type, so reading it before this check does no harm.
  // The size is tested before the elements are indexed.
  if (!value.isArray() || array.size() != 2 || !array[0].isDouble() || !array[1].isDouble())
    fail(key, "not a pair of numbers");
  return {array[0].toDouble(), array[1].toDouble()};
}

std::array<double, 2> requireNumberPair(const QJsonObject& o, QLatin1StringView key) {
  return asNumberPair(required(o, key), key);
}

std::optional<std::array<double, 2>> optionalNumberPair(const QJsonObject& o,
                                                        QLatin1StringView key) {
  if (auto v = present(o, key))
    return asNumberPair(*v, key);
  return std::nullopt;
}

QJsonObject objectElement(const QJsonArray& array, qsizetype index, QLatin1StringView key) {
  // An index out of range gives an undefined value, which fails the check below like an element of
  // the wrong type.
  const QJsonValue value = array.at(index);
  if (!value.isObject())
    fail(key, "element not an object");
  return value.toObject();
}

// The key serves only to name the enclosing array in the error.
int intElement(const QJsonValue& value, QLatin1StringView key) {
  return asInt(value, key);
}

QString uuidText(const QUuid& id) {
  // QUuid writes lower-case digits, so the stored form needs the conversion; asUuid reads either
  // case back.
  return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace velmora
