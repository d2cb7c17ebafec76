// GuideRange: the limits a document's guides keep so that its project can be stored and reopened.
#pragma once

#include "model/document/CanvasGuide.h"

#include <QList>

#include <vector>

namespace velmora {

/// A document holds at most this many guides.
inline constexpr qsizetype guideCountLimit = 1000;
/// A guide lies at most this many pixels from the document's left or top edge, either way.
inline constexpr double guidePositionLimit = 1'000'000;

/// `position` held to ±`guidePositionLimit`; a position that is no number is 0.
double guidePositionInRange(double position);

/// Moves every guide that a geometry change carried past ±`guidePositionLimit`
/// back to the limit and drops guides whose position is no number, so the
/// project still reads back.
void keepGuidesInRange(QList<CanvasGuide>& guides);
void keepGuidesInRange(std::vector<CanvasGuide>& guides);

} // namespace velmora
