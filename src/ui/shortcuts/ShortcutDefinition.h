// ShortcutDefinition: the fixed table of commands whose shortcuts can be rebound.
#pragma once

#include "platform/Localization.h"
#include "ui/shortcuts/ShortcutChord.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmora {

/// One rebindable command: its English title, its group ("Menus",
/// "Canvas & Layers" or "Text Editing") and its default chord. The table is
/// built once and never changes; its order decides which conflict is reported
/// first, which row a key matches first, and how the editor lists the rows.
struct ShortcutDefinition {
  static constexpr const char* menusGroup = VELMORA_TR_NOOP("Menus");
  static constexpr const char* canvasGroup = VELMORA_TR_NOOP("Canvas & Layers");
  static constexpr const char* textGroup = VELMORA_TR_NOOP("Text Editing");

  QString title;
  QString group;
  ShortcutChord original;
  /// A title already in the user's language, for rows whose title is built
  /// from parts; absent for most rows.
  std::optional<QString> shownTitle;

  /// group + ":" + title, the key the user's overrides are stored under.
  QString id() const { return group + QLatin1Char(':') + title; }
  /// The title the interface shows: `shownTitle`, else the localized title.
  QString displayedTitle() const;

  /// Every definition in table order (114 rows), built on first use;
  /// safe against concurrent first use.
  static const std::vector<ShortcutDefinition>& all();
  /// The definition with this identifier, or none.
  static const ShortcutDefinition* find(const QString& id);
};

} // namespace velmora
