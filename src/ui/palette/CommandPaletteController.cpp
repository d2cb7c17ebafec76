/*
 * Collects commands into a fresh model and view at each showing and hosts them in one reused
 * panel. toggle gathers the entries, replaces the previous view, then centres and activates the
 * panel; the view is handed run and close as its callbacks. Running an entry hides the panel and
 * reactivates the editor window before the command itself is queued. The callbacks reach the
 * controller through a QPointer, and the window is held weakly too, so each is tested before use.
 */
#include "ui/palette/CommandPaletteController.h"

#include "ui/palette/CommandMenu.h"
#include "ui/palette/CommandPaletteModel.h"
#include "ui/palette/CommandPaletteView.h"
#include "ui/palette/PalettePanel.h"
#include "ui/palette/WidgetCommandMenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

namespace velmora {

CommandPaletteController::CommandPaletteController() {
  // A beep that was installed earlier is kept.
  if (!CommandPaletteModel::beep)
    CommandPaletteModel::beep = [] { QApplication::beep(); };
}

CommandPaletteController& CommandPaletteController::shared() {
  // Kept for the life of the process; Qt takes the panel down with the
  // application.
  static auto* controller = new CommandPaletteController();
  return *controller;
}

PalettePanel* CommandPaletteController::panel() const {
  return panel_;
}

CommandPaletteView* CommandPaletteController::view() const {
  return view_;
}

bool CommandPaletteController::isShowing() const {
  return panel_ && panel_->isVisible();
}

CommandPaletteModel* CommandPaletteController::model() const {
  return view_ ? &view_->model() : nullptr;
}

void CommandPaletteController::toggle(EditorSession& session, QWidget* window, CommandMenu* menu) {
  if (isShowing()) {
    panel_->hide();
    return;
  }
  window_ = window;
  if (!menu)
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuBar())
      menu = &WidgetCommandMenu::of(*main->menuBar());

  std::vector<CommandPaletteEntry> entries;
  if (menu) {
    // One count is shared by the whole walk, which is what keeps entry identifiers apart between
    // menus.
    QHash<QString, int> duplicates;
    entries = CommandPaletteModel::menuEntries(
        *menu, *menu, {}, CommandPaletteModel::excludedMenuTitles(), duplicates);
  }
  for (auto* extra : {CommandPaletteModel::layerEntries, CommandPaletteModel::toolEntries}) {
    auto more = extra(session);
    // Menu commands come first, then layer and tool entries; this order settles ties in the
    // filtered list.
    std::move(more.begin(), more.end(), std::back_inserter(entries));
  }

  PalettePanel& panel = panel_ ? *panel_ : makePanel();
  if (view_) {
    // Hidden at once, because deleteLater leaves the old view in the panel's layout until the
    // event loop runs again.
    view_->hide();
    view_->deleteLater();
  }
  auto* model = new CommandPaletteModel(std::move(entries));
  const QPointer<CommandPaletteController> self(this);
  auto* view = new CommandPaletteView(
      *model,
      [self](const CommandPaletteEntry& entry) {
        if (self)
          self->run(entry);
      },
      [self] {
        if (self)
          self->close();
      },
      &panel);
  // The view owns the model from here on, so both go together at the next showing.
  model->setParent(view);
  view->isToggleKey = [self](const QKeyEvent& key) {
    if (!self || !self->toggleShortcut)
      return false;
    // Asked anew at each key press, so a changed shortcut takes effect at once. Its first chord is
    // the one compared, and the test for an empty sequence must come before reading it.
    const QKeySequence shortcut = self->toggleShortcut();
    return !shortcut.isEmpty() && shortcut[0] == key.keyCombination();
  };
  panel.layout()->addWidget(view);
  view_ = view;
  panel.setFixedSize(CommandPaletteView::width, CommandPaletteView::height);

  const QPoint half(CommandPaletteView::width / 2, CommandPaletteView::height / 2);
  if (window_) {
    panel.move(window_->frameGeometry().center() - half);
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    panel.move(screen->availableGeometry().center() - half);
  }
  panel.show();
  panel.raise();
  panel.activateWindow();
}

PalettePanel& CommandPaletteController::makePanel() {
  auto* panel = new PalettePanel();
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  const QPointer<CommandPaletteController> self(this);
  panel->onResignKey = [self] {
    if (self)
      self->close();
  };
  // Another application taking over hides the palette.
  connect(qApp, &QGuiApplication::applicationStateChanged, panel, [self](Qt::ApplicationState s) {
    if (s != Qt::ApplicationActive && self)
      self->close();
  });
  panel_ = panel;
  return *panel;
}

void CommandPaletteController::run(const CommandPaletteEntry& entry) {
  if (!entry.isEnabled) {
    if (CommandPaletteModel::beep)
      CommandPaletteModel::beep();
    return;
  }
  if (panel_)
    panel_->hide();
  if (window_) {
    window_->raise();
    window_->activateWindow();
  }
  // The command runs once this event is handled, with the editor window
  // active again.
  QMetaObject::invokeMethod(
      qApp,
      [perform = entry.perform] {
        // This is a copy of the entry's action, so it still works if the entry's model is deleted
        // before the queued call runs.
        if (perform)
          perform();
      },
      Qt::QueuedConnection);
}

void CommandPaletteController::close() {
  if (panel_)
    panel_->hide();
}

} // namespace velmora
