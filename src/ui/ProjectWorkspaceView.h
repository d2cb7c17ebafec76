// ProjectWorkspaceView: the root of the editor window, showing the editor of the selected tab.
#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

namespace velmora {

class ContentView;
class EditorSession;
class ProjectWorkspace;
class PSDConversionSheet;
class RawDevelopSheet;

/// Shows a ContentView for the workspace's selected tab and builds a fresh
/// one whenever another tab is selected; takes no input while the workspace
/// is managing its tabs. While the selected tab's session asks how to
/// develop a camera-raw file, its develop dialog is a sheet of the window;
/// while it asks about a Photoshop file, the conversion sheet is; switching
/// tabs hides a sheet and shows the other tab's again with its question.
/// When the view goes, with its window, every import of the workspace ends,
/// so no question waits for a window that is gone.
class ProjectWorkspaceView : public QWidget {
  Q_OBJECT

public:
  explicit ProjectWorkspaceView(ProjectWorkspace& workspace, QWidget* parent = nullptr);
  ~ProjectWorkspaceView() override;

  /// The editor of the selected tab.
  ContentView& contentView() const { return *content_; }
  /// The camera-raw develop dialog on screen, if any.
  RawDevelopSheet* rawDevelopSheet() const;
  /// The Photoshop conversion sheet on screen, if any.
  PSDConversionSheet* conversionSheet() const;

signals:
  /// A new editor was built for another tab.
  void contentViewChanged();

private:
  void follow();
  /// Shows the develop dialog while the shown session asks for it.
  void followRawDevelop();
  /// Shows the conversion sheet while the shown session asks about a Photoshop file.
  void followConversion();
  /// Asks for pictures and opens them into the selected tab.
  void openIntoSelectedTab();

  ProjectWorkspace& workspace_;
  ContentView* content_ = nullptr;
  QUuid shownID_;
  std::shared_ptr<EditorSession> shownSession_;
  QPointer<RawDevelopSheet> rawDevelopSheet_;
  QPointer<PSDConversionSheet> conversionSheet_;
  QList<QMetaObject::Connection> sessionConnections_;
};

} // namespace velmora
