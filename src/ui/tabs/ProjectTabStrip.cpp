/*
 * Keeps a row of tab buttons in step with the workspace and passes two kinds of drag on to it.
 * Changes to tabs, titles, selection or width end in relayout, which computes the layout and
 * places the buttons, pill, new-tab slot and window drag area from it. A sideways tab drag reaches
 * handleReorder through the button's callback and lives in reorder_ until it is released,
 * cancelled or found abandoned. Drags of outside data arrive as drag events on the strip and go to
 * the drop delegate of the place under the pointer. An application-wide event filter and a timer
 * cover what the strip's own events do not tell it.
 */
#include "ui/tabs/ProjectTabStrip.h"

#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "ui/tabs/NewTabDropSlot.h"
#include "ui/tabs/OverflowTabsPill.h"
#include "ui/tabs/ProjectTabButton.h"
#include "ui/tabs/TitleBarDragArea.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

using namespace tabstrip;

/// The free area and the new-tab slot share one drop target.
static bool isNewPlace(const QWidget* place) {
  return !qobject_cast<const ProjectTabButton*>(place);
}

ProjectTabStrip::ProjectTabStrip(ProjectWorkspace& workspace, QWidget* parent)
    : QWidget(parent), workspace_(&workspace), pill_(new OverflowTabsPill(workspace, this)),
      newTabSlot_(new NewTabDropSlot(this)), dragArea_(new TitleBarDragArea(this)),
      newDrops_(&workspace, std::nullopt, [this](bool targeted) { setNewTargeted(targeted); }),
      dragTimer_(new QTimer(this)) {
  setObjectName(QStringLiteral("projectTabs"));
  setAccessibleName(localized("Project tabs"));
  setAcceptDrops(true);
  setFixedHeight(int(stripHeight));
  setMinimumWidth(200);
  pill_->hide();
  newTabSlot_->hide();
  dragTimer_->setInterval(dragPollMilliseconds);
  connect(dragTimer_, &QTimer::timeout, this, &ProjectTabStrip::pollDrag);
  connect(&workspace, &ProjectWorkspace::tabsChanged, this, &ProjectTabStrip::rebuild);
  connect(&workspace, &ProjectWorkspace::selectedIDChanged, this, [this] { relayout(); });
  connect(&workspace, &ProjectWorkspace::isManagingChanged, this, [this] { relayout(); });
  // Installed on the application because Escape and drags over other widgets are not delivered to
  // the strip itself.
  qApp->installEventFilter(this);
  // slotWidth_ is still 0 here, so this first layout is provisional; the show and resize events
  // repeat it with the real width.
  rebuild();
}

ProjectTabStrip::~ProjectTabStrip() {
  qApp->removeEventFilter(this);
}

QString ProjectTabStrip::overflowLabel(int hidden) {
  return OverflowTabsPill::label(hidden);
}

QHash<QUuid, double> ProjectTabStrip::tabWidths() const {
  QHash<QUuid, double> widths;
  if (!workspace_)
    return widths;
  for (const auto& tab : workspace_->tabs())
    widths.insert(tab->id(), ProjectTabButton::tabWidth(*workspace_, *tab));
  return widths;
}

ProjectTabButton* ProjectTabStrip::button(const QUuid& id) const {
  // isHidden tells whether the button itself was hidden, so a placed tab is found even while the
  // window is not on screen.
  ProjectTabButton* found = buttons_.value(id);
  return found && !found->isHidden() ? found : nullptr;
}

QList<ProjectTabButton*> ProjectTabStrip::buttons() const {
  QList<ProjectTabButton*> shown;
  for (const ProjectTabSlot& slot : layout_.tabSlots)
    if (ProjectTabButton* found = buttons_.value(slot.id))
      shown.append(found);
  return shown;
}

std::optional<double> ProjectTabStrip::placedX(const QUuid& id) const {
  if (!placed_.contains(id))
    return std::nullopt;
  return placed_.value(id);
}

void ProjectTabStrip::rebuild() {
  if (!workspace_)
    return;
  // take() moves each surviving button out of buttons_, so what remains there afterwards belongs
  // to closed tabs. With buttons A, B, C and tabs A, C, D, A and C are kept, D is made and B is
  // left over.
  QHash<QUuid, ProjectTabButton*> kept;
  for (const auto& tab : workspace_->tabs()) {
    const QUuid id = tab->id();
    if (ProjectTabButton* existing = buttons_.take(id)) {
      kept.insert(id, existing);
      continue;
    }
    auto* made = new ProjectTabButton(
        *workspace_, tab, [this, id](TabDragPhase phase) { handleReorder(id, phase); }, this);
    EditorSession& session = tab->session();
    const auto changed = [this] { relayout(); };
    // The button is the context of these connections, so they end when it is deleted, even if the
    // session lives on.
    connect(&session.history(), &DocumentHistory::revisionChanged, made, changed);
    connect(&session.history(), &DocumentHistory::savedRevisionChanged, made, changed);
    connect(&session, &EditorSession::projectURLChanged, made, changed);
    connect(&session, &EditorSession::documentChanged, made, changed);
    made->setGeometry(0, int(itemTop), 0, int(itemHeight));
    kept.insert(id, made);
  }
  // Buttons of closed tabs go once the events on their stack are done.
  for (ProjectTabButton* gone : std::as_const(buttons_)) {
    gone->hide();
    gone->deleteLater();
  }
  buttons_ = kept;
  // While a tab is dragged the others glide to their new places; otherwise a change of tabs is
  // applied at once.
  relayout(reorder_.has_value());
}

void ProjectTabStrip::refreshButtons() {
  for (ProjectTabButton* each : std::as_const(buttons_))
    each->refresh();
  pill_->update();
}

void ProjectTabStrip::moveButton(ProjectTabButton& button, QPoint to, bool animated) {
  // The running animation is a direct child of the button, so it is looked up there instead of
  // being stored.
  auto* running = button.findChild<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly);
  // Relayouts come with every pointer move; an animation already heading for the same point is
  // left alone, as restarting it each time would keep it from settling.
  if (running && running->endValue().toPoint() == to)
    return;
  // The old animation must go before any move, or it would go on writing the position and pull the
  // button to its former target.
  delete running;
  if (!animated || button.pos() == to || !isVisible()) {
    button.move(to);
    return;
  }
  auto* animation = new QPropertyAnimation(&button, "pos", &button);
  animation->setDuration(settleMilliseconds);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setEndValue(to);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProjectTabStrip::relayout(bool animated) {
  if (!workspace_)
    return;
  QList<QUuid> ids;
  for (const auto& tab : workspace_->tabs())
    ids.append(tab->id());
  const QHash<QUuid, double> widths = tabWidths();
  layout_ = TabStripLayout::layout(ids, widths, workspace_->selectedID(), slotWidth_,
                                   &OverflowTabsPill::widthFor);
  const double end = layout_.rowEndX();
  const double slotWidth = newTabSlot_->sizeHint().width();
  // While an acceptable drag is under way the row also includes the gap and the new-tab slot,
  // which pushes the window drag area to the right.
  const double rowWidth = end + (dragging_ ? slotWidth + gap : 0);

  pill_->setVisible(!layout_.fitsAll);
  if (!layout_.fitsAll) {
    pill_->setHiddenIDs(layout_.hiddenIDs);
    pill_->setGeometry(int(std::lround(layout_.overflowX)), int(itemTop),
                       int(std::lround(layout_.overflowWidth)), int(itemHeight));
  }
  placed_.clear();
  for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it) {
    const auto slot = std::find_if(layout_.tabSlots.cbegin(), layout_.tabSlots.cend(),
                                   [&](const ProjectTabSlot& each) { return each.id == it.key(); });
    ProjectTabButton& shown = *it.value();
    // A tab without a slot is one of those behind the overflow pill; its button is kept, hidden,
    // for when it fits again.
    if (slot == layout_.tabSlots.cend()) {
      shown.hide();
      continue;
    }
    // During a reorder the state gives the place of every visible tab, not just the dragged one,
    // so that the others make room.
    const double x = reorder_ ? reorder_->offsetX(*slot, rowWidth) : slot->x;
    placed_.insert(slot->id, x);
    shown.resize(int(std::lround(slot->width)), int(itemHeight));
    shown.refresh();
    const bool dragged = reorder_ && reorder_->id == slot->id;
    // The dragged tab is never animated, as it would lag behind the pointer.
    moveButton(shown, QPoint(int(std::lround(x)), int(itemTop)), animated && !dragged);
    shown.show();
    if (dragged)
      shown.raise();
  }
  newTabSlot_->setVisible(dragging_);
  if (dragging_)
    newTabSlot_->setGeometry(int(std::lround(end + gap)), int(itemTop), int(slotWidth),
                             int(itemHeight));
  // Rounded up so that the drag area does not cover the last part of the row. A row of 312.4 in a
  // strip of 500 puts the area at 313 with a width of 187; in a strip of 300 the width is held at
  // 0.
  const int row = int(std::ceil(rowWidth));
  dragArea_->setGeometry(row, 0, std::max(0, width() - row), int(stripHeight));
  couldLeave_ = workspace_->canLeaveSelectedTab();
}

void ProjectTabStrip::handleReorder(const QUuid& id, TabDragPhase phase) {
  if (!workspace_)
    return;
  // After Escape the button is still pressed and goes on reporting. Without this check the next
  // report past the threshold would start the reorder again; the end of the drag clears the mark.
  if (cancelledID_ == id) {
    if (phase.kind == TabDragPhase::Kind::ended)
      cancelledID_.reset();
    return;
  }
  if (phase.kind == TabDragPhase::Kind::ended) {
    // Whether the selected tab can be left is asked again at release, since it may have changed
    // during the drag; if it cannot, the tab glides back.
    if (reorder_ && reorder_->id == id && workspace_->canLeaveSelectedTab()) {
      QList<QUuid> ids;
      for (const auto& tab : workspace_->tabs())
        ids.append(tab->id());
      const std::optional<int> index = reorder_->committedIndex(ids);
      // The index is taken first because it comes from the state, and the state is cleared before
      // the move so that a rebuild set off by moveTab uses the plain slots, not drag offsets.
      reorder_.reset();
      if (index)
        workspace_->moveTab(id, *index);
    }
    reorder_.reset();
    relayout(true);
    return;
  }
  if (!reorder_) {
    // The threshold counts only for starting. With a threshold of 3, a translation of -2 does
    // nothing and -3 starts the drag; afterwards, coming back to 1 still moves the tab.
    if (!workspace_->canLeaveSelectedTab() || std::abs(phase.translation) < reorderThreshold)
      return;
    // Selected first, because the selected title is semibold and changes the tab's width; the
    // widths and layout the drag starts from are measured after it.
    workspace_->selectTab(id);
    QList<QUuid> ids;
    for (const auto& tab : workspace_->tabs())
      ids.append(tab->id());
    const QHash<QUuid, double> widths = tabWidths();
    const TabStripLayout now = TabStripLayout::layout(ids, widths, workspace_->selectedID(),
                                                      slotWidth_, &OverflowTabsPill::widthFor);
    reorder_ = TabReorderState::begin(id, now, widths);
  }
  if (reorder_->id != id)
    return;
  reorder_->translation = phase.translation;
  // Computed from the translation, so it must follow the line above.
  reorder_->targetIndex = reorder_->nearestTargetIndex();
  relayout(true);
}

void ProjectTabStrip::cancelReorder() {
  if (!reorder_)
    return;
  cancelledID_ = reorder_->id;
  reorder_.reset();
  relayout(true);
}

void ProjectTabStrip::pollDrag() {
  // Either a mouse button is held or a drag of data was last seen over the program. A held button
  // alone leaves the new-tab slot as it is.
  const bool pressed = QGuiApplication::mouseButtons() != Qt::NoButton || dragActive_;
  if (pressed) {
    if (dragActive_)
      setDragging(dragAcceptable_);
  } else {
    // No button is down but the reorder is still open, so its release was missed; the tab goes
    // back and the workspace's order stays.
    if (reorder_) {
      reorder_.reset();
      relayout(true);
    }
    setDragging(false);
  }
  // The selected tab's edits decide which tabs can be clicked, and a
  // question waiting for the user lets the tabs close.
  if (workspace_ && (workspace_->canLeaveSelectedTab() != couldLeave_ ||
                     workspace_->waitsForAnswer() != waitedForAnswer_)) {
    // Both answers are remembered so that the buttons are refreshed once per change, not on every
    // tick.
    couldLeave_ = workspace_->canLeaveSelectedTab();
    waitedForAnswer_ = workspace_->waitsForAnswer();
    refreshButtons();
  }
}

void ProjectTabStrip::setDragging(bool dragging) {
  // The timer calls this on every tick, so an unchanged value must not cause a relayout.
  if (dragging_ == dragging)
    return;
  dragging_ = dragging;
  relayout();
}

void ProjectTabStrip::setNewTargeted(bool targeted) {
  newTargeted_ = targeted;
  newTabSlot_->setTargeted(targeted);
}

void ProjectTabStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  slotWidth_ = width();
  relayout();
}

void ProjectTabStrip::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  slotWidth_ = width();
  // Polling runs only while the strip is shown; hideEvent stops it.
  dragTimer_->start();
  relayout();
}

void ProjectTabStrip::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  dragTimer_->stop();
}

QWidget* ProjectTabStrip::dropPlaceAt(QPoint position) const {
  if (newTabSlot_->isVisible() && newTabSlot_->geometry().contains(position))
    return newTabSlot_;
  for (ProjectTabButton* each : buttons())
    if (each->isVisible() && each->geometry().contains(position))
      return each;
  // Everything else, the pill and the window drag area included, counts as the strip itself and so
  // as a place for new tabs.
  return const_cast<ProjectTabStrip*>(this);
}

const ProjectTabDropDelegate& ProjectTabStrip::dropsOf(QWidget* place) const {
  if (auto* tab = qobject_cast<ProjectTabButton*>(place))
    return tab->drops();
  return newDrops_;
}

void ProjectTabStrip::dragEnterEvent(QDragEnterEvent* event) {
  // Taken anywhere on the strip, so that moves go on arriving while the
  // drag passes over a tab that refuses it.
  if (!event->mimeData() || !ProjectTabDropDelegate::offersAcceptedType(*event->mimeData())) {
    event->ignore();
    return;
  }
  event->accept();
  // Shows the highlight at the point of entry at once. A place that refuses ignores the event,
  // which is why it is accepted again afterwards.
  dragMoveEvent(event);
  event->accept();
}

void ProjectTabStrip::dragMoveEvent(QDragMoveEvent* event) {
  QWidget* place = dropPlaceAt(event->position().toPoint());
  // The old place is told of the exit only when the drop target really changes. Between the slot
  // and the free area it stays newDrops_, and an exit would switch their shared highlight off.
  // hovered_ turns null by itself if its button is deleted during the drag.
  if (hovered_ && hovered_ != place && !(isNewPlace(hovered_) && isNewPlace(place)))
    dropsOf(hovered_).dragExited();
  hovered_ = place;
  dropsOf(place).dragMoved(*event);
}

void ProjectTabStrip::dragLeaveEvent(QDragLeaveEvent*) {
  if (hovered_)
    dropsOf(hovered_).dragExited();
  hovered_.clear();
}

void ProjectTabStrip::dropEvent(QDropEvent* event) {
  QWidget* place = dropPlaceAt(event->position().toPoint());
  // The drop point can lie over another place than the last move did; performDrop clears only its
  // own highlight, so the former place is cleared here.
  if (hovered_ && hovered_ != place)
    dropsOf(hovered_).dragExited();
  hovered_.clear();
  dropsOf(place).performDrop(*event);
}

bool ProjectTabStrip::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
  // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. The events are only
  // noted here and passed on; pollDrag acts on the flags.
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    const QMimeData* data = static_cast<QDragMoveEvent*>(event)->mimeData();
    dragActive_ = true;
    dragAcceptable_ = data && ProjectTabDropDelegate::offersAcceptedType(*data);
    break;
  }
  case QEvent::DragLeave:
  case QEvent::Drop:
    dragActive_ = false;
    break;
  case QEvent::KeyPress:
    if (reorder_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      cancelReorder();
      // Escape is consumed while a tab is dragged, so the focused widget does not act on it as
      // well.
      return true;
    }
    break;
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace velmora
