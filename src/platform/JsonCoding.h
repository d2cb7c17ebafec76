// Strict readers for the JSON of stored values (project manifests).
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <cstdint>

#include <array>
#include <optional>
#include <stdexcept>

namespace velmora {

/// A stored value whose JSON is missing a required key or has one of the wrong
/// type. Thrown by the decoders of stored values; the reader of the enclosing
/// file turns it into that file's own user-facing error.
class DecodingError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Each `require…` throws DecodingError when `key` is missing or of another
/// JSON type; each `optional…` gives nothing for a missing or null key and
/// throws for a value of another type. No value is ever coerced: a string
/// never reads as a number or a boolean.
double requireDouble(const QJsonObject& object, QLatin1StringView key);
/// A number with no fractional part that fits an int.
int requireInt(const QJsonObject& object, QLatin1StringView key);
bool requireBool(const QJsonObject& object, QLatin1StringView key);
QString requireString(const QJsonObject& object, QLatin1StringView key);
QJsonObject requireObject(const QJsonObject& object, QLatin1StringView key);
QJsonArray requireArray(const QJsonObject& object, QLatin1StringView key);
std::optional<double> optionalDouble(const QJsonObject& object, QLatin1StringView key);
std::optional<bool> optionalBool(const QJsonObject& object, QLatin1StringView key);
std::optional<QString> optionalString(const QJsonObject& object, QLatin1StringView key);
std::optional<QJsonObject> optionalObject(const QJsonObject& object, QLatin1StringView key);
std::optional<QJsonArray> optionalArray(const QJsonObject& object, QLatin1StringView key);
/// A number with no fractional part within ±2^53 (exact as a double).
std::int64_t requireInt64(const QJsonObject& object, QLatin1StringView key);
/// A whole number within 0 … 2^32 − 1.
std::uint32_t requireUInt32(const QJsonObject& object, QLatin1StringView key);
std::optional<std::uint32_t> optionalUInt32(const QJsonObject& object, QLatin1StringView key);
/// An identifier in its 36-character 8-4-4-4-12 form, either case.
QUuid requireUuid(const QJsonObject& object, QLatin1StringView key);
std::optional<QUuid> optionalUuid(const QJsonObject& object, QLatin1StringView key);
/// A point or size stored as an array of exactly two numbers.
std::array<double, 2> requireNumberPair(const QJsonObject& object, QLatin1StringView key);
std::optional<std::array<double, 2>> optionalNumberPair(const QJsonObject& object,
                                                        QLatin1StringView key);
/// The element of an array of objects at `index`; throws for any other type.
QJsonObject objectElement(const QJsonArray& array, qsizetype index, QLatin1StringView key);
/// `value` as a JSON integer element; throws unless a whole number that fits an int.
int intElement(const QJsonValue& value, QLatin1StringView key);

/// The stored text of an identifier: upper-case 8-4-4-4-12 without braces.
QString uuidText(const QUuid& id);

} // namespace velmora
