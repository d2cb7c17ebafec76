// CanvasFeedback: how a feature of a session reports failures and asks the canvas to redraw.
#pragma once

#include "session/core/UserAlert.h"

#include <QString>

namespace velmora {

/// The channels through which commands reach the user and the canvas view.
class CanvasFeedback {
public:
  /// Reports a failure of a command without an alert of its own (the
  /// session's `brushError`).
  virtual void reportError(const QString& message) = 0;
  /// Reports a failed import or frame load (the session's `importError`).
  virtual void reportImportError(const QString& message) = 0;
  /// Asks the canvas to redraw what is not otherwise observed (advances
  /// `brushRevision`).
  virtual void redrawCanvas() = 0;
  /// Asks an installed canvas view to redraw its live preview.
  virtual void refreshCanvasPreview() = 0;
  /// Fits the document into the view again after a restore.
  virtual void refitView() = 0;
  /// Puts `alert` to the user through the session's `askUser` handler; with
  /// no handler installed nothing is shown and `answer` is never called.
  virtual void askUser(const UserAlert& alert, UserAlertAnswer answer) = 0;

protected:
  ~CanvasFeedback() = default;
};

} // namespace velmora
