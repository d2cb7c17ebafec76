// ProjectWorkspaceView: the root of the editor window, showing the editor of the selected tab.
#pragma once

#include <QUuid>
#include <QWidget>

#include <memory>

namespace velmora {

class ContentView;
class EditorSession;
class ProjectWorkspace;

/// Shows a ContentView for the workspace's selected tab and builds a fresh
/// one whenever another tab is selected; takes no input while the workspace
/// is managing its tabs.
class ProjectWorkspaceView : public QWidget {
  Q_OBJECT

public:
  explicit ProjectWorkspaceView(ProjectWorkspace& workspace, QWidget* parent = nullptr);

  /// The editor of the selected tab.
  ContentView& contentView() const { return *content_; }

signals:
  /// A new editor was built for another tab.
  void contentViewChanged();

private:
  void follow();
  /// Asks for pictures and opens them into the selected tab.
  void openIntoSelectedTab();

  ProjectWorkspace& workspace_;
  ContentView* content_ = nullptr;
  QUuid shownID_;
  std::shared_ptr<EditorSession> shownSession_;
};

} // namespace velmora
