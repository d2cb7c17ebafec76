// CanvasOnlyMode: the editor window showing the active project's canvas alone, full screen.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRect>

#include <optional>

class QMainWindow;
class QScreen;

namespace velmora {

class CanvasOnlyFrame;
class EditorSession;
class ProjectWorkspace;

/// Makes the window follow the active session's canvas-only flag: entering
/// saves the window's geometry and state, hides the menu bar and the
/// toolbars, covers the screen without a title bar and lays the black
/// overlay frame over the window's content; leaving puts every one of them back as it was.
/// A window already full screen only loses (and regains) its toolbars.
/// Selecting another tab makes the window follow that tab's flag, so the
/// saved state is kept until the last leave. Main thread only.
class CanvasOnlyMode : public QObject {
  Q_OBJECT

public:
  CanvasOnlyMode(ProjectWorkspace& workspace, QMainWindow& window, QObject* parent = nullptr);
  ~CanvasOnlyMode() override;

  /// The window shows a canvas alone.
  bool isEntered() const { return entered_; }
  /// The overlay frame, made on the first entry with a screen and reused.
  CanvasOnlyFrame* frame() const;

  /// Enters when the active session's flag is off, leaves when it is on.
  void toggle();

private:
  struct SavedWindow {
    QRect geometry;
    Qt::WindowStates states;
    bool menuBarVisible = true;
  };

  void followActiveProject();
  void apply();
  void enter();
  void leave();
  void setToolbarsVisible(bool visible);
  /// Lays the overlay over the whole window, above its content.
  void placeFrame();
  bool eventFilter(QObject* watched, QEvent* event) override;

  ProjectWorkspace& workspace_;
  QMainWindow& window_;
  QPointer<EditorSession> followed_;
  QMetaObject::Connection flagConnection_;
  bool entered_ = false;
  /// The window as it was before the entry that changed it; none when the
  /// entry only hid the toolbars (system full screen, or no screen).
  std::optional<SavedWindow> saved_;
  QList<QPair<QPointer<QWidget>, bool>> hiddenToolbars_;
  QPointer<CanvasOnlyFrame> frame_;
};

} // namespace velmora
