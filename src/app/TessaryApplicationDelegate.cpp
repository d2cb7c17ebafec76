#include "app/TessaryApplicationDelegate.h"

#include "app/UpdateDriver.h"
#include "app/Updater.h"
#include "app/UpdaterDelegate.h"
#include "ui/EditorWindow.h"
#include "workspace/ProjectWorkspace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>

namespace velmora {

TessaryApplicationDelegate::TessaryApplicationDelegate(QObject* parent)
    : QObject(parent), workspace_(std::make_unique<ProjectWorkspace>()),
      updateDriver_(std::make_unique<UpdateDriver>()),
      updaterDelegate_(std::make_unique<UpdaterDelegate>()),
      updateSettings_(std::make_unique<QSettings>()) {}

// The window goes before the workspace whose sessions it shows.
TessaryApplicationDelegate::~TessaryApplicationDelegate() {
  window_.reset();
  updater_.reset();
}

Updater& TessaryApplicationDelegate::updater() {
  if (!updater_) {
    updater_ = std::make_unique<Updater>(*updateDriver_, *updaterDelegate_, *updateSettings_);
    updateDriver_->updater = updater_.get();
  }
  return *updater_;
}

void TessaryApplicationDelegate::finishLaunching() {
  // Without a feed there is nothing to check in the background, which is no
  // fault: Check for Updates… says so when the user asks.
  QTimer::singleShot(1000, this, [this] { updater().start(); });
}

void TessaryApplicationDelegate::showEditor() {
  if (!window_) {
    window_ = std::make_unique<EditorWindow>(*workspace_);
    window_->checkForUpdates = [this] { updater().checkForUpdates(); };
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
