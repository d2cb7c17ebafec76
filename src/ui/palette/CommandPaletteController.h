// CommandPaletteController: builds, shows, runs and hides the command palette.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>

namespace velmora {

class CommandMenu;
class CommandPaletteModel;
class CommandPaletteView;
class EditorSession;
class PalettePanel;
struct CommandPaletteEntry;

/// The one command palette of the process. Each showing starts over: the
/// entries are collected afresh from the menu bar and the session, the query
/// is empty and the first row highlighted. The panel is made once and only
/// ever hidden. Main thread only.
class CommandPaletteController : public QObject {
  Q_OBJECT

public:
  /// The single controller, made on first use and kept for the process.
  static CommandPaletteController& shared();

  /// Hides the palette when it shows; otherwise shows a fresh palette for
  /// `session`, centred on `window` (on the screen without one), listing the
  /// commands of `menu`, else of the window's menu bar.
  void toggle(EditorSession& session, QWidget* window, CommandMenu* menu = nullptr);
  /// Makes the panel (once).
  PalettePanel& makePanel();
  /// Runs an enabled entry once the palette is hidden and the window is
  /// active again; a disabled one beeps and the palette stays.
  void run(const CommandPaletteEntry& entry);
  /// Hides the panel.
  void close();

  /// The shortcut of the menu command that shows the palette; pressed in
  /// the palette it hides it again.
  std::function<QKeySequence()> toggleShortcut;

  PalettePanel* panel() const;
  bool isShowing() const;
  /// The palette of the last showing; null before the first.
  CommandPaletteView* view() const;
  CommandPaletteModel* model() const;

private:
  CommandPaletteController();

  QPointer<PalettePanel> panel_;
  QPointer<QWidget> window_;
  QPointer<CommandPaletteView> view_;
};

} // namespace velmora
