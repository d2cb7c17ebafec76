#include "platform/JsonCoding.h"

#include <cmath>
#include <limits>

namespace velmora {

[[noreturn]] static void fail(QLatin1StringView key, const char* what) {
  throw DecodingError(
      QStringLiteral("key \"%1\": %2").arg(key).arg(QLatin1String(what)).toStdString());
}

static QJsonValue required(const QJsonObject& object, QLatin1StringView key) {
  const auto it = object.constFind(key);
  if (it == object.constEnd())
    fail(key, "missing");
  return it.value();
}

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

} // namespace velmora
