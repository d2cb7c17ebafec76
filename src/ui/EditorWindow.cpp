#include "ui/EditorWindow.h"

#include "canvas/CanvasView.h"
#include "canvas/InlineTextEditor.h"
#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/view/ViewportController.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/ImportAlert.h"
#include "ui/OpenFileFilters.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/WindowProjectPrompts.h"
#include "ui/chrome/WindowDrops.h"
#include "ui/chrome/WindowToolbar.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayersPanel.h"
#include "ui/menus/CanvasOnlyEscape.h"
#include "ui/menus/EditorMenus.h"
#include "ui/palette/CommandPaletteController.h"
#include "ui/shell/CanvasOnlyMode.h"
#include "ui/shell/LanguageChooser.h"
#include "ui/shell/Relauncher.h"
#include "ui/shortcuts/ShortcutDefinition.h"
#include "ui/shortcuts/ShortcutKeyFilter.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "ui/tabs/ProjectTabStrip.h"
#include "ui/tabs/ProjectWindowBridge.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"
#include "workspace/RecentProjects.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// A text field or text editor has the keyboard focus.
bool focusEditsText() {
  QWidget* focus = QApplication::focusWidget();
  return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
         qobject_cast<QPlainTextEdit*>(focus) ||
         (qobject_cast<QAbstractSpinBox*>(focus) != nullptr);
}

// A deletion chord the platform's key scheme gives to text fields (Ctrl+
// Backspace deleting the word before the caret, for one).
bool isTextDeletionChord(const QKeyEvent& key) {
  return key.matches(QKeySequence::DeleteStartOfWord) ||
         key.matches(QKeySequence::DeleteEndOfWord) || key.matches(QKeySequence::DeleteEndOfLine) ||
         key.matches(QKeySequence::DeleteCompleteLine);
}

// The standard undo or redo of the text being edited; nothing without one.
void sendUndoToText(bool undo) {
  QWidget* focus = QApplication::focusWidget();
  if (auto* editor = qobject_cast<InlineTextEditor*>(focus))
    undo ? editor->undo() : editor->redo();
  else if (auto* line = qobject_cast<QLineEdit*>(focus))
    undo ? line->undo() : line->redo();
  else if (auto* text = qobject_cast<QTextEdit*>(focus))
    undo ? text->undo() : text->redo();
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
    undo ? plain->undo() : plain->redo();
}

// A standard editing command on the text being edited; nothing without one.
void editFocusedText(TextCommand command) {
  QWidget* focus = QApplication::focusWidget();
  auto* line = qobject_cast<QLineEdit*>(focus);
  if (!line && qobject_cast<QAbstractSpinBox*>(focus))
    line = focus->findChild<QLineEdit*>();
  if (line) {
    switch (command) {
    case TextCommand::cut:
      return line->cut();
    case TextCommand::copy:
      return line->copy();
    case TextCommand::paste:
      return line->paste();
    case TextCommand::deleteWordBackward:
      if (!line->hasSelectedText())
        line->cursorWordBackward(true);
      return line->del();
    case TextCommand::deleteToLineStart:
      if (!line->hasSelectedText())
        line->home(true);
      return line->del();
    }
    return;
  }
  QTextCursor cursor;
  if (auto* text = qobject_cast<QTextEdit*>(focus)) {
    if (command == TextCommand::cut)
      return text->cut();
    if (command == TextCommand::copy)
      return text->copy();
    if (command == TextCommand::paste)
      return text->paste();
    cursor = text->textCursor();
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
    if (command == TextCommand::cut)
      return plain->cut();
    if (command == TextCommand::copy)
      return plain->copy();
    if (command == TextCommand::paste)
      return plain->paste();
    cursor = plain->textCursor();
  } else {
    return;
  }
  if (!cursor.hasSelection())
    cursor.movePosition(command == TextCommand::deleteWordBackward ? QTextCursor::PreviousWord
                                                                   : QTextCursor::StartOfLine,
                        QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

// Selects all of the text being edited; false without one.
bool selectAllInText() {
  QWidget* focus = QApplication::focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(focus))
    line->selectAll();
  else if (auto* text = qobject_cast<QTextEdit*>(focus))
    text->selectAll();
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
    plain->selectAll();
  else if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus))
    spin->selectAll();
  else
    return false;
  return true;
}

} // namespace

EditorWindow::EditorWindow(ProjectWorkspace& workspace, QWidget* parent)
    : QMainWindow(parent), workspace_(workspace), root_(new ProjectWorkspaceView(workspace, this)),
      tabs_(new ProjectTabStrip(workspace, this)),
      prompts_(std::make_unique<WindowProjectPrompts>(this)),
      navigatorSettings_(std::make_unique<QSettings>()) {
  workspace_.setPrompts(prompts_.get());
  connect(&workspace_, &ProjectWorkspace::closeAllRefused, this, [] { QApplication::beep(); });
  setObjectName(QStringLiteral("editor"));
  resize(defaultSize);
  setMinimumSize(minimumContentSize);
  setCentralWidget(root_);

  toolbar_ = new WindowToolbar(workspace_, *tabs_, this);
  new ImportAlert(workspace_, *this);
  addToolBar(Qt::TopToolBarArea, toolbar_);
  drops_ = new WindowDrops(workspace_, *this);

  buildMenus();
  bridge_ = new ProjectWindowBridge(workspace_, *this);
  // A cancelled close is a cancelled quit: a relaunch asked for is off.
  bridge_->closeCancelled = [this] { language_->relauncher().quitCancelled(); };
  connect(&workspace_, &ProjectWorkspace::tabsChanged, this, &EditorWindow::reloadTitle);
  connect(&workspace_, &ProjectWorkspace::selectedIDChanged, this, &EditorWindow::reloadTitle);
  reloadTitle();
  connect(root_, &ProjectWorkspaceView::contentViewChanged, this, &EditorWindow::followWindowWidth);
  followWindowWidth();
  connect(root_, &ProjectWorkspaceView::contentViewChanged, this,
          &EditorWindow::applyShortcutOverrides);
  applyShortcutOverrides();
  // A text field keeps the deletion chords its key scheme binds, although
  // the fill items share them: the field would otherwise delete and the
  // window's route delete again.
  qApp->installEventFilter(this);
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && watched == QApplication::focusWidget() &&
      focusEditsText() && isTextDeletionChord(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void EditorWindow::applyShortcutOverrides() {
  // The canvas and the layer table keep their key handling written for the
  // built-in keys; the user's rebinding is translated in front of it.
  ContentView& content = root_->contentView();
  const ShortcutSettings& settings = ShortcutSettings::shared();
  ShortcutKeyFilter::install(content.canvasArea().canvas(), ShortcutKeyFilter::Matcher::canvas,
                             settings);
  // The canvas's text editor takes the Text Editing rows instead.
  content.canvasArea().canvas().textEditorCreated = [&settings](QWidget& editor) {
    ShortcutKeyFilter::install(editor, ShortcutKeyFilter::Matcher::textEditing, settings);
  };
  if (InlineTextEditor* editor = content.canvasArea().canvas().inlineTextEditor())
    ShortcutKeyFilter::install(*editor, ShortcutKeyFilter::Matcher::textEditing, settings);
  ShortcutKeyFilter::install(content.layersPanel().list(), ShortcutKeyFilter::Matcher::canvas,
                             settings);
  // The keyboard shortcut editor lists the canvas keys the list answers.
  ShortcutSettings& offered = ShortcutSettings::shared();
  for (const ShortcutChord& key : LayerTableView::answeredKeys())
    offered.offerDefault(ShortcutDefinition::canvasGroup, key);
}

double EditorWindow::tabStripWidth(double windowWidth) {
  return std::max(windowWidth - 352, 200.0);
}

void EditorWindow::followWindowWidth() {
  ContentView& content = root_->contentView();
  toolbar_->follow(content);
  drops_->follow(content);
  const auto apply = [this, &content] {
    tabs_->setFixedWidth(static_cast<int>(std::lround(tabStripWidth(content.windowWidth()))));
    // A strip the toolbar hid behind its overflow button, when the room
    // narrowed before the strip did, tells the toolbar nothing of its new
    // width: the toolbar lays its items out again.
    if (QLayout* layout = toolbar_->layout())
      layout->invalidate();
  };
  connect(&content, &ContentView::windowWidthChanged, tabs_, apply);
  apply();
}

void EditorWindow::buildMenus() {
  language_ = new LanguageChooser(
      this, [this] { close(); }, this);
  MenuServices services;
  services.recent = &RecentProjects::shared();
  services.shortcuts = &ShortcutSettings::shared();
  services.settings = navigatorSettings_.get();
  services.quit = [this] { close(); };
  services.minimize = [this] { showMinimized(); };
  services.chooseFiles = [this] {
    return QFileDialog::getOpenFileUrls(this, localized("Open"), QUrl(),
                                        openFileFilters(true).join(QStringLiteral(";;")));
  };
  services.chooseProfileFile = [this] {
    return QFileDialog::getOpenFileName(
        this, localized("Choose a CMYK ICC profile, such as the one your printer gave you"),
        QString(), localized("ICC profiles (*.icc *.icm *.ICC *.ICM)"));
  };
  services.editsText = [] { return focusEditsText(); };
  services.sendToText = [](bool undo) { sendUndoToText(undo); };
  services.editText = [](TextCommand command) { editFocusedText(command); };
  services.selectAllInText = [] { return selectAllInText(); };
  services.checkForUpdates = [this] {
    if (checkForUpdates)
      checkForUpdates();
  };
  services.languageSettings = &language_->settings();
  services.chooseLanguage = [this](AppLanguage language) { language_->choose(language); };
  services.toggleCommandPalette = [this](const MenuContext& c) {
    CommandPaletteController::shared().toggle(c.session, this);
  };
  menus_ = new EditorMenus(workspace_, *menuBar(), std::move(services), this);
  new CanvasOnlyEscape(workspace_, *this, this);
  canvasOnly_ = new CanvasOnlyMode(workspace_, *this, this);
  CommandPaletteController::shared().toggleShortcut = [menus = QPointer<EditorMenus>(menus_)] {
    QAction* search = menus ? menus->action(QStringLiteral("View/Search Commands…")) : nullptr;
    return search ? search->shortcut() : QKeySequence();
  };
  // The items' keys belong to the window as well as to the menus, so they
  // work whatever is shown: canvas-only mode hides the menu bar, and the
  // keys of actions found only in a hidden menu bar never fire.
  for (const auto& [path, action] : menus_->actions())
    if (!action->menu())
      addAction(action);
}

void EditorWindow::reloadTitle() {
  // The window is named after the project it shows, at once when it is
  // saved under a new name.
  for (const auto& tab : workspace_.tabs())
    connect(&tab->session(), &EditorSession::projectURLChanged, this, &EditorWindow::reloadTitle,
            Qt::UniqueConnection);
  setWindowTitle(workspace_.selectedTab().title() + QStringLiteral("[*] — ") +
                 localized("Velmora"));
}

EditorWindow::~EditorWindow() {
  if (workspace_.prompts() == prompts_.get())
    workspace_.setPrompts(nullptr);
}

} // namespace velmora
