// FooterMenu: a drop-down button of the layers footer whose menu is built anew on each click.
#pragma once

#include <QList>
#include <QString>
#include <QToolButton>

#include <functional>

class QMenu;

namespace velmora {

/// A footer button showing its icon and a small chevron; a click pops up a
/// menu of `items` with its top left corner 4 points below the button's
/// bottom left corner. The menu and its actions are made on each click and
/// deleted when it closes; a disabled button ignores clicks. Main thread
/// only.
class FooterMenu : public QToolButton {
  Q_OBJECT

public:
  struct Item {
    /// The localized title.
    QString title;
    std::function<void()> run;
  };

  FooterMenu(QList<Item> items, const QIcon& icon, QWidget* parent = nullptr);

  const QList<Item>& items() const { return items_; }
  /// A new menu of the items, each action running its item when triggered;
  /// owned by the caller.
  QMenu* makeMenu(QWidget* parent = nullptr) const;
  /// Pops the menu up under the button.
  void popUp();

private:
  QList<Item> items_;
};

} // namespace velmora
