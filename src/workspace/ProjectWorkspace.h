// ProjectWorkspace: the open projects of the editor window, one tab each, and which one is shown.
#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ProjectController;
struct DroppedItem;
class ProjectPrompts;
class ProjectTab;
class RecentProjects;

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

  /// The window's panels and alerts, handed to every tab's controller; not
  /// owned.
  void setPrompts(ProjectPrompts* prompts);
  ProjectPrompts* prompts() const { return prompts_; }
  /// The recent list every tab's controller tells of opened and saved
  /// projects; not owned.
  void setRecentProjects(RecentProjects* recent);
  /// The id of the tab whose controller is `controller`.
  std::optional<QUuid> tabOf(const ProjectController& controller) const;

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
  /// left; a pending gradient there is applied first, and the tab changes
  /// once that has ended. Nothing when it is selected already, when the
  /// selected tab cannot be left or when no tab has `id`.
  void selectTab(const QUuid& id);
  /// Moves the tab with `id` to `index`, clamped to the tab list; nothing
  /// when no tab has `id` or it stands there already.
  void moveTab(const QUuid& id, int index);
  /// A tab may be closed unless it is the sole tab and has neither document
  /// nor project file.
  bool isClosable(const ProjectTab& tab) const;
  /// Closes the tab with `id` after its save-changes prompt allowed it: true
  /// when it was removed. While an import question waits for the user
  /// (`waitsForAnswer`), the imports are ended first (`endImports`) and the
  /// close goes on once they have. A pending gradient of the selected tab is
  /// applied first, and one being applied waited for. Otherwise nothing
  /// (false) while the selected tab cannot be left or when the tab is not
  /// closable.
  void closeTab(const QUuid& id, std::function<void(bool)> done = {});
  /// Removes the tab with `id`, ending its session's imports first; the tab
  /// that takes its place (or the new last one) becomes selected when it
  /// was, and a fresh "Untitled" tab replaces the last one.
  void removeTab(const QUuid& id);

  /// Some tab's import asks the user something and waits for the answer
  /// (ImportController::waitsForAnswer).
  bool waitsForAnswer() const;
  /// Ends every import, so that no question is left waiting: the files that
  /// `open` has still to open are dropped (its `done` runs) and every tab's
  /// session ends its imports (ImportController::endImports). `done` runs on
  /// a later turn of the event loop, once the workspace opens nothing and no
  /// session imports any more.
  void endImports(std::function<void()> done = {});

  /// Open Project: the project at `path`, or every project the open panel
  /// chooses, each into its tab (`openProjectURL`). True when at least one
  /// was opened or selected; false at once while the selected tab cannot be
  /// left.
  void openProject(std::optional<QString> path, std::function<void(bool)> done = {});
  /// Selects the tab already showing the package at `path` (symbolic links
  /// resolved, and on a folder that folds case under any spelling of its
  /// name), or reads it into a new tab that is appended and selected; a
  /// sole empty tab gives way to it. A package that cannot be read leaves no
  /// tab. True when the project is shown.
  void openProjectURL(const QString& path, std::function<void(bool)> done);

  /// Asks about every project, the selected one first and then the others in
  /// strip order, selecting each in turn, after committing text drafts and
  /// finishing the selected tab's modal edits. True when every project may
  /// be discarded; stops at the first refusal.
  void confirmCloseAll(std::function<void(bool)> done);
  /// `confirmCloseAll`, then on success drops every tab for one fresh
  /// "Untitled" tab and runs `closeWindow`. While an import question waits
  /// for the user, the imports are ended first (`endImports`).
  void closeWindow(std::function<void()> closeWindow, std::function<void(bool)> done = {});
  /// The tabs in the order `confirmCloseAll` asks them.
  std::vector<std::shared_ptr<ProjectTab>> tabsInClosingOrder() const;

  /// Opens `urls` one after another, once the selected tab can be left: each
  /// picture is imported into the tab `destination` names (skipped when that
  /// tab is gone), or without one into the sole empty tab or else a new tab,
  /// which is selected. `point` is handed to the import. Project packages
  /// (".tess" in any case) open into tabs of their own (`openProjectURL`).
  /// `done` runs when the last file has been handled.
  void open(const QList<QUrl>& urls, std::optional<QUuid> destination = std::nullopt,
            std::optional<QPointF> point = std::nullopt, std::function<void()> done = {});

  // ---- Layers between projects ----
  /// The drag type of a row of the layers panel: one item per dragged row,
  /// whose data is the row's layer id as UUID text without braces.
  static constexpr const char* layerRowType = "com.tessary.layer-row";

  /// Copies the layers `layerIDs` (with their folders' members) from the
  /// open tab that holds the first of them into the tab `into`, or a new tab
  /// when none, as one step "Copy Layers from Project" of that tab (see
  /// ProjectLayerCopy). The anchor of the copied content (the first layer's
  /// placement centre, or the centre of all placements when several are
  /// asked for) lands on `at`, or on the target's centre. Refused silently
  /// while the selected tab cannot be left, without a source, when `into` is
  /// the source or no tab, or while either session cannot take the edit; a
  /// new tab opened before a refusal stays. While the copy runs the
  /// workspace is managing and both sessions are busy. Afterwards the target
  /// is selected. `done` runs when the copy has ended, on a later turn of the
  /// event loop when layers had to be baked.
  void copyLayersFromProject(const QList<QUuid>& layerIDs, std::optional<QUuid> into,
                             std::optional<QPointF> at = std::nullopt,
                             std::function<void()> done = {});

  /// Paste, when the clipboard still holds the layers a tab copied:
  /// `changeCount` is the clipboard's change count now. The first tab whose
  /// session's copy record has that count gives the layers it still holds.
  /// Copied in another tab, they are copied into the selected tab
  /// (`copyLayersFromProject`, on a later turn of the event loop); copied in
  /// the selected tab, they are pasted into it as the step "Paste". True when
  /// the paste was taken care of; false (changing nothing) leaves the paste
  /// to the session: no such record, no document or none of the layers left
  /// there, or a selected tab that cannot take the edit.
  bool pasteCopiedLayers(int changeCount);

  /// A drop on a tab (`destination`), on the new-project target (none) or on
  /// a tab's editing area (its tab, with the drop point): each item in turn,
  /// each finished before the next. A layer row (data under `layerRowType`,
  /// UTF-8 UUID text, blanks at either end ignored) is copied by
  /// `copyLayersFromProject` on its own; an unreadable row is skipped. Any
  /// other item is opened (`open`) from its file, or from a private copy of
  /// the picture it carries as data.
  void receiveProviders(const QList<DroppedItem>& items, std::optional<QUuid> destination,
                        std::optional<QPointF> point = std::nullopt,
                        std::function<void()> done = {});

signals:
  void tabsChanged();
  void selectedIDChanged();
  void isManagingChanged();
  /// Closing everything was refused because the selected tab still cannot
  /// be left; the window sounds the system beep.
  void closeAllRefused();

private:
  struct Opening;

  void setSelectedID(const QUuid& id);
  void setManaging(bool managing);
  void appendTab(std::shared_ptr<ProjectTab> tab);
  /// A tab by the recipe: its controller reaches this workspace (unless
  /// `joined` is false), the prompts and the recent list.
  std::shared_ptr<ProjectTab> makeTab(QString defaultName, bool joined = true);
  /// Lets the session of `owner` open the artboards of a Photoshop document:
  /// the first in `owner` while it is open without a document, every other
  /// in a new tab named after the artboard, each tab selected as it opens.
  void installArtboardOpening(ProjectTab& owner);
  void openProjectsFrom(std::shared_ptr<QStringList> paths, qsizetype next, bool opened,
                        std::function<void(bool)> done);
  /// The tab showing the package at `path` under any spelling; none.
  ProjectTab* tabOfPackage(const QString& path) const;
  /// Applies the selected tab's pending gradient (waiting for one being
  /// applied), drops its dialog edits and an open colour picker, then calls
  /// `then` (also when the workspace is gone meanwhile).
  void finishModalEdits(std::function<void()> then);
  /// The rest of `confirmCloseAll` once the modal edits are finished.
  void closeAllAfterModalEdits(std::function<void(bool)> done);
  /// A gradient is pending or being applied in the selected tab.
  bool hasGradientToFinish() const;
  /// Removes the tab `id` made for an opened file when it ended up without a
  /// document, and shows `shownBefore` again (else the tab now selected);
  /// the import's message, if any, moves to the tab shown, after the text
  /// that one holds.
  void dropUnusedTab(const QUuid& id, const QUuid& shownBefore);
  /// Keeps `dropped` until the next turn of the event loop.
  void releaseLater(std::vector<std::shared_ptr<ProjectTab>> dropped);
  void askNextForCloseAll(std::shared_ptr<std::vector<std::shared_ptr<ProjectTab>>> order,
                          std::size_t next, std::function<void(bool)> done);
  /// Calls `done` once the imports have ended, checking again every 30 ms.
  void whenImportsEnd(std::function<void()> done);
  void startOpening(const std::shared_ptr<Opening>& opening);
  void openNext(const std::shared_ptr<Opening>& opening);
  void receiveNext(std::shared_ptr<QList<DroppedItem>> items, qsizetype next,
                   std::optional<QUuid> destination, std::optional<QPointF> point,
                   std::function<void()> done);

  std::vector<std::shared_ptr<ProjectTab>> tabs_;
  QUuid selectedID_;
  bool isManaging_ = false;
  ProjectPrompts* prompts_ = nullptr;
  RecentProjects* recent_ = nullptr;
  std::vector<std::shared_ptr<ProjectTab>> released_;
  /// Counts the calls of `endImports`; an opening begun before the last one
  /// opens nothing more.
  std::uint64_t importEnds_ = 0;
};

} // namespace velmora
