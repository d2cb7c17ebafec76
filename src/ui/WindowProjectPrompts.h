// WindowProjectPrompts: the project commands' panels and alerts as dialogs of the editor window.
#pragma once

#include "workspace/ProjectPrompts.h"

#include <QPointer>

class QWidget;

namespace velmora {

/// Shows the open and save panels and the alerts of the project commands as
/// modal dialogs over `parent` (free-standing when it is gone). Main thread
/// only.
class WindowProjectPrompts : public ProjectPrompts {
public:
  explicit WindowProjectPrompts(QWidget* parent) : parent_(parent) {}

  QStringList chooseProjectsToOpen(const QString& title, bool multiple) override;
  std::optional<QString> chooseProjectSaveLocation(const QString& title,
                                                   const QString& suggestedName) override;
  SaveChoice askSaveChanges(const QString& message, const QString& informative) override;
  void showError(const QString& title, const QString& message) override;

private:
  QPointer<QWidget> parent_;
};

} // namespace velmora
