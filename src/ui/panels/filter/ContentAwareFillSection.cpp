// The Content-Aware Fill section: a note only.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"

#include <QLabel>

namespace velmora {

void buildContentAwareFillSection(FilterSheet& sheet) {
  QLabel* note = sheet.caption(VELMORA_TR_NOOP("Fill the selection using surrounding pixels "
                                               "from this layer."));
  note->setForegroundRole(QPalette::WindowText);
}

} // namespace velmora
