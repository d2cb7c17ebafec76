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
#include "ui/LayersPanel.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/TabStripDrops.h"
#include "ui/WindowProjectPrompts.h"
#include "ui/chrome/WindowDrops.h"
#include "ui/chrome/WindowToolbar.h"
#include "ui/shortcuts/ShortcutKeyFilter.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <cmath>

namespace velmora {

EditorWindow::EditorWindow(ProjectWorkspace& workspace, QWidget* parent)
    : QMainWindow(parent), workspace_(workspace), root_(new ProjectWorkspaceView(workspace, this)),
      tabs_(new QTabBar(this)), prompts_(std::make_unique<WindowProjectPrompts>(this)) {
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
  for (QListWidget* table : content.layersPanel().findChildren<QListWidget*>())
    ShortcutKeyFilter::install(*table, ShortcutKeyFilter::Matcher::canvas, settings);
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

void EditorWindow::buildExportMenuItems(QMenu& file) {
  const auto controller = [this]() -> ProjectController* {
    ProjectController& selected = workspace_.selectedTab().controller();
    return selected.canRunFileCommands() ? &selected : nullptr;
  };
  const std::pair<const char*, void (*)(ProjectController&)> exports[] = {
      {"Export PNG…", [](ProjectController& target) { target.exportPNG(); }},
      {"Export JPEG…", [](ProjectController& target) { target.exportAs(ExportFormat::jpeg); }},
      {"Export As…", [](ProjectController& target) { target.exportAs(std::nullopt); }},
  };
  for (const auto& [title, run] : exports)
    connect(file.addAction(localized(title)), &QAction::triggered, this, [controller, run] {
      if (ProjectController* target = controller())
        run(*target);
    });
  QAction* layers = file.addAction(localized("Export Layer as PNG…"));
  connect(&file, &QMenu::aboutToShow, layers, [this, layers] {
    const EditorSession& session = workspace_.selectedTab().session();
    layers->setText(session.layerSelection().selectedLayerIDs().size() >= 2
                        ? localized("Export Layers as PNGs…")
                        : localized("Export Layer as PNG…"));
    layers->setEnabled(bool(session.imports().exportsLayers));
  });
  connect(layers, &QAction::triggered, this, [this, controller] {
    if (controller() && workspace_.selectedTab().session().imports().exportsLayers)
      workspace_.selectedTab().session().imports().exportsLayers();
  });
}

void EditorWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu(localized("File"));
  QAction* open = file->addAction(localized("Open…"));
  open->setShortcut(QKeySequence::Open);
  connect(open, &QAction::triggered, this, [this] {
    const QList<QUrl> urls = QFileDialog::getOpenFileUrls(this, localized("Open"));
    if (!urls.isEmpty())
      workspace_.open(urls);
  });
  QAction* openProject = file->addAction(localized("Open Project…"));
  connect(openProject, &QAction::triggered, this, [this] {
    if (workspace_.selectedTab().controller().canRunFileCommands())
      workspace_.openProject(std::nullopt);
  });
  QAction* copyLayers = file->addAction(localized("Copy Layers from Project…"));
  connect(copyLayers, &QAction::triggered, this, [this] {
    workspace_.selectedTab().controller().copyLayersFromProjectFile(std::nullopt);
  });
  file->addSeparator();
  QAction* close = file->addAction(localized("Close Project"));
  close->setShortcut(QKeySequence::Close);
  connect(close, &QAction::triggered, this, [this] {
    if (workspace_.selectedTab().controller().canRunFileCommands())
      workspace_.closeTab(workspace_.selectedTab().id());
  });
  QAction* save = file->addAction(localized("Save"));
  save->setShortcut(QKeySequence::Save);
  connect(save, &QAction::triggered, this,
          [this] { workspace_.selectedTab().controller().saveFromMenu(false); });
  QAction* saveAs = file->addAction(localized("Save As…"));
  saveAs->setShortcut(QKeySequence::SaveAs);
  connect(saveAs, &QAction::triggered, this,
          [this] { workspace_.selectedTab().controller().saveFromMenu(true); });
  file->addSeparator();
  buildExportMenuItems(*file);
  file->addSeparator();
  QAction* quit = file->addAction(localized("Quit Velmora"));
  quit->setShortcut(QKeySequence::Quit);
  quit->setMenuRole(QAction::QuitRole);
  connect(quit, &QAction::triggered, this, &QWidget::close);

  QMenu* edit = menuBar()->addMenu(localized("Edit"));
  QAction* shortcuts = edit->addAction(localized("Keyboard Shortcuts…"));
  shortcuts->setMenuRole(QAction::NoRole);
  connect(shortcuts, &QAction::triggered, this, [] { ShortcutSettings::shared().showEditor(); });

  QMenu* image = menuBar()->addMenu(localized("Image"));
  struct ImageCommand {
    const char* title;
    QKeySequence key;
    void (ProjectController::*run)(ProjectController::Done);
  };
  const ImageCommand imageCommands[] = {
      {"Canvas Size…", QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_C),
       &ProjectController::canvasSize},
      {"Image Size…", QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_I), &ProjectController::imageSize},
      {"Trim…", QKeySequence(), &ProjectController::trim},
  };
  QList<QAction*> documentSizeActions;
  for (const ImageCommand& command : imageCommands) {
    QAction* action = image->addAction(localized(command.title));
    action->setShortcut(command.key);
    documentSizeActions.append(action);
    connect(action, &QAction::triggered, this, [this, run = command.run] {
      ProjectTab& tab = workspace_.selectedTab();
      if (tab.session().document() && tab.controller().canRunFileCommands())
        (tab.controller().*run)({});
    });
  }
  connect(image, &QMenu::aboutToShow, this, [this, documentSizeActions] {
    ProjectTab& tab = workspace_.selectedTab();
    const bool enabled = tab.session().document() && tab.controller().canRunFileCommands();
    for (QAction* action : documentSizeActions)
      action->setEnabled(enabled);
  });

  QMenu* view = menuBar()->addMenu(localized("View"));
  const auto viewport = [this]() -> ViewportController& {
    return workspace_.selectedTab().session().viewport();
  };
  struct Command {
    const char* title;
    QList<QKeySequence> keys;
    std::function<void(ViewportController&)> run;
  };
  const Command commands[] = {
      {"Zoom In",
       {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)},
       [](ViewportController& v) { v.stepZoom(1); }},
      {"Zoom Out",
       {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
       [](ViewportController& v) { v.stepZoom(-1); }},
      {"Fit Canvas",
       {QKeySequence(Qt::CTRL | Qt::Key_0)},
       [](ViewportController& v) { v.zoomToFit(); }},
      {"Actual Pixels",
       {QKeySequence(Qt::CTRL | Qt::Key_1)},
       [](ViewportController& v) { v.setZoom(1); }},
  };
  for (const Command& command : commands) {
    QAction* action = view->addAction(localized(command.title));
    action->setShortcuts(command.keys);
    connect(action, &QAction::triggered, this, [viewport, run = command.run] { run(viewport()); });
  }
  view->addSeparator();
  QAction* gridSettings = view->addAction(localized("Grid Settings…"));
  connect(gridSettings, &QAction::triggered, this, [this] {
    ProjectTab& tab = workspace_.selectedTab();
    if (tab.session().document())
      tab.controller().gridSettings();
  });
  connect(view, &QMenu::aboutToShow, this, [this, gridSettings] {
    gridSettings->setEnabled(workspace_.selectedTab().session().document().has_value());
  });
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
  if (workspace_.isManaging() && !workspace_.waitsForAnswer())
    return;
  // The questions are modal; only a save that is still writing makes the
  // answer come after this event, and the window then closes itself.
  auto insideEvent = std::make_shared<bool>(true);
  auto closesNow = std::make_shared<bool>(false);
  QPointer<EditorWindow> self(this);
  workspace_.closeWindow([self, insideEvent, closesNow] {
    if (*insideEvent) {
      *closesNow = true;
      return;
    }
    if (!self)
      return;
    self->closeConfirmed_ = true;
    self->close();
    self->closeConfirmed_ = false;
  });
  *insideEvent = false;
  if (*closesNow) {
    event->accept();
    QMainWindow::closeEvent(event);
  }
}

} // namespace velmora
