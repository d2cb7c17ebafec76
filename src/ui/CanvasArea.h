// CanvasArea: the middle column of the editor: the canvas and what floats over it.
#pragma once

#include <QWidget>

#include <functional>

namespace velmora {

class CanvasView;
class EditorSession;
class NewCanvasSheet;

/// The canvas of a session, with the new-canvas choices over it while the
/// project has no document.
class CanvasArea : public QWidget {
  Q_OBJECT

public:
  CanvasArea(EditorSession& session, std::function<void()> open, QWidget* parent = nullptr);

  CanvasView& canvas() const { return *canvas_; }
  NewCanvasSheet& newCanvasSheet() const { return *sheet_; }

private:
  void reload();

  EditorSession& session_;
  CanvasView* canvas_;
  NewCanvasSheet* sheet_;
};

} // namespace velmora
