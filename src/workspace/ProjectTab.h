// ProjectTab: one open project of the workspace, the editing session shown in one tab.
#pragma once

#include <QString>
#include <QUuid>

#include <memory>

namespace velmora {

class EditorSession;
class ProjectController;

/// One tab of the workspace: an editing session, the controller of its file
/// commands and the name it shows while it has no project file. Main thread
/// only; the tab owns its session and controller.
class ProjectTab {
public:
  explicit ProjectTab(QString defaultName);
  ~ProjectTab();

  ProjectTab(const ProjectTab&) = delete;
  ProjectTab& operator=(const ProjectTab&) = delete;

  /// Made with the tab, never changes.
  const QUuid& id() const { return id_; }
  EditorSession& session() const { return *session_; }
  const std::shared_ptr<EditorSession>& sharedSession() const { return session_; }
  ProjectController& controller() const { return *controller_; }

  /// The name shown while the session has no project file.
  const QString& defaultName() const { return defaultName_; }
  void setDefaultName(QString name) { defaultName_ = std::move(name); }

  /// The file name of the session's project package without its last
  /// extension (Holiday.tess → Holiday, a.b.tess → a.b), else `defaultName`.
  QString title() const;

private:
  QUuid id_;
  std::shared_ptr<EditorSession> session_;
  std::unique_ptr<ProjectController> controller_;
  QString defaultName_;
};

} // namespace velmora
