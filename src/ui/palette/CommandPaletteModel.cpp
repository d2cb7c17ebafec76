/*
 * Turns menu items, layer mask commands and tools into palette entries, and ranks them against the
 * typed query. A menu entry keeps its title path and an ordinal instead of an item pointer, and
 * looks the item up again when it runs, so a menu may be rebuilt in between. Session entries hold
 * the session weakly. The filtered list is worked out at each request, so the selection is merely
 * a row number in a result that depends on the query, and a new query sends it back to the first
 * row.
 */
#include "ui/palette/CommandPaletteModel.h"

#include "model/document/CanvasDocument.h"
#include "model/layers/ImageLayer.h"
#include "model/shapes/ShapeKind.h"
#include "model/tools/NavigationTool.h"
#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/MaskController.h"
#include "session/paint/BlurToolMode.h"
#include "session/selection/LassoKind.h"
#include "session/selection/WandMode.h"
#include "session/tools/ToolSettingsController.h"
#include "ui/palette/CommandMenu.h"
#include "ui/shortcuts/ShortcutChord.h"

#include <QPointer>

#include <algorithm>

namespace velmora {

// Empty until someone installs a sound, so it has to be tested before each call.
std::function<void()> CommandPaletteModel::beep;

namespace {

void soundBeep() {
  if (CommandPaletteModel::beep)
    CommandPaletteModel::beep();
}

// The whitespace trimmed from a query's ends: the space separators and the
// tab, not the line breaks.
bool isTrimmedSpace(QChar c) {
  return c == u'\t' || c.category() == QChar::Separator_Space;
}

// A query of nothing but spaces comes out empty: the first loop runs to the end and the second
// then has nothing left to cut.
QString trimmedQuery(const QString& lowered) {
  qsizetype begin = 0;
  qsizetype end = lowered.size();
  while (begin < end && isTrimmedSpace(lowered[begin]))
    ++begin;
  while (end > begin && isTrimmedSpace(lowered[end - 1]))
    --end;
  return lowered.mid(begin, end - begin);
}

// The query without any whitespace at all, line breaks included.
QString bareQuery(const QString& lowered) {
  QString bare;
  bare.reserve(lowered.size());
  for (const QChar c : lowered)
    if (!c.isSpace())
      bare.append(c);
  return bare;
}

// The points of the subsequence pass; none when some query character is
// missing from the rest of the title.
std::optional<int> fuzzyTotal(const QString& bare, const QString& title) {
  qsizetype p = 0;
  // Starts at -2 rather than -1, so that a first match at index 0 does not count as continuing a
  // run.
  qsizetype previous = -2;
  int total = 0;
  for (const QChar c : bare) {
    // Takes the leftmost occurrence after the last match and never goes back for a better one, so
    // the total is not necessarily the best possible.
    const qsizetype j = title.indexOf(c, p);
    if (j < 0)
      return std::nullopt;
    // A character at the start of a word earns 9 points, another 1, and one directly after the
    // previous match 5 more. In "gaussian blur", "gb" earns 9 + 9 = 18 and "ga" earns 9 + 1 + 5 =
    // 15.
    total += (j == 0 || !title[j - 1].isLetterOrNumber()) ? 9 : 1;
    if (j - 1 == previous)
      total += 5;
    previous = j;
    p = j + 1;
  }
  return total;
}

// One tool entry before translation: the name serves as the English identifier and as the key for
// the translated title. An empty setMode marks a tool that needs no mode set.
struct ToolRow {
  const char* name;
  char16_t shortcut;
  NavigationTool tool;
  std::function<void(ToolSettingsController&)> setMode;
};

// The marquee and the lasso share LassoKind; each row says which it sets.
std::function<void(ToolSettingsController&)> marquee(LassoKind kind) {
  return [kind](ToolSettingsController& tools) { tools.setMarqueeKind(kind); };
}
std::function<void(ToolSettingsController&)> lasso(LassoKind kind) {
  return [kind](ToolSettingsController& tools) { tools.setLassoKind(kind); };
}
std::function<void(ToolSettingsController&)> wand(WandMode mode) {
  return [mode](ToolSettingsController& tools) { tools.setWandMode(mode); };
}
std::function<void(ToolSettingsController&)> brush(BrushToolMode mode) {
  return [mode](ToolSettingsController& tools) { tools.setBrushMode(mode); };
}
std::function<void(ToolSettingsController&)> blur(BlurToolMode mode) {
  return [mode](ToolSettingsController& tools) { tools.setBlurMode(mode); };
}
std::function<void(ToolSettingsController&)> shape(ShapeKind kind) {
  return [kind](ToolSettingsController& tools) { tools.setShapeKind(kind); };
}

const std::vector<ToolRow>& toolRows() {
  using T = NavigationTool;
  // Rows may share a tool and a key and differ in the mode alone, as Brush and Eraser do. The
  // order here is the order in the palette where scores tie.
  static const std::vector<ToolRow> rows = {
      {VELMORA_TR_NOOP("Move / Transform"), u'V', T::move, {}},
      {VELMORA_TR_NOOP("Rectangular Marquee"), u'M', T::marquee, marquee(LassoKind::rectangle)},
      {VELMORA_TR_NOOP("Elliptical Marquee"), u'M', T::marquee, marquee(LassoKind::ellipse)},
      {VELMORA_TR_NOOP("Lasso"), u'L', T::lasso, lasso(LassoKind::freehand)},
      {VELMORA_TR_NOOP("Polygonal Lasso"), u'L', T::lasso, lasso(LassoKind::polygonal)},
      {VELMORA_TR_NOOP("Magic Wand"), u'W', T::wand, wand(WandMode::wand)},
      {VELMORA_TR_NOOP("Object Selection"), u'W', T::wand, wand(WandMode::object)},
      {VELMORA_TR_NOOP("Crop"), u'C', T::crop, {}},
      {VELMORA_TR_NOOP("Brush"), u'B', T::brush, brush(BrushToolMode::paint)},
      {VELMORA_TR_NOOP("Eraser"), u'E', T::brush, brush(BrushToolMode::erase)},
      {VELMORA_TR_NOOP("Spot Healing Brush"), u'J', T::spotHealing, {}},
      {VELMORA_TR_NOOP("Clone Stamp"), u'S', T::cloneStamp, {}},
      {VELMORA_TR_NOOP("Liquify"), u'R', T::blur, blur(BlurToolMode::liquify)},
      {VELMORA_TR_NOOP("Blur"), u'R', T::blur, blur(BlurToolMode::blur)},
      {VELMORA_TR_NOOP("Smudge"), u'R', T::blur, blur(BlurToolMode::smudge)},
      {VELMORA_TR_NOOP("Gradient"), u'G', T::gradient, {}},
      {VELMORA_TR_NOOP("Rectangle"), u'U', T::shape, shape(ShapeKind::rectangle)},
      {VELMORA_TR_NOOP("Ellipse"), u'U', T::shape, shape(ShapeKind::ellipse)},
      {VELMORA_TR_NOOP("Line"), u'U', T::shape, shape(ShapeKind::line)},
      {VELMORA_TR_NOOP("Type"), u'T', T::type, {}},
      {VELMORA_TR_NOOP("Eyedropper"), u'I', T::eyedropper, {}},
      {VELMORA_TR_NOOP("Hand"), u'H', T::hand, {}},
      {VELMORA_TR_NOOP("Zoom"), u'Z', T::zoom, {}},
  };
  return rows;
}

} // namespace

CommandPaletteModel::CommandPaletteModel(std::vector<CommandPaletteEntry> entries, QObject* parent)
    : QObject(parent), entries_(std::move(entries)) {}

CommandPaletteModel::~CommandPaletteModel() = default;

void CommandPaletteModel::setQuery(const QString& query) {
  if (query == query_)
    return;
  query_ = query;
  // Listeners are called while the old selection is still in place, which selectedEntry guards
  // with its range check. If the selection was already 0, no selectionChanged follows, although
  // the entry in that row may be another one; whoever shows the selected entry has to follow both
  // signals.
  emit queryChanged();
  setSelection(0);
}

void CommandPaletteModel::setSelection(int selection) {
  if (selection == selection_)
    return;
  selection_ = selection;
  emit selectionChanged();
}

// The pointers lead into entries_, so they are valid no longer than the model.
std::vector<const CommandPaletteEntry*> CommandPaletteModel::filteredEntries() const {
  return filteredEntries(entries_, query_);
}

const CommandPaletteEntry* CommandPaletteModel::selectedEntry() const {
  const auto filtered = filteredEntries();
  if (selection_ < 0 || selection_ >= static_cast<int>(filtered.size()))
    return nullptr;
  return filtered[static_cast<std::size_t>(selection_)];
}

void CommandPaletteModel::moveSelection(int step) {
  const int n = static_cast<int>(filteredEntries().size());
  if (n == 0) {
    setSelection(0);
    return;
  }
  // Wraps at both ends. The inner + n is needed because % keeps the sign in C++: with 5 rows, row
  // 0 and step -1, the remainder is -1, which becomes 4, the last row.
  setSelection(((selection_ + step) % n + n) % n);
}

// ---- Collecting ----

std::vector<CommandPaletteEntry>
CommandPaletteModel::menuEntries(CommandMenu& menu, CommandMenu& root, const QStringList& titlePath,
                                 const QSet<QString>& excluded,
                                 QHash<QString, int>& duplicateCounts) {
  // Must come before the count and the items are read, since updating may rebuild them. The
  // recursion does the same for each submenu it enters.
  menu.update();
  std::vector<CommandPaletteEntry> entries;
  QHash<QString, int> localCounts;
  const int count = menu.itemCount();
  for (int i = 0; i < count; ++i) {
    const CommandMenuItem item = menu.item(i);
    // The excluded titles apply at each level and to submenus too, so an excluded submenu drops
    // out with everything below it.
    if (item.isSeparator || item.isHidden || excluded.contains(item.title) || item.title.isEmpty())
      continue;
    if (item.submenu) {
      // The application menu, first in the menu bar, is never walked.
      if (titlePath.isEmpty() && i == 0)
        continue;
      auto inner = menuEntries(*item.submenu, root, titlePath + QStringList{item.title}, excluded,
                               duplicateCounts);
      std::move(inner.begin(), inner.end(), std::back_inserter(entries));
      continue;
    }
    const QStringList path = titlePath + QStringList{item.title};
    const QString joined = path.join(pathSeparator);
    // Two counts with different jobs: the ordinal numbers equal titles collected from this menu
    // from 0 and serves to find the item again, while n numbers equal full paths over the whole
    // walk from 1 and keeps the identifiers unique. A second "Copy" in one menu gets ordinal 1 and
    // an identifier ending in " (2)".
    const int ordinal = localCounts.value(item.title, 0);
    localCounts.insert(item.title, ordinal + 1);
    const int n = duplicateCounts.value(joined, 0) + 1;
    duplicateCounts.insert(joined, n);
    CommandPaletteEntry entry;
    entry.id = n == 1 ? joined : joined + QStringLiteral(" (%1)").arg(n);
    entry.title = joined;
    entry.shortcut = menuShortcutText(item);
    entry.isEnabled = item.isEnabled;
    entry.isOn = item.isOn;
    entry.perform = performMenuItem(root, path, ordinal);
    entries.push_back(std::move(entry));
  }
  return entries;
}

QSet<QString> CommandPaletteModel::excludedMenuTitles() {
  // The palette's own command is left out under both its English and its translated title, so the
  // palette does not offer to open itself.
  return {QStringLiteral("Search Commands…"), localized("Search Commands…"),
          QStringLiteral("Window"), QStringLiteral("Help"), QStringLiteral("Services")};
}

std::optional<QString> CommandPaletteModel::menuShortcutText(const CommandMenuItem& item) {
  if (item.keyEquivalent.isEmpty())
    return std::nullopt;
  const QChar first = item.keyEquivalent.front();
  int bits = item.keyModifiers & (ShortcutChord::command | ShortcutChord::option |
                                  ShortcutChord::control | ShortcutChord::shift);
  // An upper-case key carries Shift in itself: "S" with modifiers 1 becomes the key "s" with
  // modifiers 9.
  if (first.isLetter() && first.isUpper())
    bits |= ShortcutChord::shift;
  const QChar key = first.unicode() == 0x08 ? QChar(ShortcutChord::deleteKey) : first.toLower();
  return ShortcutChord(QString(key), bits).displayString();
}

std::vector<CommandPaletteEntry> CommandPaletteModel::layerEntries(EditorSession& session) {
  // Changes the wording alone; both entries run the same mask command whether or not there is a
  // selection.
  const bool hasSelection = session.document() && session.document()->selection.has_value();
  const ImageLayer* active = session.layerSelection().activeLayer();
  // Worked out once for both entries, when the palette is filled; a layer that already has a mask
  // leaves them disabled.
  const bool enabled = session.masks().canEditLayerMask() && active && !active->mask;
  const QPointer<EditorSession> weak(&session);
  const auto make = [&](const char* english, bool reveal) {
    CommandPaletteEntry entry;
    // The identifier stays English, so it does not vary with the language as the title does.
    entry.id = QString::fromUtf8(english);
    entry.title = localized(english);
    entry.isEnabled = enabled;
    entry.perform = [weak, reveal] {
      if (weak)
        weak->masks().maskFromSelection(reveal);
    };
    return entry;
  };
  std::vector<CommandPaletteEntry> entries;
  entries.push_back(make(hasSelection ? VELMORA_TR_NOOP("Layer › Add Layer Mask from Selection")
                                      : VELMORA_TR_NOOP("Layer › Add Layer Mask"),
                         true));
  entries.push_back(make(hasSelection ? VELMORA_TR_NOOP("Layer › Add Layer Mask Hiding Selection")
                                      : VELMORA_TR_NOOP("Layer › Add Layer Mask (Hide All)"),
                         false));
  return entries;
}

std::vector<CommandPaletteEntry> CommandPaletteModel::toolEntries(EditorSession& session) {
  // Without a document the tools are still listed, but disabled.
  const bool enabled = session.document().has_value();
  const QPointer<EditorSession> weak(&session);
  std::vector<CommandPaletteEntry> entries;
  for (const ToolRow& row : toolRows()) {
    CommandPaletteEntry entry;
    entry.id = QStringLiteral("Tool › ") + QString::fromUtf8(row.name);
    entry.title = localized("Tool › %1").arg(localized(row.name));
    entry.shortcut = QString(QChar(row.shortcut));
    entry.isEnabled = enabled;
    entry.perform = [weak, tool = row.tool, setMode = row.setMode] {
      if (!weak)
        return;
      ToolSettingsController& tools = weak->toolSettings();
      // The tool is chosen before its mode, because the check below reads back which tool is now
      // current.
      tools.selectTool(tool);
      // A refused switch sets no mode either.
      if (tools.tool() == tool && setMode)
        setMode(tools);
    };
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::function<void()> CommandPaletteModel::performMenuItem(CommandMenu& root, QStringList path,
                                                           int ordinal) {
  // The root is held weakly and the item is looked up when the action runs, not now. If the menu
  // or the item has gone by then, the user hears a beep.
  return [weak = QPointer<CommandMenu>(&root), path = std::move(path), ordinal] {
    if (!weak) {
      soundBeep();
      return;
    }
    // The menus are read as they stand; no update is called on this path.
    const auto found = resolveMenuItem(path, ordinal, *weak);
    if (!found) {
      soundBeep();
      return;
    }
    found->first->performItem(found->second);
  };
}

std::optional<std::pair<CommandMenu*, int>>
CommandPaletteModel::resolveMenuItem(const QStringList& path, int ordinal, CommandMenu& root) {
  if (path.isEmpty() || ordinal < 0)
    return std::nullopt;
  CommandMenu* menu = &root;
  // Walks all titles but the last as submenus, taking the first submenu that fits at each level.
  // With a path of one title the loop does not run and the item is sought in the root itself.
  for (qsizetype level = 0; level + 1 < path.size(); ++level) {
    CommandMenu* next = nullptr;
    for (int i = 0; i < menu->itemCount() && !next; ++i) {
      const CommandMenuItem item = menu->item(i);
      if (item.title == path[level] && item.submenu)
        next = item.submenu;
    }
    if (!next)
      return std::nullopt;
    menu = next;
  }
  int seen = 0;
  for (int i = 0; i < menu->itemCount(); ++i) {
    const CommandMenuItem item = menu->item(i);
    // Submenus with the same title are passed over without being counted, just as menuEntries
    // gives them no ordinal.
    if (item.title != path.back() || item.submenu)
      continue;
    if (seen == ordinal)
      return std::pair{menu, i};
    ++seen;
  }
  return std::nullopt;
}

// ---- Matching ----

std::optional<int> CommandPaletteModel::matchScore(const QString& query, const QString& title) {
  const QString lowered = query.toLower();
  const QString bare = bareQuery(lowered);
  // An empty or blank query matches each title equally, so nothing is filtered out.
  if (bare.isEmpty())
    return 0;
  const QString text = title.toLower();
  // Serves as the filter for all tiers: a title that passes any of the stricter tests below also
  // contains the query's characters in order, so rejecting it here loses no match.
  const auto fuzzy = fuzzyTotal(bare, text);
  if (!fuzzy)
    return std::nullopt;
  const QString trimmed = trimmedQuery(lowered);
  const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
  // The tiers lie a million apart, so the kind of match outweighs the details. For "Filter ›
  // Gaussian Blur", "gau" starts a word (5 million), "gau bl" starts two words (4), "ussian" is
  // found inside (3), "nblur" is found once spaces are dropped (2), and "gsb" is merely in order:
  // 1,000,000 + 100 × 19. A character earns at most 14 points, so the lowest tier stays below the
  // next for queries of up to 714 characters.
  int tier = 0;
  if (matchesWordStarts({trimmed}, text))
    tier = 5'000'000;
  else if (words.size() >= 2 && matchesWordStarts(words, text))
    tier = 4'000'000;
  else if (text.contains(trimmed))
    tier = 3'000'000;
  else if (QString(text).remove(u' ').contains(bare))
    tier = 2'000'000;
  else
    tier = 1'000'000 + 100 * *fuzzy;
  // Within a tier shorter titles win, one point for every four characters: the 22 characters of
  // "Filter › Gaussian Blur" cost 5, so "gsb" scores 1,001,895.
  return tier - static_cast<int>(text.size() / 4);
}

// Looks for the words in the given order, each starting after the end of the one before. A string
// with spaces passed as a single word is matched as a whole phrase.
bool CommandPaletteModel::matchesWordStarts(const QStringList& words, const QString& text) {
  qsizetype s = 0;
  for (const QString& word : words) {
    qsizetype from = s;
    while (true) {
      const qsizetype at = text.indexOf(word, from);
      if (at < 0)
        return false;
      // Anything but a letter counts as a boundary, digits included, unlike in fuzzyTotal, where a
      // digit does not start a word.
      if (at == 0 || !text[at - 1].isLetter()) {
        s = at + word.size();
        break;
      }
      // This occurrence lies inside a word, so the search goes on one character later: in "blur
      // layer", "l" is passed over at 1 and accepted at 5.
      from = at + 1;
    }
  }
  return true;
}

std::vector<const CommandPaletteEntry*>
CommandPaletteModel::filteredEntries(const std::vector<CommandPaletteEntry>& entries,
                                     const QString& query) {
  struct Scored {
    const CommandPaletteEntry* entry;
    int score;
    std::size_t position;
  };
  std::vector<Scored> kept;
  kept.reserve(entries.size());
  // Kept entries point into the caller's vector, which must therefore outlive the result and not
  // be changed while it is in use.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (const auto score = matchScore(query, entries[i].title))
      kept.push_back({&entries[i], *score, i});
  const bool byScore = !query.isEmpty();
  std::sort(kept.begin(), kept.end(), [byScore](const Scored& a, const Scored& b) {
    // Being enabled outranks any score, so the best match still sorts below a weak one when it
    // cannot run.
    if (a.entry->isEnabled != b.entry->isEnabled)
      return a.entry->isEnabled;
    if (byScore && a.score != b.score)
      return a.score > b.score;
    // Positions are unique, which makes the order complete; std::sort by itself would not keep
    // equal entries in their original order.
    return a.position < b.position;
  });
  std::vector<const CommandPaletteEntry*> ordered;
  ordered.reserve(kept.size());
  for (const Scored& s : kept)
    ordered.push_back(s.entry);
  return ordered;
}

} // namespace velmora
