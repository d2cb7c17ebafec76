// CanvasEventMonitor: the events a canvas takes before Qt delivers them elsewhere in its window.
#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace velmora {

class CanvasView;

/// One application event filter for one canvas, installed while the canvas
/// sits in a window: made each time it enters one (a move to another window
/// makes it anew), removed when it leaves its window or ends with its tab.
/// While installed: a key press in another view of the canvas's window
/// (never a text field), or in the window while no view has the keyboard,
/// that is a zoom chord zooms the canvas, Shift with "+" or "_" cycles the
/// active layer's blend mode (CanvasKeys) and a tool key of the shortcut
/// table selects its tool (ToolKeys; not Tab, and not in a view that takes
/// typed text); the press is translated through the user's shortcuts
/// first. The held
/// modifier keys (HeldModifiers) reach the canvas wherever the keyboard
/// is; and a press on the canvas while a floating panel (a Qt::Tool
/// window) waits for a colour sample goes to the canvas and gives the
/// panel the keyboard back. When the canvas enters a window it asks for
/// the keyboard once, unless a dialog or the colour picker is open. Main
/// thread only; owned by its canvas.
class CanvasEventMonitor : public QObject {
  Q_OBJECT

public:
  /// Starts following `canvas` into and out of windows.
  static CanvasEventMonitor& attach(CanvasView& canvas);
  ~CanvasEventMonitor() override;

  /// The application filter is installed now.
  bool isInstalled() const { return installed_; }
  /// The canvas monitors installed in the application now.
  static int installedCount();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit CanvasEventMonitor(CanvasView& canvas);
  /// Removes the application filter and installs it again while the canvas
  /// has a window.
  void reinstall();
  void remove();
  /// A key press on `target`, a view of the canvas's window other than the
  /// canvas; true when it was taken.
  bool monitoredKeyPress(QWidget& target, const QKeyEvent& event);
  /// `event`, pressed on `target`, may be a tool key there.
  bool answersToolKeys(const QWidget& target, const QKeyEvent& event) const;
  /// A press on the canvas while a floating panel waits for a sample.
  void monitoredPress(QWidget& target);
  void takeFocusAfterWindowChange();

  CanvasView& canvas_;
  bool installed_ = false;
  QMetaObject::Connection modifiers_;
};

} // namespace velmora
