#include "workspace/ProjectWorkspace.h"

#include "platform/Localization.h"
#include "session/AdjustmentEditController.h"
#include "session/EditorSession.h"
#include "session/EffectsController.h"
#include "session/ImportController.h"
#include "session/PaintController.h"
#include "session/SelectionEditController.h"
#include "session/TransformController.h"
#include "workspace/ProjectTab.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>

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
};

ProjectWorkspace::ProjectWorkspace(QObject* parent) : QObject(parent) {
  auto first = std::make_shared<ProjectTab>(localized("Untitled"));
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
         !session.adjustmentEdits().filterEdit() && !session.paint().gradientEdit() &&
         !session.selectionEdits().pixelMove() && !session.effects().colorPicker();
}

ProjectTab& ProjectWorkspace::openTab(bool reuseEmpty) {
  if (reuseEmpty && tabs_.size() == 1 && !selectedTab().session().document())
    return selectedTab();
  auto made = std::make_shared<ProjectTab>(uniqueDefaultName());
  ProjectTab& result = *made;
  appendTab(std::move(made));
  setSelectedID(result.id());
  return result;
}

void ProjectWorkspace::selectTab(const QUuid& id) {
  if (id == selectedID_ || !canLeaveSelectedTab() || !tab(id))
    return;
  selectedTab().session().transform().commitTransform();
  setSelectedID(id);
}

void ProjectWorkspace::removeTab(const QUuid& id) {
  const auto found = std::find_if(tabs_.begin(), tabs_.end(),
                                  [&](const auto& candidate) { return candidate->id() == id; });
  if (found == tabs_.end())
    return;
  const auto index = static_cast<std::size_t>(found - tabs_.begin());
  // The tab goes only after the views have let go of its session.
  std::shared_ptr<ProjectTab> removed = *found;
  tabs_.erase(found);
  if (tabs_.empty()) {
    emit tabsChanged();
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
  startOpening(opening);
}

void ProjectWorkspace::startOpening(const std::shared_ptr<Opening>& opening) {
  if (!canLeaveSelectedTab()) {
    QTimer::singleShot(openingPollMilliseconds, this, [this, opening] { startOpening(opening); });
    return;
  }
  setManaging(true);
  openNext(opening);
}

void ProjectWorkspace::openNext(const std::shared_ptr<Opening>& opening) {
  while (opening->next < opening->urls.size()) {
    const QUrl url = opening->urls[opening->next++];
    if (QFileInfo(url.path()).suffix().toLower() == u"tess")
      continue;
    ProjectTab* target = nullptr;
    if (opening->destination)
      target = tab(*opening->destination);
    else
      target = &openTab(true);
    if (!target)
      continue;
    setSelectedID(target->id());
    // The import ends on a later turn; the tab and its session may be gone
    // by then, the workspace may not.
    QPointer<ProjectWorkspace> self(this);
    target->session().imports().importImages({url}, opening->point, [self, opening] {
      if (self)
        self->openNext(opening);
    });
    return;
  }
  setManaging(false);
  if (opening->done)
    opening->done();
}

void ProjectWorkspace::setSelectedID(const QUuid& id) {
  if (id == selectedID_)
    return;
  selectedID_ = id;
  emit selectedIDChanged();
}

void ProjectWorkspace::setManaging(bool managing) {
  if (managing == isManaging_)
    return;
  isManaging_ = managing;
  emit isManagingChanged();
}

void ProjectWorkspace::appendTab(std::shared_ptr<ProjectTab> tab) {
  tabs_.push_back(std::move(tab));
  emit tabsChanged();
}

} // namespace velmora
