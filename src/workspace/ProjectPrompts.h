// ProjectPrompts: the panels and alerts the project file commands show.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

/// The window's open and save panels and its alerts, as the project commands
/// ask for them. Every call is modal: it returns once the user has answered.
/// The window implements it; tests answer from a script. Main thread only.
class ProjectPrompts {
public:
  /// The answer to "Save changes to …?".
  enum class SaveChoice { save, cancel, dontSave };

  virtual ~ProjectPrompts() = default;

  /// An open panel titled `title` (none: the panel's own) that chooses
  /// project packages (".tess"), several when `multiple`; empty when it is
  /// cancelled.
  virtual QStringList chooseProjectsToOpen(const QString& title, bool multiple) = 0;
  /// A save panel titled `title` for a project package, its name field set to
  /// `suggestedName`; the chosen path, none when it is cancelled.
  virtual std::optional<QString> chooseProjectSaveLocation(const QString& title,
                                                           const QString& suggestedName) = 0;
  /// The alert with the buttons "Save", "Cancel" and "Don’t Save".
  virtual SaveChoice askSaveChanges(const QString& message, const QString& informative) = 0;
  /// A warning alert with one "OK" button.
  virtual void showError(const QString& title, const QString& message) = 0;
};

} // namespace velmora
