/*
 * Turns the rows of the menu table into Qt menus and actions once, then evaluates the rows'
 * predicates again as the active project changes. Parameterless signals of the followed objects
 * reach scheduleRefresh, which folds a burst of them into one queued refresh. A change of tabs or
 * of the selected tab runs followActiveProject, which moves the connections to the new session and
 * its controllers. rows_ and the lambdas point into table_, so table_ must keep its elements in
 * place after construction. Run-time entries are not in rows_; rebuildEntries remakes them instead
 * of refresh.
 */
#include "ui/menus/EditorMenus.h"

#include "platform/Localization.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/gif/GIFTimelineController.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/LayerStackController.h"
#include "session/layers/MaskController.h"
#include "session/layers/MergeController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/paint/PaintController.h"
#include "session/paint/PixelCommitController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"
#include "ui/shortcuts/ShortcutDefinition.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"
#include "workspace/RecentProjects.h"

#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>

namespace velmora {

/// The text of a menu item that shows `title` as it is: an ampersand is
/// doubled, so it is not taken for a mnemonic.
static QString menuText(QString title) {
  // "Salt & Light" becomes "Salt && Light", which Qt shows with one ampersand again. The parameter
  // is a copy, so the caller's string stays as it was.
  return title.replace(u'&', QStringLiteral("&&"));
}

// services_ is declared before table_, so the table is built from the member, which lives as long
// as this object, and not from the parameter already moved from. Rows are added in table order,
// which is therefore the order on screen.
EditorMenus::EditorMenus(ProjectWorkspace& workspace, QMenuBar& bar, MenuServices services,
                         QObject* parent)
    : QObject(parent), workspace_(workspace), bar_(bar), services_(std::move(services)),
      table_(editorMenuTable(services_)) {
  for (const MenuCommand& command : table_) {
    QMenu& menu = menuAt(command.menu);
    switch (command.kind) {
    case MenuCommand::Kind::divider:
      menu.addSeparator();
      break;
    case MenuCommand::Kind::submenu: {
      QMenu& sub = menuAt(command.path());
      // A submenu head is a row too, so refresh can hide or disable the whole submenu through its
      // menu action.
      rows_.push_back({&command, sub.menuAction()});
      if (command.entries)
        connect(&sub, &QMenu::aboutToShow, this, [this, &command] { rebuildEntries(command); });
      break;
    }
    case MenuCommand::Kind::item: {
      // A row without a title starts with empty text; the refresh at the end of the constructor
      // fills it from dynamicTitle.
      QAction* action =
          menu.addAction(command.title ? menuText(localized(command.title)) : QString());
      // The default NoRole keeps Qt from moving an item into the macOS application menu because of
      // its wording.
      action->setMenuRole(command.role);
      action->setCheckable(bool(command.checked));
      // Qt flips a checkable action before it emits triggered. The refresh below sets the mark
      // back to what the project says, then the command changes the project, and the queued
      // refresh shows the outcome.
      connect(action, &QAction::triggered, this, [this, action, &command] {
        // The state is brought up to date first, so a stale enabled state
        // never lets a refused command through.
        refresh();
        if (action->isEnabled() && command.run)
          command.run(context());
        scheduleRefresh();
      });
      rows_.push_back({&command, action});
      offerShortcut(command);
      break;
    }
    }
  }
  for (QMenu* menu : std::as_const(menus_))
    connect(menu, &QMenu::aboutToShow, this, &EditorMenus::refresh);

  follow(&workspace_);
  // These two connections are kept out of projectConnections_, so they outlast the clearing in
  // followActiveProject and can report the next switch as well.
  connect(&workspace_, &ProjectWorkspace::tabsChanged, this, &EditorMenus::followActiveProject);
  connect(&workspace_, &ProjectWorkspace::selectedIDChanged, this,
          &EditorMenus::followActiveProject);
  if (services_.recent)
    follow(services_.recent);
  if (services_.shortcuts)
    follow(services_.shortcuts);
  followActiveProject();
  refresh();
}

// Cuts the followed signals while the members still exist; QObject's own disconnecting comes only
// after they are destroyed.
EditorMenus::~EditorMenus() {
  for (const QMetaObject::Connection& connection : projectConnections_)
    disconnect(connection);
}

// Returns the menu at a path, making it and its missing parents on first use. For "View/CMYK" it
// first finds or makes "View", then adds "CMYK" to it. The key in menus_ stays the English path
// while the shown title is localized, so lookups do not depend on the language.
QMenu& EditorMenus::menuAt(const QString& path) {
  if (QMenu* existing = menus_.value(path))
    return *existing;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  QMenu* made = nullptr;
  if (slash < 0) {
    made = bar_.addMenu(localized(path.toUtf8().constData()));
  } else {
    QMenu& parent = menuAt(path.left(slash));
    made = parent.addMenu(localized(path.mid(slash + 1).toUtf8().constData()));
  }
  menus_.insert(path, made);
  return *made;
}

// The result holds references into the selected tab, so it is made anew for each use and must not
// be kept beyond the call it serves.
MenuContext EditorMenus::context() const {
  ProjectTab& tab = workspace_.selectedTab();
  return MenuContext{workspace_, tab, tab.session(), tab.controller()};
}

// Titled rows match by their English path. An untitled row matches by the text it shows now, so
// its path changes with dynamicTitle at each refresh. The first match wins.
QAction* EditorMenus::action(const QString& path) const {
  for (const Row& row : rows_) {
    const QString rowPath = row.command->title
                                ? row.command->path()
                                : row.command->menu + QLatin1Char('/') + row.action->text();
    if (rowPath == path)
      return row.action;
  }
  return nullptr;
}

QMenu* EditorMenus::menu(const QString& path) const {
  return menus_.value(path);
}

std::vector<std::pair<QString, QAction*>> EditorMenus::actions() const {
  std::vector<std::pair<QString, QAction*>> all;
  for (const Row& row : rows_)
    all.emplace_back(row.command->title ? row.command->path()
                                        : row.command->menu + QLatin1Char('/') + row.action->text(),
                     row.action);
  return all;
}

// Connects through the meta-object, so a signal added to a followed class is picked up without a
// change here. scheduleRefresh must stay a slot without parameters, or indexOfSlot no longer finds
// it.
void EditorMenus::follow(QObject* source) {
  static const QMetaMethod refresh =
      staticMetaObject.method(staticMetaObject.indexOfSlot("scheduleRefresh()"));
  const QMetaObject* meta = source->metaObject();
  // Starting past QObject's own methods leaves out destroyed and objectNameChanged. Signals that
  // carry parameters are passed over.
  for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0)
      projectConnections_.push_back(connect(source, method, this, refresh));
  }
}

void EditorMenus::followActiveProject() {
  EditorSession& session = workspace_.selectedTab().session();
  // followed_ is a QPointer and turns null when its session is destroyed, so a new session at the
  // same address still counts as a change.
  if (followed_ != &session) {
    // Only the active project's signals concern the menus; the workspace's,
    // the recent list's and the overrides' stay connected.
    for (const QMetaObject::Connection& connection : projectConnections_)
      disconnect(connection);
    projectConnections_.clear();
    follow(&workspace_);
    if (services_.recent)
      follow(services_.recent);
    if (services_.shortcuts)
      follow(services_.shortcuts);
    followed_ = &session;
    QObject* sources[] = {&session,
                          &session.history(),
                          &workspace_.selectedTab().controller(),
                          &session.viewport(),
                          &session.busyState(),
                          &session.imports(),
                          &session.toolSettings(),
                          &session.paint(),
                          &session.selectionEdits(),
                          &session.selection(),
                          &session.textDrafts(),
                          &session.adjustmentEdits(),
                          &session.layerSelection(),
                          &session.opacityBlend(),
                          &session.transform(),
                          &session.layerStack(),
                          &session.layerCommands(),
                          &session.masks(),
                          &session.merge(),
                          &session.effects(),
                          &session.gifTimelines(),
                          &session.pixelCommit(),
                          &session.undoRedo(),
                          &session.projectSnapshots()};
    for (QObject* source : sources)
      follow(source);
  }
  scheduleRefresh();
}

void EditorMenus::scheduleRefresh() {
  if (refreshPending_)
    return;
  refreshPending_ = true;
  // The flag is tested again when the queued call arrives: a refresh made in between has lowered
  // it, and the late call then does nothing. With `this` as context, Qt drops the call if the
  // object is gone.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (refreshPending_)
          refresh();
      },
      Qt::QueuedConnection);
}

// An empty visible or enabled predicate counts as true. setChecked emits toggled but not
// triggered, so bringing a mark up to date does not run the command.
void EditorMenus::refresh() {
  refreshPending_ = false;
  const MenuContext c = context();
  ShortcutSettings* shortcuts = services_.shortcuts;
  for (const Row& row : rows_) {
    const MenuCommand& command = *row.command;
    QAction* action = row.action;
    if (command.dynamicTitle)
      action->setText(command.dynamicTitle(c));
    action->setVisible(!command.visible || command.visible(c));
    action->setEnabled(!command.enabled || command.enabled(c));
    if (command.checked)
      action->setChecked(command.checked(c));
    // The first source present decides: the menu chord, the canvas chord, then the user's chord
    // for shortcutTitle. The fixed key remains when none of them applies, or when shortcutTitle
    // has no chord yet.
    QKeySequence key = command.fixedShortcut;
    if (command.shortcut)
      key = shortcuts ? shortcuts->menuShortcut(*command.shortcut).keySequence()
                      : command.shortcut->keySequence();
    else if (command.canvasShortcut)
      key = shortcuts ? shortcuts->dialogShortcut(*command.canvasShortcut).keySequence()
                      : command.canvasShortcut->keySequence();
    else if (command.shortcutTitle && shortcuts)
      if (const auto chord = shortcuts->menuShortcut(QString::fromUtf8(command.shortcutTitle)))
        key = chord->keySequence();
    if (action->shortcut() != key)
      action->setShortcut(key);
  }
}

void EditorMenus::offerShortcut(const MenuCommand& command) {
  ShortcutSettings* shortcuts = services_.shortcuts;
  if (!shortcuts)
    return;
  if (command.shortcut)
    shortcuts->offerDefault(ShortcutDefinition::menusGroup, *command.shortcut);
  if (command.canvasShortcut)
    shortcuts->offerDefault(ShortcutDefinition::canvasGroup, *command.canvasShortcut);
  if (command.shortcutTitle)
    shortcuts->offer(QLatin1String(ShortcutDefinition::menusGroup) + QLatin1Char(':') +
                     QLatin1String(command.shortcutTitle));
}

void EditorMenus::rebuildEntries(const QString& path) {
  for (const MenuCommand& command : table_)
    if (command.kind == MenuCommand::Kind::submenu && command.entries && command.path() == path)
      rebuildEntries(command);
}

void EditorMenus::rebuildEntries(const MenuCommand& head) {
  QMenu* sub = menus_.value(head.path());
  if (!sub)
    return;
  // The old actions leave the menu at once but are deleted later, in case one of them is still on
  // the call stack.
  for (QAction* old : entryActions_.take(sub)) {
    sub->removeAction(old);
    old->deleteLater();
  }
  // Entries go above the submenu's fixed items. Each is inserted before the same action, which
  // keeps their order: with a fixed item X, entries A and B give A, X and then A, B, X. A null
  // `before` appends.
  QAction* before = sub->actions().isEmpty() ? nullptr : sub->actions().front();
  QList<QAction*> made;
  for (DynamicMenuItem& entry : head.entries(context())) {
    auto* action = new QAction(menuText(entry.title), sub);
    if (entry.checked) {
      action->setCheckable(true);
      action->setChecked(*entry.checked);
    }
    connect(action, &QAction::triggered, this, [run = std::move(entry.run)] {
      if (run)
        run();
    });
    sub->insertAction(before, action);
    made.append(action);
  }
  entryActions_.insert(sub, made);
}

} // namespace velmora
