// SnapMatch: the closest pair of a dragged edge and a snapping target.
#pragma once

#include <QList>

#include <optional>

namespace velmora {

/// A candidate line lands on `target` when moved by `offset`.
struct SnapMatch {
  double target = 0;
  double offset = 0;

  friend bool operator==(const SnapMatch&, const SnapMatch&) = default;
};

/// The pair of candidate and target closest to each other within `tolerance`
/// (offset = target − candidate); among pairs at the same distance the first
/// in candidate-then-target order wins. None when no pair is close enough.
std::optional<SnapMatch> closestSnapDelta(const QList<double>& candidates,
                                          const QList<double>& targets, double tolerance);

} // namespace velmora
