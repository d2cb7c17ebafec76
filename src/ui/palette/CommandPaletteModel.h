// CommandPaletteModel: the entries of one opened command palette, its query and highlight.
#pragma once

#include "ui/palette/CommandPaletteEntry.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class CommandMenu;
class EditorSession;
struct CommandMenuItem;

/// One palette's fixed list of entries (the menu bar's commands, the two
/// layer-mask commands and the 23 tool choices, collected when it opens), the
/// typed `query` and the highlighted position `selection` in the filtered
/// list. Typing a different query puts the highlight back on the first row.
/// Holds no widget. Main thread only.
class CommandPaletteModel : public QObject {
  Q_OBJECT

public:
  /// The joiner of a menu path in an entry's title: " › ".
  static constexpr QStringView pathSeparator = u" \u203A ";

  explicit CommandPaletteModel(std::vector<CommandPaletteEntry> entries, QObject* parent = nullptr);
  ~CommandPaletteModel() override;

  const std::vector<CommandPaletteEntry>& entries() const { return entries_; }

  const QString& query() const { return query_; }
  void setQuery(const QString& query);
  /// May lie outside the filtered list; then nothing is highlighted.
  int selection() const { return selection_; }
  void setSelection(int selection);

  /// The entries matching the current query, in palette order.
  std::vector<const CommandPaletteEntry*> filteredEntries() const;
  /// The filtered entry at `selection`; null when outside the list.
  const CommandPaletteEntry* selectedEntry() const;
  /// Moves the highlight by `step` rows with wrap-around; to 0 when nothing
  /// matches.
  void moveSelection(int step);

  // ---- Collecting the entries ----

  /// The command items of `menu` and its submenus in menu order, skipping
  /// separators, hidden and untitled items, titles in `excluded` (with their
  /// submenus) and the application menu (a submenu first in the root). Each
  /// entry runs the item found again under `root` when it runs.
  /// `duplicateCounts` numbers equal joined titles across the whole walk.
  static std::vector<CommandPaletteEntry> menuEntries(CommandMenu& menu, CommandMenu& root,
                                                      const QStringList& titlePath,
                                                      const QSet<QString>& excluded,
                                                      QHash<QString, int>& duplicateCounts);
  /// The titles no walk enters: the palette's own command and the window,
  /// help and services menus.
  static QSet<QString> excludedMenuTitles();
  /// The shortcut of an item as the palette shows it; none without a key.
  static std::optional<QString> menuShortcutText(const CommandMenuItem& item);
  /// "Layer › Add Layer Mask" (… from Selection) and its hiding twin.
  static std::vector<CommandPaletteEntry> layerEntries(EditorSession& session);
  /// The 23 tool choices, some of which also set the tool's mode.
  static std::vector<CommandPaletteEntry> toolEntries(EditorSession& session);
  /// Runs the item at `path` with `ordinal` under `root`, or beeps when the
  /// menu or the item is gone.
  static std::function<void()> performMenuItem(CommandMenu& root, QStringList path, int ordinal);
  /// The menu and position of the `ordinal`-th command item titled as the
  /// path's last title, reached through the submenus the path names.
  static std::optional<std::pair<CommandMenu*, int>>
  resolveMenuItem(const QStringList& path, int ordinal, CommandMenu& root);

  // ---- Matching ----

  /// The score of `title` for `query`; none when the title does not match.
  static std::optional<int> matchScore(const QString& query, const QString& title);
  /// Every word occurs in `text`, in order, each at a word start.
  static bool matchesWordStarts(const QStringList& words, const QString& text);
  /// The entries whose titles match `query`: enabled before disabled, then
  /// the higher score (for a non-empty query), then collection order.
  static std::vector<const CommandPaletteEntry*>
  filteredEntries(const std::vector<CommandPaletteEntry>& entries, const QString& query);

  /// The system beep of a menu entry that cannot run; replaceable in tests.
  static std::function<void()> beep;

signals:
  void queryChanged();
  void selectionChanged();

private:
  std::vector<CommandPaletteEntry> entries_;
  QString query_;
  int selection_ = 0;
};

} // namespace velmora
