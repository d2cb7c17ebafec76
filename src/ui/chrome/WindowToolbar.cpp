/*
 * Builds the toolbar once and then points it at one editor session after another. Clicks on the
 * zoom buttons look up the followed session's viewport when they happen, while New canvas goes
 * through the workspace's selected tab. follow() also wires the editor's new-canvas form, then
 * replaces the session connections. Each of those signals leads to reload(), which works out every
 * button's state afresh, so no partial state is kept between changes.
 */
#include "ui/chrome/WindowToolbar.h"

#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/view/ViewportController.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/NewCanvasSheet.h"
#include "ui/StatusStrip.h"
#include "ui/chrome/NewCanvasButton.h"
#include "ui/chrome/SymbolIcon.h"
#include "ui/tabs/ProjectTabButton.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace velmora {

/// `item` with `padding` points of space on either side.
static QWidget* padded(QWidget* item, int padding, QWidget* parent) {
  // The item moves from its first parent into the holder, so it is shown, laid out and deleted
  // with the holder.
  auto* holder = new QWidget(parent);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(padding, 0, padding, 0);
  row->setSpacing(6);
  item->setParent(holder);
  row->addWidget(item);
  return holder;
}

// `title` and `help` are English keys that the caller marks for translation; `identifier` becomes
// the object name and is never translated.
static QToolButton* textButton(const char* title, const char* help, const char* identifier,
                               QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(localized(title));
  button->setToolTip(localized(help));
  button->setObjectName(QString::fromLatin1(identifier));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setAutoRaise(true);
  return button;
}

static QToolButton* imageButton(const char* symbol, const char* help, const char* identifier,
                                QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(symbolIcon(QString::fromLatin1(symbol)));
  button->setToolTip(localized(help));
  // The button has no text, so the tooltip's words are also what a screen reader announces.
  button->setAccessibleName(localized(help));
  button->setObjectName(QString::fromLatin1(identifier));
  button->setAutoRaise(true);
  return button;
}

WindowToolbar::WindowToolbar(ProjectWorkspace& workspace, QWidget& tabStrip, QWidget* parent)
    : QToolBar(parent), workspace_(workspace), newCanvas_(new NewCanvasButton(workspace, this)),
      fit_(textButton(VELMORA_TR_NOOP("Fit"), VELMORA_TR_NOOP("Fit canvas in window (Ctrl+0)"),
                      "fitCanvas", this)),
      actualPixels_(textButton(VELMORA_TR_NOOP("100%"), VELMORA_TR_NOOP("Actual pixels (Ctrl+1)"),
                               "actualPixels", this)),
      zoomIn_(
          imageButton("plus.magnifyingglass", VELMORA_TR_NOOP("Zoom in (Ctrl++)"), "zoomIn", this)),
      zoomOut_(imageButton("minus.magnifyingglass", VELMORA_TR_NOOP("Zoom out (Ctrl+-)"), "zoomOut",
                           this)) {
  setObjectName(QStringLiteral("windowToolbar"));
  setMovable(false);
  setFloatable(false);
  // Stops a right click here instead of passing it to the parent; a QMainWindow would otherwise
  // offer its menu for hiding toolbars.
  setContextMenuPolicy(Qt::PreventContextMenu);
  newCanvas_->setAutoRaise(true);

  addWidget(newCanvas_);
  auto* fixed = new QWidget(this);
  fixed->setFixedWidth(8);
  addWidget(fixed);
  addWidget(&tabStrip);
  auto* flexible = new QWidget(this);
  // Takes all the spare width, which keeps the zoom buttons at the far end.
  flexible->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  addWidget(flexible);
  addWidget(padded(fit_, 4, this));
  addWidget(padded(actualPixels_, 4, this));
  // The two zoom buttons share one holder, with 4 on the outside and 6 between them, so they read
  // as a pair.
  auto* zoom = new QWidget(this);
  auto* zoomRow = new QHBoxLayout(zoom);
  zoomRow->setContentsMargins(4, 0, 4, 0);
  zoomRow->setSpacing(6);
  zoomRow->addWidget(zoomIn_);
  zoomRow->addWidget(zoomOut_);
  addWidget(zoom);

  // Evaluated at each click, as session_ changes with every follow(). It gives null without a
  // session or a document, and the handlers then do nothing.
  const auto viewport = [this]() -> ViewportController* {
    return session_ && session_->document() ? &session_->viewport() : nullptr;
  };
  connect(newCanvas_, &QToolButton::clicked, this, [this] {
    if (newCanvas_->isEnabled())
      workspace_.selectedTab().controller().newCanvas();
  });
  connect(fit_, &QToolButton::clicked, this, [viewport] {
    if (ViewportController* shown = viewport())
      shown->zoomToFit();
  });
  connect(actualPixels_, &QToolButton::clicked, this, [viewport] {
    // A zoom of 1 is 100%, whatever percentage the button shows at the moment.
    if (ViewportController* shown = viewport())
      shown->setZoom(1);
  });
  connect(zoomIn_, &QToolButton::clicked, this, [viewport] {
    if (ViewportController* shown = viewport())
      shown->stepZoom(1);
  });
  connect(zoomOut_, &QToolButton::clicked, this, [viewport] {
    if (ViewportController* shown = viewport())
      shown->stepZoom(-1);
  });
  // No session is followed yet: the zoom buttons start disabled, and New canvas starts enabled.
  reload();
}

void WindowToolbar::follow(ContentView& content) {
  EditorSession& session = content.session();
  NewCanvasSheet& form = content.canvasArea().newCanvasSheet();
  // Bound to this form's own session rather than to session_, so the canvas lands in the tab that
  // owns the form even if another is followed by then. The weak pointer covers a session that is
  // already gone.
  form.onCreate = [shown = QPointer<EditorSession>(&session)](
                      int width, int height, std::optional<QColor> color, double resolution) {
    if (!shown || shown->busyState().isProjectBusy() || shown->imports().isImporting())
      return;
    // Both ends are allowed: 1 × 30000 passes, while 0 or 30001 on either side returns without a
    // message.
    if (width < 1 || width > 30000 || height < 1 || height > 30000)
      return;
    // Comes after every check, so a refused request leaves the tab's content alone, and before
    // newCanvas, so the new canvas isn't cleared away.
    shown->projectSnapshots().clearDocument();
    shown->imports().newCanvas(width, height, true, color, resolution);
  };
  form.onOpen = [this] {
    // Opening goes by the tab selected at that moment, not by the one the form belongs to.
    if (workspace_.selectedTab().controller().canRunFileCommands())
      workspace_.openProject(std::nullopt);
  };
  // Escape on the form leaves it as the × of its tab does.
  form.onDismiss = [this, shown = QPointer<EditorSession>(&session)] {
    if (!shown)
      return;
    // A local copy of the shared pointers: closing a tab may change the workspace's list, and the
    // copy keeps both the loop and the closing tab valid meanwhile.
    const std::vector<std::shared_ptr<ProjectTab>> tabs = workspace_.tabs();
    for (const std::shared_ptr<ProjectTab>& each : tabs)
      if (&each->session() == shown.data()) {
        ProjectTabButton::closeAsTheButtonDoes(workspace_, *each);
        return;
      }
  };
  // Without this, earlier sessions would go on triggering reload(), and following the same session
  // twice would run it twice per change.
  for (const QMetaObject::Connection& connection : sessionConnections_)
    disconnect(connection);
  session_ = &session;
  // These signals cover what reload() reads; a new condition there needs its signal here, or the
  // buttons go stale.
  sessionConnections_ = {
      connect(&session, &EditorSession::documentChanged, this, &WindowToolbar::reload),
      connect(&session.imports(), &ImportController::isImportingChanged, this,
              &WindowToolbar::reload),
      connect(&session.busyState(), &BusyStateController::showsBusyChanged, this,
              &WindowToolbar::reload),
      connect(&session.adjustmentEdits(), &AdjustmentEditController::levelsChanged, this,
              &WindowToolbar::reload),
      connect(&session.viewport(), &ViewportController::viewportChanged, this,
              &WindowToolbar::reload),
  };
  // The signals report later changes only, so the session's present state has to be read once now.
  reload();
}

void WindowToolbar::reload() {
  const bool hasDocument = session_ && session_->document();
  for (QToolButton* button : {fit_, actualPixels_, zoomIn_, zoomOut_})
    button->setEnabled(hasDocument);
  // The actual-pixels button reads as the zoom, so it shows the zoom the
  // canvas has; a click still brings it to 100%.
  actualPixels_->setText(hasDocument ? StatusStrip::zoomText(session_->viewport().viewport().zoom)
                                     : localized("100%"));
  // Unlike the zoom buttons, this one doesn't depend on a document: with no session it is enabled,
  // and otherwise one of the three conditions is enough to disable it.
  newCanvas_->setEnabled(!session_ ||
                         !(session_->imports().isImporting() || session_->busyState().showsBusy() ||
                           session_->adjustmentEdits().levels()));
}

} // namespace velmora
