// NewCanvasSheet: the choices an empty project shows in the middle of its canvas area.
#pragma once

#include <QWidget>

#include <functional>

class QSpinBox;

namespace velmora {

class EditorSession;

/// Shown over the canvas of a project without a document: a new canvas of
/// the size entered, or pictures opened from files.
class NewCanvasSheet : public QWidget {
  Q_OBJECT

public:
  /// `open` asks for files to open into this project.
  NewCanvasSheet(EditorSession& session, std::function<void()> open, QWidget* parent = nullptr);

private:
  EditorSession& session_;
  QSpinBox* width_;
  QSpinBox* height_;
};

} // namespace velmora
