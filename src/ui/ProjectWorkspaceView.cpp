#include "ui/ProjectWorkspaceView.h"

#include "session/adjustments/HueSaturationController.h"

#include "canvas/CanvasView.h"
#include "io/import/ImageImporter.h"
#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/paint/PaintController.h"
#include "session/selection/ClipboardController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SmartSelectionController.h"
#include "session/view/GuideController.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/OpenFileFilters.h"
#include "ui/RawDevelopSheet.h"
#include "ui/dialogs/PSDConversionSheet.h"
#include "ui/floating/EditPanels.h"
#include "ui/floating/EditorAlerts.h"
#include "ui/floating/FloatingPanelController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

ProjectWorkspaceView::ProjectWorkspaceView(ProjectWorkspace& workspace, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  connect(&workspace_, &ProjectWorkspace::selectedIDChanged, this, &ProjectWorkspaceView::follow);
  connect(&workspace_, &ProjectWorkspace::tabsChanged, this, &ProjectWorkspaceView::follow);
  connect(&workspace_, &ProjectWorkspace::isManagingChanged, this,
          [this] { setEnabled(!workspace_.isManaging()); });
  follow();
}

ProjectWorkspaceView::~ProjectWorkspaceView() {
  for (const QMetaObject::Connection& connection : sessionConnections_)
    disconnect(connection);
  // The window goes: nobody is left to answer an import's question.
  workspace_.endImports();
  delete rawDevelopSheet_.data();
  delete conversionSheet_.data();
}

RawDevelopSheet* ProjectWorkspaceView::rawDevelopSheet() const {
  return rawDevelopSheet_.data();
}

PSDConversionSheet* ProjectWorkspaceView::conversionSheet() const {
  return conversionSheet_.data();
}

void ProjectWorkspaceView::followConversion() {
  ImportController& imports = shownSession_->imports();
  const bool asks = imports.showsConversionSheet() && imports.conversionRequest();
  if (conversionSheet_ && asks && conversionSheet_->imports() == &imports)
    return;
  // Another session's question, or none: the sheet shown goes without
  // answering; its question stays with its session.
  if (conversionSheet_) {
    conversionSheet_->closeQuietly();
    conversionSheet_.clear();
  }
  if (!asks)
    return;
  conversionSheet_ = new PSDConversionSheet(imports, window());
  conversionSheet_->setAttribute(Qt::WA_DeleteOnClose);
  conversionSheet_->open();
}

void ProjectWorkspaceView::followRawDevelop() {
  ImportController& imports = shownSession_->imports();
  const bool asks = imports.showsRawDevelop() && imports.rawDevelop();
  if (rawDevelopSheet_ && asks && rawDevelopSheet_->imports() == &imports &&
      rawDevelopSheet_->url() == imports.rawDevelop()->url)
    return;
  // Another question, or none: the sheet shown goes without answering.
  if (rawDevelopSheet_) {
    rawDevelopSheet_->closeAnswered();
    rawDevelopSheet_.clear();
  }
  if (!asks)
    return;
  rawDevelopSheet_ = new RawDevelopSheet(imports, imports.rawDevelop()->url,
                                         imports.rawDevelop()->settings, window());
  rawDevelopSheet_->open();
}

void ProjectWorkspaceView::follow() {
  ProjectTab& tab = workspace_.selectedTab();
  if (content_ && tab.id() == shownID_)
    return;
  shownID_ = tab.id();
  shownSession_ = tab.sharedSession();
  for (const QMetaObject::Connection& connection : sessionConnections_)
    disconnect(connection);
  sessionConnections_ = {
      connect(&shownSession_->imports(), &ImportController::showsRawDevelopChanged, this,
              &ProjectWorkspaceView::followRawDevelop),
      connect(&shownSession_->imports(), &ImportController::rawDevelopChanged, this,
              &ProjectWorkspaceView::followRawDevelop),
      connect(&shownSession_->imports(), &ImportController::showsConversionSheetChanged, this,
              &ProjectWorkspaceView::followConversion),
      connect(&shownSession_->imports(), &ImportController::conversionRequestChanged, this,
              &ProjectWorkspaceView::followConversion),
  };
  auto* fresh = new ContentView(
      tab.session(), [this] { openIntoSelectedTab(); }, this);
  // The editor's edit panels and alerts live as long as it does.
  new EditPanels(tab.session(), *fresh);
  // After a sample for an open edit, or a drag of a filter's point, on the
  // picture, the edit's panel takes the keyboard back.
  connect(&fresh->canvasArea().canvas(), &CanvasView::panelWanted, fresh, [](CanvasPanel panel) {
    FloatingPanelController::focusPanel(EditPanels::identifierOf(panel));
  });
  new EditorAlerts(tab.session(), *fresh);
  // Refused selection loads and pasteboard commands sound the system beep.
  tab.session().selection().beep = [] { QApplication::beep(); };
  tab.session().smartSelection().beep = [] { QApplication::beep(); };
  tab.session().clipboard().beep = [] { QApplication::beep(); };
  tab.session().paint().beep = [] { QApplication::beep(); };
  tab.session().hueSaturationEdits().beep = [] { QApplication::beep(); };
  GuideController::of(tab.session()).beep = [] { QApplication::beep(); };
  if (content_) {
    layout()->replaceWidget(content_, fresh);
    // The old editor keeps its session alive until it is gone, even when its
    // tab was just removed.
    connect(content_, &QObject::destroyed, [kept = shownSession_] {});
    // The old editor may still be on the stack of one of its own slots.
    content_->hide();
    content_->deleteLater();
  } else {
    layout()->addWidget(fresh);
  }
  content_ = fresh;
  followRawDevelop();
  followConversion();
  emit contentViewChanged();
}

void ProjectWorkspaceView::openIntoSelectedTab() {
  // The types a folder import accepts.
  const QString filter = openFileFilters(false).join(QStringLiteral(";;"));
  const QList<QUrl> urls = QFileDialog::getOpenFileUrls(this, localized("Open"), QUrl(), filter);
  if (urls.isEmpty())
    return;
  workspace_.open(urls, workspace_.selectedTab().id());
}

} // namespace velmora
