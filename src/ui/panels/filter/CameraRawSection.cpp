// The Camera Raw section: the develop panel over the pending edit, given all the height offered.
#include "ui/panels/cameraraw/CameraRawControls.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"

#include <QVBoxLayout>

namespace velmora {

void buildCameraRawSection(FilterSheet& sheet) {
  auto* controls = new CameraRawControls(sheet.session(), &sheet.section());
  sheet.sectionColumn().addWidget(controls, 1);
}

} // namespace velmora
