#include "workspace/ProjectWorkspace.h"

#include "platform/Localization.h"
#include "project/ProjectStore.h"
#include "render/composite/DownsampleCache.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/HueSaturationController.h"
#include "session/color/ColorPickerController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/import/ImportController.h"
#include "session/paint/GradientController.h"
#include "session/paint/PaintController.h"
#include "session/selection/ColorRangeController.h"
#include "session/selection/PixelMoveController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/TextDraftController.h"
#include "session/transform/TransformController.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectPrompts.h"
#include "workspace/ProjectTab.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <cassert>

namespace velmora {

/// How often an opening that waits for the selected tab looks again.
static constexpr int openingPollMilliseconds = 30;

struct ProjectWorkspace::Opening {
  QList<QUrl> urls;
  std::optional<QUuid> destination;
  std::optional<QPointF> point;
  std::function<void()> done;
  qsizetype next = 0;
  /// `importEnds_` when the opening began.
  std::uint64_t ends = 0;
};

ProjectWorkspace::ProjectWorkspace(QObject* parent) : QObject(parent) {
  auto first = makeTab(localized("Untitled"));
  first->session().setSkipsInitialClipboardCanvasSize(true);
  selectedID_ = first->id();
  tabs_.push_back(std::move(first));
}

ProjectWorkspace::~ProjectWorkspace() = default;

ProjectTab& ProjectWorkspace::selectedTab() const {
  assert(!tabs_.empty() && "the workspace always holds a tab");
  if (ProjectTab* selected = tab(selectedID_))
    return *selected;
  return *tabs_.front();
}

ProjectTab* ProjectWorkspace::tab(const QUuid& id) const {
  for (const auto& candidate : tabs_)
    if (candidate->id() == id)
      return candidate.get();
  return nullptr;
}

QString ProjectWorkspace::uniqueDefaultName() const {
  QSet<QString> titles;
  for (const auto& candidate : tabs_)
    titles.insert(candidate->title());
  const QString untitled = localized("Untitled");
  if (!titles.contains(untitled))
    return untitled;
  for (int n = 2;; ++n) {
    const QString name = localized("Untitled %1").arg(n);
    if (!titles.contains(name))
      return name;
  }
}

bool ProjectWorkspace::canLeaveSelectedTab() const {
  if (isManaging_)
    return false;
  const EditorSession& session = selectedTab().session();
  return session.isIdle() && !session.adjustmentEdits().hueSaturation() &&
         !session.adjustmentEdits().filterEdit() && !session.gradient().gradientEdit() &&
         !session.selectionEdits().pixelMove() && !session.colorPicking().colorPicker();
}

ProjectTab& ProjectWorkspace::openTab(bool reuseEmpty) {
  if (reuseEmpty && tabs_.size() == 1 && !selectedTab().session().document())
    return selectedTab();
  auto made = makeTab(uniqueDefaultName());
  ProjectTab& result = *made;
  appendTab(std::move(made));
  setSelectedID(result.id());
  return result;
}

bool ProjectWorkspace::hasGradientToFinish() const {
  const GradientController& gradient = selectedTab().session().gradient();
  return gradient.gradientEdit() || gradient.isCommitting();
}

void ProjectWorkspace::selectTab(const QUuid& id) {
  if (id == selectedID_ || !tab(id))
    return;
  // A pending gradient is applied before the tab is left.
  if (!isManaging_ && hasGradientToFinish()) {
    QPointer<ProjectWorkspace> self(this);
    selectedTab().session().gradient().commitGradient([self, id] {
      if (self && !self->hasGradientToFinish())
        self->selectTab(id);
    });
    return;
  }
  if (!canLeaveSelectedTab())
    return;
  selectedTab().session().transform().commitTransform();
  setSelectedID(id);
}

void ProjectWorkspace::moveTab(const QUuid& id, int index) {
  const auto found = std::find_if(tabs_.begin(), tabs_.end(),
                                  [&](const auto& candidate) { return candidate->id() == id; });
  if (found == tabs_.end())
    return;
  const auto from = static_cast<std::size_t>(found - tabs_.begin());
  const auto to = static_cast<std::size_t>(std::clamp(index, 0, int(tabs_.size()) - 1));
  if (from == to)
    return;
  std::shared_ptr<ProjectTab> moved = std::move(*found);
  tabs_.erase(found);
  tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  emit tabsChanged();
}

void ProjectWorkspace::removeTab(const QUuid& id) {
  const auto found = std::find_if(tabs_.begin(), tabs_.end(),
                                  [&](const auto& candidate) { return candidate->id() == id; });
  if (found == tabs_.end())
    return;
  const auto index = static_cast<std::size_t>(found - tabs_.begin());
  // A question of its import is answered before the tab goes, and an open
  // colour picker is cancelled.
  (*found)->session().imports().endImports();
  if ((*found)->session().colorPicking().colorPicker())
    (*found)->session().colorPicking().finishColorPicker(false);
  // The tab goes only after the views have let go of its session, and after
  // the command of its controller that led here has returned.
  releaseLater({*found});
  tabs_.erase(found);
  // The last tab gives way to a fresh one before anyone hears of the change:
  // every listener reads the selected tab, and there must be one.
  if (tabs_.empty()) {
    openTab(false);
    return;
  }
  emit tabsChanged();
  if (selectedID_ == id)
    setSelectedID(tabs_[std::min(index, tabs_.size() - 1)]->id());
}

void ProjectWorkspace::open(const QList<QUrl>& urls, std::optional<QUuid> destination,
                            std::optional<QPointF> point, std::function<void()> done) {
  auto opening = std::make_shared<Opening>();
  opening->urls = urls;
  opening->destination = destination;
  opening->point = point;
  opening->done = std::move(done);
  opening->ends = importEnds_;
  startOpening(opening);
}

void ProjectWorkspace::startOpening(const std::shared_ptr<Opening>& opening) {
  if (opening->ends != importEnds_) {
    if (opening->done)
      opening->done();
    return;
  }
  if (!canLeaveSelectedTab()) {
    QTimer::singleShot(openingPollMilliseconds, this, [this, opening] { startOpening(opening); });
    return;
  }
  setManaging(true);
  openNext(opening);
}

void ProjectWorkspace::openNext(const std::shared_ptr<Opening>& opening) {
  while (opening->ends == importEnds_ && opening->next < opening->urls.size()) {
    const QUrl url = opening->urls[opening->next++];
    if (QFileInfo(url.path()).suffix().toLower() ==
        QLatin1String(ProjectController::packageExtension)) {
      QPointer<ProjectWorkspace> self(this);
      openProjectURL(url.toLocalFile(), [self, opening](bool) {
        if (self)
          self->openNext(opening);
      });
      return;
    }
    ProjectTab* target = nullptr;
    const QUuid before = selectedID_;
    const std::size_t tabCount = tabs_.size();
    if (opening->destination)
      target = tab(*opening->destination);
    else
      target = &openTab(true);
    if (!target)
      continue;
    setSelectedID(target->id());
    // A tab made for this file that the import leaves without a picture or
    // a message (the user cancelled a question of the import) goes again,
    // and the tab shown before comes back.
    const std::optional<QUuid> made =
        tabs_.size() > tabCount ? std::optional(target->id()) : std::nullopt;
    // The import ends on a later turn; the tab and its session may be gone
    // by then, the workspace may not.
    QPointer<ProjectWorkspace> self(this);
    target->session().imports().importImages({url}, opening->point, [self, opening, made, before] {
      if (!self)
        return;
      if (made)
        self->dropUnusedTab(*made, before);
      self->openNext(opening);
    });
    return;
  }
  setManaging(false);
  if (opening->done)
    opening->done();
}

void ProjectWorkspace::dropUnusedTab(const QUuid& id, const QUuid& shownBefore) {
  ProjectTab* made = tab(id);
  if (!made || made->session().document() || tabs_.size() < 2)
    return;
  // A failed open leaves no empty tab behind: its message goes with the user
  // to the tab shown again.
  const std::optional<QString> message = made->session().imports().importError();
  removeTab(id);
  if (tab(shownBefore))
    setSelectedID(shownBefore);
  if (!message)
    return;
  ImportController& shown = selectedTab().session().imports();
  const std::optional<QString>& held = shown.importError();
  shown.setImportError(held ? *held + QStringLiteral("\n\n") + *message : *message);
}

void ProjectWorkspace::setSelectedID(const QUuid& id) {
  if (id == selectedID_)
    return;
  // The tab left keeps an open layer-effect edit as it stands: its panel
  // goes with the tab's view, and an edit without a panel could never end.
  if (ProjectTab* leaving = tab(selectedID_))
    leaving->session().effects().endEffectEdit(true);
  selectedID_ = id;
  emit selectedIDChanged();
  // A change on disk that waited for its tab to be shown is asked about now.
  selectedTab().controller().resumePendingExternalCheck();
}

void ProjectWorkspace::setManaging(bool managing) {
  if (managing == isManaging_)
    return;
  isManaging_ = managing;
  emit isManagingChanged();
}

std::shared_ptr<ProjectTab> ProjectWorkspace::makeTab(QString defaultName, bool joined) {
  auto made = std::make_shared<ProjectTab>(std::move(defaultName));
  ProjectController& controller = made->controller();
  if (joined)
    controller.setWorkspace(this);
  controller.setPrompts(prompts_);
  controller.setRecentProjects(recent_);
  if (joined)
    installArtboardOpening(*made);
  return made;
}

void ProjectWorkspace::installArtboardOpening(ProjectTab& owner) {
  owner.session().imports().opensArtboard = [workspace = QPointer<ProjectWorkspace>(this),
                                             ownerID = owner.id()](
                                                std::shared_ptr<const PSDDocument> document,
                                                QString name, std::function<void()> done) {
    if (!workspace) {
      if (done)
        done();
      return;
    }
    ProjectTab* target = workspace->tab(ownerID);
    if (target && !target->session().document()) {
      target->setDefaultName(name);
      emit workspace->tabsChanged();
    } else {
      std::shared_ptr<ProjectTab> made = workspace->makeTab(name);
      target = made.get();
      workspace->appendTab(std::move(made));
    }
    workspace->setSelectedID(target->id());
    target->session().imports().openPhotoshopDocument(std::move(document), name, std::move(done));
  };
}

void ProjectWorkspace::setPrompts(ProjectPrompts* prompts) {
  prompts_ = prompts;
  for (const auto& each : tabs_)
    each->controller().setPrompts(prompts);
}

void ProjectWorkspace::setRecentProjects(RecentProjects* recent) {
  recent_ = recent;
  for (const auto& each : tabs_)
    each->controller().setRecentProjects(recent);
}

std::optional<QUuid> ProjectWorkspace::tabOf(const ProjectController& controller) const {
  for (const auto& each : tabs_)
    if (&each->controller() == &controller)
      return each->id();
  return std::nullopt;
}

bool ProjectWorkspace::isClosable(const ProjectTab& candidate) const {
  if (tabs_.size() != 1)
    return true;
  return candidate.session().document() || candidate.session().projectURL();
}

bool ProjectWorkspace::waitsForAnswer() const {
  return std::any_of(tabs_.begin(), tabs_.end(),
                     [](const auto& each) { return each->session().imports().waitsForAnswer(); });
}

/// The workspace opens nothing and no session imports.
static bool importsHaveEnded(const ProjectWorkspace& workspace) {
  return !workspace.isManaging() &&
         std::none_of(workspace.tabs().begin(), workspace.tabs().end(),
                      [](const auto& each) { return each->session().imports().isImporting(); });
}

void ProjectWorkspace::endImports(std::function<void()> done) {
  ++importEnds_;
  // Each session's end may run completions that look at the list: a copy.
  const std::vector<std::shared_ptr<ProjectTab>> tabs = tabs_;
  for (const auto& each : tabs)
    each->session().imports().endImports();
  if (done)
    QTimer::singleShot(0, this, [this, done = std::move(done)] { whenImportsEnd(done); });
}

void ProjectWorkspace::whenImportsEnd(std::function<void()> done) {
  if (importsHaveEnded(*this)) {
    done();
    return;
  }
  QTimer::singleShot(openingPollMilliseconds, this,
                     [this, done = std::move(done)] { whenImportsEnd(done); });
}

void ProjectWorkspace::closeTab(const QUuid& id, std::function<void(bool)> done) {
  auto refuse = [&done] {
    if (done)
      done(false);
  };
  if (waitsForAnswer()) {
    QPointer<ProjectWorkspace> self(this);
    endImports([self, id, done] {
      if (self)
        self->closeTab(id, done);
      else if (done)
        done(false);
    });
    return;
  }
  // A pending gradient is applied, and one being applied waited for, first.
  if (!isManaging_ && hasGradientToFinish()) {
    QPointer<ProjectWorkspace> self(this);
    selectedTab().session().gradient().commitGradient([self, id, done] {
      if (self && !self->hasGradientToFinish())
        self->closeTab(id, done);
      else if (done)
        done(false);
    });
    return;
  }
  // A pending move of selected pixels is committed first.
  if (!isManaging_ && selectedTab().session().selectionEdits().pixelMove()) {
    QPointer<ProjectWorkspace> self(this);
    selectedTab().session().pixelMoves().commitPixelMove([self, id, done] {
      if (self && !self->selectedTab().session().selectionEdits().pixelMove())
        self->closeTab(id, done);
      else if (done)
        done(false);
    });
    return;
  }
  // Closing the tab answers its Color Range dialog with Cancel first: the
  // open edit holds the tab, and its live selection must not be saved.
  if (ProjectTab* closing = tab(id); !isManaging_ && closing && isClosable(*closing)) {
    closing->session().colorRangeSelection().cancelColorRange();
    // So is an open Hue/Saturation edit, which holds the tab the same way.
    if (closing->session().adjustmentEdits().hueSaturation())
      closing->session().hueSaturationEdits().cancel();
  }
  if (!canLeaveSelectedTab())
    return refuse();
  ProjectTab* closing = tab(id);
  if (!closing || !isClosable(*closing))
    return refuse();
  // Typed text becomes a layer before the tab asks to save; a refused commit
  // keeps the tab and its draft.
  TextDraftController& drafts = closing->session().textDrafts();
  if (drafts.textDraft() && !drafts.commitTextDraft())
    return refuse();
  // Closing the tab answers its open layer-effect dialog with Cancel, before
  // anything is asked about saving.
  closing->session().effects().endEffectEdit(false);
  setManaging(true);
  ProjectController& controller = closing->controller();
  if (!controller.beginBusyOperation()) {
    setManaging(false);
    return refuse();
  }
  // The tab is kept alive until its prompt has been answered.
  std::shared_ptr<ProjectTab> held;
  for (const auto& each : tabs_)
    if (each->id() == id)
      held = each;
  QPointer<ProjectWorkspace> self(this);
  controller.confirmSaveChanges([self, held, done](bool allowed) {
    held->controller().endBusyOperation();
    if (self) {
      if (allowed)
        self->removeTab(held->id());
      self->setManaging(false);
    }
    if (done)
      done(allowed && self);
  });
}

void ProjectWorkspace::openProject(std::optional<QString> path, std::function<void(bool)> done) {
  if (!canLeaveSelectedTab()) {
    if (done)
      done(false);
    return;
  }
  setManaging(true);
  auto paths = std::make_shared<QStringList>();
  if (path)
    paths->append(*path);
  else if (prompts_)
    *paths = prompts_->chooseProjectsToOpen(localized("Open Project"), true);
  openProjectsFrom(paths, 0, false, std::move(done));
}

void ProjectWorkspace::openProjectsFrom(std::shared_ptr<QStringList> paths, qsizetype next,
                                        bool opened, std::function<void(bool)> done) {
  if (next >= paths->size()) {
    setManaging(false);
    if (done)
      done(opened);
    return;
  }
  QPointer<ProjectWorkspace> self(this);
  openProjectURL(paths->at(next), [self, paths, next, opened, done](bool shown) {
    if (self)
      self->openProjectsFrom(paths, next + 1, opened || shown, done);
    else if (done)
      done(opened || shown);
  });
}

/// The tab whose project is the package at `path`, found by the package's
/// real path as a read finds it: links followed, and the name spelled as a
/// folder that folds case lists it, so that any spelling finds the tab.
ProjectTab* ProjectWorkspace::tabOfPackage(const QString& path) const {
  const QString listed = ProjectStore::listedPath(path);
  for (const auto& each : tabs_) {
    const std::optional<QUrl>& url = each->session().projectURL();
    if (url && ProjectStore::listedPath(url->toLocalFile()) == listed)
      return each.get();
  }
  return nullptr;
}

void ProjectWorkspace::openProjectURL(const QString& path, std::function<void(bool)> done) {
  if (ProjectTab* open = tabOfPackage(path)) {
    setSelectedID(open->id());
    if (done)
      done(true);
    return;
  }
  std::shared_ptr<ProjectTab> made = makeTab(QFileInfo(path).completeBaseName(), false);
  QPointer<ProjectWorkspace> self(this);
  made->controller().openProject(path, [self, made, done](bool opened) {
    if (!self || !opened) {
      if (done)
        done(false);
      return;
    }
    // A tab that got the package while it was read (under another
    // spelling, or found by the read alone) keeps it: it is selected.
    const std::optional<QUrl>& url = made->session().projectURL();
    for (const auto& each : self->tabs_) {
      if (url && each->session().projectURL() == url) {
        self->releaseLater({made});
        self->setSelectedID(each->id());
        if (done)
          done(true);
        return;
      }
    }
    // An empty sole tab gives way to the project, in one change of the list.
    if (self->tabs_.size() == 1 && !self->selectedTab().session().document())
      self->releaseLater(std::exchange(self->tabs_, {}));
    made->controller().setWorkspace(self);
    self->appendTab(made);
    self->setSelectedID(made->id());
    if (done)
      done(true);
  });
}

std::vector<std::shared_ptr<ProjectTab>> ProjectWorkspace::tabsInClosingOrder() const {
  std::vector<std::shared_ptr<ProjectTab>> order;
  const ProjectTab& selected = selectedTab();
  for (const auto& each : tabs_)
    if (each.get() == &selected)
      order.push_back(each);
  for (const auto& each : tabs_)
    if (each.get() != &selected)
      order.push_back(each);
  return order;
}

void ProjectWorkspace::finishModalEdits(std::function<void()> then) {
  if (hasGradientToFinish()) {
    QPointer<ProjectWorkspace> self(this);
    selectedTab().session().gradient().commitGradient([self, then] {
      if (self && !self->hasGradientToFinish())
        self->finishModalEdits(then);
      else if (then)
        then();
    });
    return;
  }
  EditorSession& session = selectedTab().session();
  if (session.selectionEdits().pixelMove()) {
    QPointer<ProjectWorkspace> self(this);
    session.pixelMoves().commitPixelMove([self, then] {
      if (self && !self->selectedTab().session().selectionEdits().pixelMove())
        self->finishModalEdits(then);
      else if (then)
        then();
    });
    return;
  }
  // Dialog edits are dropped, not applied; Color Range puts back the
  // selection its live preview replaced, which would otherwise be saved.
  // A reopened adjustment layer gets its stored settings back and its
  // edit group closed; a request not yet opened is put down.
  session.adjustmentEdits().endAdjustmentEditing(false);
  session.adjustmentEdits().withdrawAdjustmentRequest();
  session.adjustmentEdits().setFilterEdit(nullptr);
  session.adjustmentEdits().cancelHueSaturation();
  session.adjustmentEdits().setLevels(nullptr);
  session.colorRangeSelection().cancelColorRange();
  session.selectionEdits().setSelectionAmountOperation(std::nullopt);
  if (session.colorPicking().colorPicker())
    session.colorPicking().finishColorPicker(false);
  if (then)
    then();
}

void ProjectWorkspace::confirmCloseAll(std::function<void(bool)> done) {
  auto answer = [&done](bool result) {
    if (done)
      done(result);
  };
  if (isManaging_)
    return answer(false);
  for (const auto& each : tabsInClosingOrder()) {
    TextDraftController& drafts = each->session().textDrafts();
    if (drafts.textDraft() && !drafts.commitTextDraft())
      return answer(false);
  }
  QPointer<ProjectWorkspace> self(this);
  finishModalEdits([self, done] {
    if (self)
      self->closeAllAfterModalEdits(done);
    else if (done)
      done(false);
  });
}

void ProjectWorkspace::closeAllAfterModalEdits(std::function<void(bool)> done) {
  auto answer = [&done](bool result) {
    if (done)
      done(result);
  };
  if (isManaging_)
    return answer(false);
  if (!canLeaveSelectedTab()) {
    emit closeAllRefused();
    return answer(false);
  }
  setManaging(true);
  auto order = std::make_shared<std::vector<std::shared_ptr<ProjectTab>>>(tabsInClosingOrder());
  askNextForCloseAll(order, 0, std::move(done));
}

void ProjectWorkspace::askNextForCloseAll(
    std::shared_ptr<std::vector<std::shared_ptr<ProjectTab>>> order, std::size_t next,
    std::function<void(bool)> done) {
  auto answer = [this, &done](bool result) {
    setManaging(false);
    if (done)
      done(result);
  };
  if (next >= order->size())
    return answer(true);
  const std::shared_ptr<ProjectTab>& asked = (*order)[next];
  setSelectedID(asked->id());
  ProjectController& controller = asked->controller();
  controller.setPrompts(prompts_);
  if (!controller.beginBusyOperation())
    return answer(false);
  QPointer<ProjectWorkspace> self(this);
  std::shared_ptr<ProjectTab> held = asked;
  controller.confirmSaveChanges([self, held, order, next, done](bool allowed) {
    held->controller().endBusyOperation();
    if (!self) {
      if (done)
        done(false);
      return;
    }
    if (!allowed) {
      self->setManaging(false);
      if (done)
        done(false);
      return;
    }
    self->askNextForCloseAll(order, next + 1, done);
  });
}

void ProjectWorkspace::closeWindow(std::function<void()> closeWindow,
                                   std::function<void(bool)> done) {
  QPointer<ProjectWorkspace> self(this);
  if (waitsForAnswer()) {
    endImports([self, closeWindow = std::move(closeWindow), done] {
      if (self)
        self->closeWindow(closeWindow, done);
      else if (done)
        done(false);
    });
    return;
  }
  confirmCloseAll([self, closeWindow = std::move(closeWindow), done](bool allowed) {
    if (self && allowed) {
      // Every project goes for one fresh tab, in one change of the list.
      self->releaseLater(std::exchange(self->tabs_, {}));
      auto fresh = self->makeTab(self->uniqueDefaultName());
      const QUuid freshID = fresh->id();
      self->appendTab(std::move(fresh));
      self->setSelectedID(freshID);
      if (closeWindow)
        closeWindow();
    }
    if (done)
      done(allowed);
  });
}

void ProjectWorkspace::releaseLater(std::vector<std::shared_ptr<ProjectTab>> dropped) {
  const bool scheduled = !released_.empty();
  for (auto& each : dropped)
    released_.push_back(std::move(each));
  if (scheduled)
    return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        released_.clear();
        // The halved copies of the closed documents' pictures go with them.
        DownsampleCache::shared().dropReleased();
      },
      Qt::QueuedConnection);
}

void ProjectWorkspace::appendTab(std::shared_ptr<ProjectTab> tab) {
  tabs_.push_back(std::move(tab));
  emit tabsChanged();
}

} // namespace velmora
