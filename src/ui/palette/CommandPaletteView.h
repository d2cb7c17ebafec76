// CommandPaletteView: the palette's search field and list of matching commands.
#pragma once

#include <QWidget>

#include <functional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;

namespace velmora {

class CommandPaletteModel;
struct CommandPaletteEntry;

/// A search field bound to the model's query above one row per filtered
/// entry, "No commands match" over an empty list. Up and Down move the
/// highlight (the list follows it), Return runs the highlighted entry,
/// Escape closes, a click runs the clicked row. The field keeps the focus.
/// Main thread only; the model outlives the view.
class CommandPaletteView : public QWidget {
  Q_OBJECT

public:
  static constexpr int width = 460;
  static constexpr int height = 290;

  CommandPaletteView(CommandPaletteModel& model,
                     std::function<void(const CommandPaletteEntry&)> run,
                     std::function<void()> close, QWidget* parent = nullptr);
  ~CommandPaletteView() override;

  CommandPaletteModel& model() const { return model_; }
  QLineEdit& searchField() const { return *search_; }
  QListWidget& list() const { return *list_; }
  QLabel& emptyLabel() const { return *empty_; }

  /// Whether a key press is the palette's own command, which closes it.
  std::function<bool(const QKeyEvent&)> isToggleKey;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void reloadRows();
  void followSelection();

  CommandPaletteModel& model_;
  std::function<void(const CommandPaletteEntry&)> run_;
  std::function<void()> close_;
  QLineEdit* search_;
  QListWidget* list_;
  QLabel* empty_;
};

} // namespace velmora
