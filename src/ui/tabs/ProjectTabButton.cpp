/*
 * Shows one project tab as a capsule and turns mouse input on it into selecting, closing or
 * reordering. Title, selection and unsaved state are read from the tab and workspace when needed;
 * refresh brings the close button, tooltip and accessible name into line with them and schedules a
 * repaint. A press starts a gesture that either passes the reorder threshold, and is then reported
 * through onReorder_, or ends on release as a click that selects. Drops are left to drops_, which
 * reports back through setTargeted.
 */
#include "ui/tabs/ProjectTabButton.h"

#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "ui/chrome/SymbolIcon.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace velmora {

/// Measures of the capsule, in points.
static constexpr double leadingInset = 11;
static constexpr double closableTrailingInset = 8;
static constexpr double plainTrailingInset = 11;
static constexpr double dotSide = 5;
static constexpr double dotSpacing = 5;
static constexpr int closeWidth = 16;
static constexpr int closeTrailingSpace = 5;

// `tab` is copied into tab_ rather than moved, because the set-up of drops_ reads its identifier
// too.
ProjectTabButton::ProjectTabButton(ProjectWorkspace& workspace, std::shared_ptr<ProjectTab> tab,
                                   std::function<void(TabDragPhase)> onReorder, QWidget* parent)
    : QWidget(parent), workspace_(&workspace), tab_(tab), onReorder_(std::move(onReorder)),
      drops_(&workspace, tab->id(), [this](bool targeted) { setTargeted(targeted); }),
      close_(new QToolButton(this)) {
  setObjectName(QStringLiteral("projectTab"));
  setAttribute(Qt::WA_Hover);
  close_->setObjectName(QStringLiteral("closeProjectTab"));
  close_->setAutoRaise(true);
  close_->setFocusPolicy(Qt::NoFocus);
  close_->setIcon(symbolIcon(QStringLiteral("xmark")));
  close_->setIconSize(QSize(9, 9));
  close_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  // The tab is looked up again at each click, as it may have gone since the button was made;
  // `this->` is needed because the constructor's parameter hides the method.
  connect(close_, &QToolButton::clicked, this, [this] {
    if (ProjectTab* shown = this->tab(); shown && workspace_)
      closeAsTheButtonDoes(*workspace_, *shown);
  });
  refresh();
}

// The selected title is heavier and so can be wider, which is why the width functions need to know
// the selection.
QFont ProjectTabButton::titleFont(bool selected) {
  QFont font = QApplication::font();
  font.setPixelSize(12);
  font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
  return font;
}

double ProjectTabButton::titleWidth(const QString& title, bool selected, bool unsaved) {
  const double measured = std::ceil(QFontMetricsF(titleFont(selected)).horizontalAdvance(title));
  // The dot's allowance is added before clamping, so an unsaved tab with a long title stays within
  // the widest size and its text gives up the room instead.
  return std::clamp(measured + (unsaved ? tabstrip::unsavedAllowance : 0), tabstrip::narrowestTitle,
                    tabstrip::widestTitle);
}

// Static, so a tab's width can be worked out without a button for it. It uses the same titleWidth
// as paintEvent, which keeps the painted title in step with the width given here.
double ProjectTabButton::tabWidth(const ProjectWorkspace& workspace, const ProjectTab& tab) {
  const bool selected = workspace.selectedID() == tab.id();
  return titleWidth(tab.title(), selected, tab.session().history().hasUnsavedChanges()) +
         (workspace.isClosable(tab) ? tabstrip::closableInsets : tabstrip::plainInsets);
}

QString ProjectTabButton::title() const {
  ProjectTab* shown = tab();
  return shown ? shown->title() : QString();
}

bool ProjectTabButton::isSelected() const {
  ProjectTab* shown = tab();
  return shown && workspace_ && workspace_->selectedID() == shown->id();
}

bool ProjectTabButton::hasUnsavedChanges() const {
  ProjectTab* shown = tab();
  return shown && shown->session().history().hasUnsavedChanges();
}

/// A question of an import waiting for the user does not hold the tab:
/// closing answers it as cancelled first.
static bool tabsMayClose(const ProjectWorkspace& workspace) {
  return workspace.waitsForAnswer() || workspace.canLeaveSelectedTab();
}

bool ProjectTabButton::canClose() const {
  return workspace_ && tabsMayClose(*workspace_);
}

void ProjectTabButton::closeAsTheButtonDoes(ProjectWorkspace& workspace, const ProjectTab& tab) {
  // The button is shown only while the tab is closable.
  if (workspace.isClosable(tab) && tabsMayClose(workspace))
    workspace.closeTab(tab.id());
}

bool ProjectTabButton::isSelectable() const {
  // The selected tab counts as selectable even while it cannot be left, so its title is not
  // dimmed.
  return workspace_ && (isSelected() || workspace_->canLeaveSelectedTab());
}

void ProjectTabButton::refresh() {
  ProjectTab* shown = tab();
  if (!shown || !workspace_)
    return;
  const bool closable = workspace_->isClosable(*shown);
  close_->setVisible(closable);
  close_->setEnabled(canClose());
  const QString name = shown->title();
  close_->setToolTip(localized("Close %1").arg(name));
  close_->setAccessibleName(close_->toolTip());
  // Placed by hand from the width at the time of the call: at a width of 120 the close button
  // starts at 120 - 5 - 16 = 99 and fills the full height.
  close_->setGeometry(width() - closeTrailingSpace - closeWidth, 0, closeWidth, height());
  setToolTip(targeted_ ? localized("Add to %1").arg(name) : name);
  setAccessibleName(name);
  update();
}

void ProjectTabButton::setTargeted(bool targeted) {
  if (targeted_ == targeted)
    return;
  targeted_ = targeted;
  // A full refresh rather than a repaint, because the tooltip also changes with a hovering drop.
  refresh();
}

void ProjectTabButton::paintEvent(QPaintEvent*) {
  ProjectTab* shown = tab();
  if (!shown)
    return;
  const bool selected = isSelected();
  const bool unsaved = hasUnsavedChanges();
  const QColor accent = palette().color(QPalette::Highlight);
  QColor fill = Qt::white;
  QColor border = Qt::white;
  double line = 1;
  // A hovering drop takes precedence over the selected look, whose fill and border are then not
  // used.
  if (targeted_) {
    fill = accent;
    fill.setAlphaF(0.3f);
    border = accent;
    line = 2;
  } else {
    fill.setAlphaF(selected ? 0.12f : 0.035f);
    border.setAlphaF(selected ? 0.22f : 0.08f);
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
  const double radius = capsule.height() / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  painter.setPen(QPen(border, line));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(capsule, radius, radius);

  QColor ink = palette().color(QPalette::WindowText);
  if (!isSelectable())
    ink.setAlphaF(0.5f);
  const double trailing = close_->isVisible() ? closableTrailingInset : plainTrailingInset;
  const double titleArea = titleWidth(shown->title(), selected, unsaved);
  double x = leadingInset;
  const double centreY = height() / 2.0;
  if (unsaved) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QRectF(x, centreY - dotSide / 2, dotSide, dotSide));
    x += dotSide + dotSpacing;
  }
  // What is left of the title area after the dot. With an area of 100, an unsaved tab starts its
  // text at 11 + 5 + 5 = 21 and has 11 + 100 - 21 = 90 for it; a saved one has the full 100. The
  // lower bound keeps the width from going negative.
  const double textWidth = std::max(0.0, leadingInset + titleArea - x);
  painter.setFont(titleFont(selected));
  painter.setPen(ink);
  const QString text =
      QFontMetricsF(painter.font()).elidedText(shown->title(), Qt::ElideRight, textWidth);
  // The text is already cut to textWidth; the trailing inset only widens the rectangle so that
  // rounding does not clip the last letter.
  painter.drawText(QRectF(x, 0, textWidth + trailing, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
}

void ProjectTabButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Kept in global coordinates, so the distance stays right even if the button itself moves during
  // the drag.
  pressedAt_ = event->globalPosition();
  dragging_ = false;
  event->accept();
}

void ProjectTabButton::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedAt_)
    return;
  const QPointF moved = event->globalPosition() - *pressedAt_;
  // The threshold applies to the straight distance in any direction, so 3 across and 4 down count
  // as 5. It is tested only until the drag begins: moving back close to the start still reports,
  // with the small offset.
  if (!dragging_ && std::hypot(moved.x(), moved.y()) < tabstrip::reorderThreshold)
    return;
  dragging_ = true;
  // Only the horizontal offset from the press is passed on, as a total and not as a step since the
  // last move.
  if (onReorder_)
    onReorder_({TabDragPhase::Kind::changed, moved.x()});
}

void ProjectTabButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressedAt_ || event->button() != Qt::LeftButton)
    return;
  const QPointF moved = event->globalPosition() - *pressedAt_;
  // The gesture is cleared before the callback or the selection runs, so whatever they set off
  // finds no press in progress.
  pressedAt_.reset();
  if (dragging_) {
    dragging_ = false;
    if (onReorder_)
      onReorder_({TabDragPhase::Kind::ended, moved.x()});
    // A finished drag never selects, even when it ends where it started.
    return;
  }
  ProjectTab* shown = tab();
  // Releasing outside the button drops the click, so the user can back out of a press that stayed
  // below the threshold.
  if (shown && workspace_ && isSelectable() && rect().contains(event->position().toPoint()))
    workspace_->selectTab(shown->id());
}

} // namespace velmora
