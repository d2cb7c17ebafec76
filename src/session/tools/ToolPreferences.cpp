/*
 * Loads the tool and view settings a session starts with and stores them again when they change.
 * The typed readers check the type of the stored QVariant before converting it and give the
 * caller's fallback when it does not fit; read() builds the whole settings struct from them,
 * clamping or matching the results. The grouped writers split a struct into single keys, and the
 * titles and style names they store are the texts read() compares with, so both directions must
 * change together. The disabled flag shuts off the prefixed keys both ways, but not the CMYK
 * profile key.
 */
#include "session/tools/ToolPreferences.h"

#include "io/cmyk/CMYKProfile.h"
#include "platform/Localization.h"

#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace velmora {

namespace {

// Readers and writers both build their keys here, so "gridSpacing" is "tool.gridSpacing" in the
// store; another prefix would orphan the values users already have.
QString keyOf(const QString& name) {
  return QStringLiteral("tool.") + name;
}

// The titles double as stored values: after rewording one, settings saved under the old text no
// longer match. The array size must follow the list, since a spare entry would hold a null title.
constexpr std::array<std::pair<GridAppearance::Preset, const char*>, 10> presetTitles{{
    {GridAppearance::Preset::lightGray, VELMORA_TR_NOOP("Light Gray")},
    {GridAppearance::Preset::lightBlue, VELMORA_TR_NOOP("Light Blue")},
    {GridAppearance::Preset::lightRed, VELMORA_TR_NOOP("Light Red")},
    {GridAppearance::Preset::green, VELMORA_TR_NOOP("Green")},
    {GridAppearance::Preset::mediumBlue, VELMORA_TR_NOOP("Medium Blue")},
    {GridAppearance::Preset::yellow, VELMORA_TR_NOOP("Yellow")},
    {GridAppearance::Preset::magenta, VELMORA_TR_NOOP("Magenta")},
    {GridAppearance::Preset::cyan, VELMORA_TR_NOOP("Cyan")},
    {GridAppearance::Preset::black, VELMORA_TR_NOOP("Black")},
    {GridAppearance::Preset::custom, VELMORA_TR_NOOP("Custom")},
}};

} // namespace

ToolPreferences::ToolPreferences(QSettings& settings, bool disabled)
    : settings_(settings), disabled_(disabled) {}

bool ToolPreferences::defaultsDisabledByEnvironment() {
  static const bool disabled = qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
  return disabled;
}

bool ToolPreferences::toolDefaultBool(const QString& name, bool fallback) const {
  if (disabled_)
    return fallback;
  const QVariant value = settings_.value(keyOf(name));
  if (value.typeId() == QMetaType::Bool)
    return value.toBool();
  // Only the exact lower-case words count; "True", "1" or a stored number 1 gives the fallback.
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString();
    if (text == QLatin1String("true"))
      return true;
    if (text == QLatin1String("false"))
      return false;
  }
  return fallback;
}

int ToolPreferences::toolDefaultInt(const QString& name, int fallback) const {
  if (disabled_)
    return fallback;
  const QVariant value = settings_.value(keyOf(name));
  switch (value.typeId()) {
  case QMetaType::Int:
    return value.toInt();
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Double: {
    bool ok = false;
    const double number = value.toDouble(&ok);
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. A stored 64.0 gives 64, while 64.5 fails the truncation test and 3000000000
    // exceeds the int maximum, so both give the fallback.
    if (ok && std::isfinite(number) && number == std::trunc(number) &&
        number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
      return int(number);
    return fallback;
  }
  case QMetaType::QString: {
    bool ok = false;
    // Base 10 is fixed, so "64" is accepted and "0x40" is not.
    const int number = value.toString().toInt(&ok, 10);
    return ok ? number : fallback;
  }
  default:
    return fallback;
  }
}

QString ToolPreferences::toolDefaultString(const QString& name, const QString& fallback) const {
  if (disabled_)
    return fallback;
  const QVariant value = settings_.value(keyOf(name));
  // A stored number is not turned into text; it gives the fallback.
  return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

void ToolPreferences::writeBool(const QString& name, bool value) {
  if (!disabled_)
    settings_.setValue(keyOf(name), value);
}

void ToolPreferences::writeInt(const QString& name, int value) {
  if (!disabled_)
    settings_.setValue(keyOf(name), value);
}

void ToolPreferences::writeString(const QString& name, const QString& value) {
  if (!disabled_)
    settings_.setValue(keyOf(name), value);
}

PersistedToolSettings ToolPreferences::read() const {
  PersistedToolSettings s;
  s.transformAutoSelect = toolDefaultBool(QStringLiteral("autoSelect"), false);
  s.showsTransformControls = toolDefaultBool(QStringLiteral("transformControls"), true);
  s.showsPixelGrid = toolDefaultBool(QStringLiteral("pixelGrid"), true);
  s.showsGrid = toolDefaultBool(QStringLiteral("grid"), false);
  s.layoutGrid.spacing = std::clamp(toolDefaultInt(QStringLiteral("gridSpacing"), 64), 2, 4096);
  // Needs the spacing already clamped above. With a stored spacing of 4 and 8 subdivisions, the
  // clamp leaves 8 and the minimum lowers it to 4.
  s.layoutGrid.subdivisions =
      std::min(std::clamp(toolDefaultInt(QStringLiteral("gridSubdivisions"), 8), 1, 64),
               s.layoutGrid.spacing);
  const QString preset = toolDefaultString(QStringLiteral("gridColor"), QString());
  // The loop assigns only on a match, so an unknown title leaves the preset that GridAppearance
  // starts with.
  for (const auto& [value, title] : presetTitles)
    if (preset == QLatin1String(title))
      s.gridAppearance.preset = value;
  s.gridAppearance.customColor =
      PaletteColor::fromHex(toolDefaultString(QStringLiteral("gridCustomColor"), QString()))
          .value_or(PaletteColor{0.7, 0.7, 0.7});
  const QString style = toolDefaultString(QStringLiteral("gridStyle"), QString());
  s.gridAppearance.style = style == QLatin1String("Dashed Lines")
                               ? GridAppearance::Style::dashedLines
                           : style == QLatin1String("Dots") ? GridAppearance::Style::dots
                                                            : GridAppearance::Style::lines;
  s.gridAppearance.opacity = toolDefaultInt(QStringLiteral("gridOpacity"), 45);
  s.guidesOn = toolDefaultBool(QStringLiteral("guides"), true);
  s.showsRulers = toolDefaultBool(QStringLiteral("rulers"), false);
  s.snapEnabled = toolDefaultBool(QStringLiteral("snap"), true);
  s.snapToGuides = toolDefaultBool(QStringLiteral("snapGuides"), true);
  s.snapToGrid = toolDefaultBool(QStringLiteral("snapGrid"), false);
  s.snapToLayers = toolDefaultBool(QStringLiteral("snapLayers"), true);
  s.snapToDocumentBounds = toolDefaultBool(QStringLiteral("snapBounds"), true);
  s.locksGuides = toolDefaultBool(QStringLiteral("lockGuides"), false);
  return s;
}

// Values are stored as given; the limits apply when read() loads them.
void ToolPreferences::writeLayoutGrid(const LayoutGrid& grid) {
  writeInt(QStringLiteral("gridSpacing"), grid.spacing);
  writeInt(QStringLiteral("gridSubdivisions"), grid.subdivisions);
}

// Preset and style are stored as text, so renumbering their enumerations leaves saved settings
// readable. The custom colour is stored even while another preset is chosen.
void ToolPreferences::writeGridAppearance(const GridAppearance& appearance) {
  writeString(QStringLiteral("gridColor"), gridPresetTitle(appearance.preset));
  writeString(QStringLiteral("gridCustomColor"), appearance.customColor.hexString());
  writeString(QStringLiteral("gridStyle"), gridStyleName(appearance.style));
  writeInt(QStringLiteral("gridOpacity"), appearance.opacity);
}

void ToolPreferences::writeCMYKProfileName(const std::optional<QString>& name) {
  const QString key = QLatin1String(CMYKProfile::defaultsKey);
  // Removing the key keeps "no profile" distinct from any stored name.
  if (name)
    settings_.setValue(key, *name);
  else
    settings_.remove(key);
}

QString gridPresetTitle(GridAppearance::Preset preset) {
  for (const auto& [value, title] : presetTitles)
    if (value == preset)
      return QLatin1String(title);
  // Reached only by a value that is not in the table.
  return QStringLiteral(VELMORA_TR_NOOP("Light Gray"));
}

QString gridStyleName(GridAppearance::Style style) {
  switch (style) {
  case GridAppearance::Style::dashedLines:
    return QStringLiteral(VELMORA_TR_NOOP("Dashed Lines"));
  case GridAppearance::Style::dots:
    return QStringLiteral(VELMORA_TR_NOOP("Dots"));
  case GridAppearance::Style::lines:
    break;
  }
  // Placed after the switch so that a value outside the enumeration also gets a name.
  return QStringLiteral(VELMORA_TR_NOOP("Lines"));
}

} // namespace velmora
