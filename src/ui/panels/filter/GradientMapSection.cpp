// The Gradient Map section: the gradient-map editor over the pending settings.
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/GradientMapControls.h"

#include <QVBoxLayout>

namespace velmora {

void buildGradientMapSection(FilterSheet& sheet) {
  auto* controls = new GradientMapControls(
      {[&sheet] { return sheet.settings().gradientMap; },
       [&sheet](const GradientMapSettings& map) { sheet.setGradientMap(map); }},
      [&sheet](bool highlights) { sheet.pickGradientMapColor(highlights); });
  sheet.sectionColumn().addWidget(controls);
  QObject::connect(&sheet, &FilterSheet::redraw, controls, &GradientMapControls::refresh);
}

} // namespace velmora
