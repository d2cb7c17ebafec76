// ImportAlert: the window's alert for the import problems of the shown project.
#pragma once

#include <QObject>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace velmora {

class EditorSession;
class ProjectWorkspace;

/// The "Import couldn’t finish" alert of the window: shown as a sheet while
/// the selected tab's session holds an import error, with the error's text
/// as its message and one "OK" button; dismissing it clears the error. Main
/// thread only; made by the window, whose child it is.
class ImportAlert : public QObject {
  Q_OBJECT

public:
  ImportAlert(ProjectWorkspace& workspace, QWidget& window);

  /// The alert on screen; null when none is.
  QMessageBox* box() const;

private:
  /// Listens to the selected tab's session from now on.
  void follow();
  /// Shows, updates or closes the alert after the error.
  void refresh();

  ProjectWorkspace& workspace_;
  QWidget& window_;
  QPointer<EditorSession> followed_;
  QMetaObject::Connection connection_;
  QPointer<QMessageBox> box_;
};

} // namespace velmora
