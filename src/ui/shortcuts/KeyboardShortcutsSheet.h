// KeyboardShortcutsSheet: the editor that lists, searches and rebinds the shortcut table.
#pragma once

#include "ui/shortcuts/ShortcutSettings.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace velmora {

class ShortcutRecorder;
struct ShortcutDefinition;

/// Every command of the shortcut table that the program answers
/// (ShortcutSettings::offers) with its chord, group by group, a search field, one recorder per row,
/// and Restore Defaults, Cancel and Save. Edits go to a private draft (a copy of the settings'
/// overrides when the sheet is made) and reach the program only when saved. Main thread only.
class KeyboardShortcutsSheet : public QWidget {
  Q_OBJECT

public:
  explicit KeyboardShortcutsSheet(ShortcutSettings& settings, QWidget* parent = nullptr);
  ~KeyboardShortcutsSheet() override;

  const ShortcutSettings::Overrides& draft() const { return draft_; }
  const std::optional<QString>& recording() const { return recording_; }
  /// The chord a row shows: its draft entry, else its default.
  ShortcutChord shownChord(const ShortcutDefinition& definition) const;

  QLineEdit& searchField() const { return *search_; }
  ShortcutRecorder* recorder(const QString& id) const;
  /// The ⊗ button of a row, shown only while the row records a chord.
  QToolButton* removeButton(const QString& id) const;
  /// Whether the row is listed: the program answers it and the search lets
  /// it through.
  bool showsRow(const QString& id) const;
  /// The validation message under the list; empty when the draft is valid.
  QString message() const;
  QPushButton& restoreButton() const { return *restore_; }
  QPushButton& cancelButton() const { return *cancel_; }
  QPushButton& saveButton() const { return *save_; }

private:
  struct Row {
    const ShortcutDefinition* definition;
    QWidget* widget;
    ShortcutRecorder* recorder;
    QToolButton* remove;
  };

  void refresh();
  const Row* rowOf(const QString& id) const;

  ShortcutSettings& settings_;
  ShortcutSettings::Overrides draft_;
  std::optional<QString> recording_;
  std::vector<Row> rows_;
  QLineEdit* search_;
  QLabel* message_;
  QPushButton* restore_;
  QPushButton* cancel_;
  QPushButton* save_;
};

} // namespace velmora
