// CommandPaletteEntry: one command or tool the command palette offers.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace velmora {

/// A plain value: what a palette row shows and what it runs. `id` is unique
/// within one palette; `title` is what the query is matched against.
struct CommandPaletteEntry {
  QString id;
  QString title;
  /// The shortcut shown at the row's right end; none when it has none.
  std::optional<QString> shortcut;
  /// The command can run now; disabled entries sort last and refuse to run.
  bool isEnabled = true;
  /// The command is in its on state (a check mark).
  bool isOn = false;
  std::function<void()> perform;
};

} // namespace velmora
