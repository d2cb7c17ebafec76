/*
 * Asks the user questions in two ways. The file panels and message boxes are built on the stack
 * and run with exec(), so each call waits in a nested event loop and can return the answer
 * directly. The document dialogs are created on the heap and handed to beginSheet, which opens
 * them and returns at once, so their callbacks travel into the dialog's constructor instead.
 * beginSheet records the dialog in sheet_, which hasAttachedSheet reads. Dismissing a panel or a
 * question comes back as an empty list, no value, false or cancel.
 */
#include "ui/WindowProjectPrompts.h"

#include "platform/Localization.h"
#include "ui/CanvasSizeSheet.h"
#include "ui/GridSettingsSheet.h"
#include "ui/ImageSizeSheet.h"
#include "ui/TrimSheet.h"
#include "ui/export/ExportAsSheet.h"
#include "workspace/ProjectController.h"

#include <QApplication>

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace velmora {

/// `path` ending in the package extension.
static QString withPackageExtension(const QString& path) {
  // The dot is part of the comparison, so a name that merely ends in the same letters still gets
  // the extension. With an extension of pkg, Art.PKG stays as it is, while Artpkg becomes
  // Artpkg.pkg.
  const QString suffix = QLatin1Char('.') + QLatin1String(ProjectController::packageExtension);
  return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

QStringList WindowProjectPrompts::chooseProjectsToOpen(const QString& title, bool) {
  // A package is a folder: the panel chooses one folder, which must be a
  // package.
  QFileDialog panel(parent_, title);
  panel.setObjectName(QStringLiteral("openProjectPanel"));
  panel.setFileMode(QFileDialog::Directory);
  panel.setOption(QFileDialog::ShowDirsOnly);
  if (panel.exec() != QDialog::Accepted)
    return {};
  // Directory mode accepts any folder, so folders without the package extension are dropped here.
  // Accepting such a folder gives the same empty list as cancelling.
  QStringList chosen;
  for (const QString& path : panel.selectedFiles())
    if (QFileInfo(path).suffix().compare(QLatin1String(ProjectController::packageExtension),
                                         Qt::CaseInsensitive) == 0)
      chosen.append(path);
  return chosen;
}

std::optional<QString>
WindowProjectPrompts::chooseProjectSaveLocation(const QString& title,
                                                const QString& suggestedName) {
  QFileDialog panel(parent_, title);
  panel.setObjectName(QStringLiteral("saveProjectPanel"));
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setFileMode(QFileDialog::AnyFile);
  const QString extension = QLatin1String(ProjectController::packageExtension);
  panel.setNameFilter(localized("Velmora projects") + QStringLiteral(" (*.%1)").arg(extension));
  // The panel adds this only to a name that has no suffix at all, so Poster.v2 can come back as
  // typed; withPackageExtension below then completes it.
  panel.setDefaultSuffix(extension);
  panel.selectFile(suggestedName);
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
    return std::nullopt;
  return withPackageExtension(panel.selectedFiles().front());
}

ProjectPrompts::SaveChoice WindowProjectPrompts::askSaveChanges(const QString& message,
                                                                const QString& informative) {
  QMessageBox alert(QMessageBox::NoIcon, message, message, QMessageBox::NoButton, parent_);
  alert.setObjectName(QStringLiteral("saveChangesAlert"));
  alert.setInformativeText(informative);
  QPushButton* save = alert.addButton(localized("Save"), QMessageBox::AcceptRole);
  alert.addButton(localized("Cancel"), QMessageBox::RejectRole);
  QPushButton* dontSave = alert.addButton(localized("Don’t Save"), QMessageBox::DestructiveRole);
  alert.setDefaultButton(save);
  alert.exec();
  if (alert.clickedButton() == save)
    return SaveChoice::save;
  if (alert.clickedButton() == dontSave)
    return SaveChoice::dontSave;
  // Escape and closing the box end up here too, so anything but a press of the two buttons tested
  // above neither saves nor discards the changes.
  return SaveChoice::cancel;
}

bool WindowProjectPrompts::askRevertToDisk(const QString& message, const QString& informative) {
  QMessageBox alert(QMessageBox::NoIcon, message, message, QMessageBox::NoButton, parent_);
  alert.setObjectName(QStringLiteral("revertToDiskAlert"));
  alert.setInformativeText(informative);
  QPushButton* revert = alert.addButton(localized("Revert"), QMessageBox::AcceptRole);
  QPushButton* keep = alert.addButton(localized("Keep Mine"), QMessageBox::RejectRole);
  alert.setDefaultButton(revert);
  // Return reverts, while Escape or closing the box counts as Keep Mine and gives false.
  alert.setEscapeButton(keep);
  alert.exec();
  return alert.clickedButton() == revert;
}

void WindowProjectPrompts::showError(const QString& title, const QString& message) {
  QMessageBox alert(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent_);
  alert.setObjectName(QStringLiteral("projectErrorAlert"));
  alert.setInformativeText(message);
  alert.addButton(localized("OK"), QMessageBox::AcceptRole);
  alert.exec();
}

bool WindowProjectPrompts::hasAttachedSheet() const {
  // sheet_ turns null by itself when its dialog is deleted, and a dialog that still exists but is
  // hidden does not count. The second test also covers modal widgets not opened through
  // beginSheet, such as the panels and alerts run with exec() here.
  return (sheet_ && sheet_->isVisible()) || QApplication::activeModalWidget();
}

void WindowProjectPrompts::beginSheet(QDialog* dialog, const QString& title) {
  dialog->setWindowTitle(title);
  // Only the latest dialog is tracked, and the pointer does not own it. It is set before open() so
  // that sheet() and hasAttachedSheet already know the dialog while it is being shown.
  sheet_ = dialog;
  dialog->open();
}

void WindowProjectPrompts::beginCanvasSizeSheet(const QString& title,
                                                const CanvasDocument& document,
                                                EditorSession& session,
                                                SheetFinish<CanvasSizeOptions> finish) {
  // finish is moved into the dialog because this call returns while the sheet is still open and so
  // has no result to give.
  beginSheet(new CanvasSizeSheet(document, session, std::move(finish), parent_), title);
}

void WindowProjectPrompts::beginImageSizeSheet(const QString& title, const CanvasDocument& document,
                                               const ImageSizeSheetStart& start,
                                               SheetFinish<ImageSizeOptions> finish) {
  beginSheet(new ImageSizeSheet(document, start, std::move(finish), parent_), title);
}

void WindowProjectPrompts::beginTrimSheet(const QString& title, const TrimOptions& start,
                                          SheetFinish<TrimOptions> finish) {
  beginSheet(new TrimSheet(start, std::move(finish), parent_), title);
}

void WindowProjectPrompts::beginGridSettingsSheet(
    const QString& title, EditorSession& session, const LayoutGrid& grid,
    const GridAppearance& appearance,
    std::function<void(const LayoutGrid&, const GridAppearance&)> preview,
    SheetFinish<GridChoice> finish) {
  beginSheet(new GridSettingsSheet(session, std::move(preview), std::move(finish), grid, appearance,
                                   parent_),
             title);
}

std::optional<QString> WindowProjectPrompts::chooseExportLocation(const QString& title,
                                                                  const QString& suggestedName,
                                                                  const QString& extension) {
  QFileDialog panel(parent_, title);
  panel.setObjectName(QStringLiteral("exportPanel"));
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setFileMode(QFileDialog::AnyFile);
  // For the extension png the filter reads PNG (*.png).
  panel.setNameFilter(QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
  panel.setDefaultSuffix(extension);
  panel.selectFile(suggestedName);
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
    return std::nullopt;
  return panel.selectedFiles().front();
}

std::optional<QString> WindowProjectPrompts::chooseExportFolder(const QString& title,
                                                                const QString& message,
                                                                const QString& prompt) {
  QFileDialog panel(parent_, title);
  panel.setObjectName(QStringLiteral("exportFolderPanel"));
  // The label added below needs the grid layout of Qt's own dialog, which a native panel does not
  // offer. The option comes first because Qt wants it set before other properties of the dialog.
  panel.setOption(QFileDialog::DontUseNativeDialog);
  panel.setFileMode(QFileDialog::Directory);
  panel.setOption(QFileDialog::ShowDirsOnly);
  panel.setLabelText(QFileDialog::Accept, prompt);
  // The message goes into a new row under the existing ones, across the full width: in a grid of
  // four rows and three columns it lands in row 4, columns 0 to 2. If the layout is not a grid,
  // the panel still opens, without the message.
  if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
    grid->addWidget(new QLabel(message, &panel), grid->rowCount(), 0, 1, grid->columnCount());
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
    return std::nullopt;
  return panel.selectedFiles().front();
}

bool WindowProjectPrompts::askReplace(const QString& message) {
  QMessageBox alert(QMessageBox::Warning, message, message, QMessageBox::NoButton, parent_);
  alert.setObjectName(QStringLiteral("replaceAlert"));
  QPushButton* replace = alert.addButton(localized("Replace"), QMessageBox::DestructiveRole);
  QPushButton* cancel = alert.addButton(localized("Cancel"), QMessageBox::RejectRole);
  // Cancel is the default, so pressing Return at once replaces nothing; Escape and closing the box
  // give false as well.
  alert.setDefaultButton(cancel);
  alert.exec();
  return alert.clickedButton() == replace;
}

void WindowProjectPrompts::showNotice(const QString& message, const QString& informative) {
  QMessageBox alert(QMessageBox::Information, message, message, QMessageBox::NoButton, parent_);
  alert.setObjectName(QStringLiteral("exportNotice"));
  alert.setInformativeText(informative);
  alert.addButton(localized("OK"), QMessageBox::AcceptRole);
  alert.exec();
}

void WindowProjectPrompts::beginExportSheet(const QString& title, const ExportSheetInput& input,
                                            EditorSession& session,
                                            SheetFinish<ExportSheetResult> finish) {
  beginSheet(new ExportAsSheet(input, session, std::move(finish), parent_), title);
}

} // namespace velmora
