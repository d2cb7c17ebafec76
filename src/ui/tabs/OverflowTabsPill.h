// OverflowTabsPill: the pill before the project tabs that lists the tabs hidden for lack of room.
#pragma once

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class QMenu;

namespace velmora {

class ProjectWorkspace;

/// Says how many tabs are hidden ("1 more tab", "3 more tabs") beside a
/// chevron and, when clicked, opens a menu of those tabs 4 points below its
/// left edge; choosing one selects it. An unsaved project is listed after
/// "• ". While the selected tab cannot be left the label is drawn at half
/// opacity and a click opens nothing. Main thread only.
class OverflowTabsPill : public QWidget {
  Q_OBJECT

public:
  struct Item {
    QString title;
    std::function<void()> action;
  };

  explicit OverflowTabsPill(ProjectWorkspace& workspace, QWidget* parent = nullptr);

  /// The label for `hidden` hidden tabs.
  static QString label(int hidden);
  /// The pill's width for `hidden` hidden tabs: its label measured in the
  /// medium system font of 12 points, raised to a whole point, + 36.
  static double widthFor(int hidden);

  void setHiddenIDs(QList<QUuid> hiddenIDs);
  const QList<QUuid>& hiddenIDs() const { return hiddenIDs_; }
  /// The menu's items now: none while the selected tab cannot be left.
  QList<Item> items() const;
  /// Opens the menu of `items`; nothing when there are none.
  void showMenu();
  /// Runs the action of the item at `index` of the menu last opened; any
  /// other index does nothing.
  void choose(int index);
  /// The menu last opened; null before the first.
  QMenu* menu() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QPointer<ProjectWorkspace> workspace_;
  QList<QUuid> hiddenIDs_;
  QList<std::function<void()>> actions_;
  QPointer<QMenu> menu_;
};

} // namespace velmora
