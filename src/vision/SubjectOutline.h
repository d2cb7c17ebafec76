// SubjectOutline: the subject mask with a tightened edge, for effects that
// hold the subject in front of its background.
#pragma once

#include <QImage>

#include <optional>

namespace velmora {

/// The subject mask of `picture` (SubjectRemoval::subjectMask) blurred by
/// σ = max(0.0015 × the longer side, 1) with its edges repeated, then each
/// value v mapped to 2.5 v − 1.1 and clamped (0.44 … 0.84 stretched to
/// 0 … 1): Format_Grayscale8 of the picture's size. None when the picture
/// has no subject or the mask cannot be made. Any thread.
std::optional<QImage> subjectOutline(const QImage& picture);

} // namespace velmora
