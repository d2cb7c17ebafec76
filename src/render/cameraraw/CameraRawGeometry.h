// CameraRawGeometry: the develop filter's upright and manual perspective:
// guide-derived corrections, the four destination corners and the warp.
#pragma once

#include "model/cameraraw/CameraRawSettings.h"

#include <QImage>
#include <QPointF>

#include <array>

namespace velmora {

/// Vertical, horizontal and rotation corrections from guides.
struct UprightCorrection {
  double vertical = 0;
  double horizontal = 0;
  double rotation = 0;

  friend bool operator==(const UprightCorrection&, const UprightCorrection&) = default;
};

/// The first guide gives the rotation that levels it (within ±45°), the
/// second a vertical (steeper than 45°) or horizontal correction of ±25;
/// guides not longer than 0.0001 and those after the second count nothing.
UprightCorrection guidedUprightCorrection(const std::vector<CameraRawGeometryGuide>& guides);

/// The picture's corners after the correction, top-left, top-right,
/// bottom-right, bottom-left, in pixels with the origin at the bottom-left
/// corner and y upwards.
std::array<QPointF, 4> perspectiveCorners(double width, double height, double vertical,
                                          double horizontal, double rotate,
                                          const CameraRawGeometrySettings& geometry);

/// `image` (8-bit premultiplied RGBA) warped so that its corners land on
/// perspectiveCorners, at its own size, transparent where the picture does
/// not reach; with constrainCrop the covered box is enlarged uniformly to
/// fill the frame, centred. The image itself when the geometry is not
/// adjusted or the image is empty. Throws ExportError::render when a
/// bitmap cannot be made.
QImage applyCameraRawGeometry(const QImage& image, const CameraRawGeometrySettings& geometry);

} // namespace velmora
