// The Curves section: the curves editor over the pending settings.
#include "ui/panels/filter/CurvesControls.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"

#include <QVBoxLayout>

namespace velmora {

void buildCurvesSection(FilterSheet& sheet) {
  auto* controls =
      new CurvesControls({[&sheet] { return sheet.settings().curves; },
                          [&sheet](const CurvesSettings& curves) { sheet.setCurves(curves); }});
  sheet.sectionColumn().addWidget(controls);
  QObject::connect(&sheet, &FilterSheet::redraw, controls, [controls] { controls->update(); });
}

} // namespace velmora
