// TessaryApplicationDelegate: the application's one workspace and editor window, and files opened
// from outside.
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>

class QSettings;

namespace velmora {

class EditorWindow;
class ProjectWorkspace;
class UpdateDriver;
class Updater;
class UpdaterDelegate;

/// Owns the workspace of open projects for the life of the process and the
/// editor window that shows it; routes files opened from outside (the
/// command line, later launches) to the workspace and decides whether the
/// application may quit. Main thread only.
class TessaryApplicationDelegate : public QObject {
  Q_OBJECT

public:
  explicit TessaryApplicationDelegate(QObject* parent = nullptr);
  ~TessaryApplicationDelegate() override;

  ProjectWorkspace& workspace() const { return *workspace_; }
  /// The editor window; null until `showEditor` first makes it.
  EditorWindow* window() const { return window_.get(); }

  /// Makes the editor window when there is none, shows it and brings it to
  /// the front.
  void showEditor();
  /// Shows the editor and opens `files` into the workspace (none: only shows it).
  void openURLs(const QList<QUrl>& files);
  /// Once launching is done: starts the updater a second later.
  void finishLaunching();
  /// The updater, made on first use with the driver and the delegate.
  Updater& updater();
  UpdateDriver& updateDriver() const { return *updateDriver_; }

  /// False while the workspace is opening files or working through its
  /// tabs: a quit then is refused.
  bool shouldTerminate() const;

private:
  std::unique_ptr<ProjectWorkspace> workspace_;
  std::unique_ptr<EditorWindow> window_;
  std::unique_ptr<UpdateDriver> updateDriver_;
  std::unique_ptr<UpdaterDelegate> updaterDelegate_;
  std::unique_ptr<QSettings> updateSettings_;
  std::unique_ptr<Updater> updater_;
};

} // namespace velmora
