// NewCanvasButton: the toolbar's new-canvas button, which also takes drops for new tabs.
#pragma once

#include "ui/tabs/ProjectTabDropDelegate.h"

#include <QToolButton>

class QMimeData;

namespace velmora {

class ProjectWorkspace;

/// "New canvas" with a plus. Files, pictures and layer rows dropped on it
/// open in a new project tab: while such a drag hovers it is outlined in
/// the accent colour and says so in its tool tip. Drops are taken as a
/// project tab's strip takes them (ProjectTabDropDelegate, no destination).
class NewCanvasButton : public QToolButton {
  Q_OBJECT

public:
  explicit NewCanvasButton(ProjectWorkspace& workspace, QWidget* parent = nullptr);

  bool isTargeted() const { return targeted_; }
  /// Whether a drag of `data` with `modifiers` held may be dropped here.
  bool accepts(const QMimeData& data, Qt::KeyboardModifiers modifiers) const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void setTargeted(bool targeted);

  ProjectTabDropDelegate drops_;
  bool targeted_ = false;
};

} // namespace velmora
