// CanvasOnlyEscape: Escape leaves canvas-only mode from anywhere in the editor window.
#pragma once

#include <QObject>

class QWidget;

namespace velmora {

class ProjectWorkspace;

/// Watches every key press of the application. A plain Escape (no Shift,
/// Ctrl, Alt or Meta) while the active project shows its canvas alone, with
/// nothing transient running on the canvas, the editor window active and no
/// text field or editor focused, leaves canvas-only mode and goes no
/// further; every other key passes on unchanged. Main thread only.
class CanvasOnlyEscape : public QObject {
  Q_OBJECT

public:
  CanvasOnlyEscape(ProjectWorkspace& workspace, QWidget& window, QObject* parent = nullptr);
  ~CanvasOnlyEscape() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  ProjectWorkspace& workspace_;
  QWidget& window_;
};

} // namespace velmora
