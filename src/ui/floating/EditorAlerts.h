// EditorAlerts: the alerts of one editor for refused editing commands and failed crops.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace velmora {

class EditorSession;

/// "Couldn’t paint" while the session holds a `brushError` (the refusal of
/// any editing command) and "Couldn’t crop" while it holds a `cropError`,
/// each with the message as its text and one "OK" button; dismissing an
/// alert clears its message, and a new message shows it again. The import
/// alert is the window's (ImportAlert). Main thread only; lives as long as
/// its editor.
class EditorAlerts : public QObject {
  Q_OBJECT

public:
  EditorAlerts(EditorSession& session, QWidget& editor);
  ~EditorAlerts() override;

  /// The alerts on screen; null when none is.
  QMessageBox* brushAlert() const;
  QMessageBox* cropAlert() const;

private:
  /// Shows, updates or closes `box` after `message`; closing runs `clear`.
  void refresh(QPointer<QMessageBox>& box, const char* title, const std::optional<QString>& message,
               const std::function<void()>& clear);

  QPointer<EditorSession> session_;
  QWidget& editor_;
  QPointer<QMessageBox> brush_;
  QPointer<QMessageBox> crop_;
};

} // namespace velmora
