// WindowToolbar: the editor window's toolbar: new canvas, the project tabs and the zoom buttons.
#pragma once

#include <QPointer>
#include <QToolBar>

class QToolButton;

namespace velmora {

class ContentView;
class EditorSession;
class NewCanvasButton;
class ProjectWorkspace;

/// In this order: the new-canvas button (which also takes drops for new
/// tabs), a fixed space, the project tab strip, a flexible space, then
/// "Fit", the actual-pixels button and the zoom-in and zoom-out buttons, each
/// with 4 points of space on either side. The actual-pixels button shows the
/// canvas's zoom ("100%" without a document) and sets it to 100%. The buttons work on the session
/// of the selected tab: without a document the zoom buttons are disabled; New canvas is disabled
/// while pictures are importing, the busy indicator shows or a Levels edit is open. The toolbar
/// binds no keys of its own. The new-canvas form of an empty tab makes its canvas through the
/// window too: only while the project is neither busy nor importing and both sides are within 1 …
/// 30000, after clearing what the tab held.
class WindowToolbar : public QToolBar {
  Q_OBJECT

public:
  WindowToolbar(ProjectWorkspace& workspace, QWidget& tabStrip, QWidget* parent = nullptr);

  /// Follows the session of the editor now shown, and makes its new-canvas
  /// form create canvases and open projects as the window does.
  void follow(ContentView& content);

  NewCanvasButton& newCanvasButton() const { return *newCanvas_; }
  QToolButton& fitButton() const { return *fit_; }
  QToolButton& actualPixelsButton() const { return *actualPixels_; }
  QToolButton& zoomInButton() const { return *zoomIn_; }
  QToolButton& zoomOutButton() const { return *zoomOut_; }

private:
  void reload();

  ProjectWorkspace& workspace_;
  QPointer<EditorSession> session_;
  QList<QMetaObject::Connection> sessionConnections_;
  NewCanvasButton* newCanvas_;
  QToolButton* fit_;
  QToolButton* actualPixels_;
  QToolButton* zoomIn_;
  QToolButton* zoomOut_;
};

} // namespace velmora
