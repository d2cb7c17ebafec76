// WindowProjectPrompts: the project commands' panels and alerts as dialogs of the editor window.
#pragma once

#include "workspace/ProjectPrompts.h"

#include <QPointer>

class QDialog;
class QWidget;

namespace velmora {

/// Shows the open and save panels and the alerts of the project commands as
/// modal dialogs over `parent` (free-standing when it is gone), and the
/// document dialogs as window-modal sheets of it. Main thread only.
class WindowProjectPrompts : public ProjectPrompts {
public:
  explicit WindowProjectPrompts(QWidget* parent) : parent_(parent) {}

  QStringList chooseProjectsToOpen(const QString& title, bool multiple) override;
  std::optional<QString> chooseProjectSaveLocation(const QString& title,
                                                   const QString& suggestedName) override;
  SaveChoice askSaveChanges(const QString& message, const QString& informative) override;
  bool askRevertToDisk(const QString& message, const QString& informative) override;
  void showError(const QString& title, const QString& message) override;
  std::optional<QString> chooseExportLocation(const QString& title, const QString& suggestedName,
                                              const QString& extension) override;
  std::optional<QString> chooseExportFolder(const QString& title, const QString& message,
                                            const QString& prompt) override;
  bool askReplace(const QString& message) override;
  void showNotice(const QString& message, const QString& informative) override;
  void beginExportSheet(const QString& title, const ExportSheetInput& input, EditorSession& session,
                        SheetFinish<ExportSheetResult> finish) override;

  bool hasAttachedSheet() const override;
  void beginCanvasSizeSheet(const QString& title, const CanvasDocument& document,
                            EditorSession& session, SheetFinish<CanvasSizeOptions> finish) override;
  void beginImageSizeSheet(const QString& title, const CanvasDocument& document,
                           const ImageSizeSheetStart& start,
                           SheetFinish<ImageSizeOptions> finish) override;
  void beginTrimSheet(const QString& title, const TrimOptions& start,
                      SheetFinish<TrimOptions> finish) override;
  void beginGridSettingsSheet(const QString& title, EditorSession& session, const LayoutGrid& grid,
                              const GridAppearance& appearance,
                              std::function<void(const LayoutGrid&, const GridAppearance&)> preview,
                              SheetFinish<GridChoice> finish) override;

  /// The document dialog on screen, if any.
  QDialog* sheet() const { return sheet_.data(); }

private:
  /// Titles `dialog` and begins it as the window's sheet.
  void beginSheet(QDialog* dialog, const QString& title);

  QPointer<QWidget> parent_;
  QPointer<QDialog> sheet_;
};

} // namespace velmora
