// Engine: one value of the engine data that Photoshop type layers carry.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace velmora {

/// A plain value owning its children. Only the member of `kind` is set;
/// names, hex strings and "null" arrive as `string`.
struct Engine {
  enum class Kind { number, boolean, string, dict, array };

  Kind kind = Kind::number;
  double number = 0;
  bool boolean = false;
  QString string;
  std::map<QString, Engine> dict;
  std::vector<Engine> array;

  static Engine makeNumber(double number) {
    Engine value;
    value.number = number;
    return value;
  }
  static Engine makeBool(bool boolean) {
    Engine value;
    value.kind = Kind::boolean;
    value.boolean = boolean;
    return value;
  }
  static Engine makeString(QString string) {
    Engine value;
    value.kind = Kind::string;
    value.string = std::move(string);
    return value;
  }
  static Engine makeDict(std::map<QString, Engine> dict) {
    Engine value;
    value.kind = Kind::dict;
    value.dict = std::move(dict);
    return value;
  }
  static Engine makeArray(std::vector<Engine> array) {
    Engine value;
    value.kind = Kind::array;
    value.array = std::move(array);
    return value;
  }

  /// The member reached by following `keys` through nested dictionaries;
  /// none when some step is not a dictionary holding that key. No keys: this value.
  std::optional<Engine> value(const QStringList& keys) const;

  friend bool operator==(const Engine&, const Engine&) = default;
};

} // namespace velmora
