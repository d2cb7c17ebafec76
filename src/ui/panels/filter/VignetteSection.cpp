// The Vignette section: the vignette's colour and its five sliders.
#include "platform/Localization.h"
#include "session/color/ColorPickerController.h"
#include "session/core/EditorSession.h"
#include "ui/panels/filter/FilterColorWell.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

void buildVignetteSection(FilterSheet& sheet) {
  // The colour line: a fixed 95-point text box outside the label column,
  // then the well.
  auto* line = new QWidget(&sheet.section());
  line->setObjectName(QStringLiteral("colorLine"));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* text = new QLabel(localized(VELMORA_TR_NOOP("Color")), line);
  text->setObjectName(QStringLiteral("colorText"));
  // The fixed width keeps the well in the same place however long the translated word is: it
  // starts at 95 plus the spacing of 8, 103 points from the left.
  text->setFixedWidth(95);
  row->addWidget(text);
  EditorSession& session = sheet.session();
  // The well gets a function for the colour rather than the colour itself, so it can read the
  // current one again later. The click callback holds the session by reference, so the session
  // must outlive the well.
  FilterColorWell* well = sheet.colorWell(
      VELMORA_TR_NOOP("Choose the vignette color"),
      [](const FilterSettings& s) { return s.vignetteColor; },
      [&session] { session.colorPicking().openVignetteColorPicker(); });
  // Parented to the line, the well is destroyed together with it.
  well->setParent(line);
  row->addWidget(well);
  // The stretch takes the spare width, which keeps the text and the well together at the left.
  row->addStretch(1);
  // Added before the sliders, because the column shows its rows in the order they are added.
  sheet.sectionColumn().addWidget(line);

  sheet.sliderRow(
      {.label = VELMORA_TR_NOOP("Amount"),
       .field = [](FilterSettings& s) -> double& { return s.vignetteAmount; },
       .unit = "%",
       .help = VELMORA_TR_NOOP(
           "Blend the chosen color into the edges while keeping the center unchanged")});
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Midpoint"),
                   .field = [](FilterSettings& s) -> double& { return s.vignetteMidpoint; },
                   .unit = "%"});
  // Roundness is the one signed value here and the one without a percent sign.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Roundness"),
                   .field = [](FilterSettings& s) -> double& { return s.vignetteRoundness; },
                   .lower = -100});
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Feather"),
                   .field = [](FilterSettings& s) -> double& { return s.vignetteFeather; },
                   .unit = "%"});
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Highlights"),
                   .field = [](FilterSettings& s) -> double& { return s.vignetteHighlights; },
                   .unit = "%",
                   .help = VELMORA_TR_NOOP("Protect bright areas near the edge")});
}

} // namespace velmora
