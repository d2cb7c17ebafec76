// ProjectTabButton: one capsule of the project tab strip, with its title, unsaved dot and close
// button.
#pragma once

#include "ui/tabs/ProjectTabDropDelegate.h"
#include "ui/tabs/TabStripLayout.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QToolButton;

namespace velmora {

class ProjectTab;
class ProjectWorkspace;

/// Shows its project's title, set semibold while the tab is selected, after
/// a dot while the project has unsaved changes; a click selects the tab, a
/// sideways drag of 3 points or more is reported to the strip (`onReorder`),
/// and the close button, present while the tab is closable, closes it
/// through the workspace (which asks to save first). While the selected tab
/// cannot be left, the close buttons and every other tab are disabled.
/// Layer rows, files and pictures dropped on it go into its project (the
/// strip routes its drags to `drops`). Main thread only; the strip places
/// and sizes it.
class ProjectTabButton : public QWidget {
  Q_OBJECT

public:
  ProjectTabButton(ProjectWorkspace& workspace, std::shared_ptr<ProjectTab> tab,
                   std::function<void(TabDragPhase)> onReorder, QWidget* parent = nullptr);

  /// The title font: the system font of 12 points, semibold when selected,
  /// medium otherwise.
  static QFont titleFont(bool selected);
  /// The title area's width: the title measured in its font, raised to a
  /// whole point, 10 more with the unsaved dot, within 35 … 155.
  static double titleWidth(const QString& title, bool selected, bool unsaved);
  /// The tab's whole width: its title area + 40 when closable, + 22 when not.
  static double tabWidth(const ProjectWorkspace& workspace, const ProjectTab& tab);

  /// The tab shown; null once it has closed.
  ProjectTab* tab() const { return tab_.lock().get(); }
  bool isTargeted() const { return targeted_; }
  bool isSelected() const;
  bool hasUnsavedChanges() const;
  /// The close button; hidden while the tab is not closable.
  QToolButton& closeButton() const { return *close_; }
  /// Whether a click selects the tab now.
  bool isSelectable() const;
  /// Whether the close button closes the tab now: the selected tab can be
  /// left, or an import waits for an answer that closing gives as Cancel.
  bool canClose() const;
  /// What a click on the close button of `tab` does: closes the tab
  /// through the workspace when it is closable and `canClose` holds;
  /// otherwise nothing.
  static void closeAsTheButtonDoes(ProjectWorkspace& workspace, const ProjectTab& tab);

  /// Drops over the tab, which the strip hands it: into its project.
  const ProjectTabDropDelegate& drops() const { return drops_; }

  /// Reads the tab, its project and the workspace again.
  void refresh();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void setTargeted(bool targeted);
  QString title() const;

  QPointer<ProjectWorkspace> workspace_;
  std::weak_ptr<ProjectTab> tab_;
  std::function<void(TabDragPhase)> onReorder_;
  ProjectTabDropDelegate drops_;
  QToolButton* close_;
  bool targeted_ = false;
  /// The press of a click or drag on the title, in global coordinates.
  std::optional<QPointF> pressedAt_;
  bool dragging_ = false;
};

} // namespace velmora
