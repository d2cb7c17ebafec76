// OptionRow: the frame every tool's option row shares, and the small rows built on it.
#pragma once

#include <QWidget>

class QHBoxLayout;

namespace velmora {

/// A row of the option bar: items centred vertically, 16 points apart,
/// 18 points in from either side, in the option bar font, exactly 42
/// points high. It starts with its title in the option title font; what a
/// row adds goes after it, and a flexible space ends it so everything sits
/// at the left.
class OptionRow : public QWidget {
  Q_OBJECT

public:
  static constexpr int rowHeight = 42;

  explicit OptionRow(const QString& title, QWidget* parent = nullptr);

  /// Adds `item` after the items already there.
  void addItem(QWidget* item);
  QString title() const;

private:
  QHBoxLayout* items_;
  int end_;
};

} // namespace velmora
