/*
 * Wraps each presented view in a new tool window and saves the old window's position, under the
 * controller's name, before replacing or closing it. The event filter tells a close by the user
 * from one made by dismiss().
 */
#include "ui/FloatingPanelController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QPoint>
#include <QVBoxLayout>
#include <QWidget>

namespace velmora {

namespace {

// Panel positions by name, kept for the run only.
QHash<QString, QPoint>& rememberedPositions() {
  static QHash<QString, QPoint> positions;
  return positions;
}

} // namespace

FloatingPanelController::FloatingPanelController(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

FloatingPanelController::~FloatingPanelController() {
  // Null when the panel was already closed and deleted, since the QPointer clears itself.
  delete window_.data();
}

void FloatingPanelController::present(QWidget* content, const QString& title) {
  if (window_) {
    // Has to come before hide(), because rememberPosition() ignores a hidden panel.
    rememberPosition();
    window_->removeEventFilter(this);
    window_->deleteLater();
    window_->hide();
  }
  QWidget* owner = QApplication::activeWindow();
  auto* panel = new QWidget(owner, Qt::Tool);
  panel->setObjectName(name_);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setWindowTitle(title);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  panel->installEventFilter(this);
  window_ = panel;
  panel->adjustSize();
  if (const auto remembered = rememberedPositions().constFind(name_);
      remembered != rememberedPositions().constEnd())
    panel->move(*remembered);
  else if (owner)
    panel->move(owner->geometry().center() - QPoint(panel->width() / 2, panel->height() / 2));
  panel->show();
  panel->raise();
  panel->activateWindow();
}

void FloatingPanelController::dismiss() {
  if (!window_ || !window_->isVisible())
    return;
  rememberPosition();
  // close() delivers the close event before it returns, so eventFilter() sees the flag set and
  // does not emit closedByUser().
  dismissing_ = true;
  window_->close();
  dismissing_ = false;
}

bool FloatingPanelController::isVisible() const {
  return window_ && window_->isVisible();
}

void FloatingPanelController::rememberPosition() {
  if (window_ && window_->isVisible())
    rememberedPositions().insert(name_, window_->pos());
}

bool FloatingPanelController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close && !dismissing_) {
    // The panel is still visible while its close event is being handled, so its position can be
    // saved here.
    rememberPosition();
    emit closedByUser();
  }
  return QObject::eventFilter(watched, event);
}

} // namespace velmora
