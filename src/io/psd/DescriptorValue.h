// DescriptorValue: one item of a Photoshop action descriptor, and the lookups made on a descriptor.
#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace velmora {

struct DescriptorValue;

/// A descriptor's items by key. Keys are compared exactly: case and trailing
/// spaces matter ("Top " and "Top" differ).
using DescriptorMap = std::map<QString, DescriptorValue>;

/// A plain value owning its children. Only the member of `kind` is set.
struct DescriptorValue {
  enum class Kind { text, number, enumeration, data, descriptor, list };

  Kind kind = Kind::number;
  /// `text`, or the enumeration value's key.
  QString text;
  double number = 0;
  QByteArray data;
  DescriptorMap descriptor;
  std::vector<DescriptorValue> list;

  static DescriptorValue makeText(QString text) {
    DescriptorValue value;
    value.kind = Kind::text;
    value.text = std::move(text);
    return value;
  }
  static DescriptorValue makeNumber(double number) {
    DescriptorValue value;
    value.number = number;
    return value;
  }
  static DescriptorValue makeEnumeration(QString key) {
    DescriptorValue value;
    value.kind = Kind::enumeration;
    value.text = std::move(key);
    return value;
  }
  static DescriptorValue makeData(QByteArray data) {
    DescriptorValue value;
    value.kind = Kind::data;
    value.data = std::move(data);
    return value;
  }
  static DescriptorValue makeDescriptor(DescriptorMap items) {
    DescriptorValue value;
    value.kind = Kind::descriptor;
    value.descriptor = std::move(items);
    return value;
  }
  static DescriptorValue makeList(std::vector<DescriptorValue> items) {
    DescriptorValue value;
    value.kind = Kind::list;
    value.list = std::move(items);
    return value;
  }

  friend bool operator==(const DescriptorValue&, const DescriptorValue&) = default;
};

/// The number under `key`, else under `key` without surrounding spaces and
/// tabs (only when the exact key is absent); none unless it is a number.
std::optional<double> descriptorNumber(const QString& key, const DescriptorMap& descriptor);

/// The rectangle of the descriptor under `key` from its "Left", "Top ",
/// "Rght" and "Btom" numbers (all present and finite); not normalised.
std::optional<QRectF> descriptorRect(const QString& key, const DescriptorMap& descriptor);

} // namespace velmora
