#include "ui/shell/CanvasOnlyMode.h"

#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "ui/shell/CanvasOnlyFrame.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>

namespace velmora {

CanvasOnlyMode::CanvasOnlyMode(ProjectWorkspace& workspace, QMainWindow& window, QObject* parent)
    : QObject(parent), workspace_(workspace), window_(window) {
  connect(&workspace_, &ProjectWorkspace::selectedIDChanged, this,
          &CanvasOnlyMode::followActiveProject);
  connect(&workspace_, &ProjectWorkspace::tabsChanged, this, &CanvasOnlyMode::followActiveProject);
  followActiveProject();
}

CanvasOnlyMode::~CanvasOnlyMode() {
  disconnect(flagConnection_);
  delete frame_.data();
}

CanvasOnlyFrame* CanvasOnlyMode::frame() const {
  return frame_;
}

void CanvasOnlyMode::followActiveProject() {
  EditorSession& session = workspace_.selectedTab().session();
  if (followed_ != &session) {
    disconnect(flagConnection_);
    followed_ = &session;
    flagConnection_ = connect(&session.viewport(), &ViewportController::canvasOnlyChanged, this,
                              &CanvasOnlyMode::apply);
  }
  apply();
}

void CanvasOnlyMode::toggle() {
  ViewportController& viewport = workspace_.selectedTab().session().viewport();
  viewport.setCanvasOnly(!viewport.canvasOnly());
}

void CanvasOnlyMode::apply() {
  const bool wanted = followed_ && followed_->viewport().canvasOnly();
  if (wanted == entered_)
    return;
  if (wanted)
    enter();
  else
    leave();
}

void CanvasOnlyMode::setToolbarsVisible(bool visible) {
  if (!visible) {
    hiddenToolbars_.clear();
    for (QToolBar* bar : window_.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
      hiddenToolbars_.append({bar, bar->isVisibleTo(&window_)});
      bar->hide();
    }
    return;
  }
  for (const auto& [bar, wasVisible] : std::as_const(hiddenToolbars_))
    if (bar)
      bar->setVisible(wasVisible);
  hiddenToolbars_.clear();
}

void CanvasOnlyMode::enter() {
  entered_ = true;
  setToolbarsVisible(false);
  // In the desktop's own full screen only the toolbars go.
  if (window_.windowState() & Qt::WindowFullScreen)
    return;
  QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  QWidget* menuBar = window_.menuWidget();
  saved_ = SavedWindow{window_.geometry(), window_.windowState(),
                       menuBar && menuBar->isVisibleTo(&window_)};
  if (menuBar)
    menuBar->hide();
  // Full screen: no title bar, the whole screen.
  window_.setWindowState((window_.windowState() & ~Qt::WindowMaximized) | Qt::WindowFullScreen);

  if (!frame_) {
    frame_ = new CanvasOnlyFrame(&window_);
    window_.installEventFilter(this);
  }
  placeFrame();
  frame_->show();
}

void CanvasOnlyMode::placeFrame() {
  // The window covers the screen; the frame covers the window and keeps a
  // rim of 2 points black along its edge.
  const QRect whole = window_.rect();
  frame_->setGeometry(whole);
  frame_->setInside(QRectF(whole).adjusted(CanvasOnlyFrame::margin, CanvasOnlyFrame::margin,
                                           -CanvasOnlyFrame::margin, -CanvasOnlyFrame::margin));
  frame_->raise();
}

bool CanvasOnlyMode::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Resize && frame_ && frame_->isVisible())
    placeFrame();
  return QObject::eventFilter(watched, event);
}

void CanvasOnlyMode::leave() {
  entered_ = false;
  if (saved_) {
    if (QWidget* menuBar = window_.menuWidget())
      menuBar->setVisible(saved_->menuBarVisible);
    window_.setWindowState(saved_->states);
    if (!(saved_->states & (Qt::WindowMaximized | Qt::WindowFullScreen)))
      window_.setGeometry(saved_->geometry);
    saved_.reset();
  }
  setToolbarsVisible(true);
  if (frame_)
    frame_->hide();
}

} // namespace velmora
