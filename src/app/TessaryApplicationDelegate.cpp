#include "app/TessaryApplicationDelegate.h"

#include "ui/EditorWindow.h"
#include "workspace/ProjectWorkspace.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmora {

TessaryApplicationDelegate::TessaryApplicationDelegate(QObject* parent)
    : QObject(parent), workspace_(std::make_unique<ProjectWorkspace>()) {}

// The window goes before the workspace whose sessions it shows.
TessaryApplicationDelegate::~TessaryApplicationDelegate() {
  window_.reset();
}

void TessaryApplicationDelegate::showEditor() {
  if (!window_) {
    window_ = std::make_unique<EditorWindow>(*workspace_);
    // A new window takes the screen's whole visible area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      window_->setGeometry(screen->availableGeometry());
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void TessaryApplicationDelegate::openURLs(const QList<QUrl>& files) {
  showEditor();
  if (!files.isEmpty())
    workspace_->open(files);
}

bool TessaryApplicationDelegate::shouldTerminate() const {
  return !workspace_->isManaging();
}

} // namespace velmora
