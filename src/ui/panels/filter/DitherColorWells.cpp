/*
 * Builds one line holding a dark and a light colour swatch and appends it to the section under
 * construction. The dialog makes each swatch and keeps its colour up to date on redraw, while a
 * click goes to the session's colour picker. The same line serves two sets of settings, chosen
 * once when it is built.
 */
#include "ui/panels/filter/DitherColorWells.h"

#include "platform/Localization.h"
#include "session/color/ColorPickerController.h"
#include "session/core/EditorSession.h"
#include "ui/panels/filter/FilterColorWell.h"
#include "ui/panels/filter/FilterSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

namespace {

using ColorOf = PaletteColor (*)(const FilterSettings&);

} // namespace

QWidget* addDitherColorWells(FilterSheet& sheet, bool scanlines, const char* darkHelp,
                             const char* lightHelp) {
  auto* line = new QWidget(&sheet.section());
  line->setObjectName(QStringLiteral("colorWells"));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  EditorSession& session = sheet.session();
  // Called with false for dark or true for light, this returns the click handler for that well.
  // The handler holds a reference to the session, so the session has to outlive the wells.
  const auto open = [&session](bool light) {
    return [&session, light] { session.colorPicking().openDitherColorPicker(light); };
  };
  row->addWidget(new QLabel(localized(VELMORA_TR_NOOP("Dark")), line));
  // The cast gives both lambdas the same function pointer type, so the conditional has one result
  // type whichever set of colours is chosen.
  FilterColorWell* dark =
      sheet.colorWell(darkHelp,
                      scanlines ? ColorOf([](const FilterSettings& s) { return s.scanlines.dark; })
                                : ColorOf([](const FilterSettings& s) { return s.dither.dark; }),
                      open(false));
  dark->setObjectName(QStringLiteral("darkWell"));
  // The dialog creates the well as a child of the section. As a child of the line it is hidden and
  // shown together with it.
  dark->setParent(line);
  row->addWidget(dark);
  auto* lightText = new QLabel(localized(VELMORA_TR_NOOP("Light")), line);
  lightText->setContentsMargins(10, 0, 0, 0);
  row->addWidget(lightText);
  FilterColorWell* light =
      sheet.colorWell(lightHelp,
                      scanlines ? ColorOf([](const FilterSettings& s) { return s.scanlines.light; })
                                : ColorOf([](const FilterSettings& s) { return s.dither.light; }),
                      open(true));
  light->setObjectName(QStringLiteral("lightWell"));
  light->setParent(line);
  row->addWidget(light);
  row->addStretch(1);
  sheet.sectionColumn().addWidget(line);
  return line;
}

} // namespace velmora
