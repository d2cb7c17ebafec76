// OptionBarFrame: the title and the sideways-scrolling item row of a tool's option bar.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace velmora {

/// Lays a tool's option bar out: in the option bar font, exactly one option
/// row high, 18 points in from either side, its title (option title font)
/// and then one row of items that scrolls sideways without indicators when
/// the window is too narrow for it, its items keeping their widths, with an
/// arrow at each end that is cut off (SidewaysOverflowArrows). `name`
/// prefixes the object names of the title ("<name>Title") and the scroll
/// view ("<name>Items"). The bar owns everything made here. Main thread only.
class OptionBarFrame {
public:
  OptionBarFrame(QWidget& bar, const QString& name);

  QLabel& title() const { return *title_; }
  /// The parent of the row's items.
  QWidget& items() const { return *items_; }
  QHBoxLayout& row() const { return *row_; }
  /// The bar's own layout: what is added here stays at the bar's right
  /// end, after the scrolling row.
  QHBoxLayout& trailing() const { return *bar_; }
  /// Adds `item` at the end of the row.
  void add(QWidget* item) const;
  /// Adds a segmented picker named `name` with tooltip `help`; a click on a
  /// segment calls `chosen` with its index unless `refreshing` is set.
  QButtonGroup* addSegments(const char* name, const QStringList& titles, const QString& help,
                            const bool& refreshing, std::function<void(int)> chosen) const;

private:
  QLabel* title_;
  QWidget* items_;
  QHBoxLayout* row_;
  QHBoxLayout* bar_;
};

} // namespace velmora
