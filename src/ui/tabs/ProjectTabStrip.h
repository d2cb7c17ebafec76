// ProjectTabStrip: the row of project tabs in the editor window's toolbar.
#pragma once

#include "ui/tabs/ProjectTabDropDelegate.h"
#include "ui/tabs/TabStripLayout.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QTimer;

namespace velmora {

class NewTabDropSlot;
class OverflowTabsPill;
class ProjectTabButton;
class ProjectWorkspace;
class TitleBarDragArea;

/// One capsule per open project, in the workspace's order, laid out in the
/// strip's width (TabStripLayout): the leading tabs hide behind an overflow
/// pill when they do not fit. A tab dragged sideways by 3 points or more is
/// selected and follows the pointer among the visible tabs while the others
/// make room; releasing moves it there in the workspace, Escape puts it back.
/// While a drag of layer rows, files or pictures is under way over the
/// program, a "New" slot after the last tab takes drops for a new tab; the
/// rest of the strip takes them too, each tab takes them for its project,
/// and a press there drags the window. The strip reads the workspace and
/// moves its tabs; it never adds or removes one. Main thread only.
class ProjectTabStrip : public QWidget {
  Q_OBJECT

public:
  explicit ProjectTabStrip(ProjectWorkspace& workspace, QWidget* parent = nullptr);
  ~ProjectTabStrip() override;

  /// The pill's label for `hidden` hidden tabs.
  static QString overflowLabel(int hidden);

  /// Every tab's width now, by id.
  QHash<QUuid, double> tabWidths() const;
  /// The layout last applied.
  const TabStripLayout& tabLayout() const { return layout_; }
  /// The button of the tab `id`; null while it is hidden or gone.
  ProjectTabButton* button(const QUuid& id) const;
  /// The visible buttons, left to right.
  QList<ProjectTabButton*> buttons() const;
  /// Where the tab `id` is placed (its animation may still run), if shown.
  std::optional<double> placedX(const QUuid& id) const;
  OverflowTabsPill& overflowPill() const { return *pill_; }
  NewTabDropSlot& newTabSlot() const { return *newTabSlot_; }
  TitleBarDragArea& dragArea() const { return *dragArea_; }
  /// A drag that may be dropped is under way: the new-tab slot shows.
  bool isDragging() const { return dragging_; }
  /// A drop hovers over the free area or the new-tab slot.
  bool isNewTargeted() const { return newTargeted_; }
  const std::optional<TabReorderState>& reorder() const { return reorder_; }

  /// A tab's report of its horizontal drag.
  void handleReorder(const QUuid& id, TabDragPhase phase);
  /// Escape during a tab drag: the tab goes back, nothing moves.
  void cancelReorder();
  /// The 0.1-second look at drags and buttons: shows the new-tab slot while
  /// an acceptable drag is under way, and ends a reorder whose release was
  /// never reported.
  void pollDrag();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// Makes a button for every tab and drops those of closed tabs.
  void rebuild();
  /// Lays the strip out again; `animated` moves the other tabs smoothly.
  void relayout(bool animated = false);
  void refreshButtons();
  void setDragging(bool dragging);
  void setNewTargeted(bool targeted);
  /// The place under `position`: a tab's button, the new-tab slot or the strip.
  QWidget* dropPlaceAt(QPoint position) const;
  const ProjectTabDropDelegate& dropsOf(QWidget* place) const;
  void moveButton(ProjectTabButton& button, QPoint to, bool animated);

  QPointer<ProjectWorkspace> workspace_;
  QHash<QUuid, ProjectTabButton*> buttons_;
  OverflowTabsPill* pill_;
  NewTabDropSlot* newTabSlot_;
  TitleBarDragArea* dragArea_;
  ProjectTabDropDelegate newDrops_;
  QTimer* dragTimer_;
  TabStripLayout layout_;
  QHash<QUuid, double> placed_;
  bool dragging_ = false;
  bool newTargeted_ = false;
  std::optional<TabReorderState> reorder_;
  /// A tab whose drag Escape cancelled, ignored until its drag ends.
  std::optional<QUuid> cancelledID_;
  /// A drag of outside data is over the program, and whether it may be dropped.
  bool dragActive_ = false;
  bool dragAcceptable_ = false;
  /// The place the last drag over the strip was over.
  QPointer<QWidget> hovered_;
  bool couldLeave_ = true;
  bool waitedForAnswer_ = false;
  double slotWidth_ = 0;
};

} // namespace velmora
