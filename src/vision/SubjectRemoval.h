// SubjectRemoval: the subject mask of a picture and what the filters make of
// it (a refined mask, the picture without its background, a clipped mask).
#pragma once

#include "model/adjustments/FilterSettings.h"

#include <QImage>

#include <optional>

namespace velmora {

/// Every function is synchronous, may run on any thread and throws on
/// failure: SubjectRemovalFailure::noSubject when the detector finds no
/// foreground, ExportError::render when a bitmap cannot be made (or the
/// picture is null). Masks are Format_Grayscale8 of the picture's size, row
/// 0 at the top, 255 subject, 0 background, values between partly covered.
namespace SubjectRemoval {

/// The subject mask of `picture`, from SubjectMaskCache::shared() when it
/// was made for this very picture.
QImage subjectMask(const QImage& picture);

/// A fresh subject mask: the union of every instance SubjectDetector::shared()
/// finds, brought up to the picture's size along its edges. No cache.
QImage detectSubjectMask(const QImage& picture);

/// `mask` refined by the background-removal fields of `settings` (read as
/// given; sanitise first). With basic quality the very image given comes
/// back. With advanced quality: refineEdges > 0 runs guidedFilterMask
/// guided by `picture` with that radius and `maximumSide`; shiftEdge ≠ 0
/// blurs with sigma |shiftEdge| / 2 (edges repeated) and cuts at 0.25 to
/// grow (shiftEdge > 0) or 0.75 to shrink: 0 at or below the cut, 1 from
/// 0.001 above it, linear between; matteContrast > 0 maps each value v to
/// k v + (1 − k) / 2 with k = 1 / max(1 − matteContrast / 100 × 0.98, 0.02).
QImage refinedMask(const QImage& mask, const QImage& picture, const FilterSettings& settings,
                   double maximumSide);

/// The picture (as Format_RGBA8888_Premultiplied) with everything outside
/// the refined subject made transparent: every channel times the refined
/// mask (guided filter bounded to a side of 1400).
QImage removeBackground(const QImage& picture, const FilterSettings& settings);

/// The refined subject mask (guided filter unbounded), multiplied by
/// `region` when one is given (any grey image; scaled to the picture's size
/// when it is another).
QImage clippedSubjectMask(const QImage& picture, const std::optional<QImage>& region,
                          const FilterSettings& settings);

} // namespace SubjectRemoval

} // namespace velmora
