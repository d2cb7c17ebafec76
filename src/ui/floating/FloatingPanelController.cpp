/*
 * Shows one tool window around a caller's widget, either free-floating or docked to a host
 * window's right edge. present() makes the panel if needed, swaps in the content, shows it and
 * only then places it, since placing needs the size of the real frame. The event filter watches
 * the panel and, while docked, the host, and runs the helpers that follow the host, remember
 * places and adjust the host's margin. Places live in a static map shared by key, so they outlast
 * a controller.
 */
#include "ui/floating/FloatingPanelController.h"

#include "canvas/CanvasView.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace velmora {

FloatingPanelController::FloatingPanelController(QString name, QWidget* host,
                                                 std::optional<QString> positionKey,
                                                 QObject* parent)
    : QObject(parent), name_(std::move(name)), positionKey_(positionKey.value_or(name_)),
      host_(host) {}

FloatingPanelController::FloatingPanelController(QString name, QObject* parent)
    : FloatingPanelController(std::move(name), nullptr, std::nullopt, parent) {}

bool FloatingPanelController::isVisible() const {
  return panel_ && panel_->isVisible();
}

// The filters come off first, so deleting the panel calls nothing here. Content still parented to
// the panel is deleted with it.
FloatingPanelController::~FloatingPanelController() {
  removeFrameObservers();
  if (panel_)
    panel_->removeEventFilter(this);
  // With the placement reset, followDockedRoom() sees no docked panel and gives the host its old
  // margin back.
  placement_ = FloatingPanelPlacement::automatic;
  followDockedRoom();
  delete panel_.data();
}

QHash<QString, FloatingPanelController::Position>&
FloatingPanelController::rememberedPanelPositions() {
  static QHash<QString, Position> positions;
  return positions;
}

FloatingPanelController::Position
FloatingPanelController::positionOf(const QRectF& frame, std::optional<QRectF> screen) {
  // On a screen from 0 to 1000, a frame from 700 to 900 has its centre at 800, right of 500, so
  // the corner kept is x = 900. Without a screen the frame is compared with itself and the left
  // corner is kept.
  const QRectF visible = screen.value_or(frame);
  const bool right = visible.center().x() < frame.center().x();
  return {QPointF(right ? frame.right() : frame.left(), frame.top()), right};
}

QRectF FloatingPanelController::frameAt(const Position& position, QSizeF size) {
  // A right-hand place keeps its right edge when the size has changed: corner x = 900 and width
  // 300 give a left edge of 600.
  const double x = position.right ? position.corner.x() - size.width() : position.corner.x();
  return {QPointF(x, position.corner.y()), size};
}

QPointF FloatingPanelController::clampedOrigin(const QRectF& frame, const QList<QRectF>& screens,
                                               std::optional<QRectF> fallback) {
  std::optional<QRectF> visible = fallback;
  if (!screens.isEmpty()) {
    visible = screens.front();
    // Starting below zero lets the first screen win even with no overlap, and the strict
    // comparison keeps the earlier screen on ties.
    double best = -1;
    for (const QRectF& screen : screens) {
      const QRectF meet = screen.intersected(frame);
      const double area = meet.isEmpty() ? 0 : meet.width() * meet.height();
      if (area > best) {
        best = area;
        visible = screen;
      }
    }
  }
  if (!visible)
    return frame.topLeft();
  // The right edge is applied last and wins for a wide frame: 1200 wide at x = 50 in an area from
  // 0 to 1000 gives 50, then -200.
  double x = std::max(frame.left(), visible->left());
  x = std::min(x, visible->right() - frame.width());
  // Screen coordinates grow downwards: the top edge wins for a tall frame.
  double y = std::min(frame.top(), visible->bottom() - frame.height());
  y = std::max(y, visible->top());
  return {x, y};
}

/// The visible areas of the screens, in the platform's order.
static QList<QRectF> visibleScreens() {
  QList<QRectF> areas;
  for (QScreen* screen : QGuiApplication::screens())
    areas.append(QRectF(screen->availableGeometry()));
  return areas;
}

static std::optional<QRectF> primaryScreen() {
  if (QScreen* screen = QGuiApplication::primaryScreen())
    return QRectF(screen->availableGeometry());
  return std::nullopt;
}

void FloatingPanelController::makePanel() {
  // A host given as parent deletes the panel with it; panel_ then becomes null, and the next
  // present() makes a new one.
  panel_ = new QWidget(host_, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                  Qt::CustomizeWindowHint);
  panel_->setObjectName(name_);
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  panel_->installEventFilter(this);
}

QRectF FloatingPanelController::panelFrame() const {
  return QRectF(panel_->frameGeometry());
}

void FloatingPanelController::setPanelFrame(const QRectF& frame) {
  // The frame includes the title bar and borders, while setFixedSize() takes the inner size. A 440
  // by 900 frame with 2 by 30 of decoration gives 438 by 870.
  const QSize decoration = panel_->frameGeometry().size() - panel_->size();
  const QSize inner = frame.size().toSize() - decoration;
  if (inner != panel_->size())
    panel_->setFixedSize(inner);
  panel_->move(frame.topLeft().toPoint());
}

QWidget* FloatingPanelController::hostWindow() const {
  if (host_)
    return host_->window();
  // Without a host of its own the panel goes by the active window, passing over itself and other
  // tool windows, then by the first visible ordinary window. The result may be null.
  QWidget* active = QApplication::activeWindow();
  if (active && active != panel_ && !(active->windowType() == Qt::Tool))
    return active;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != panel_ && top->isVisible() && top->windowType() != Qt::Tool &&
        top->windowType() != Qt::Popup)
      return top;
  return nullptr;
}

QRectF FloatingPanelController::canvasScreenRect(QWidget& host) const {
  for (CanvasView* canvas : host.findChildren<CanvasView*>())
    if (canvas->isVisible())
      return QRectF(QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size()));
  return QRectF(host.frameGeometry());
}

void FloatingPanelController::present(QWidget* content, const QString& title,
                                      FloatingPanelPlacement placement) {
  // Set before show(), because the Show event runs followDockedRoom(), which reads placement_.
  placement_ = placement;
  if (!panel_)
    makePanel();
  const bool wasVisible = panel_->isVisible();
  const QPointF topLeft = panelFrame().topLeft();
  panel_->setWindowTitle(title);
  // A replaced widget leaves the layout and is deleted once control returns to the event loop, so
  // callers must not keep using it. Presenting the same widget again skips this.
  if (content_ && content_ != content) {
    panel_->layout()->removeWidget(content_);
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  if (content_ != content) {
    content_ = content;
    panel_->layout()->addWidget(content);
  }
  panel_->layout()->invalidate();

  if (content_)
    content_->show();
  if (placement == FloatingPanelPlacement::automatic) {
    removeFrameObservers();
    const QSize fitting = content ? panel_->layout()->sizeHint() : QSize();
    if (fitting.width() > 0 && fitting.height() > 0)
      panel_->setFixedSize(fitting);
    // Placed once shown, when the window's frame is known.
    panel_->show();
    const QSizeF size = panelFrame().size();
    if (wasVisible) {
      panel_->move(topLeft.toPoint());
    } else if (rememberedPanelPositions().contains(positionKey_)) {
      const QRectF frame = frameAt(rememberedPanelPositions().value(positionKey_), size);
      panel_->move(clampedOrigin(frame, visibleScreens(), primaryScreen()).toPoint());
    } else if (QWidget* host = hostWindow()) {
      const QRectF canvas = canvasScreenRect(*host);
      const QRectF frame(
          QPointF(canvas.right() - size.width() * 0.5, canvas.center().y() - size.height() * 0.5),
          size);
      panel_->move(clampedOrigin(frame, visibleScreens(), primaryScreen()).toPoint());
    } else if (const std::optional<QRectF> screen = primaryScreen()) {
      panel_->move((screen->center() - QPointF(size.width(), size.height()) / 2).toPoint());
    }
  } else {
    panel_->show();
    QWidget* host = dockedWindow_ ? dockedWindow_.data() : hostWindow();
    if (host) {
      const QRectF frame(QRectF(host->frameGeometry()).right() - dockedWidth,
                         host->frameGeometry().top(), dockedWidth, host->frameGeometry().height());
      setPanelFrame(frame);
    } else if (const std::optional<QRectF> screen = primaryScreen()) {
      panel_->move((screen->center() - panelFrame().center() + panelFrame().topLeft()).toPoint());
    }
    observeHostFrame();
  }
  // A panel that was already visible gets no Show event, so a change of placement reaches the
  // host's margin here.
  followDockedRoom();
  panel_->raise();
  panel_->activateWindow();
  rememberPosition();
}

// Can run repeatedly: it works out which window should make room, gives back the margin of any
// other, then takes room from the new one. A right margin of 10 becomes 450 and later 10 again;
// without the early return a second run would make it 890.
void FloatingPanelController::followDockedRoom() {
  const bool docked = panel_ && panel_->isVisible() &&
                      placement_ == FloatingPanelPlacement::dockedToMainWindowRight;
  QWidget* host = docked ? (dockedWindow_ ? dockedWindow_.data() : hostWindow()) : nullptr;
  if (roomHost_ && roomHost_ != host) {
    QMargins margins = roomHost_->contentsMargins();
    margins.setRight(roomHostMargin_);
    roomHost_->setContentsMargins(margins);
    roomHost_.clear();
  }
  if (!host || roomHost_ == host)
    return;
  roomHost_ = host;
  QMargins margins = host->contentsMargins();
  roomHostMargin_ = margins.right();
  margins.setRight(roomHostMargin_ + static_cast<int>(dockedWidth));
  host->setContentsMargins(margins);
}

void FloatingPanelController::dismiss() {
  if (!panel_ || !panel_->isVisible())
    return;
  rememberPosition();
  removeFrameObservers();
  // Makes the event filter skip onClose for a Close event that arrives while hiding. The Hide
  // event still gives the margin back, because roomHost_ is kept apart from the observed window,
  // which is already forgotten.
  dismissing_ = true;
  panel_->hide();
  dismissing_ = false;
}

void FloatingPanelController::focusPanel(const QString& identifier) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->objectName() == identifier) {
      top->raise();
      top->activateWindow();
      return;
    }
}

void FloatingPanelController::rememberPosition() {
  // A docked frame is dictated by the host, so storing it would overwrite the free-floating place
  // under this key.
  if (!panel_ || placement_ == FloatingPanelPlacement::dockedToMainWindowRight)
    return;
  std::optional<QRectF> screen;
  if (QScreen* shown = panel_->screen())
    screen = QRectF(shown->availableGeometry());
  else
    screen = primaryScreen();
  rememberedPanelPositions().insert(positionKey_, positionOf(panelFrame(), screen));
}

void FloatingPanelController::observeHostFrame() {
  removeFrameObservers();
  QWidget* host = hostWindow();
  if (!host)
    return;
  dockedWindow_ = host;
  host->installEventFilter(this);
}

void FloatingPanelController::dockToHostWindow() {
  if (!panel_ || !panel_->isVisible() ||
      placement_ != FloatingPanelPlacement::dockedToMainWindowRight)
    return;
  QWidget* host = dockedWindow_ ? dockedWindow_.data() : hostWindow();
  if (!host)
    return;
  const QRect frame = host->frameGeometry();
  setPanelFrame(
      QRectF(frame.x() + frame.width() - dockedWidth, frame.y(), dockedWidth, frame.height()));
}

void FloatingPanelController::removeFrameObservers() {
  if (dockedWindow_)
    dockedWindow_->removeEventFilter(this);
  dockedWindow_.clear();
}

bool FloatingPanelController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_) {
    // isVisible() already has its new value when Qt sends these events, so the margin follows the
    // panel however it was shown or hidden.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
      followDockedRoom();
    if (event->type() == QEvent::Move && panel_->isVisible() &&
        placement_ == FloatingPanelPlacement::automatic)
      rememberPosition();
    if (event->type() == QEvent::Close) {
      rememberPosition();
      if (!dismissing_ && onClose) {
        // The reaction may present the panel again or end its owner.
        const std::function<void()> reaction = onClose;
        // Runs a local copy, which stays alive if the reaction replaces or destroys onClose; no
        // member is read after it returns.
        reaction();
      }
    }
    return false;
  }
  if (watched == dockedWindow_ &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    dockToHostWindow();
  return false;
}

} // namespace velmora
