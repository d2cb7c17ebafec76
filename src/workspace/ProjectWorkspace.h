// ProjectWorkspace: the open projects of the editor window, one tab each, and which one is shown.
#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ProjectTab;

/// The ordered tabs of the window's project strip, the selected one and
/// whether a workspace operation is under way. Made once for the process
/// with one empty tab named "Untitled"; never left without a tab. Main thread
/// only.
///
/// The selected tab is the first tab whose id is `selectedID`, or the first
/// tab when none has it.
class ProjectWorkspace : public QObject {
  Q_OBJECT

public:
  explicit ProjectWorkspace(QObject* parent = nullptr);
  ~ProjectWorkspace() override;

  /// The tabs in strip order.
  const std::vector<std::shared_ptr<ProjectTab>>& tabs() const { return tabs_; }
  const QUuid& selectedID() const { return selectedID_; }
  /// The selected tab, by the rule above.
  ProjectTab& selectedTab() const;
  /// The tab with `id`; null when none has it.
  ProjectTab* tab(const QUuid& id) const;
  /// True while the workspace opens files or walks through its tabs; the
  /// window takes no input meanwhile.
  bool isManaging() const { return isManaging_; }

  /// "Untitled" when no tab is titled so, else "Untitled n" with the lowest
  /// n ≥ 2 that no tab's title takes.
  QString uniqueDefaultName() const;
  /// The selected tab may be left: no workspace operation runs, and its
  /// session is idle with no Hue/Saturation, filter or gradient edit, pixel
  /// move or colour picker open.
  bool canLeaveSelectedTab() const;
  /// With `reuseEmpty`, the sole tab when it holds no document; otherwise a
  /// new tab named `uniqueDefaultName`, appended and selected.
  ProjectTab& openTab(bool reuseEmpty);
  /// Selects the tab with `id`, committing the free transform of the tab
  /// left. Nothing when it is selected already, when the selected tab
  /// cannot be left or when no tab has `id`.
  void selectTab(const QUuid& id);
  /// Removes the tab with `id`; the tab that takes its place (or the new
  /// last one) becomes selected when it was, and a fresh "Untitled" tab
  /// replaces the last one.
  void removeTab(const QUuid& id);

  /// Opens `urls` one after another, once the selected tab can be left: each
  /// picture is imported into the tab `destination` names (skipped when that
  /// tab is gone), or without one into the sole empty tab or else a new tab,
  /// which is selected. `point` is handed to the import. `done` runs when
  /// the last import has ended. Project packages are not opened here yet:
  /// they are skipped.
  void open(const QList<QUrl>& urls, std::optional<QUuid> destination = std::nullopt,
            std::optional<QPointF> point = std::nullopt, std::function<void()> done = {});

signals:
  void tabsChanged();
  void selectedIDChanged();
  void isManagingChanged();

private:
  struct Opening;

  void setSelectedID(const QUuid& id);
  void setManaging(bool managing);
  void appendTab(std::shared_ptr<ProjectTab> tab);
  void startOpening(const std::shared_ptr<Opening>& opening);
  void openNext(const std::shared_ptr<Opening>& opening);

  std::vector<std::shared_ptr<ProjectTab>> tabs_;
  QUuid selectedID_;
  bool isManaging_ = false;
};

} // namespace velmora
