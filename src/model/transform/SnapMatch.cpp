/*
 * Compares each candidate with each target and keeps the shortest move within the tolerance.
 */
#include "model/transform/SnapMatch.h"

#include <cmath>

namespace velmora {

std::optional<SnapMatch> closestSnapDelta(const QList<double>& candidates,
                                          const QList<double>& targets, double tolerance) {
  std::optional<SnapMatch> best;
  for (const double candidate : candidates) {
    for (const double target : targets) {
      const double offset = target - candidate;
      // Negated so that a NaN distance is skipped too.
      if (!(std::abs(offset) <= tolerance))
        continue;
      // Strictly less, so an equal later pair does not replace the first.
      if (!best || std::abs(offset) < std::abs(best->offset))
        best = SnapMatch{target, offset};
    }
  }
  return best;
}

} // namespace velmora
