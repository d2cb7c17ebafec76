// ToolPreferences: the tool and view settings kept in the user's settings, read strictly.
#pragma once

#include "session/view/GridAppearance.h"
#include "session/view/LayoutGrid.h"

#include <QSettings>
#include <QString>

#include <optional>

namespace velmora {

/// The persisted tool and view settings as a new session starts with them.
struct PersistedToolSettings {
  bool transformAutoSelect = false;
  bool showsTransformControls = true;
  bool showsPixelGrid = true;
  bool showsGrid = false;
  LayoutGrid layoutGrid;
  GridAppearance gridAppearance;
  bool guidesOn = true;
  bool showsRulers = false;
  bool snapEnabled = true;
  bool snapToGuides = true;
  bool snapToGrid = false;
  bool snapToLayers = true;
  bool snapToDocumentBounds = true;
  bool locksGuides = false;

  friend bool operator==(const PersistedToolSettings&, const PersistedToolSettings&) = default;
};

/// Reads and writes the "tool." keys of a settings store. A stored value that
/// cannot be taken as the expected type reads as absent, so the caller's
/// fallback applies: a Boolean is a stored Boolean or the text "true" or
/// "false" (what a settings file gives back); an integer is a stored integer,
/// a whole finite number in range, or a text holding a decimal integer; a
/// text is a stored text. While `disabled` nothing is read (every read gives
/// its fallback) and nothing is written.
class ToolPreferences {
public:
  ToolPreferences(QSettings& settings, bool disabled);

  /// True when the environment holds "XCTestConfigurationFilePath", whatever
  /// its value: the program runs under a test harness. Evaluated once.
  static bool defaultsDisabledByEnvironment();

  bool toolDefaultBool(const QString& name, bool fallback) const;
  int toolDefaultInt(const QString& name, int fallback) const;
  QString toolDefaultString(const QString& name, const QString& fallback) const;

  void writeBool(const QString& name, bool value);
  void writeInt(const QString& name, int value);
  void writeString(const QString& name, const QString& value);

  /// Every setting in the order a new session reads them, with spacing
  /// clamped to 2 … 4096, subdivisions to 1 … 64 and at most the spacing, an
  /// unmatched preset title or style name giving light grey or lines and an
  /// unreadable custom colour grey 0.7.
  PersistedToolSettings read() const;
  /// "tool.gridSpacing" then "tool.gridSubdivisions".
  void writeLayoutGrid(const LayoutGrid& grid);
  /// "tool.gridColor", "tool.gridCustomColor", "tool.gridStyle", "tool.gridOpacity".
  void writeGridAppearance(const GridAppearance& appearance);
  /// Stores `name` under "cmykProfile", or removes the key for none. Written
  /// also while the "tool." keys are off.
  void writeCMYKProfileName(const std::optional<QString>& name);

private:
  QSettings& settings_;
  bool disabled_;
};

/// The stored title of a grid colour preset ("Light Gray" … "Custom").
QString gridPresetTitle(GridAppearance::Preset preset);
/// "Lines", "Dashed Lines" or "Dots".
QString gridStyleName(GridAppearance::Style style);

} // namespace velmora
