// NavigationTool: the editing tools, their titles, icons and groupings.
#pragma once

#include "model/tools/BrushToolMode.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmora {

/// One editing tool. The declaration order is the order of the tool rail;
/// `idle` is never shown and has neither a title nor an icon.
enum class NavigationTool {
  move,
  marquee,
  lasso,
  wand,
  crop,
  brush,
  spotHealing,
  cloneStamp,
  blur,
  gradient,
  shape,
  type,
  eyedropper,
  hand,
  zoom,
  idle,
};

/// Every tool, in declaration order.
const std::vector<NavigationTool>& allNavigationTools();

/// The tools of the tool rail: every tool but `idle`, in declaration order.
const std::vector<NavigationTool>& railTools();

/// The stored name of `tool`: its case name ("spotHealing").
QString rawValue(NavigationTool tool);

/// The tool whose raw value is exactly `raw`, or nothing.
std::optional<NavigationTool> navigationToolFromRawValue(const QString& raw);

/// The English title of `tool`, naming its key and any usage hint; the key
/// under which the title is localized.
const char* englishTitle(NavigationTool tool);

/// The user-facing title of `tool` in the interface language; empty for `idle`.
QString title(NavigationTool tool);

/// The name of the symbol image used as the tool's icon; empty for `idle`.
QString symbol(NavigationTool tool);

/// The icon the session shows for `tool`: "eraser" for the brush in erase
/// mode, otherwise the tool's symbol.
QString toolSymbol(NavigationTool tool, BrushToolMode brushMode);

/// True for the tools that paint with a brush tip: brush, spot healing,
/// clone stamp and smear.
bool isBrushTool(NavigationTool tool);

/// True for marquee, lasso and wand.
bool isSelectionTool(NavigationTool tool);

} // namespace velmora
