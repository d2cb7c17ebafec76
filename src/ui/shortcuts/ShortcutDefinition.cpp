#include "ui/shortcuts/ShortcutDefinition.h"

#include "platform/Localization.h"

#include <QHash>

namespace velmora {

namespace {

using C = ShortcutChord;

struct MenuRow {
  const char* title;
  char16_t key; // 0: no default shortcut
  int modifiers;
};

constexpr MenuRow menuRows[] = {
    {"Undo", 'z', 1},
    {"Redo", 'z', 9},
    {"New Canvas", 'n', 1},
    {"Open Project", 'o', 1},
    {"Save", 's', 1},
    {"Save As", 's', 9},
    {"Export JPEG", 's', 11},
    {"Export PNG", 'e', 9},
    {"Export As", 'w', 11},
    {"Close Project", 'w', 1},
    {"Fit Canvas", '0', 1},
    {"Search Commands", 'f', 1},
    {"Actual Pixels", '1', 1},
    {"Zoom In", '=', 1},
    {"Zoom Out", '-', 1},
    {"Show Transform Controls", 'h', 1},
    {"Hide Velmora", 'h', 3},
    {"Cut", 'x', 1},
    {"Copy", 'c', 1},
    {"Copy Merged", 'c', 9},
    {"Paste", 'v', 1},
    {"Fill with Foreground", C::deleteKey, 2},
    {"Fill with Background", C::deleteKey, 1},
    {"Content-Aware Fill", C::deleteKey, 8},
    {"Select All", 'a', 1},
    {"Deselect", 'd', 1},
    {"Inverse Selection", 'i', 9},
    {"Select Subject", 'a', 3},
    {"Last Filter", 'f', 5},
    {"Curves", 'm', 1},
    {"Levels", 'l', 1},
    {"Hue/Saturation", 'u', 1},
    {"Invert Pixels / Mask", 'i', 1},
    {"Canvas Size", 'c', 3},
    {"Image Size", 'i', 3},
    {"Transform Layer / Selection", 't', 1},
    {"Duplicate / Layer via Copy", 'j', 1},
    {"Toggle Clipping Mask", 'g', 3},
    {"Group Layers", 'g', 1},
    {"Ungroup Layers", 'g', 9},
    {"New Blank Layer", 'n', 9},
    {"Move Layer Up", ']', 1},
    {"Move Layer Down", '[', 1},
    {"Merge Layers", 'e', 1},
    {"Show Grid", '\'', 1},
    {"Show Guides", ';', 1},
    {"Show Rulers", 'r', 1},
    {"Snap", ';', 9},
    {"Lock Guides", ';', 3},
    {"CMYK Proof Colors", 0, 0},
    {"CMYK Gamut Warning", 0, 0},
};

struct CanvasRow {
  const char* title;
  char16_t key;
};

constexpr CanvasRow canvasRows[] = {
    {"Toggle Fullscreen: the canvas alone on black (Esc also leaves)", 'f'},
    {"Select tool", 'a'},
    {"Move / Transform tool", 'v'},
    {"Hand tool", 'h'},
    {"Zoom tool", 'z'},
    {"Brush tool", 'b'},
    {"Eraser", 'e'},
    {"Spot Healing", 'j'},
    {"Clone Stamp", 's'},
    {"Type tool", 't'},
    {"Gradient tool", 'g'},
    {"Shape tool", 'u'},
    {"Eyedropper tool", 'i'},
    {"Marquee / cycle shape", 'm'},
    {"Magic", 'w'},
    {"Lasso / cycle mode", 'l'},
    {"Blur / Smudge / Liquify", 'r'},
    {"Crop tool", 'c'},
    {"Swap foreground/background", 'x'},
    {"Reset colors", 'd'},
    {"Cycle tool mode", C::tabKey},
    {"Temporary Hand tool (hold)", C::spaceKey},
    {"Delete selection / layer / effect / lasso point", C::deleteKey},
    {"Apply current canvas operation", C::returnKey},
    {"Cancel current canvas operation", C::escapeKey},
    {"Decrease brush size", '['},
    {"Increase brush size", ']'},
};

ShortcutChord chordOf(char16_t key, int modifiers) {
  return key == 0 ? ShortcutChord() : ShortcutChord(key, modifiers);
}

std::vector<ShortcutDefinition> buildTable() {
  const QString menus = QString::fromLatin1(ShortcutDefinition::menusGroup);
  const QString canvas = QString::fromLatin1(ShortcutDefinition::canvasGroup);
  const QString text = QString::fromLatin1(ShortcutDefinition::textGroup);
  std::vector<ShortcutDefinition> table;
  table.reserve(114);
  for (const MenuRow& row : menuRows)
    table.push_back({QString::fromUtf8(row.title), menus, chordOf(row.key, row.modifiers), {}});
  for (const CanvasRow& row : canvasRows)
    table.push_back({QString::fromUtf8(row.title), canvas, ShortcutChord(row.key, 0), {}});

  for (int n = 0; n <= 9; ++n) {
    const QString title = QStringLiteral("Opacity digit %1 (type two for exact %)").arg(n);
    const QString shown =
        localized(VELMORA_TR_NOOP("Opacity digit %1 (type two for exact %)")).arg(n);
    table.push_back({title, canvas, ShortcutChord(QString::number(n), 0), shown});
  }

  struct Direction {
    const char* word;
    char16_t key;
  };
  const Direction directions[] = {
      {"Left", C::leftArrow}, {"Right", C::rightArrow}, {"Up", C::upArrow}, {"Down", C::downArrow}};
  struct Nudge {
    const char* pattern;
    int modifiers;
  };
  const Nudge nudges[] = {{"Nudge %1 1 px", 0},
                          {"Nudge %1 10 px", C::shift},
                          {"Move selected pixels %1 1 px", C::command},
                          {"Move selected pixels %1 10 px", C::shift | C::command}};
  for (const Direction& direction : directions)
    for (const Nudge& nudge : nudges) {
      const QString title = QString::fromLatin1(nudge.pattern).arg(QLatin1String(direction.word));
      const QString shown = localized(nudge.pattern).arg(localized(direction.word));
      table.push_back({title, canvas, ShortcutChord(direction.key, nudge.modifiers), shown});
    }

  table.push_back(
      {QStringLiteral("Finish editing text"), text, ShortcutChord(C::returnKey, C::command), {}});
  const std::pair<const char*, char16_t> textSteps[] = {{"Decrease tracking", C::leftArrow},
                                                        {"Increase tracking", C::rightArrow},
                                                        {"Decrease leading", C::upArrow},
                                                        {"Increase leading", C::downArrow}};
  for (const auto& [title, key] : textSteps) {
    table.push_back({QString::fromLatin1(title), text, ShortcutChord(key, C::option), {}});
    table.push_back({QString::fromLatin1(title) + QStringLiteral(" by 10"), text,
                     ShortcutChord(key, C::option | C::shift),
                     localized(VELMORA_TR_NOOP("%1 by 10")).arg(localized(title))});
  }

  table.push_back(
      {QStringLiteral("Toggle Levels preview"), canvas, ShortcutChord('p', C::option), {}});
  return table;
}

} // namespace

QString ShortcutDefinition::displayedTitle() const {
  if (shownTitle)
    return *shownTitle;
  return localized(title.toUtf8().constData());
}

const std::vector<ShortcutDefinition>& ShortcutDefinition::all() {
  static const std::vector<ShortcutDefinition> table = buildTable();
  return table;
}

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
