// FloatingPanelController: owner of one floating tool window beside the editor window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace velmora {

/// Shows one view at a time in a floating tool window named `name` (its
/// object name, by which the panel is found among the application's windows).
/// The panel's position is remembered in memory for the run only, under the
/// name. Main thread only.
class FloatingPanelController : public QObject {
  Q_OBJECT

public:
  explicit FloatingPanelController(QString name, QObject* parent = nullptr);
  ~FloatingPanelController() override;

  const QString& name() const { return name_; }

  /// Shows `content` (the panel takes it) titled `title`, replacing what the
  /// panel showed before, beside the application's active window or where
  /// the panel was last left.
  void present(QWidget* content, const QString& title);
  /// Remembers the panel's position and closes it; nothing when not shown.
  void dismiss();

  bool isVisible() const;
  /// The panel window while it exists.
  QWidget* window() const { return window_; }

signals:
  /// The user closed the panel with its title bar's close button.
  void closedByUser();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void rememberPosition();

  QString name_;
  QPointer<QWidget> window_;
  bool dismissing_ = false;
};

} // namespace velmora
