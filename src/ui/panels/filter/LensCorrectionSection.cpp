// The Lens Correction section: the distortion to remove and what its sign means.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

void buildLensCorrectionSection(FilterSheet& sheet) {
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Remove Distortion"),
                   .field = [](FilterSettings& s) -> double& { return s.distortion; },
                   .lower = -100});
  sheet.caption(VELMORA_TR_NOOP("Positive straightens lines that bow outward (barrel); "
                                "negative, lines that bow inward (pincushion)."));
}

} // namespace velmora
