// CanvasArea: the middle column of the editor: the canvas and what floats over it.
#pragma once

#include <QWidget>

#include <functional>

namespace velmora {

class CanvasRulerCorner;
class CanvasRulerView;
class CanvasView;
class EditorSession;
class NewCanvasSheet;

/// The canvas of a session, with the new-canvas choices over it while the
/// project has no document. While the rulers are on, a document is open and
/// the canvas is not shown alone, a horizontal ruler runs along its top and
/// a vertical one along its left, with a corner square where they meet.
class CanvasArea : public QWidget {
  Q_OBJECT

public:
  CanvasArea(EditorSession& session, std::function<void()> open, QWidget* parent = nullptr);

  CanvasView& canvas() const { return *canvas_; }
  NewCanvasSheet& newCanvasSheet() const { return *sheet_; }
  CanvasRulerView& horizontalRuler() const { return *horizontalRuler_; }
  CanvasRulerView& verticalRuler() const { return *verticalRuler_; }

private:
  void reload();

  EditorSession& session_;
  CanvasView* canvas_;
  NewCanvasSheet* sheet_;
  CanvasRulerCorner* rulerCorner_;
  CanvasRulerView* horizontalRuler_;
  CanvasRulerView* verticalRuler_;
};

} // namespace velmora
