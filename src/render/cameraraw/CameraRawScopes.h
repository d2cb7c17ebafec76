// CameraRawScopes: the develop panel's preview with its scope data, the
// scope measurement, the clipping overlay and the mean linear colour.
#pragma once

#include "model/cameraraw/CameraRawPanelState.h"

#include <QImage>

#include <array>
#include <functional>
#include <optional>

namespace velmora {

struct FilterJob;

struct CameraRawPreview {
  QImage image;
  CameraRawScope scope;
};

/// The panel's preview of a camera-raw job: the scope always measures the
/// clean develop (no clipping view, overlay, point view or mask); the image
/// is the job's own render when it asks for a diagnostic view, else the
/// clean develop with the requested clipping overlays. `render` renders a
/// job (renderFilterJob by default). Errors of the renders pass through.
CameraRawPreview renderCameraRawPreview(const FilterJob& job,
                                        const std::function<QImage(const FilterJob&)>& render = {});

/// Histograms and vectorscope of an image, sampling every 4th pixel of
/// every 4th row (every 8th above 4,000,000 pixels); none for an empty
/// image or when no bitmap can be made.
std::optional<CameraRawScope> measureCameraRawScope(const QImage& image);

/// The image with clipped shadows tinted blue and clipped highlights red;
/// the image itself with neither flag. Throws ExportError::render.
QImage markCameraRawClipping(const QImage& image, bool shadows, bool highlights);

/// The mean linear R, G, B over the pixels of non-zero alpha, unweighted;
/// none when there is none.
std::optional<std::array<double, 3>> averageLinearColor(const QImage& image);

} // namespace velmora
