/*
 * Holds guide positions within ±guidePositionLimit. The list versions drop NaN guides before
 * clamping, so none of those turns into a guide at 0.
 */
#include "model/document/GuideRange.h"

#include <algorithm>
#include <cmath>

namespace velmora {

double guidePositionInRange(double position) {
  // Tested first because comparisons with NaN are false, so std::clamp would not bring it into
  // range.
  if (std::isnan(position))
    return 0;
  return std::clamp(position, -guidePositionLimit, guidePositionLimit);
}

static bool isLost(const CanvasGuide& guide) {
  return std::isnan(guide.position);
}

void keepGuidesInRange(QList<CanvasGuide>& guides) {
  guides.removeIf(isLost);
  for (CanvasGuide& guide : guides)
    guide.position = guidePositionInRange(guide.position);
}

void keepGuidesInRange(std::vector<CanvasGuide>& guides) {
  std::erase_if(guides, isLost);
  for (CanvasGuide& guide : guides)
    guide.position = guidePositionInRange(guide.position);
}

} // namespace velmora
