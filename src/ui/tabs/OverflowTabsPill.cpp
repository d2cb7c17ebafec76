/*
 * Stands in for a list of hidden tab identifiers: setHiddenIDs stores them and updates the label,
 * and a left press or an opening key runs showMenu. That calls items, which looks the tabs up in
 * the workspace afresh, then fills a menu and a parallel list of actions; a triggered entry comes
 * back through choose by its index. The workspace is held by a guarded pointer and tested before
 * use.
 */
#include "ui/tabs/OverflowTabsPill.h"

#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "ui/chrome/SymbolIcon.h"
#include "ui/tabs/TabStripLayout.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace velmora {

static constexpr double pillInsets = 11;
static constexpr double chevronSide = 10;
static constexpr double chevronGap = 4;

// Used for both measuring and painting; a different font in one of them would make the label miss
// its space.
static QFont labelFont() {
  QFont font = QApplication::font();
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  return font;
}

OverflowTabsPill::OverflowTabsPill(ProjectWorkspace& workspace, QWidget* parent)
    : QWidget(parent), workspace_(&workspace) {
  setObjectName(QStringLiteral("projectTabsOverflow"));
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::ArrowCursor);
}

QString OverflowTabsPill::label(int hidden) {
  return hidden == 1 ? localized("1 more tab") : localized("%1 more tabs").arg(hidden);
}

// The allowance has to match what paintEvent sets aside: 11 on each side, 4 for the gap and 10 for
// the chevron, 36 in all. A label measured at 61.2 is raised to 62 and gives 98, from which
// paintEvent takes 36 and has 62 left for the text.
double OverflowTabsPill::widthFor(int hidden) {
  return std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(label(hidden))) +
         tabstrip::pillInsets;
}

void OverflowTabsPill::setHiddenIDs(QList<QUuid> hiddenIDs) {
  hiddenIDs_ = std::move(hiddenIDs);
  const QString text = label(int(hiddenIDs_.size()));
  setToolTip(text);
  setAccessibleName(text);
  update();
}

QList<OverflowTabsPill::Item> OverflowTabsPill::items() const {
  QList<Item> result;
  if (!workspace_ || !workspace_->canLeaveSelectedTab())
    return result;
  for (const QUuid& id : hiddenIDs_) {
    ProjectTab* tab = workspace_->tab(id);
    // An identifier whose tab is no longer in the workspace is passed over, so the menu can be
    // shorter than the count in the label.
    if (!tab)
      continue;
    const QString title = tab->session().history().hasUnsavedChanges()
                              ? QStringLiteral("\u2022 ") + tab->title()
                              : tab->title();
    // The action keeps the identifier and a guarded workspace pointer, not the tab, because it may
    // run long after this list was made.
    result.append({title, [workspace = workspace_, id] {
                     if (workspace)
                       workspace->selectTab(id);
                   }});
  }
  return result;
}

void OverflowTabsPill::showMenu() {
  const QList<Item> listed = items();
  if (listed.isEmpty())
    return;
  // Cleared and refilled together with the menu, so index i means the same entry in both.
  actions_.clear();
  if (menu_)
    menu_->deleteLater();
  menu_ = new QMenu(this);
  menu_->setAttribute(Qt::WA_DeleteOnClose, false);
  for (int i = 0; i < listed.size(); ++i) {
    actions_.append(listed[i].action);
    QAction* action = menu_->addAction(listed[i].title);
    connect(action, &QAction::triggered, this, [this, i] { choose(i); });
  }
  // popup returns at once; the choice arrives later through the triggered signal.
  menu_->popup(mapToGlobal(QPoint(0, height() + 4)));
}

QMenu* OverflowTabsPill::menu() const {
  return menu_.data();
}

void OverflowTabsPill::choose(int index) {
  if (index < 0 || index >= actions_.size())
    return;
  // The action may lead to this pill being rebuilt: run a copy.
  const std::function<void()> action = actions_[index];
  action();
}

void OverflowTabsPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = Qt::white;
  fill.setAlphaF(0.035f);
  QColor border = Qt::white;
  border.setAlphaF(0.08f);
  const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  painter.setPen(QPen(border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

  // Set after the capsule is painted, so the fill and border keep their strength while the content
  // dims.
  painter.setOpacity(workspace_ && workspace_->canLeaveSelectedTab() ? 1 : 0.5);
  painter.setFont(labelFont());
  painter.setPen(palette().color(QPalette::WindowText));
  const QRectF text(pillInsets, 0, width() - 2 * pillInsets - chevronGap - chevronSide, height());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label(int(hiddenIDs_.size())));
  const QRectF chevron(text.right() + chevronGap, (height() - chevronSide) / 2, chevronSide,
                       chevronSide);
  symbolIcon(QStringLiteral("chevron.down")).paint(&painter, chevron.toRect());
}

void OverflowTabsPill::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // Ignored so that the press goes on to the parent widget.
    event->ignore();
    return;
  }
  event->accept();
  showMenu();
}

void OverflowTabsPill::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter || event->key() == Qt::Key_Down) {
    showMenu();
    return;
  }
  QWidget::keyPressEvent(event);
}

} // namespace velmora
