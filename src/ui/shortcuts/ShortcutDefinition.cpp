/*
 * Builds the table of rebindable commands and answers lookups in it. Plain rows come from two
 * constant arrays, while rows that follow a pattern (digits, arrow nudges, text steps) are
 * generated in buildTable. all() runs buildTable once and keeps the result, and find() searches it
 * through a hash index made on its first call. Each row carries an English title, which forms its
 * identifier, and rows assembled from parts also carry a title localized while the table is built.
 */
#include "ui/shortcuts/ShortcutDefinition.h"

#include "platform/Localization.h"

#include <QHash>

namespace velmora {

namespace {

using C = ShortcutChord;

// The title must stay plain English, since it becomes part of the identifier: "Undo" is stored as
// "Menus:Undo". Rewording a title gives the row a new identifier, and overrides saved under the
// old one no longer find it.
struct MenuRow {
  const char* title;
  char16_t key; // 0: no default shortcut
  int modifiers;
};

// The modifier numbers are sums of ShortcutChord's bits: 9 is command + shift, 3 is command +
// option, 5 is command + control and 11 is command + option + shift. Keys are base characters, as
// fromEvent produces them, so Snap is ';' with 9 and not ':'.
constexpr MenuRow menuRows[] = {
    {VELMORA_TR_NOOP("Undo"), 'z', 1},
    {VELMORA_TR_NOOP("Redo"), 'z', 9},
    {VELMORA_TR_NOOP("New Canvas"), 'n', 1},
    {VELMORA_TR_NOOP("Open Project"), 'o', 1},
    {VELMORA_TR_NOOP("Save"), 's', 1},
    {VELMORA_TR_NOOP("Save As"), 's', 9},
    {VELMORA_TR_NOOP("Export JPEG"), 's', 11},
    {VELMORA_TR_NOOP("Export PNG"), 'e', 9},
    {VELMORA_TR_NOOP("Export As"), 'w', 11},
    {VELMORA_TR_NOOP("Close Project"), 'w', 1},
    {VELMORA_TR_NOOP("Fit Canvas"), '0', 1},
    {VELMORA_TR_NOOP("Search Commands"), 'f', 1},
    {VELMORA_TR_NOOP("Actual Pixels"), '1', 1},
    {VELMORA_TR_NOOP("Zoom In"), '=', 1},
    {VELMORA_TR_NOOP("Zoom Out"), '-', 1},
    {VELMORA_TR_NOOP("Show Transform Controls"), 'h', 1},
    {VELMORA_TR_NOOP("Hide Velmora"), 'h', 3},
    {VELMORA_TR_NOOP("Cut"), 'x', 1},
    {VELMORA_TR_NOOP("Copy"), 'c', 1},
    {VELMORA_TR_NOOP("Copy Merged"), 'c', 9},
    {VELMORA_TR_NOOP("Paste"), 'v', 1},
    {VELMORA_TR_NOOP("Fill with Foreground"), C::deleteKey, 2},
    {VELMORA_TR_NOOP("Fill with Background"), C::deleteKey, 1},
    {VELMORA_TR_NOOP("Content-Aware Fill"), C::deleteKey, 8},
    {VELMORA_TR_NOOP("Select All"), 'a', 1},
    {VELMORA_TR_NOOP("Deselect"), 'd', 1},
    {VELMORA_TR_NOOP("Inverse Selection"), 'i', 9},
    {VELMORA_TR_NOOP("Select Subject"), 'a', 3},
    {VELMORA_TR_NOOP("Last Filter"), 'f', 5},
    {VELMORA_TR_NOOP("Curves"), 'm', 1},
    {VELMORA_TR_NOOP("Levels"), 'l', 1},
    {VELMORA_TR_NOOP("Hue/Saturation"), 'u', 1},
    {VELMORA_TR_NOOP("Invert Pixels / Mask"), 'i', 1},
    {VELMORA_TR_NOOP("Canvas Size"), 'c', 3},
    {VELMORA_TR_NOOP("Image Size"), 'i', 3},
    {VELMORA_TR_NOOP("Transform Layer / Selection"), 't', 1},
    {VELMORA_TR_NOOP("Duplicate / Layer via Copy"), 'j', 1},
    {VELMORA_TR_NOOP("Toggle Clipping Mask"), 'g', 3},
    {VELMORA_TR_NOOP("Group Layers"), 'g', 1},
    {VELMORA_TR_NOOP("Ungroup Layers"), 'g', 9},
    {VELMORA_TR_NOOP("New Blank Layer"), 'n', 9},
    {VELMORA_TR_NOOP("Move Layer Up"), ']', 1},
    {VELMORA_TR_NOOP("Move Layer Down"), '[', 1},
    {VELMORA_TR_NOOP("Merge Layers"), 'e', 1},
    {VELMORA_TR_NOOP("Show Grid"), '\'', 1},
    {VELMORA_TR_NOOP("Show Guides"), ';', 1},
    {VELMORA_TR_NOOP("Show Rulers"), 'r', 1},
    {VELMORA_TR_NOOP("Snap"), ';', 9},
    {VELMORA_TR_NOOP("Lock Guides"), ';', 3},
    {VELMORA_TR_NOOP("CMYK Proof Colors"), 0, 0},
    {VELMORA_TR_NOOP("CMYK Gamut Warning"), 0, 0},
};

// No modifiers field: buildTable gives these rows a chord with modifiers 0, so they match the bare
// key.
struct CanvasRow {
  const char* title;
  char16_t key;
};

constexpr CanvasRow canvasRows[] = {
    {VELMORA_TR_NOOP("Toggle Fullscreen: the canvas alone on black (Esc also leaves)"), 'f'},
    {VELMORA_TR_NOOP("Select tool"), 'a'},
    {VELMORA_TR_NOOP("Move / Transform tool"), 'v'},
    {VELMORA_TR_NOOP("Hand tool"), 'h'},
    {VELMORA_TR_NOOP("Zoom tool"), 'z'},
    {VELMORA_TR_NOOP("Brush tool"), 'b'},
    {VELMORA_TR_NOOP("Eraser"), 'e'},
    {VELMORA_TR_NOOP("Spot Healing"), 'j'},
    {VELMORA_TR_NOOP("Clone Stamp"), 's'},
    {VELMORA_TR_NOOP("Type tool"), 't'},
    {VELMORA_TR_NOOP("Gradient tool"), 'g'},
    {VELMORA_TR_NOOP("Shape tool"), 'u'},
    {VELMORA_TR_NOOP("Eyedropper tool"), 'i'},
    {VELMORA_TR_NOOP("Marquee / cycle shape"), 'm'},
    {VELMORA_TR_NOOP("Magic"), 'w'},
    {VELMORA_TR_NOOP("Lasso / cycle mode"), 'l'},
    {VELMORA_TR_NOOP("Blur / Smudge / Liquify"), 'r'},
    {VELMORA_TR_NOOP("Crop tool"), 'c'},
    {VELMORA_TR_NOOP("Swap foreground/background"), 'x'},
    {VELMORA_TR_NOOP("Reset colors"), 'd'},
    {VELMORA_TR_NOOP("Cycle tool mode"), C::tabKey},
    {VELMORA_TR_NOOP("Temporary Hand tool (hold)"), C::spaceKey},
    {VELMORA_TR_NOOP("Delete selection / layer / effect / lasso point"), C::deleteKey},
    {VELMORA_TR_NOOP("Apply current canvas operation"), C::returnKey},
    {VELMORA_TR_NOOP("Cancel current canvas operation"), C::escapeKey},
    {VELMORA_TR_NOOP("Decrease brush size"), '['},
    {VELMORA_TR_NOOP("Increase brush size"), ']'},
};

// A key of 0 has to become the empty chord. Passed on as it is, it would make a string holding one
// null character, which is not empty, and displayString would not show "None".
ShortcutChord chordOf(char16_t key, int modifiers) {
  return key == 0 ? ShortcutChord() : ShortcutChord(key, modifiers);
}

// Rows are appended in the order that matching, conflict reports and the editor follow, so moving
// a block changes behaviour and not just layout.
std::vector<ShortcutDefinition> buildTable() {
  const QString menus = QString::fromLatin1(ShortcutDefinition::menusGroup);
  const QString canvas = QString::fromLatin1(ShortcutDefinition::canvasGroup);
  const QString text = QString::fromLatin1(ShortcutDefinition::textGroup);
  std::vector<ShortcutDefinition> table;
  // 51 menu rows, 27 canvas rows, 10 digits, 16 nudges, 9 text rows and the Levels preview make
  // 114. This is only a capacity; a different number of rows would still be stored correctly.
  table.reserve(114);
  for (const MenuRow& row : menuRows)
    table.push_back({QString::fromUtf8(row.title), menus, chordOf(row.key, row.modifiers), {}});
  for (const CanvasRow& row : canvasRows)
    table.push_back({QString::fromUtf8(row.title), canvas, ShortcutChord(row.key, 0), {}});

  for (int n = 0; n <= 9; ++n) {
    // The English title feeds the identifier and must not be translated. The translation is looked
    // up by the pattern, before the digit goes in, because only the pattern is marked for
    // translation.
    const QString title = QStringLiteral("Opacity digit %1 (type two for exact %)").arg(n);
    const QString shown =
        localized(VELMORA_TR_NOOP("Opacity digit %1 (type two for exact %)")).arg(n);
    table.push_back({title, canvas, ShortcutChord(QString::number(n), 0), shown});
  }

  struct Direction {
    const char* word;
    char16_t key;
  };
  const Direction directions[] = {{VELMORA_TR_NOOP("Left"), C::leftArrow},
                                  {VELMORA_TR_NOOP("Right"), C::rightArrow},
                                  {VELMORA_TR_NOOP("Up"), C::upArrow},
                                  {VELMORA_TR_NOOP("Down"), C::downArrow}};
  struct Nudge {
    const char* pattern;
    int modifiers;
  };
  const Nudge nudges[] = {
      {VELMORA_TR_NOOP("Nudge %1 1 px"), 0},
      {VELMORA_TR_NOOP("Nudge %1 10 px"), C::shift},
      {VELMORA_TR_NOOP("Move selected pixels %1 1 px"), C::command},
      {VELMORA_TR_NOOP("Move selected pixels %1 10 px"), C::shift | C::command}};
  // Each direction gets its four nudges before the next direction starts. Left with the last
  // pattern gives "Move selected pixels Left 10 px" on the left arrow with modifiers 9 (8 + 1).
  for (const Direction& direction : directions)
    for (const Nudge& nudge : nudges) {
      const QString title = QString::fromLatin1(nudge.pattern).arg(QLatin1String(direction.word));
      const QString shown = localized(nudge.pattern).arg(localized(direction.word));
      table.push_back({title, canvas, ShortcutChord(direction.key, nudge.modifiers), shown});
    }

  table.push_back({QString::fromUtf8(VELMORA_TR_NOOP("Finish editing text")),
                   text,
                   ShortcutChord(C::returnKey, C::command),
                   {}});
  const std::pair<const char*, char16_t> textSteps[] = {
      {VELMORA_TR_NOOP("Decrease tracking"), C::leftArrow},
      {VELMORA_TR_NOOP("Increase tracking"), C::rightArrow},
      {VELMORA_TR_NOOP("Decrease leading"), C::upArrow},
      {VELMORA_TR_NOOP("Increase leading"), C::downArrow}};
  for (const auto& [title, key] : textSteps) {
    table.push_back({QString::fromLatin1(title), text, ShortcutChord(key, C::option), {}});
    // The larger step sits directly after its plain row and adds Shift: "Decrease tracking" is
    // Alt+Left with modifiers 2, and "Decrease tracking by 10" is the same arrow with modifiers
    // 10.
    table.push_back({QString::fromLatin1(title) + QStringLiteral(" by 10"), text,
                     ShortcutChord(key, C::option | C::shift),
                     localized(VELMORA_TR_NOOP("%1 by 10")).arg(localized(title))});
  }

  // This canvas row follows the text rows, so a group's rows are not contiguous in the table; the
  // group field has to be read to tell where a row belongs.
  table.push_back({QString::fromUtf8(VELMORA_TR_NOOP("Toggle Levels preview")),
                   canvas,
                   ShortcutChord('p', C::option),
                   {}});
  return table;
}

} // namespace

QString ShortcutDefinition::displayedTitle() const {
  // A ready title was localized when the table was built and keeps that text. Other rows are
  // looked up on each call, with the English title as the key.
  if (shownTitle)
    return *shownTitle;
  return localized(title.toUtf8().constData());
}

const std::vector<ShortcutDefinition>& ShortcutDefinition::all() {
  static const std::vector<ShortcutDefinition> table = buildTable();
  return table;
}

// Returns null for an unknown identifier. The pointer stays valid for later use because the static
// table is never changed after it is built.
const ShortcutDefinition* ShortcutDefinition::find(const QString& id) {
  static const QHash<QString, std::size_t> index = [] {
    QHash<QString, std::size_t> made;
    const auto& table = all();
    for (std::size_t i = 0; i < table.size(); ++i)
      made.insert(table[i].id(), i);
    return made;
  }();
  const auto found = index.constFind(id);
  return found == index.constEnd() ? nullptr : &all()[*found];
}

} // namespace velmora
