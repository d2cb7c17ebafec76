// ColorPickerPanelController: the one floating panel of the program's colour picker.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace velmora {

class ColorPickerSheet;
class ColorPickerState;
class EditorSession;
class FloatingPanelController;

/// Owns the panel "colorPickerPanel" (its place remembered under that name
/// while the program runs) and gives it a new ColorPickerSheet for each
/// picker it presents. OK and Cancel finish the session's picker and hide
/// the panel unless the session opened another; the panel's close button
/// cancels. It holds the session weakly: a session gone (its tab closed)
/// is skipped and the panel still hides. One per process, made on first use
/// and kept for the life of the process. Main thread only.
class ColorPickerPanelController : public QObject {
  Q_OBJECT

public:
  /// The object name of the panel's window.
  static const QString panelIdentifier;

  static ColorPickerPanelController& shared();

  FloatingPanelController& panel() const { return *panel_; }
  /// The session the picker was last presented for; null once it is gone.
  EditorSession* session() const;
  /// The sheet shown; null before the first presentation.
  ColorPickerSheet* sheet() const;

  /// Shows the panel titled for `state`'s target with a new sheet on it,
  /// replacing what it showed.
  void present(const std::shared_ptr<ColorPickerState>& state, EditorSession& session);
  /// Hides the panel, remembering where it stood.
  void dismiss();

private:
  explicit ColorPickerPanelController(QObject* parent);

  FloatingPanelController* panel_;
  QPointer<EditorSession> session_;
};

} // namespace velmora
