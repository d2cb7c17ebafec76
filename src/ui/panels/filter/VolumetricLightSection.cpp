// The Volumetric Light section: the light's colour, the haze and the beams, and Keep Subject Clear.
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

// Lays out the header with the hint and the colour well, then the sliders from a table, then the
// checkbox. The position of the light has no row; the hint points the user to the canvas for it.
void buildVolumetricLightSection(FilterSheet& sheet) {
  // The header: the canvas hint, then the light's colour well.
  auto* header = new QWidget(&sheet.section());
  header->setObjectName(QStringLiteral("header"));
  auto* line = new QHBoxLayout(header);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* hint = new QLabel(
      localized(VELMORA_TR_NOOP("Click or drag on the canvas to move the light")), header);
  hint->setObjectName(QStringLiteral("instruction"));
  // Wrapping lets a long translation grow downwards instead of forcing the panel wider.
  hint->setWordWrap(true);
  // The muted colour comes from the palette by role, so it follows a change of theme.
  hint->setForegroundRole(QPalette::PlaceholderText);
  // The stretch factor of 1 gives the hint all the spare width, which pushes the well to the far
  // end without a separate stretch item.
  line->addWidget(hint, 1);
  EditorSession& session = sheet.session();
  // The colour is read through a function, so the well can ask for the current one whenever it
  // needs it. The session is captured by reference and has to outlive the well.
  FilterColorWell* well = sheet.colorWell(
      VELMORA_TR_NOOP("Choose the light's color"),
      [](const FilterSettings& s) { return s.volumetric.color; },
      [&session] { session.colorPicking().openVolumetricLightColorPicker(); });
  // The header becomes the owner of the well, so both are destroyed together.
  well->setParent(header);
  line->addWidget(well);
  sheet.sectionColumn().addWidget(header);

  // The rows appear in this order. None of them sets a bound, so all seven share the default range
  // of FilterRowSpec, and a change to that default would move them all.
  const FilterRowSpec rows[] = {
      {.label = VELMORA_TR_NOOP("Haze"),
       .field = [](FilterSettings& s) -> double& { return s.volumetric.haze; },
       .unit = "%",
       .help = VELMORA_TR_NOOP(
           "How thick the air is: haze lit by the light, thinner in front of the subject")},
      {.label = VELMORA_TR_NOOP("Distance"),
       .field = [](FilterSettings& s) -> double& { return s.volumetric.distance; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("How far into the scene the haze begins: low reaches up to the "
                               "camera, high leaves all but the farthest parts clear")},
      {.label = VELMORA_TR_NOOP("Depth Contrast"),
       .field = [](FilterSettings& s) -> double& { return s.volumetric.depthContrast; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("Spread out depths bunched together, such as a distant city, so "
                               "the haze builds through them in steps; 0 keeps the depth as the "
                               "model sees it")},
      {.label = VELMORA_TR_NOOP("Size"),
       .field = [](FilterSettings& s) -> double& { return s.volumetric.size; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("How big the light is")},
      {.label = VELMORA_TR_NOOP("Intensity"),
       .field = [](FilterSettings& s) -> double& { return s.volumetric.intensity; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("How bright the beams are")},
      {.label = VELMORA_TR_NOOP("Length"),
       .field = [](FilterSettings& s) -> double& { return s.volumetric.length; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("How far from the light the beams reach")},
      {.label = VELMORA_TR_NOOP("Shafts"),
       .field = [](FilterSettings& s) -> double& { return s.volumetric.shafts; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("How much the beams break up into separate shafts")},
  };
  for (const FilterRowSpec& spec : rows)
    sheet.sliderRow(spec);
  // Like the sliders, the checkbox takes an accessor that returns a reference, here to a bool, so
  // the same function serves for showing the state and for storing it.
  sheet.checkBox(
      VELMORA_TR_NOOP("Keep Subject Clear"),
      [](FilterSettings& s) -> bool& { return s.volumetric.keepsSubjectClear; },
      VELMORA_TR_NOOP("Keep the subject clear of the haze; off, it's hazed by its own "
                      "distance, so a figure far off is misted"));
}

} // namespace velmora
