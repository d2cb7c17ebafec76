#include "ui/EditorWindow.h"

#include "canvas/CanvasView.h"
#include "platform/Localization.h"
#include "session/DocumentHistory.h"
#include "session/EditorSession.h"
#include "session/ImportController.h"
#include "session/LayerSelectionController.h"
#include "session/ViewportController.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/ImportAlert.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/TabStripDrops.h"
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
#include "ui/shortcuts/ShortcutKeyFilter.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"
#include "workspace/RecentProjects.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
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

// The standard undo or redo of the text being edited; nothing without one.
void sendUndoToText(bool undo) {
  QWidget* focus = QApplication::focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(focus))
    undo ? line->undo() : line->redo();
  else if (auto* text = qobject_cast<QTextEdit*>(focus))
    undo ? text->undo() : text->redo();
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
    undo ? plain->undo() : plain->redo();
}

} // namespace

EditorWindow::EditorWindow(ProjectWorkspace& workspace, QWidget* parent)
    : QMainWindow(parent), workspace_(workspace), root_(new ProjectWorkspaceView(workspace, this)),
      tabs_(new QTabBar(this)), prompts_(std::make_unique<WindowProjectPrompts>(this)),
      navigatorSettings_(std::make_unique<QSettings>()) {
  workspace_.setPrompts(prompts_.get());
  connect(&workspace_, &ProjectWorkspace::closeAllRefused, this, [] { QApplication::beep(); });
  setObjectName(QStringLiteral("editor"));
  resize(defaultSize);
  setMinimumSize(minimumContentSize);
  setCentralWidget(root_);

  tabs_->setObjectName(QStringLiteral("projectTabs"));
  tabs_->setDocumentMode(true);
  tabs_->setExpanding(false);
  tabs_->setDrawBase(false);
  tabs_->setFocusPolicy(Qt::NoFocus);
  toolbar_ = new WindowToolbar(workspace_, *tabs_, this);
  new TabStripDrops(workspace_, *tabs_);
  new ImportAlert(workspace_, *this);
  addToolBar(Qt::TopToolBarArea, toolbar_);
  drops_ = new WindowDrops(workspace_, *this);

  buildMenus();
  connect(&workspace_, &ProjectWorkspace::tabsChanged, this, &EditorWindow::reloadTabs);
  connect(&workspace_, &ProjectWorkspace::selectedIDChanged, this, &EditorWindow::reloadTabs);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (reloadingTabs_ || index < 0 || index >= static_cast<int>(workspace_.tabs().size()))
      return;
    workspace_.selectTab(workspace_.tabs()[static_cast<std::size_t>(index)]->id());
    // A refused switch puts the strip back on the selected tab.
    reloadTabs();
  });
  reloadTabs();
  connect(root_, &ProjectWorkspaceView::contentViewChanged, this, &EditorWindow::followWindowWidth);
  followWindowWidth();
  connect(root_, &ProjectWorkspaceView::contentViewChanged, this,
          &EditorWindow::applyShortcutOverrides);
  applyShortcutOverrides();
}

void EditorWindow::applyShortcutOverrides() {
  // The canvas and the layer table keep their key handling written for the
  // built-in keys; the user's rebinding is translated in front of it.
  ContentView& content = root_->contentView();
  const ShortcutSettings& settings = ShortcutSettings::shared();
  ShortcutKeyFilter::install(content.canvasArea().canvas(), ShortcutKeyFilter::Matcher::canvas,
                             settings);
  ShortcutKeyFilter::install(content.layersPanel().list(), ShortcutKeyFilter::Matcher::canvas,
                             settings);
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
  services.chooseFiles = [this] { return QFileDialog::getOpenFileUrls(this, localized("Open")); };
  services.chooseProfileFile = [this] {
    return QFileDialog::getOpenFileName(
        this, localized("Choose a CMYK ICC profile, such as the one your printer gave you"),
        QString(), localized("ICC profiles (*.icc *.icm *.ICC *.ICM)"));
  };
  services.editsText = [] { return focusEditsText(); };
  services.sendToText = [](bool undo) { sendUndoToText(undo); };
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
  menus_->chooseImports = [this] {
    return QFileDialog::getOpenFileUrls(this, localized("Import"));
  };
}

void EditorWindow::reloadTabs() {
  reloadingTabs_ = true;
  const auto& tabs = workspace_.tabs();
  while (tabs_->count() > static_cast<int>(tabs.size()))
    tabs_->removeTab(tabs_->count() - 1);
  int selected = 0;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const int index = static_cast<int>(i);
    if (index >= tabs_->count())
      tabs_->addTab(QString());
    tabs_->setTabText(index, tabs[i]->title());
    tabs_->setTabToolTip(index, tabs[i]->title());
    if (tabs[i]->id() == workspace_.selectedTab().id())
      selected = index;
    // A tab is titled after its project file: a save under a new name or a
    // project opened into the tab renames it at once.
    connect(&tabs[i]->session(), &EditorSession::projectURLChanged, this, &EditorWindow::reloadTabs,
            Qt::UniqueConnection);
  }
  tabs_->setCurrentIndex(selected);
  // The window is named after the project it shows.
  setWindowTitle(workspace_.selectedTab().title() + QStringLiteral("[*] — ") +
                 localized("Velmora"));
  reloadingTabs_ = false;
}

EditorWindow::~EditorWindow() {
  if (workspace_.prompts() == prompts_.get())
    workspace_.setPrompts(nullptr);
}

void EditorWindow::closeEvent(QCloseEvent* event) {
  if (closeConfirmed_) {
    QMainWindow::closeEvent(event);
    return;
  }
  // Every project is asked about first; closing while files are being opened
  // or a question is on screen is refused.
  event->ignore();
  // A question of an import on screen is answered as cancelled, ending the
  // imports, and the close goes on; other work of the workspace refuses it.
  if (workspace_.isManaging() && !workspace_.waitsForAnswer()) {
    language_->relauncher().quitCancelled();
    return;
  }
  // The questions are modal; only a save that is still writing makes the
  // answer come after this event, and the window then closes itself.
  auto insideEvent = std::make_shared<bool>(true);
  auto closesNow = std::make_shared<bool>(false);
  QPointer<EditorWindow> self(this);
  const auto done = [self](bool closes) {
    // A cancelled close is a cancelled quit: a relaunch asked for is off.
    if (!closes && self)
      self->language_->relauncher().quitCancelled();
  };
  workspace_.closeWindow(
      [self, insideEvent, closesNow] {
        if (*insideEvent) {
          *closesNow = true;
          return;
        }
        if (!self)
          return;
        self->closeConfirmed_ = true;
        self->close();
        self->closeConfirmed_ = false;
      },
      done);
  *insideEvent = false;
  if (*closesNow) {
    event->accept();
    QMainWindow::closeEvent(event);
  }
}

} // namespace velmora
