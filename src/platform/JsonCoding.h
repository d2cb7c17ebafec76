// Strict readers for the JSON of stored values (project manifests).
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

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

} // namespace velmora
